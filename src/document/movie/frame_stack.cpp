/*
 * Keeps movies as files of equal-sized, uncompressed frames and shows one frame at a time in an
 * ordinary picture. A move through frame_stack_go_to stores the picture if it changed, reads the
 * new frame and its neighbours, rebuilds the thumbnails and refreshes the window. The current
 * index may equal the frame count: that is a frame not yet in the file, which storing appends. New
 * movies grow in a side file that takes the chosen name only once its frames are written. The
 * shared state holds the list of open stacks, the current one and the settings that keep a clone
 * source movie in step.
 */
#include "document/movie/frame_stack.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "brush/stores/clone_source.h"
#include "brush/wet_layer.h"
#include "document/files/file_block.h"
#include "document/formats/avi_file.h"
#include "document/movie/frame_stack_palette.h"
#include "floater/composite_row.h"
#include "palette/model/palette_locations.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"
#include "selection/frisket_services.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/text_files.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

frame_stacks_state state;
constexpr OSType stack_type = four_cc("QVFS");
constexpr OSType stack_creator = four_cc("QVX3");
constexpr int16_t alert_write_failed = 20;
constexpr int16_t alert_damaged = 17;
constexpr int64_t frame_memory_spare = 128000;  // free beyond a frame buffer, for the tile pool

