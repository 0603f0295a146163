/*
 * Reads, builds and samples a stack of ever smaller copies of one picture. A pyramid comes either
 * from a file, whose header is checked once and whose levels load_pyramid_level fetches on first
 * use, or from build_pyramid, which halves a picture repeatedly in memory; on_file tells the two
 * apart. sample_pyramid serves both kinds, asking load_pyramid_level for the levels it blends. The
 * pyramid holds one use of the picture in each filled slot, and release_pyramid_image drops those
 * and closes the file with the last use.
 */
#include "floater/pyramid_image.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/files/file_type_table.h"
#include "floater/floater_services.h"
#include "floater/row_buffer.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t strings_list = 1, building_message = 464;
constexpr uint32_t in_memory_offset = 0xFFFFFFFFu;
constexpr int32_t most_side = 32767;
constexpr Fixed default_resolution = 300 << 16;

pyramid_image* as_pyramid(void* p) { return static_cast<pyramid_image*>(p); }

// Rounds up: with 120-pixel tiles a side of 120 needs 1 tile and a side of 121 needs 2.
int32_t tiles_for(int32_t side) { return (side + tile_side - 1) / tile_side; }

// Header checks that keep every later read inside the levels and the file: plausible sides,
// tile counts that cover each level, and the last tile of each level inside the file.
bool header_sound(const pyramid_header& h, int64_t file_length) {
    if (h.levels < 1 || h.levels > pyramid_most_levels) return false;
    for (int16_t l = 0; l < int16_t(h.levels); ++l) {
        const pyramid_level_entry& e = h.level[l];
        if (e.height < 1 || e.width < 1 || e.height > most_side || e.width > most_side) return false;
        if (e.across < tiles_for(e.width) || e.down < tiles_for(e.height)) return false;
        const int64_t tiles = int64_t(e.across) * e.down;
        // Tiles start tile_stride bytes apart, so the last one starts tiles - 1 strides past the
        // offset and only its pixel bytes follow: 4 tiles at offset 416 with a stride of 60,000
        // end at 416 + 180,000 + 57,600 = 238,016.
        const int64_t end = int64_t(e.offset) + (tiles - 1) * int64_t(h.tile_stride) + tile_pixel_bytes;
        if (end > file_length) return false;
    }
    return true;
}

void release_level(pyramid_image* p, int16_t l) {
    if (p->levels[l]) release_picture(p->levels[l]);
    p->levels[l] = nullptr;
}

// The stored tile: each pixel two big-endian halves, green and blue first, then the fourth
// byte and red.
void unpack_tile(const uint8_t* bytes, uint32_t* pixels) {
    for (int i = 0; i < tile_pixels; ++i) {
        const uint8_t* b = bytes + size_t(i) * 4;
        pixels[i] = (uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[0]) << 8) | b[1];
    }
}

}  // namespace

// Works by fixed offsets, so struct padding and host byte order do not matter: level entries from
// 16, opaque bytes from 136, resolution at 392, tail from 400 to 416. Nothing is validated here,
// and write_pyramid_header must keep the same offsets.
void read_pyramid_header(const uint8_t* b, pyramid_header* h) {
    h->words[0] = be::get32(b);
    h->words[1] = be::get32(b + 4);
    h->levels = be::get16(b + 8);
    h->spare = be::get16(b + 10);
    h->tile_stride = be::get32(b + 12);
    for (int l = 0; l < pyramid_most_levels; ++l) {
        const uint8_t* e = b + 16 + 12 * l;
        h->level[l] = pyramid_level_entry{be::get16(e), be::get16(e + 2), be::get16(e + 4), be::get16(e + 6),
                                          be::get32(e + 8)};
    }
    std::memcpy(h->opaque, b + 136, 256);
    h->resolution = Fixed(be::get32(b + 392));
    h->unit = be::get16(b + 396);
    h->spare2 = be::get16(b + 398);
    for (int i = 0; i < 4; ++i) h->tail[i] = be::get32(b + 400 + 4 * i);
}

