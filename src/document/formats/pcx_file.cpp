/*
 * Decodes run-length coded PCX images into rows of 32-bit pixels. The header gives the layout,
 * which settles how many pixels a scanline holds and how its bytes become colours. decode_pcx
 * refuses what it cannot convert, builds a palette from a fixed set, the end of the file or the
 * header, and then expands one scanline at a time from a refilled input buffer. The palette may
 * lie at the file's end, so the position has to be set back to the image data before the rows are
 * read.
 */
#include "document/formats/pcx_file.h"

#include <algorithm>

namespace {

struct pcx_header {
    uint8_t manufacturer = 0, version = 0, bits = 0, planes = 0;
    int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0, x_resolution = 0;
    uint16_t bytes_per_line = 0;
    uint8_t map[48] = {};
};

// Fields are picked from their fixed little-endian positions. The result tells whether all 128
// bytes were there; the size query depends on it.
bool read_header(picture_source& s, pcx_header* h) {
    uint8_t b[128];
    bool whole = s.read(b, 128);
    h->manufacturer = b[0];
    h->version = b[1];
    h->bits = b[3];
    h->xmin = int16_t(le16(b + 4));
    h->ymin = int16_t(le16(b + 6));
    h->xmax = int16_t(le16(b + 8));
    h->ymax = int16_t(le16(b + 10));
    h->x_resolution = int16_t(le16(b + 12));
    std::memcpy(h->map, b + 16, 48);
    h->planes = b[65];
    h->bytes_per_line = le16(b + 66);
    return whole;
}

enum class layout : uint8_t { none, planar_index, true_colour, one_bit, two_bit, eight_bit };

// Only these five pairings of bits and planes can be converted; the rest give none, which
// decode_pcx refuses.
layout layout_of(const pcx_header& h) {
    if (h.bits == 1 && h.planes >= 2 && h.planes <= 4) return layout::planar_index;
    if (h.bits == 8 && h.planes == 3) return layout::true_colour;
    if (h.bits == 1 && h.planes == 1) return layout::one_bit;
    if (h.bits == 2 && h.planes == 1) return layout::two_bit;
    if (h.bits == 8 && h.planes == 1) return layout::eight_bit;
    return layout::none;
}

// Pixels a scanline of the layout holds.
int32_t pixels_per_line(const pcx_header& h, layout l) {
    // bytes_per_line covers a single plane, so the plane count does not enter: 80 bytes hold 640
    // one-bit pixels, 320 two-bit pixels or 80 whole bytes.
    int32_t bpl = h.bytes_per_line;
    switch (l) {
    case layout::planar_index:
    case layout::one_bit: return bpl * 8;
    case layout::two_bit: return bpl * 4;
    default: return bpl;
    }
}

}  // namespace