uint16_t swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
uint32_t swap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Writes the low byte first whatever the host's own order; for a big-endian file the value is
// swapped beforehand. 0x1234 becomes 0x3412 and lands as the bytes 0x12, 0x34. get16 undoes this
// in reverse.
void put16(uint8_t* b, uint16_t v, bool big) {
    if (big) v = swap16(v);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
void put32(uint8_t* b, uint32_t v, bool big) {
    if (big) v = swap32(v);
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}
uint16_t get16(const uint8_t* b, bool big) {
    uint16_t v = uint16_t(b[0] | (b[1] << 8));
    return big ? swap16(v) : v;
}
uint32_t get32(const uint8_t* b, bool big) {
    uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return big ? swap32(v) : v;
}

// Zero means big-endian; a header with another value is taken as little-endian.
bool big_endian(const frame_stack_header& h) { return h.byte_order == 0; }

// The offsets here and in read_frame_stack_header have to agree, since the header is laid out byte
// by byte and not copied as a struct.
void encode_header(const frame_stack_header& h, uint8_t* b) {
    const bool big = big_endian(h);
    put32(b, h.frame_count, big);
    put16(b + 4, h.height, big);
    put16(b + 6, h.width, big);
    put16(b + 8, h.byte_order, big);
    put16(b + 10, h.format, big);
    put32(b + 12, h.first_offset, big);
    put32(b + 16, h.frame_size, big);
}

// The colour-cube level of an 8-bit channel: 0 gives 5, 255 gives 0.
int cube_level(uint32_t v) { return 5 - int((127 + 5 * v) / 255); }

// Worked out in 64 bits, as a long movie can pass what 32 bits hold. An index equal to the frame
// count gives the end of the last frame, which is where an appended frame goes.
int64_t frame_offset(const frame_stack* s, int32_t index) {
    return int64_t(s->header.first_offset) + int64_t(index) * int64_t(s->header.frame_size);
}

// The display's view of the stack: name, count, frame shown and the onion frames.
void sync_view(frame_stack* s) {
    std::memcpy(s->name, s->file_name, size_t(s->file_name[0]) + 1);
    s->frame_count = int16_t(std::min<uint32_t>(s->header.frame_count, 32767));
    s->current_frame = s->current;
    s->onion_layers = s->visible;
    int k = 0;
    // Despite its name, earlier_frames takes the slots before the current one, nearest first, and
    // then those after it. With 4 slots and the current one at 2, the order is slots 1, 0, 3.
    for (int slot = s->current_slot - 1; slot >= 0 && k < 4; --slot) s->earlier_frames[k++] = s->slot_pictures[slot];
    for (int slot = s->current_slot + 1; slot < s->visible && k < 4; ++slot)
        s->earlier_frames[k++] = s->slot_pictures[slot];
    // Clears what is left, so that no picture from a wider view stays in the list.
    for (; k < 4; ++k) s->earlier_frames[k] = nullptr;
}

// Matches the colour channels dim_pixel gives for white at the same number of visible frames, so a
// slot without a frame weighs like a dimmed white one: 255 / 4 is 0x3F, 255 / 6 is 0x2A and 255 /
// 8 is 0x1F.
uint32_t empty_colour(int16_t visible) {
    switch (visible) {
    case 3: return 0x3F3F3F3Fu;
    case 4: return 0x2A2A2A2Au;
    case 5: return 0x1F1F1F1Fu;
    default: return 0xFFFFFFFFu;
    }
}

// Divides each colour channel by 4, 6 or 8 for 3, 4 or 5 visible frames. The masks clear the bits
// that the shift would otherwise push into the channel below; the lowest byte needs no clearing,
// as its bits simply fall off.
uint32_t dim_pixel(int16_t visible, uint32_t p) {
    switch (visible) {
    case 3: return (p & 0xFCFCFCFFu) >> 2;
    case 4: return ((((p >> 16) & 0xFF) / 6) << 16) | ((((p >> 8) & 0xFF) / 6) << 8) | ((p & 0xFF) / 6);
    case 5: return (p & 0xF8F8F8FFu) >> 3;
    default: return p;
    }
}

// Accepts a null picture, which load_visible_frames and attach_frame_stack rely on for slots that
// have none.
void fill_canvas(picture* p, uint32_t colour) {
    if (!p) return;
    std::vector<uint32_t> row(size_t(std::max<int16_t>(p->width, 1)), colour);
    for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
}

// Changes the canvas itself, so it has to follow build_thumbnail, or the thumbnail would come out
// dark as well.
void dim_picture(picture* p, int16_t visible) {
    std::vector<uint32_t> row(size_t(std::max<int16_t>(p->width, 1)));
    for (int16_t y = 0; y < p->height; ++y) {
        read_tile_row(&p->canvas, y, 0, p->width, row.data());
        for (auto& px : row) px = dim_pixel(visible, px);
        write_tile_row(&p->canvas, y, 0, p->width, row.data());
    }
}

void build_thumbnail(frame_stack* s, int slot, picture* p) {
    uint32_t* t = s->thumbnails[slot];
    if (!t || !p || s->thumb_height <= 0 || s->thumb_width <= 0) return;
    // 16.16 steps from thumbnail to picture pixels; the 32768 added below rounds to the nearest
    // one. With 100 rows shown in 67, thumbnail row 2 falls at 2.98 and reads picture row 3.
    const int32_t vstep = int32_t((int64_t(p->height) << 16) / s->thumb_height);
    const int32_t hstep = int32_t((int64_t(p->width) << 16) / s->thumb_width);
    std::vector<uint32_t> row(size_t(p->width));
    for (int r = 0; r < s->thumb_height; ++r) {
        // The limit matters when the picture is smaller than its thumbnail: with 10 rows shown in
        // 67, row 66 would round to picture row 10, one past the end, and reads row 9 instead.
        int32_t sy = std::min<int32_t>((32768 + int64_t(r) * vstep) >> 16, p->height - 1);
        read_tile_row(&p->canvas, int16_t(sy), 0, p->width, row.data());
        for (int c = 0; c < s->thumb_width; ++c) {
            int32_t sx = std::min<int32_t>((32768 + int64_t(c) * hstep) >> 16, p->width - 1);
            t[r * s->thumb_width + c] = row[size_t(sx)];
        }
    }
}

void blank_thumbnail(frame_stack* s, int slot) {
    if (uint32_t* t = s->thumbnails[slot])
        std::fill(t, t + int32_t(s->thumb_height) * s->thumb_width, 0xFFFFFFFFu);
}

// A frame that cannot be read shows white, never the pixels of the frame shown before it;
// the user hears of it once per move.
void read_shown_frame(frame_stack* s, int32_t index, picture* p, bool* told) {
    if (frame_stack_read_frame(s, index, p)) return;
    fill_canvas(p, 0xFFFFFFFFu);
    // Left unmodified, so that the white filler does not by itself count as a change to be stored
    // over the frame in the file.
    p->modified = 0;
    if (!*told) message_alert(alert_damaged);
    *told = true;
}

// Sets the index and fills every slot of the palette for it.
void load_visible_frames(frame_stack* s, int32_t index, bool blank) {
    s->current = int16_t(index);
    const int32_t count = int32_t(s->header.frame_count);
    const display_state& d = display();
    // Neighbours are dimmed for the tracing view, and only when no other picture is the clone
    // source.
    const bool dim = d.tracing_view_on && (!d.clone_source || d.clone_source == s->owner);
    bool told = false;
    for (int slot = 0; slot < s->visible; ++slot) {
        // The frame a slot shows: with the current slot at 2 and index 10, slots 0 to 3 show
        // frames 8 to 11.
        int32_t f = slot - s->current_slot + index;
        picture* shown = s->slot_pictures[slot];
        if (slot == s->current_slot) {
            // At index == count the file has no frame to read. Unless a blank one is both asked
            // for and allowed, the picture keeps its pixels, so the frame just left carries over
            // as the start of the new one.
            if (index != count)
                read_shown_frame(s, index, s->owner, &told);
            else if (blank && s->blank_new_frames)
                fill_canvas(s->owner, 0xFF000000u | (s->owner->paper_colour & 0xFFFFFF));
            build_thumbnail(s, slot, s->owner);
        } else if (f >= 0 && f < count && shown) {
            read_shown_frame(s, f, shown, &told);
            build_thumbnail(s, slot, shown);
            // Two visible frames are left alone, since dim_pixel has no weight for them.
            if (dim && s->visible > 2) dim_picture(shown, s->visible);
        } else {
            fill_canvas(shown, empty_colour(s->visible));
            blank_thumbnail(s, slot);
        }
    }
    sync_view(s);
}

void make_neighbours(frame_stack* s) {
    // One picture fewer than the visible frames, because the movie's own picture fills the current
    // slot. Those already made are kept.
    for (int k = 0; k < s->visible - 1 && k < 4; ++k)
        if (!s->neighbours[k]) s->neighbours[k] = new_picture(int16_t(s->header.height), int16_t(s->header.width));
}

void release_neighbours(frame_stack* s) {
    for (auto& n : s->neighbours) {
        if (n) release_picture(n);
        n = nullptr;
    }
}

void after_move(frame_stack* s) {
    picture* p = s->owner;
    // A clone source movie moved along with the current one passes through here too, and must not
    // redraw the palette's numbers.
    if (state.current == s) draw_frame_stack_numbers();
    if (p) {
        Rect whole{0, 0, p->height, p->width};
        invalidate_image_rect(p, &whole);
        if (p->window) update_window_title(p->port, p);
        build_clone_source_menu();
        clear_frisket_marks(p);
        p->mask_changed = 1;
        p->whole_rect = whole;
        // The undo records hold pixels of the frame just left; undoing them now would put those
        // pixels on the new frame.
        free_picture_undo_records(p);
    }
}

void link_stack(frame_stack* s) {
    if (!state.list.next) list_init(&state.list);
    list_insert(&state.list, &s->links);
}

// The free bytes of the volume, or -1 when they cannot be had.
int64_t volume_free_bytes(int16_t volume) {
    ParamBlockRec pb{};
    pb.volumeParam.ioVRefNum = volume;
    if (PBGetVInfo(&pb) != noErr) return -1;
    return int64_t(pb.volumeParam.ioVAlBlkSiz) * int64_t(pb.volumeParam.ioVFrBlk);
}

// Alert 353 with the frames that fit when `frames` frames do not; true when they fit.
bool room_for_frames(int16_t volume, int32_t frames, int64_t frame_size) {
    int64_t free_bytes = volume_free_bytes(volume);
    // A volume whose free space is unknown is let through. The header's few bytes are not counted.
    if (free_bytes < 0 || int64_t(frames) * frame_size <= free_bytes) return true;
    Str255 fit;
    // With 4,500,000 bytes free and frames of 1,000,000, the alert says 4. The floor of 1 prevents
    // a division by zero, and the upper limit keeps the number within NumToString's 32 bits.
    NumToString(int32_t(std::min<int64_t>(free_bytes / std::max<int64_t>(frame_size, 1), 0x7FFFFFFF)), fit);
    message_alert_param(353, fit);
    return false;
}

// The frames of a new movie, written beside its name, then the file renamed in.
bool fill_new_movie(frame_stack* s, picture* p, int16_t frames, ConstStr255Param side, ConstStr255Param name,
                    bool own_picture) {
    // Lets load_visible_frames fill the frames past the end with the paper colour.
    s->blank_new_frames = 1;
    p->movie_frames = static_cast<movie_frame_stack*>(s);
    s->owner = p;
    link_stack(s);
    state.current = s;
    make_neighbours(s);
    attach_frame_stack(s, p);
    bool ok = true;
    // Going to a frame stores the one before it, and storing past the end appends. For 3 frames:
    // the first call stores frame 0, the second moves past the end, the third stores frame 1, and
    // the return to 0 below stores frame 2. The picture's first contents become frame 0.
    for (int32_t i = 0; i < frames && ok; ++i) ok = frame_stack_go_to(s, i, true);
    ok = ok && frame_stack_go_to(s, 0, true) && s->header.frame_count == uint32_t(frames);
    ok = ok && commit_side_file(s, side, name);
    if (!ok) {
        // Nothing is created: the side file goes, the old movie of the name stays whole.
        const int16_t volume = s->volume;
        // Closes the file and frees s, so the volume is copied out before it and the side file
        // deleted after it. Discarding, not closing, avoids another store.
        discard_frame_stack(p);
        FSDelete(side, volume);
        // A picture that existed before the movie keeps its window.
        if (own_picture && current_picture == p) {
            close_document_window(false);
        }
        return false;
    }
    show_frame_stack_palette();
    draw_frame_stack_numbers();
    sync_view(s);
    if (p->window) update_window_title(p->port, p);
    adjust_menus();
    return true;
}

}  // namespace