void write_pyramid_header(const pyramid_header& h, uint8_t* b) {
    be::put32(b, h.words[0]);
    be::put32(b + 4, h.words[1]);
    be::put16(b + 8, h.levels);
    be::put16(b + 10, h.spare);
    be::put32(b + 12, h.tile_stride);
    for (int l = 0; l < pyramid_most_levels; ++l) {
        uint8_t* e = b + 16 + 12 * l;
        const pyramid_level_entry& v = h.level[l];
        be::put16(e, v.height);
        be::put16(e + 2, v.width);
        be::put16(e + 4, v.across);
        be::put16(e + 6, v.down);
        be::put32(e + 8, v.offset);
    }
    std::memcpy(b + 136, h.opaque, 256);
    be::put32(b + 392, uint32_t(h.resolution));
    be::put16(b + 396, h.unit);
    be::put16(b + 398, h.spare2);
    for (int i = 0; i < 4; ++i) be::put32(b + 400 + 4 * i, h.tail[i]);
}

// Returns with a reference count of 0, so the caller must set or add its own use. Only the header
// is read; the open file is kept in file_ref for load_pyramid_level. A failed allocation gives
// null with no alert.
pyramid_image* read_pyramid_file(const FSSpec& spec) {
    Ptr block = NewPtrClear(sizeof(pyramid_image));
    if (!block) return nullptr;
    auto* p = new (block) pyramid_image{};
    int16_t ref = 0;
    if (OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref)) {
        report_open_failure(err, spec.name);
        DisposePtr(block);
        return nullptr;
    }
    uint8_t bytes[pyramid_header_bytes];
    int32_t count = pyramid_header_bytes;
    int64_t length = 0;
    const bool read = FSReadAt(ref, 0, &count, bytes) == noErr && count == pyramid_header_bytes &&
                      GetEOF64(ref, &length) == noErr;
    if (read) read_pyramid_header(bytes, &p->header);
    if (!read || !header_sound(p->header, length)) {
        FSClose(ref);
        report_open_failure(ioErr, spec.name);
        DisposePtr(block);
        return nullptr;
    }
    p->level_count = int16_t(p->header.levels);
    p->ref_count = 0;
    p->on_file = 1;
    p->file_ref = ref;
    p->spec = spec;
    if (p->header.resolution == 0) p->header.resolution = default_resolution;
    if (p->header.unit == 0) p->header.unit = 1;
    return p;
}

// Leaves the file open, and the outputs untouched on failure. Only level 0's sides are checked, so
// true does not mean read_pyramid_file would accept the file.
bool read_pyramid_size(int16_t file_ref, int16_t* height, int16_t* width) {
    uint8_t bytes[pyramid_header_bytes];
    int32_t count = pyramid_header_bytes;
    if (FSReadAt(file_ref, 0, &count, bytes) != noErr || count != pyramid_header_bytes) return false;
    pyramid_header h;
    read_pyramid_header(bytes, &h);
    if (h.levels < 1 || h.level[0].height < 1 || h.level[0].height > most_side || h.level[0].width < 1 ||
        h.level[0].width > most_side)
        return false;
    *height = int16_t(h.level[0].height);
    *width = int16_t(h.level[0].width);
    return true;
}

int16_t pyramid_level_count(void* pyramid) { return pyramid ? as_pyramid(pyramid)->level_count : 0; }

picture* load_pyramid_level(void* pyramid, int16_t level) {
    pyramid_image* p = as_pyramid(pyramid);
    if (!p || level < 0 || level >= p->level_count) return nullptr;
    // A filled slot is returned as it is. A pyramid built in memory has no file to load from, so
    // an empty slot there gives null.
    if (p->levels[level] || !p->on_file) return p->levels[level];
    const pyramid_level_entry& e = p->header.level[level];
    picture* pic = new_picture(int16_t(e.height), int16_t(e.width));
    if (!pic) return nullptr;
    pic->whole_rect = Rect{0, 0, pic->height, pic->width};
    // Stored before any tile is read, so a level that fails partway is kept: later calls return it
    // without reading again or repeating the alert.
    p->levels[level] = pic;
    // The column and row worked out from the file's across are used unchanged on the canvas, so
    // both tile maps must have the same shape. header_sound is looser and lets extra tiles pass.
    if (pic->canvas.across != e.across || pic->canvas.down != e.down) {
        text_alert("tile map shape mismatch");
        return pic;  // the level stays empty
    }
    Ptr raw = NewPtr(tile_pixel_bytes);
    if (!raw) return pic;
    bool short_read = false;
    for (int32_t t = 0; t < int32_t(e.across) * e.down; ++t) {
        const int32_t column = t % e.across, row = t / e.across;
        Handle tile = access_tile(&pic->canvas, column, row);
        if (!tile) break;
        int32_t count = tile_pixel_bytes;
        const int64_t at = int64_t(e.offset) + int64_t(t) * p->header.tile_stride;
        // A tile that cannot be read whole is zeroed and the loop goes on, so a damaged level
        // raises one alert, not one per tile.
        if (FSReadAt(p->file_ref, at, &count, raw) != noErr || count != tile_pixel_bytes) {
            short_read = true;
            std::memset(tile_data(tile), 0, tile_pixel_bytes);
        } else {
            unpack_tile(reinterpret_cast<const uint8_t*>(raw), tile_data(tile));
        }
        mark_tile_dirty(tile);
    }
    DisposePtr(raw);
    if (short_read) report_open_failure(ioErr, p->spec.name);
    return pic;
}