decode_outcome decode_pcx(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    pcx_header h;
    read_header(s, &h);
    // The edges are inclusive, so 0 to 639 is 640 pixels. Widening to 32 bits first keeps the
    // difference of two 16-bit values from overflowing.
    int32_t width = int32_t(h.xmax) - h.xmin + 1, height = int32_t(h.ymax) - h.ymin + 1;
    layout l = layout_of(h);
    // Sizes are taken whole; a header whose scanline falls short of the width, passes the
    // scanline buffer, or a layout that converts nothing is refused.
    int64_t scanline = int64_t(h.planes) * h.bytes_per_line;
    // The scanline limit equals the size of the line buffer allocated below, and the width test
    // ensures that the conversion loops stay within one plane's bytes. Equal edges are refused
    // too, so an image needs at least two rows and two columns.
    if (h.manufacturer != 10 || h.ymin >= h.ymax || h.xmin >= h.xmax || h.bits < 1 || h.bits > 32 || h.planes < 1 ||
        h.planes > 8 || !picture_side_fits(width) || !picture_side_fits(height) || l == layout::none ||
        pixels_per_line(h, l) < width || scanline > (int64_t(width) + 16) * 4) {
        out.alert = 145;
        return out;
    }
    // A width of 640 gives a buffer of 13120 bytes; from a width of 3261 on the cap of 65536
    // applies.
    const int32_t read_size = int32_t(std::min<int64_t>((int64_t(width) + 16) * 20, 65536));
    reader_buffer pixels(int64_t(width) * 4 + 64), line((int64_t(width) + 16) * 4), input(read_size);
    if (!pixels || !line || !input) {
        out.alert = 11;
        return out;
    }
    if (!sink.start(int16_t(height), int16_t(width))) {
        out.quiet_failure = true;
        return out;
    }
    out.started = true;
    uint32_t palette[256];
    // Black is the colour of any index that the palettes below do not set, such as those above 15
    // when only the header's map is used.
    std::fill(palette, palette + 256, 0xFF000000u);
    int colours = 1 << std::min(8, h.planes * h.bits);
    if (h.version == 3) {
        static const uint32_t eight[8] = {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFF00FFFF,
                                          0xFFFF0000, 0xFFFF00FF, 0xFFFFFF00, 0xFFFFFFFF};
        // The bits of the index act as colour switches: plane 0 adds blue, plane 1 green and plane
        // 2 red, so index 5 is magenta.
        if (h.bits == 1 && h.planes == 3) {
            std::copy(eight, eight + 8, palette);
        } else {
            // A grey ramp over the whole range.
            for (int i = 0; i < colours; ++i) {
                uint32_t g = colours > 1 ? uint32_t(i * 255 / (colours - 1)) : 0;
                palette[i] = 0xFF000000u | g << 16 | g << 8 | g;
            }
        }
    } else if (l != layout::true_colour) {
        bool table = false;
        // The table is a marker byte and 256 triples, 769 bytes, at the very end. Requiring 128
        // more keeps it from overlapping the header.
        if (h.version == 5 && h.bits == 8 && s.length() >= 769 + 128) {
            uint8_t t[769];
            s.seek(s.length() - 769);
            // Without the marker value 12 those bytes are taken for image data, and the header's
            // 16 colours are used instead.
            if (s.read(t, 769) && t[0] == 12) {
                table = true;
                for (int i = 0; i < 256; ++i)
                    palette[i] = 0xFF000000u | uint32_t(t[1 + i * 3]) << 16 | uint32_t(t[2 + i * 3]) << 8 | t[3 + i * 3];
            }
        }
        if (!table)
            for (int i = 0; i < 16; ++i)
                palette[i] = 0xFF000000u | uint32_t(h.map[i * 3]) << 16 | uint32_t(h.map[i * 3 + 1]) << 8 | h.map[i * 3 + 2];
    }
    // Reading the palette moved the position. The short-read mark is cleared so that from here on
    // it speaks only for the image data.
    s.seek(128);
    s.ran_short = false;
    uint8_t* buf = input.as();
    int32_t held = 0, at = 0;
    bool ended = false;
    uint8_t* sl = line.as();
    uint32_t* row = pixels.as<uint32_t>();
    const int32_t bpl = h.bytes_per_line;
    for (int32_t y = 0; y < height; ++y) {
        int32_t made = 0;
        while (made < scanline) {
            // Refills when less than half the buffer is unread, moving the rest to the front
            // first. After the source has come up short once, no further fill is tried.
            if (held - at < read_size / 2 && !ended) {
                std::memmove(buf, buf + at, size_t(held - at));
                held -= at;
                at = 0;
                int32_t want = read_size - held;
                int32_t before = s.tell();
                if (!s.read(buf + held, want)) {
                    ended = true;  // the last fill of a file is short by nature
                    s.ran_short = false;
                }
                held += std::min(want, s.tell() - before);
            }
            if (at >= held) break;
            uint8_t c = buf[at++];
            // A byte from 192 up is a run: its low six bits are the count and the next byte the
            // value, so C5 07 gives five bytes of 7. Smaller bytes stand for themselves.
            if (c >= 192) {
                if (at >= held) break;
                uint8_t v = buf[at++];
                // The scanline is expanded with all its planes at once, so a run may pass from one
                // plane into the next.
                int32_t n = std::min<int32_t>(c & 63, int32_t(scanline - made));  // cut at the line's end
                std::memset(sl + made, v, size_t(n));
                made += n;
            } else {
                sl[made++] = c;
            }
        }
        // The data ended within this row. The partial scanline is dropped, the rows from here down
        // are filled with white and the read is marked short, but no alert is set.
        if (made < scanline) {
            s.ran_short = true;
            fill_rows_white(sink, int16_t(y), int16_t(height), int16_t(width), row);
            break;
        }
        switch (l) {
        case layout::planar_index:
            for (int32_t x = 0; x < width; ++x) {
                int idx = 0;
                // Plane p supplies bit p of the index. Pixel 10 is found in byte 1 of each plane
                // under the mask 0x20, since the leftmost pixel has the highest bit.
                for (int p = 0; p < h.planes; ++p)
                    if (sl[p * bpl + x / 8] & (0x80 >> (x & 7))) idx |= 1 << p;
                row[x] = palette[idx];
            }
            break;
        case layout::true_colour:
            for (int32_t x = 0; x < width; ++x)
                row[x] = 0xFF000000u | uint32_t(sl[x]) << 16 | uint32_t(sl[bpl + x]) << 8 | sl[2 * bpl + x];
            break;
        case layout::one_bit:
            for (int32_t x = 0; x < width; ++x) row[x] = palette[(sl[x / 8] >> (7 - (x & 7))) & 1];
            break;
        case layout::two_bit:
            // Four pixels share a byte, the leftmost on top: pixel 5 is in byte 1, shifted down by
            // 4.
            for (int32_t x = 0; x < width; ++x) row[x] = palette[(sl[x / 4] >> (6 - 2 * (x & 3))) & 3];
            break;
        case layout::eight_bit:
            for (int32_t x = 0; x < width; ++x) row[x] = palette[sl[x]];
            break;
        case layout::none: break;
        }
        sink.put_row(int16_t(y), row);
        sink.progress(y, height);
    }
    out.set_resolution = true;
    out.resolution = float(h.x_resolution);
    return out;
}

picture* read_pcx_file(const FSSpec& spec, bool into_current) {
    return read_picture_file(spec, into_current, decode_pcx, reader_road{114, 65536, false});
}

// Works from the same inclusive edges as decode_pcx and reads no further than the header. If that
// is cut short, both outputs keep their values.
void pcx_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    block_source s(block);
    pcx_header h;
    if (!read_header(s, &h)) return;
    *height_out = uint16_t(h.ymax - h.ymin + 1);
    *width_out = uint16_t(h.xmax - h.xmin + 1);
}