frame_stacks_state& frame_stacks() {
    if (!state.list.next) list_init(&state.list);
    return state;
}

// The bytes a pixel takes in the file. 0 marks an unknown format, which the header reader and the
// file maker both refuse.
int32_t frame_format_bytes(uint16_t format) {
    switch (format) {
    case 1: return 4;
    case 2: return 2;
    case 3:
    case 4: return 1;
    default: return 0;
    }
}

uint32_t pack_frame_pixel(uint16_t format, uint32_t p) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    switch (format) {
    // Five bits a channel with blue lowest, and the pixel's top bit kept in bit 15: 0xFFFF8000
    // packs to 0xFE00.
    case 2: return (b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10) | ((p >> 31) << 15);
    case 3: {
        // Each channel is rounded to one of six levels 51 apart, counted down from white: 100
        // gives level 3, which reads back as 102. White is index 0; black would be 215 but is
        // stored as 255, which unpack_frame_pixel knows.
        uint32_t index = uint32_t(36 * cube_level(r) + 6 * cube_level(g) + cube_level(b));
        return index == 215 ? 255 : index;
    }
    // The added 1 rounds the average to the nearest grey: 10, 10 and 12 give 11, not 10.
    case 4: return (r + g + b + 1) / 3;
    default: return p;
    }
}

uint32_t unpack_frame_pixel(uint16_t format, uint32_t v) {
    switch (format) {
    case 2: {
        // Spreads 5 bits over 8 so that both ends are reached: 31 gives 255 and 0 gives 0, while
        // 16 gives 132.
        auto c = [](uint32_t x) { return ((x & 31) * 33) >> 2; };
        return c(v >> 10) << 16 | c(v >> 5) << 8 | c(v) | ((v & 0x8000) ? 0xFF000000u : 0);
    }
    case 3: {
        if (v >= 255) return 0xFF000000u;
        auto c = [](uint32_t level) { return (5 - level) * 51; };
        return 0xFF000000u | c(v / 36) << 16 | c((v / 6) % 6) << 8 | c(v % 6);
    }
    case 4: {
        uint32_t g = v & 0xFF;
        return g << 16 | g << 8 | g;
    }
    default: return v;
    }
}