// Gives back one use and frees at zero or below, so a pyramid straight from read_pyramid_file,
// still at 0, goes at the first call.
void release_pyramid_image(void* pyramid) {
    pyramid_image* p = as_pyramid(pyramid);
    if (!p) return;
    if (--p->ref_count > 0) return;
    // Walks all ten slots instead of level_count, which build_pyramid has not yet set when it
    // gives up halfway.
    for (int16_t l = 0; l < pyramid_most_levels; ++l) release_level(p, l);
    if (p->on_file) FSClose(p->file_ref);
    p->~pyramid_image();
    DisposePtr(reinterpret_cast<Ptr>(p));
}

void add_pyramid_use(void* pyramid) {
    if (pyramid) ++as_pyramid(pyramid)->ref_count;
}

bool pyramid_size(const void* pyramid, int16_t* height, int16_t* width) {
    const auto* p = static_cast<const pyramid_image*>(pyramid);
    if (!p || p->level_count < 1) return false;
    *height = int16_t(p->header.level[0].height);
    *width = int16_t(p->header.level[0].width);
    return *height > 0 && *width > 0;
}

int16_t pyramid_loaded_levels(const pyramid_image* p) {
    int16_t n = 0;
    for (picture* l : p->levels) n += l != nullptr;
    return n;
}

uint32_t average_four_pixels(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // Each byte's quarter on packed words, then the four remainders rounded together.
    constexpr uint32_t low2 = 0x03030303u, high6 = 0x3F3F3F3Fu;
    const uint32_t quarters = ((a >> 2) & high6) + ((b >> 2) & high6) + ((c >> 2) & high6) + ((d >> 2) & high6);
    // Each byte's remainders sum to at most 4 * 3 + 2 = 14, so nothing carries into the next byte,
    // and the mask below drops bits shifted in from the neighbour. Bytes 255, 255, 255 and 254
    // give quarters of 252 and a rest of 13 >> 2 = 3, so 255.
    const uint32_t rest = (a & low2) + (b & low2) + (c & low2) + (d & low2) + 0x02020202u;
    return quarters + ((rest >> 2) & low2);
}

