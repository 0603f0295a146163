/*
 * Decodes uncompressed BMP files of 4, 8 or 24 bits into a picture sink, and reads a BMP's size
 * for callers that need no pixels. Both begin with read_header, which takes the first 54 bytes in
 * one read. decode_bmp checks the header, gets its buffers and starts the sink before it reads the
 * palette and rows, so an unsupported header is refused before a picture is begun. Failures go
 * back as alert numbers or a quiet flag in the outcome instead of being shown here.
 */
#include "document/formats/bmp_file.h"

#include <algorithm>

namespace {

struct bmp_header {
    int32_t width = 0, height = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t compression = 0, data_offset = 0, info_size = 0;
    int32_t x_per_metre = 0;
};

bool read_header(picture_source& s, bmp_header* h, bool* is_bm) {
    uint8_t b[54];
    bool whole = s.read(b, 54);
    *is_bm = b[0] == 'B' && b[1] == 'M';
    h->data_offset = le32(b + 10);
    h->info_size = le32(b + 14);
    h->width = int32_t(le32(b + 18));
    h->height = int32_t(le32(b + 22));
    h->planes = le16(b + 26);
    h->bits = le16(b + 28);
    h->compression = le32(b + 30);
    h->x_per_metre = int32_t(le32(b + 38));
    return whole;
}

}  // namespace

decode_outcome decode_bmp(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    bmp_header h;
    bool is_bm = false;
    read_header(s, &h, &is_bm);
    // Sides are taken whole: one the picture record cannot hold is refused, not cut.
    if (!is_bm || h.width < 5 || h.height < 5 || !picture_side_fits(h.width) || !picture_side_fits(h.height)) {
        out.alert = 144;
        return out;
    }
    if (h.planes != 1 || (h.bits != 4 && h.bits != 8 && h.bits != 24) || h.compression != 0) {
        out.alert = 147;
        return out;
    }
    const int32_t width = h.width, height = h.height;
    reader_buffer pixels(int64_t(width) * 4 + 64), file_row(int64_t(width) * 4 + 64);
    if (!pixels || !file_row) {
        out.alert = 11;
        return out;
    }
    if (!sink.start(int16_t(height), int16_t(width))) {
        out.alert = 0;
        out.quiet_failure = true;
        return out;
    }
    out.started = true;
    // Entries the file does not hold are black.
    uint32_t palette[256];
    std::fill(palette, palette + 256, 0xFF000000u);
    if (h.bits != 24) {
        uint8_t raw[1024];
        // The header's own size says where the palette starts; a huge one leaves it empty.
        const int64_t palette_at = int64_t(h.info_size) + 14;
        s.seek(int32_t(std::clamp<int64_t>(palette_at, 0, 0x7FFFFFFF)));
        int32_t end = std::min<int64_t>(int64_t(h.data_offset), s.length());
        // The palette may not run into the pixels or past the end of the file. With pixels at 118
        // and the palette at 54, the 64 bytes between hold 16 entries; a negative span gives 0.
        int32_t held = std::clamp<int64_t>((int64_t(end) - palette_at) / 4, 0, 256);
        s.read(raw, held * 4);
        // A short palette must not count as a picture that ended early, so the flag is cleared
        // before the rows are read.
        s.ran_short = false;
        for (int32_t i = 0; i < held; ++i)
            palette[i] = 0xFF000000u | uint32_t(raw[i * 4 + 2]) << 16 | uint32_t(raw[i * 4 + 1]) << 8 | raw[i * 4];
    }
    // The offset is held to the largest signed value, so the cast cannot make it negative.
    s.seek(int32_t(std::min<uint32_t>(h.data_offset, 0x7FFFFFFF)));
    int32_t bytes = h.bits == 4 ? (width + 1) / 2 : h.bits == 8 ? width : width * 3;
    // Stored rows are padded to a multiple of 4: 5 pixels at 24 bits take 15 bytes and are stored
    // in 16.
    int32_t stored = (bytes + 3) & ~3;
    uint8_t* in = file_row.as();
    uint32_t* row = pixels.as<uint32_t>();
    for (int32_t i = 0; i < height; ++i) {
        // Rows come bottom first, so after i good rows the missing ones are 0 to height - i - 1,
        // at the top of the picture.
        if (!s.read(in, stored)) {
            // The file ends inside its rows: the rows read stay, the rest is white.
            fill_rows_white(sink, 0, int16_t(height - i), int16_t(width), row);
            break;
        }
        if (h.bits == 4) {
            // The high half of a byte is the left pixel, so an even x takes the upper 4 bits.
            for (int32_t x = 0; x < width; ++x) row[x] = palette[(x & 1) ? in[x / 2] & 15 : in[x / 2] >> 4];
        } else if (h.bits == 8) {
            for (int32_t x = 0; x < width; ++x) row[x] = palette[in[x]];
        } else {
            for (int32_t x = 0; x < width; ++x)
                row[x] = 0xFF000000u | uint32_t(in[x * 3 + 2]) << 16 | uint32_t(in[x * 3 + 1]) << 8 | in[x * 3];
        }
        sink.put_row(int16_t(height - 1 - i), row);
        sink.progress(i, height);
    }
    out.set_resolution = true;
    // Turns pixels per metre into pixels per inch: 2835 * 0.01 * 2.54 is about 72.
    out.resolution = float(h.x_per_metre * 0.01 * 2.54);
    return out;
}

picture* read_bmp_file(const FSSpec& spec, bool into_current) {
    return read_picture_file(spec, into_current, decode_bmp, reader_road{113, 65536, false});
}

void bmp_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    block_source s(block);
    bmp_header h;
    bool is_bm = false;
    // When the 54 bytes cannot all be read, the outputs keep what the caller put in them.
    if (!read_header(s, &h, &is_bm)) return;
    *height_out = uint16_t(h.height);
    *width_out = uint16_t(h.width);
}