bool read_frame_stack_header(file_block* file, frame_stack_header* h) {
    uint8_t b[frame_stack_header_size];
    // Reads from the start of the file wherever its position was. *h is written only after the
    // last check, so a refused header leaves the caller's copy as it was.
    set_file_block_position(file, 0);
    if (read_file_block(file, b, frame_stack_header_size) != noErr) return false;
    // The byte-order flag reads the same either way round.
    const bool big = get16(b + 8, false) == 0;
    frame_stack_header out;
    out.frame_count = get32(b, big);
    out.height = get16(b + 4, big);
    out.width = get16(b + 6, big);
    out.byte_order = get16(b + 8, big);
    out.format = get16(b + 10, big);
    out.first_offset = get32(b + 12, big);
    out.frame_size = get32(b + 16, big);
    const int64_t bytes = frame_format_bytes(out.format);
    // Height and width are later cast to int16_t, hence the limit of 32767 as well as the test for
    // zero.
    if (bytes == 0 || out.height == 0 || out.width == 0 || out.height > 32767 || out.width > 32767) return false;
    // The stored size has to match the dimensions exactly, since s->buffer is allocated from it
    // and filled by width, height and format. Format 2 at 320 by 240 must say 153600.
    if (out.frame_size == 0 || int64_t(out.frame_size) != bytes * out.width * out.height) return false;
    // Frames may not overlap the header, and the count is limited because the current index is an
    // int16_t.
    if (out.first_offset < uint32_t(frame_stack_header_size) || out.frame_count > 32767) return false;
    // One frame is read into one block of memory, with room to spare for the tile pool.
    if (int64_t(out.frame_size) > int64_t(INT32_MAX) - frame_memory_spare) return false;
    // Every frame the header counts lies inside the file.
    int64_t length = 0;
    if (file_block_length(file, &length) != noErr ||
        int64_t(out.first_offset) + int64_t(out.frame_count) * int64_t(out.frame_size) > length)
        return false;
    *h = out;
    return true;
}

bool read_frame_stack_header(file_block* file, int16_t* height, int16_t* width, int32_t* frame_count) {
    frame_stack_header h;
    if (!read_frame_stack_header(file, &h)) return false;
    *height = int16_t(h.height);
    *width = int16_t(h.width);
    *frame_count = int32_t(h.frame_count);
    return true;
}

// With a frame count of 0 the file is just its header, and fill_new_movie then grows it by storing
// frames. With a larger count the length is set at once, as read_frame_stack_header refuses a file
// shorter than its count.
bool create_frame_stack_file(ConstStr255Param name, int16_t volume, int16_t height, int16_t width, uint16_t format,
                             uint32_t frame_count) {
    if (height <= 0 || width <= 0 || frame_format_bytes(format) == 0) return false;
    if (replace_file(name, volume, stack_type, stack_creator) != noErr) return false;
    file_block* f = open_file_block(name, volume, fsRdWrPerm);
    if (!f) return false;
    frame_stack_header h;
    h.frame_count = frame_count;
    h.height = uint16_t(height);
    h.width = uint16_t(width);
    h.format = format;
    h.frame_size = uint32_t(frame_format_bytes(format) * width * height);
    uint8_t b[frame_stack_header_size];
    encode_header(h, b);
    OSErr err = write_file_block(f, b, frame_stack_header_size);
    // The file holds every frame the header counts, blank until written.
    if (err == noErr && frame_count > 0)
        err = set_file_block_eof64(f, frame_stack_header_size + int64_t(frame_count) * int64_t(h.frame_size));
    // The file is closed even after a failed write, and a failed close counts as a failure too.
    OSErr closed = close_file_block(f);
    return err == noErr && closed == noErr;
}