pyramid_image* build_pyramid(picture* source) {
    if (!source || source->height < 1 || source->width < 1) return nullptr;
    Ptr block = NewPtrClear(sizeof(pyramid_image));
    if (!block) return nullptr;
    auto* p = new (block) pyramid_image{};
    p->levels[0] = source;
    add_picture_use(source);
    // An even width gives the last pair of an odd row a second pixel to read: 241 makes buffers of
    // 242 and an output row of 121.
    const int32_t even = (source->width + 1) & ~1;
    row_buffer top(even), bottom(even), out(even / 2);
    auto fail = [&] {
        p->ref_count = 1;
        release_pyramid_image(p);
        return nullptr;
    };
    if (!top || !bottom || !out) return fail();
    Str255 text;
    GetIndString(text, strings_list, building_message);
    progress_start(text);
    int16_t levels = 1;
    uint32_t share = 49152, done = 0;  // three quarters of 65536 for the first reduction
    while (levels < pyramid_most_levels) {
        picture* from = p->levels[levels - 1];
        // Both sides must be under 121 to stop, so 241 by 50 goes on to 121 by 25 and then 61 by
        // 13. Even a side of 32,767 is down to 64 at the tenth level.
        if (from->height < 121 && from->width < 121) break;
        const int16_t h = int16_t((from->height + 1) / 2), w = int16_t((from->width + 1) / 2);
        picture* to = new_picture(h, w);
        if (!to) {
            progress_end();
            return fail();
        }
        to->whole_rect = Rect{0, 0, h, w};
        p->levels[levels++] = to;
        for (int16_t y = 0; y < h; ++y) {
            // With an odd height the last row has no partner and is averaged with itself, just as
            // an odd last column is doubled below.
            const int16_t y0 = int16_t(2 * y), y1 = int16_t(std::min<int32_t>(2 * y + 1, from->height - 1));
            read_tile_row(&from->canvas, y0, 0, from->width, top.data());
            read_tile_row(&from->canvas, y1, 0, from->width, bottom.data());
            if (from->width & 1) {
                top.data()[from->width] = top.data()[from->width - 1];
                bottom.data()[from->width] = bottom.data()[from->width - 1];
            }
            for (int16_t x = 0; x < w; ++x)
                out.data()[x] = average_four_pixels(top.data()[2 * x], top.data()[2 * x + 1], bottom.data()[2 * x],
                                                    bottom.data()[2 * x + 1]);
            write_tile_row(&to->canvas, y, 0, w, out.data());
            progress_update(uint16_t(std::min<uint32_t>(65535, done + share * uint32_t(y + 1) / uint32_t(h))));
        }
        done += share;
        // A reduction has about a quarter of the pixels of the one before, and its part of the bar
        // shrinks alike: 49,152, 12,288, 3,072 and so on, staying below 65,536 in total.
        share /= 4;
    }
    progress_end();
    p->level_count = levels;
    p->ref_count = 1;
    p->on_file = 0;
    p->header.levels = uint16_t(levels);
    for (int16_t l = 0; l < levels; ++l) {
        const picture* pic = p->levels[l];
        p->header.level[l] = pyramid_level_entry{uint16_t(pic->height), uint16_t(pic->width),
                                                 uint16_t(pic->canvas.across), uint16_t(pic->canvas.down),
                                                 in_memory_offset};
    }
    p->header.resolution = Fixed(source->resolution * 65536.0f);
    p->header.unit = 1;
    return p;
}

uint32_t sample_pyramid(pyramid_image* p, Fixed x, Fixed y, Fixed level) {
    if (!p || p->level_count < 1) return 0;
    int32_t l = level >> 16;
    Fixed fraction = level & 0xFFFF;
    // The shift above rounds down, so a level of -0.25 arrives as -1 and is held at 0. At or past
    // the last level the fraction is dropped, so l + 1 is only sampled when that level exists.
    if (l < 0) {
        l = 0;
        fraction = 0;
    } else if (l >= p->level_count - 1) {
        l = p->level_count - 1;
        fraction = 0;
    }
    auto sample = [&](int32_t at) -> uint32_t {
        picture* pic = load_pyramid_level(p, int16_t(at));
        if (!pic) return 0;
        // Positions are given in level-0 pixels, and each level halves them: 8.0 becomes 2.0 at
        // level 2. The half is added after the shift, so it is half a pixel of the sampled level.
        return sample_picture_clamped(pic, (x >> at) + 0x8000, (y >> at) + 0x8000);
    };
    const uint32_t a = sample(l);
    if (fraction == 0) return a;
    const uint32_t b = sample(l + 1);
    uint32_t out = 0;
    for (int shift : {24, 16, 8, 0}) {
        // Four 12-bit channels (4096 full) moved toward the finer level's by the fraction.
        const int32_t va = int32_t((((a >> shift) & 0xFF) * 4096 + 127) / 255);
        const int32_t vb = int32_t((((b >> shift) & 0xFF) * 4096 + 127) / 255);
        // A fraction of 0 would keep a's value and one near 1 comes close to b's, the coarser
        // level. Bytes 0 and 255 at fraction 0x8000 give va 0, vb 4096 and v 2048, which converts
        // back to 128.
        const int32_t v = va + int32_t((int64_t(vb - va) * fraction + 32768) >> 16);
        out |= uint32_t(std::clamp((v * 255 + 2048) >> 12, 0, 255)) << shift;
    }
    return out;
}
