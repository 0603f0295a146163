/*
 * Reads AVI movies frame by frame: as sizes for a preview, as a new frame stack or as a single
 * picture. Each frame arrives as a packed bitmap of header, colour table and rows stored bottom
 * first. dib_row_pixels unpacks one row after checking that it lies inside the data, and its
 * callers here write row r at height - 1 - r to turn the picture upright. The import makes its
 * file, document and stack in that order, and a failure before the first frame is stored takes
 * back what was made. Frame stack files go through the frame stack routines instead.
 */
#include "document/formats/avi_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/movie/frame_stack.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/media/avi_reader.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

uint32_t le32(const uint8_t* b) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

bool open_movie(ConstStr255Param name, int16_t volume, int32_t directory, avi_movie* m) {
    std::string path;
    return resolve_file_path(volume, directory, name, &path) && avi_open(path, m);
}

}  // namespace

bool dib_row_pixels(const uint8_t* dib, size_t size, int32_t r, int32_t width, uint32_t* out) {
    if (size < 40) return false;
    // The header gives its own length; a smaller value is taken as 40, which covers the fields
    // read below, the last of them ending at byte 35.
    const uint32_t header = std::max<uint32_t>(le32(dib), 40);
    const uint16_t bits = uint16_t(dib[14] | dib[15] << 8);
    const int32_t dib_width = int32_t(le32(dib + 4));
    if (bits != 8 && bits != 16 && bits != 24) return false;
    if (header > size || dib_width < width || width <= 0) return false;
    uint32_t colours = le32(dib + 32);
    // At 8 bits a count of zero means a full table of 256 colours.
    if (colours == 0 && bits == 8) colours = 256;
    if (bits != 8) colours = std::min<uint32_t>(colours, 256);
    colours = std::min<uint32_t>(colours, 256);
    // The division counts whole entries: 100 bytes after the header hold at most 25 colours,
    // whatever the header says.
    colours = uint32_t(std::min<size_t>(colours, (size - header) / 4));
    const uint8_t* table = dib + header;
    const size_t bits_at = header + size_t(colours) * 4;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 gives 4 words,
    // so 16 bytes.
    const size_t stride = ((size_t(dib_width) * bits + 31) / 32) * 4;
    // The end of row r is tested, not its start. As width is at most dib_width, the loop below
    // then stays inside the bitmap.
    if (r < 0 || bits_at + (size_t(r) + 1) * stride > size) return false;
    const uint8_t* row = dib + bits_at + size_t(r) * stride;
    for (int32_t x = 0; x < width; ++x) {
        if (bits == 24) {
            const uint8_t* p = row + size_t(x) * 3;
            // The bitmap stores blue, green, red; the result has red in bits 16 to 23 and a full
            // top byte.
            out[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        } else if (bits == 16) {
            out[x] = unpack_frame_pixel(2, uint32_t(row[2 * x] | row[2 * x + 1] << 8));
        } else {
            const uint32_t i = row[x];
            out[x] = i < colours ? le32(table + size_t(i) * 4) : 0;
        }
    }
    return true;
}

void avi_picture_size(const FSSpec& file, int16_t* height, int16_t* width, int32_t* frames) {
    *height = *width = 0;
    *frames = 0;
    avi_movie m;
    if (!open_movie(file.name, file.vRefNum, file.parID, &m)) return;
    *height = int16_t(m.height);
    *width = int16_t(m.width);
    *frames = m.frames;
}

bool movie_picture_size(const FSSpec& spec, OSType type, file_block* block, int16_t* height, int16_t* width,
                        int32_t* frames) {
    *height = *width = 0;
    *frames = 0;
    // A frame stack needs the caller's open block; the AVI branch opens the file itself and does
    // not use the block.
    if (type == four_cc("QVFS")) return block && read_frame_stack_header(block, height, width, frames);
    avi_picture_size(spec, height, width, frames);
    return *height > 0 && *width > 0;
}

bool import_avi_movie(ConstStr255Param name, int16_t volume) {
    avi_movie m;
    if (!open_movie(name, volume, 0, &m)) return false;
    // No video stream, or one without uncompressed frames: nothing is read, nothing is made.
    if (!m.has_video || !m.decodable) {
        message_alert(366);
        return false;
    }
    int32_t width = m.width, height = m.height;
    frame_stack_choice c;
    // Frames as the movie gives them: 32-bit frames, two shown.
    if (!ask_new_frame_stack_file(&c, false)) return false;
    c.format = 1;
    if (!create_frame_stack_file(c.name, c.volume, int16_t(height), int16_t(width), 1, 0)) {
        message_alert(20);
        return false;
    }
    if (!create_new_picture(int16_t(width), int16_t(height), 72.0, 1, 1, 1, 0x00FFFFFF)) {
        FSDelete(c.name, c.volume);
        return false;
    }
    picture* p = current_picture;
    frame_stack* s = open_frame_stack(c.name, c.volume, true, c.visible, int16_t(c.visible - 1));
    if (!s) {
        // The file and the document both exist by now, so both have to go when the stack does not
        // open.
        SysBeep(1);
        close_document_window(false);
        FSDelete(c.name, c.volume);
        return false;
    }
    begin_movie(s, p);
    Str255 message;
    GetIndString(message, 1, 362);
    progress_start(message);
    std::vector<uint8_t> dib;
    std::vector<uint32_t> row(static_cast<size_t>(width));
    // The movie's own count is used when it is above 0, else the number of chunks found. The cap
    // of 32767 is the largest signed 16-bit number.
    const int32_t frames = std::min<int32_t>(m.frames > 0 ? m.frames : int32_t(m.chunks.size()), 32767);
    bool failed_depth = false;
    for (int32_t i = 0; i < frames; ++i) {
        if (!avi_frame(m, i, &dib)) break;
        const int32_t dw = int32_t(le32(dib.data() + 4)), dh = int32_t(le32(dib.data() + 8));
        // The sides only shrink, so a row cannot outgrow the row buffer, which was made from the
        // movie's width. A small frame also limits the frames after it.
        width = std::min(width, dw);
        height = std::min(height, dh);
        for (int32_t r = 0; r < height; ++r) {
            if (!dib_row_pixels(dib.data(), dib.size(), r, width, row.data())) {
                failed_depth = true;
                break;
            }
            write_tile_row(&p->canvas, int16_t(height - 1 - r), 0, int16_t(width), row.data());
        }
        if (failed_depth) break;
        p->modified = 1;
        if (!frame_stack_store_frame(s)) break;
        // current moves on after each stored frame and so ends one past the last; it is stepped
        // back after the loop.
        ++s->current;
        // Progress runs on a scale of 65535: i = 50 of 100 frames gives 32767. A true result ends
        // the import but keeps the frames stored so far.
        if (progress_update(uint16_t(int64_t(i) * 65535 / frames))) break;
    }
    set_user_abort(0);
    progress_end();
    if (failed_depth) message_alert(366);
    // Not one frame came in: the movie goes with the file made for it.
    if (s->header.frame_count == 0) {
        discard_frame_stack(p);
        // The window is closed only while p is still the current picture, so that another document
        // is not closed in its place.
        if (current_picture == p) close_document_window(false);
        FSDelete(c.name, c.volume);
        return false;
    }
    if (s->current > 0) --s->current;
    s->owner->modified = 0;
    frame_stack_go_to(s, 0, false);
    return true;
}

picture* read_movie_first_frame(const FSSpec& spec) {
    FInfo info{};
    if (FSpGetFInfo(&spec, &info) != noErr) return nullptr;
    if (info.fdType == four_cc("QVFS")) {
        int16_t folder = spec.vRefNum;
        // open_frame_stack takes a name and one folder number, so the spec's directory is first
        // turned into a working directory. If that fails, the volume number is used.
        if (spec.parID != 0 && OpenWD(spec.vRefNum, spec.parID, 0, &folder) != noErr) folder = spec.vRefNum;
        frame_stack* s = open_frame_stack(spec.name, folder, false, 2, 1, false);
        if (!s) return nullptr;
        picture* p = new_picture(int16_t(s->header.height), int16_t(s->header.width));
        if (p && !frame_stack_read_frame(s, 0, p)) {
            release_picture(p);
            p = nullptr;
        }
        dispose_frame_stack(s);
        // The destructor is called by hand because the memory goes back through DisposePtr and not
        // through delete.
        s->~frame_stack();
        DisposePtr(reinterpret_cast<Ptr>(s));
        return p;
    }
    if (info.fdType != four_cc("AVI ")) return nullptr;
    avi_movie m;
    std::vector<uint8_t> dib;
    // The tests run left to right, so a frame is asked for only once the movie has opened and is
    // decodable.
    if (!open_movie(spec.name, spec.vRefNum, spec.parID, &m) || !m.decodable || !avi_frame(m, 0, &dib)) return nullptr;
    const int32_t w = std::min<int32_t>(m.width, int32_t(le32(dib.data() + 4)));
    const int32_t h = std::min<int32_t>(m.height, int32_t(le32(dib.data() + 8)));
    picture* p = w > 0 && h > 0 ? new_picture(int16_t(h), int16_t(w)) : nullptr;
    // A negative w would turn into a huge size, so the buffer holds at least one pixel. With p
    // null the loop is skipped and null is returned.
    std::vector<uint32_t> row(static_cast<size_t>(std::max(w, 1)));
    for (int32_t r = 0; p && r < h; ++r) {
        if (!dib_row_pixels(dib.data(), dib.size(), r, w, row.data())) {
            release_picture(p);
            return nullptr;
        }
        write_tile_row(&p->canvas, int16_t(h - 1 - r), 0, int16_t(w), row.data());
    }
    return p;
}