frame_stack* open_frame_stack(ConstStr255Param name, int16_t volume, bool thumbnails, int16_t visible,
                              int16_t current_slot, bool alert_bad) {
    Ptr memory = NewPtrClear(sizeof(frame_stack));
    if (!memory) return nullptr;
    // Built in place inside a NewPtrClear block, so freeing it takes two steps: the destructor by
    // hand, then DisposePtr. Plain delete must not be used on it.
    auto* s = new (memory) frame_stack{};
    // Releases whatever has been made so far, at whichever step opening stopped. Only a bad header
    // raises the alert, and only when the caller wants it.
    auto fail = [&](bool bad) -> frame_stack* {
        if (s->file) close_file_block(s->file);
        if (s->buffer) DisposePtr(reinterpret_cast<Ptr>(s->buffer));
        for (auto* t : s->thumbnails)
            if (t) DisposePtr(reinterpret_cast<Ptr>(t));
        s->~frame_stack();
        DisposePtr(memory);
        if (bad && alert_bad) message_alert(alert_damaged);
        return nullptr;
    };
    s->file = open_file_block(name, volume, fsRdWrPerm);
    if (!s->file) return fail(false);
    if (!read_frame_stack_header(s->file, &s->header)) return fail(true);
    // The header's check keeps the size and its spare within a block's size.
    const Size frame_size = Size(s->header.frame_size);
    make_memory_available(int32_t(frame_size + frame_memory_spare));
    // Holds one whole frame and serves both reading and writing, so its contents last only until
    // the next frame is read or written.
    s->buffer = reinterpret_cast<uint8_t*>(NewPtr(frame_size));
    if (!s->buffer) return fail(false);
    // The slot is limited after the visible count, because its own upper limit depends on it.
    s->visible = std::clamp<int16_t>(visible, 2, max_visible_frames);
    s->current_slot = std::clamp<int16_t>(current_slot, 0, int16_t(s->visible - 1));
    if (thumbnails) {
        const int32_t h = s->header.height, w = s->header.width;
        // Fits the frame into 89 by 67 and keeps its proportions; comparing products avoids
        // fractions. 640 by 480 gives 42720 < 42880, so the width is 89 and the height 480 * 89 /
        // 640 = 66.
        if (h * 89 < w * 67) {
            s->thumb_width = 89;
            s->thumb_height = int16_t(std::max<int32_t>(1, h * 89 / w));
        } else {
            s->thumb_height = 67;
            s->thumb_width = int16_t(std::max<int32_t>(1, w * 67 / h));
        }
        for (int k = 0; k < s->visible; ++k) {
            s->thumbnails[k] = reinterpret_cast<uint32_t*>(NewPtr(Size(s->thumb_height) * s->thumb_width * 4));
            if (!s->thumbnails[k]) return fail(false);
            blank_thumbnail(s, k);
        }
    }
    s->volume = volume;
    uint8_t n = std::min<uint8_t>(name[0], 63);
    s->file_name[0] = n;
    std::memcpy(s->file_name + 1, name + 1, n);
    sync_view(s);
    return s;
}

// Lets go of the thumbnails, buffer, file and list place but not of the block itself: the caller
// still has to run the destructor and DisposePtr. Pointers are cleared as they are freed.
void dispose_frame_stack(frame_stack* s) {
    if (!s) return;
    for (auto*& t : s->thumbnails) {
        if (t) DisposePtr(reinterpret_cast<Ptr>(t));
        t = nullptr;
    }
    if (s->buffer) DisposePtr(reinterpret_cast<Ptr>(s->buffer));
    s->buffer = nullptr;
    if (s->file) close_file_block(s->file);
    s->file = nullptr;
    // A null link means the stack was not put in the list, as when making the picture fails in
    // open_frame_stack_document.
    if (s->links.next) list_remove(&s->links);
    s->links = list_node{};
    if (state.current == s) close_frame_stack_palette();
}

bool frame_stack_read_frame(frame_stack* s, int32_t index, picture* p) {
    // The index past the last frame is refused here, though frame_stack_write_frame accepts it.
    if (!s || !p || index < 0 || uint32_t(index) >= s->header.frame_count) return false;
    const frame_stack_header& h = s->header;
    if (read_file_block_at(s->file, frame_offset(s, index), s->buffer, int32_t(h.frame_size)) != noErr) return false;
    const int32_t bytes = frame_format_bytes(h.format);
    const bool big = big_endian(h);
    // Copies the area that frame and picture share; picture pixels beyond the frame keep their
    // values.
    const int16_t rows = std::min<int16_t>(int16_t(h.height), p->height);
    const int16_t columns = std::min<int16_t>(int16_t(h.width), p->width);
    std::vector<uint32_t> row(size_t(h.width));
    for (int16_t y = 0; y < rows; ++y) {
        const uint8_t* src = s->buffer + size_t(y) * h.width * size_t(bytes);
        for (int32_t x = 0; x < h.width; ++x) {
            const uint8_t* px = src + size_t(x) * size_t(bytes);
            uint32_t v = bytes == 4 ? get32(px, big) : bytes == 2 ? get16(px, big) : px[0];
            row[size_t(x)] = unpack_frame_pixel(h.format, v);
        }
        write_tile_row(&p->canvas, y, 0, columns, row.data());
    }
    p->modified = 0;
    return true;
}

bool frame_stack_write_frame(frame_stack* s, int32_t index, picture* p) {
    // An index equal to the count is allowed: frame_stack_store_frame writes the new frame first
    // and then appends it.
    if (!s || !p || index < 0 || uint32_t(index) > s->header.frame_count) return false;
    const frame_stack_header& h = s->header;
    // Paired with free_composite_row below; the rows cannot be composited without it.
    if (!alloc_composite_row(p)) {
        message_alert(11);
        return false;
    }
    const int32_t bytes = frame_format_bytes(h.format);
    const bool big = big_endian(h);
    std::vector<uint32_t> row(size_t(h.width), 0xFFFFFFFFu);
    for (int16_t y = 0; y < int16_t(h.height); ++y) {
        std::fill(row.begin(), row.end(), 0xFFFFFFFFu);
        // Stores the composited row, not the bare canvas. Parts of the frame that the picture does
        // not cover stay white.
        if (y < p->height) composite_document_row(p, y, 0, std::min<int16_t>(int16_t(h.width), p->width), row.data());
        uint8_t* dst = s->buffer + size_t(y) * h.width * size_t(bytes);
        for (int32_t x = 0; x < h.width; ++x) {
            uint32_t v = pack_frame_pixel(h.format, row[size_t(x)]);
            uint8_t* px = dst + size_t(x) * size_t(bytes);
            if (bytes == 4) put32(px, v, big);
            else if (bytes == 2) put16(px, uint16_t(v), big);
            else px[0] = uint8_t(v);
        }
    }
    free_composite_row();
    // Any failed write, not only a full disk: the frame is not stored.
    if (write_file_block_at(s->file, frame_offset(s, index), s->buffer, int32_t(h.frame_size)) != noErr) {
        message_alert(alert_write_failed);
        return false;
    }
    p->modified = 0;
    return true;
}

bool frame_stack_write_header(frame_stack* s) {
    uint8_t b[frame_stack_header_size];
    encode_header(s->header, b);
    set_file_block_position(s->file, 0);
    if (write_file_block(s->file, b, frame_stack_header_size) != noErr) {
        message_alert(alert_write_failed);
        return false;
    }
    return true;
}

bool frame_stack_append_frame(frame_stack* s) {
    // The file's length with one more frame. It is set before the count goes up, so the header on
    // the disk does not count a frame the file has no room for.
    const int64_t length = frame_offset(s, int32_t(s->header.frame_count) + 1);
    if (set_file_block_eof64(s->file, length) != noErr) {
        message_alert(alert_write_failed);
        return false;
    }
    ++s->header.frame_count;
    // The frame is on the disk before the header counts it.
    if (!frame_stack_write_header(s)) {
        // Takes back both the count and the extra length, so that the stack matches its file as
        // before the call.
        --s->header.frame_count;
        set_file_block_eof64(s->file, frame_offset(s, int32_t(s->header.frame_count)));
        return false;
    }
    sync_view(s);
    return true;
}

bool frame_stack_store_frame(frame_stack* s) {
    if (!s || s->current < 0 || uint32_t(s->current) > s->header.frame_count) return false;
    picture* p = s->owner;
    const bool past_end = uint32_t(s->current) == s->header.frame_count;
    // Floaters make the frame worth storing even when the canvas is unchanged, because they are
    // composited into it. The null test covers a child list that was not set up.
    const bool floaters = p && p->node.children.next && !list_is_empty(&p->node.children);
    // Nothing to write counts as success, so callers can store before a move without checking
    // first.
    if (!p || (!p->modified && !past_end && !floaters)) return true;
    // Wet paint is dried into the picture first, so that it goes into this frame and not the next.
    if (p->wet_paint_on && p->wet_holds_paint) dry_wet_layer(p, 0);
    if (!frame_stack_write_frame(s, s->current, p)) return false;
    p->modified = 0;
    return past_end ? frame_stack_append_frame(s) : true;
}

bool frame_stack_go_to(frame_stack* s, int32_t index, bool blank) {
    // A failed store stops the move, which leaves the unsaved picture on show instead of reading
    // another frame over it.
    if (!s || !frame_stack_store_frame(s)) return false;
    // Limited after the store, because storing past the end raises the count: from the open frame
    // 5 of a 5-frame movie, index 6 can then be reached.
    index = std::clamp<int32_t>(index, 0, int32_t(s->header.frame_count));
    load_visible_frames(s, index, blank);
    after_move(s);
    return true;
}

void attach_frame_stack(frame_stack* s, picture* p) {
    s->owner = p;
    // Hands the neighbours out in order to the slots around the current one: with 4 slots and the
    // current one at 2, they go to slots 0, 1 and 3. make_neighbours has to run first, or those
    // slots stay null.
    int k = 0;
    for (int slot = 0; slot < s->visible; ++slot) {
        if (slot == s->current_slot) {
            s->slot_pictures[slot] = p;
            build_thumbnail(s, slot, p);
        } else {
            s->slot_pictures[slot] = k < 4 ? s->neighbours[k++] : nullptr;
            fill_canvas(s->slot_pictures[slot], empty_colour(s->visible));
            blank_thumbnail(s, slot);
        }
    }
    sync_view(s);
}

void begin_movie(frame_stack* s, picture* p) {
    forget_clone_source(p);
    p->movie_frames = static_cast<movie_frame_stack*>(s);
    link_stack(s);
    state.current = s;
    s->current = 0;
    make_neighbours(s);
    attach_frame_stack(s, p);
    show_frame_stack_palette();
    draw_frame_stack_numbers();
}

frame_stack* frame_stack_of(const picture* p) {
    // The cast down holds because the movie_frames pointers set here come from a frame_stack.
    return p && p->movie_frames ? static_cast<frame_stack*>(static_cast<movie_frame_stack*>(p->movie_frames))
                                : nullptr;
}

bool frame_stack_is_current() {
    return current_picture && current_picture->movie_frames && state.current;
}

void follow_current_picture() {
    // A picture without a movie gives null, which leaves no stack current.
    frame_stack* s = frame_stack_of(current_picture);
    if (s == state.current) return;
    state.current = s;
    if (s) show_frame_stack_palette();
}

// ---- Moving, keeping a movie clone source in step -------------------------------------------

bool frame_stack_move_to(int32_t index, bool blank, bool alert_source, bool* ran_out) {
    frame_stack* s = state.current;
    if (!s) return false;
    picture* source = clone_state().clone_source;
    frame_stack* src = frame_stack_of(source);
    // The source follows only if it belongs to another movie; a source inside this one already
    // moves with it.
    const bool follow = state.clone_follows_frames && src && source != current_picture && src != s;
    if (follow && state.clone_offset_pending) {
        // The distance is fixed on the first move after it was marked pending: with the source on
        // frame 12 and this movie on 4, it is 8, and a move to 5 then takes the source to 13.
        state.clone_frame_offset = int16_t(state.clone_source_frame - s->current);
        state.clone_offset_pending = 0;
    }
    if (!frame_stack_go_to(s, index, blank)) return false;
    if (follow) {
        // Uses s->current and not index, since frame_stack_go_to may have limited it.
        int32_t target = s->current + state.clone_frame_offset;
        if (target >= 0 && uint32_t(target) < src->header.frame_count) {
            frame_stack_go_to(src, target, false);
        } else {
            // The source stays on its frame, and the call still returns true because this movie
            // did move.
            if (ran_out) *ran_out = true;
            if (alert_source) message_alert(265);
        }
    }
    adjust_menus();
    return true;
}

void frame_stack_next_frame(int blank) {
    frame_stack* s = state.current;
    // Stepping on from the last frame is allowed and reaches the open frame past the end; from
    // there it goes no further.
    if (!s || !frame_stack_is_current() || uint32_t(s->current) >= s->header.frame_count) return;
    frame_stack_move_to(s->current + 1, blank != 0);
}

void frame_stack_previous_frame() {
    frame_stack* s = state.current;
    if (!s || !frame_stack_is_current() || s->current <= 0) return;
    frame_stack_move_to(s->current - 1, false);
}

void frame_stack_first_frame() {
    if (frame_stack_is_current()) frame_stack_move_to(0, false);
}

void frame_stack_last_frame() {
    frame_stack* s = state.current;
    if (!s || !frame_stack_is_current() || s->header.frame_count == 0) return;
    frame_stack_move_to(int32_t(s->header.frame_count) - 1, false);
}

bool frame_stack_revert_frame() {
    frame_stack* s = frame_stack_of(current_picture);
    if (!s) return false;
    // Reads the file's frame over the picture without storing it first, so changes since the last
    // store are lost. On the open frame past the end there is nothing to read, and the call fails.
    if (!frame_stack_read_frame(s, s->current, s->owner)) {
        message_alert(alert_damaged);
        return false;
    }
    // The changes read over cannot be undone any more.
    free_picture_undo_records(s->owner);
    draw_picture(s->owner, nullptr, nullptr);
    return true;
}

void frame_stack_reload_frame() {
    // Unlike a revert, this stores a changed frame before reading it back, so it refreshes the
    // view and neighbours without losing work.
    if (frame_stack* s = frame_stack_of(current_picture)) frame_stack_go_to(s, s->current, false);
}

// ---- Making, opening and closing ------------------------------------------------------------

void frame_stack_side_name(ConstStr255Param name, unsigned char* side) {
    // Cut to 62 characters so that the name still fits a Str63 with the tilde: "Walk" becomes
    // "Walk~".
    uint8_t n = std::min<uint8_t>(name[0], 62);
    std::memcpy(side + 1, name + 1, n);
    side[n + 1] = '~';
    side[0] = uint8_t(n + 1);
}

bool commit_side_file(frame_stack* s, ConstStr255Param side, ConstStr255Param name) {
    // The file is closed before it is renamed, and a failed close stops the rename, so a file that
    // may be incomplete does not replace the old movie.
    if (close_file_block(s->file) != noErr) {
        s->file = nullptr;
        message_alert(alert_write_failed);
        return false;
    }
    s->file = nullptr;
    OSErr err = RenameOver(side, s->volume, name);
    // After a failed rename the side file is opened again, so that the stack still has a file,
    // though the call returns false.
    const unsigned char* now = err == noErr ? name : side;
    s->file = open_file_block(now, s->volume, fsRdWrPerm);
    if (err == noErr) {
        set_file_type_creator(name, s->volume, stack_type, stack_creator);
        uint8_t n = std::min<uint8_t>(name[0], 63);
        s->file_name[0] = n;
        std::memcpy(s->file_name + 1, name + 1, n);
    }
    if (err != noErr || !s->file) {
        message_alert(alert_write_failed);
        return false;
    }
    sync_view(s);
    return true;
}

bool new_frame_stack(int16_t width, int16_t height, double resolution, int16_t width_unit, int16_t height_unit,
                     int16_t resolution_unit, uint32_t paper_colour, int16_t frames) {
    if (frames < 1 || width < 1 || height < 1) return false;
    frame_stack_choice c;
    if (!ask_new_frame_stack_file(&c, true)) return false;
    // Checked before the picture is made, so that a full disk leaves no empty window behind.
    if (!room_for_frames(c.volume, frames, int64_t(frame_format_bytes(c.format)) * width * height)) return false;
    if (!create_new_picture(width, height, resolution, uint16_t(width_unit), uint16_t(height_unit),
                            uint16_t(resolution_unit), paper_colour))
        return false;
    picture* p = current_picture;
    Str63 side;
    frame_stack_side_name(c.name, side);
    frame_stack* s = nullptr;
    // The current frame takes the last slot, so the other visible frames are those before it.
    if (create_frame_stack_file(side, c.volume, height, width, c.format, 0))
        s = open_frame_stack(side, c.volume, true, c.visible, int16_t(c.visible - 1));
    if (!s) {
        // A header that did not reach the disk is a failed write like any other.
        message_alert(alert_write_failed);
        FSDelete(side, c.volume);
        // The picture was made for this movie alone, so its window goes too.
        close_document_window(false);
        return false;
    }
    forget_clone_source(p);
    return fill_new_movie(s, p, frames, side, c.name, true);
}

bool new_frame_stack_from_picture(int frames) {
    picture* p = current_picture;
    // A picture that already shows a movie is refused, as its movie_frames pointer would be
    // overwritten.
    if (!p || p->movie_frames || frames < 1) return false;
    frame_stack_choice c;
    if (!ask_new_frame_stack_file(&c, true)) return false;
    if (!room_for_frames(c.volume, frames, int64_t(frame_format_bytes(c.format)) * p->width * p->height))
        return false;
    Str63 side;
    frame_stack_side_name(c.name, side);
    frame_stack* s = nullptr;
    if (create_frame_stack_file(side, c.volume, p->height, p->width, c.format, 0))
        s = open_frame_stack(side, c.volume, true, c.visible, int16_t(c.visible - 1));
    if (!s) {
        message_alert(alert_write_failed);
        FSDelete(side, c.volume);
        return false;
    }
    forget_clone_source(p);
    p->modified = 1;
    // The final false keeps the user's picture open if the movie cannot be made.
    return fill_new_movie(s, p, int16_t(frames), side, c.name, false);
}

bool open_frame_stack_document(const unsigned char* name, int16_t volume) {
    Str63 chosen{};
    if (name) {
        // Copies the length byte and up to 63 characters. With a null name the user is asked for
        // the file instead, and volume is replaced by the one chosen.
        std::memcpy(chosen, name, size_t(std::min<uint8_t>(name[0], 63)) + 1);
    } else {
        Str255 prompt;
        GetIndString(prompt, 1, 276);
        text_files().types[0] = stack_type;
        text_files().types[1] = 0;
        file_reply reply;
        if (!ask_open_file(prompt, &reply)) return false;
        std::memcpy(chosen, reply.name, size_t(reply.name[0]) + 1);
        volume = reply.volume;
    }
    int16_t visible = 2;
    if (!frame_stack_options_dialog(&visible, nullptr)) return false;
    frame_stack* s = open_frame_stack(chosen, volume, true, visible, int16_t(visible - 1));
    if (!s) {
        SysBeep(1);
        return false;
    }
    if (!create_new_picture(int16_t(s->header.width), int16_t(s->header.height), 72.0, 1, 1, 1, 0xFFFFFFFFu)) {
        // No picture refers to the stack yet, so closing by picture would not find it; it is
        // released by hand here.
        dispose_frame_stack(s);
        s->~frame_stack();
        DisposePtr(reinterpret_cast<Ptr>(s));
        return false;
    }
    picture* p = current_picture;
    link_stack(s);
    forget_clone_source(p);
    p->movie_frames = static_cast<movie_frame_stack*>(s);
    state.current = s;
    p->file_volume = volume;
    p->file_directory = 0;
    std::memcpy(p->file_name, chosen, size_t(chosen[0]) + 1);
    s->current = 0;
    // Stepping past the end of an opened movie keeps the last picture's pixels instead of clearing
    // to paper.
    s->blank_new_frames = 0;
    make_neighbours(s);
    attach_frame_stack(s, p);
    // Loaded directly and not through frame_stack_go_to, whose store could write the new, still
    // empty picture into the file.
    load_visible_frames(s, 0, false);
    show_frame_stack_palette();
    draw_frame_stack_numbers();
    after_move(s);
    adjust_menus();
    return true;
}

namespace {
void close_stack(picture* p, bool store) {
    frame_stack* s = frame_stack_of(p);
    if (!s) return;
    if (store) frame_stack_store_frame(s);
    // Noted before state.current is cleared. dispose_frame_stack compares that pointer to decide
    // whether the palette closes, so the clearing has to wait until after it.
    const bool was_current = state.current == s;
    dispose_frame_stack(s);
    // Has to come before the destructor and DisposePtr, since the neighbour pointers live in the
    // stack itself.
    release_neighbours(s);
    if (was_current) state.current = nullptr;
    p->movie_frames = nullptr;
    s->~frame_stack();
    DisposePtr(reinterpret_cast<Ptr>(s));
    if (was_current) adjust_menus();
}
}  // namespace

void discard_frame_stack(picture* p) { close_stack(p, false); }

void close_frame_stack(picture* p) { close_stack(p, true); }

void init_frame_stacks() {
    list_init(&state.list);
    state.current = nullptr;
    state.clone_follows_frames = 0;
    state.clone_offset_pending = 0;
    // Where the palette stood when the program last saved its palettes.
    Rect saved{0, 0, 0, 0};
    get_saved_frame_stack_rect(&saved);
    // An empty saved rectangle means no stored place, and the palette goes to 40 down and 100
    // across.
    state.palette_position = EmptyRect(&saved) ? Point{40, 100} : Point{saved.top, saved.left};
}

bool open_movie_file(const FSSpec& spec) {
    FInfo info{};
    if (FSpGetFInfo(&spec, &info) != noErr) return false;
    if (info.fdType != stack_type && info.fdType != four_cc("AVI ")) return false;
    // The file's folder as a working directory the name is opened in.
    int16_t folder = spec.vRefNum;
    // A parent of 0 keeps the volume reference as it is, and so does a working directory that
    // cannot be opened.
    if (spec.parID != 0 && OpenWD(spec.vRefNum, spec.parID, 0, &folder) != noErr) folder = spec.vRefNum;
    if (info.fdType == stack_type)
        open_frame_stack_document(spec.name, folder);
    else
        import_avi_movie(spec.name, folder);
    // True means the file type was recognised; the result of opening or importing it is not passed
    // on.
    return true;
}
