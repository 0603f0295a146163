/*
 * Decodes a Targa picture from a byte source into a row sink: header, optional colour map, then
 * rows that are either plain or packed in runs. Each row is first gathered as file bytes, then
 * converted to 32-bit pixels, mirrored if the header says so, and sent to the place its direction
 * gives. Packed input goes through a sliding buffer that lives across rows. When the data ends
 * early the remaining rows are white and the source is marked short, which the document road
 * passes on. The size probe uses the same header reader.
 */
#include "document/formats/targa_file.h"

#include <algorithm>

namespace {

struct targa_header {
    uint8_t id_length = 0, map_type = 0, image_type = 0, map_entry_bits = 0, depth = 0, descriptor = 0;
    uint16_t map_first = 0;
    int16_t map_length = 0, width = 0, height = 0;
};

// The fields are filled even from a short file, since the source zeroes what is missing.
// decode_targa relies on that: a file of 10 bytes yields a width of 0 and is refused there.
bool read_header(picture_source& s, targa_header* h) {
    uint8_t b[18];
    bool whole = s.read(b, 18);
    h->id_length = b[0];
    h->map_type = b[1];
    h->image_type = b[2];
    h->map_first = le16(b + 3);
    h->map_length = int16_t(le16(b + 5));
    h->map_entry_bits = b[7];
    h->width = int16_t(le16(b + 12));
    h->height = int16_t(le16(b + 14));
    h->depth = b[16];
    h->descriptor = b[17];
    return whole;
}

// A 5-bit field spread over the byte as other decoders read it: v x 255 / 31, so 31 is 255.
uint32_t widen5(uint32_t v) { return (v & 31) * 255 / 31; }

// The top bit is ignored and the pixel is opaque: 0x7C00 has red 31 and gives 0xFFFF0000.
uint32_t from_1555(uint32_t v) {
    return 0xFF000000u | widen5(v >> 10) << 16 | widen5(v >> 5) << 8 | widen5(v);
}

}  // namespace

decode_outcome decode_targa(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    targa_header h;
    read_header(s, &h);
    // The sides were read as signed, so one above 32,767 is negative here and is refused with the
    // small ones.
    if (h.image_type >= 12 || h.width < 5 || h.height < 5 || h.map_length < 0 || h.map_length > 2048 ||
        h.map_entry_bits > 32) {
        out.alert = 146;
        return out;
    }
    s.skip(h.id_length);
    const int32_t width = h.width, height = h.height;
    // Bits round up to whole bytes: 15 gives 2, 24 gives 3.
    const int32_t bpp = (h.depth + 7) / 8;
    const bool rle = h.image_type >= 9;
    const int32_t row_bytes = width * std::max(bpp, 1);
    reader_buffer pixels(int64_t(width) * 4 + 64), file_row(int64_t(width) * 4 + 64), input;
    if (rle) input.allocate(std::max<int64_t>(int64_t(width) * 8 + 128, 4096));  // a packet is never split
    if (!pixels || !file_row || (rle && !input) || bpp > 4) {
        out.alert = bpp > 4 ? 146 : 11;
        return out;
    }
    if (!sink.start(int16_t(height), int16_t(width))) {
        out.quiet_failure = true;
        return out;
    }
    out.started = true;
    // The colour map: at most 1,024 entries kept; the whole map skipped by its length.
    uint32_t map[1024];
    // Stays 0 without a usable map, and then every index draws black.
    int32_t map_entries = 0;
    if (h.map_type != 0 && h.map_length >= 1) {
        int32_t entry_bytes = (h.map_entry_bits + 7) / 8;
        int32_t keep = std::min<int32_t>(h.map_length, 1024);
        bool known = h.map_entry_bits == 15 || h.map_entry_bits == 16 || h.map_entry_bits == 24 || h.map_entry_bits == 32;
        if (known) {
            for (int32_t i = 0; i < keep; ++i) {
                uint8_t e[4] = {};
                s.read(e, entry_bytes);
                map[i] = entry_bytes == 2 ? from_1555(le16(e))
                                          : 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
            }
            map_entries = keep;
            // The entries beyond 1,024 must still be passed over to reach the pixels: 2,048
            // entries of 3 bytes leave 3,072 to skip.
            s.skip((h.map_length - keep) * entry_bytes);
        } else {
            s.skip(int32_t(h.map_length) * entry_bytes);
        }
    }
    // From here on only a row that cannot be completed marks the source short.
    s.ran_short = false;
    uint8_t* in = file_row.as();
    uint32_t* row = pixels.as<uint32_t>();
    const int32_t read_size = int32_t(input.size());
    uint8_t* buf = input.as();
    // buf holds unread bytes from at up to held. Both outlive a row, as a refill usually reads
    // into later rows.
    int32_t held = 0, at = 0;
    bool ended = false;
    const bool top_down = h.descriptor & 0x20, mirrored = h.descriptor & 0x10;
    for (int32_t i = 0; i < height; ++i) {
        bool whole = true;
        if (!rle) {
            whole = s.read(in, row_bytes);
        } else {
            int32_t made = 0;
            while (made < row_bytes) {
                // Refilling below half keeps at least 2,048 bytes ready until the file ends, while
                // the longest packet is 1 + 128 x 4 = 513.
                if (held - at < read_size / 2 && !ended) {
                    std::memmove(buf, buf + at, size_t(held - at));
                    held -= at;
                    at = 0;
                    int32_t before = s.tell();
                    if (!s.read(buf + held, read_size - held)) {
                        ended = true;
                        // Asking for more than the file has left is normal when reading ahead, so
                        // it does not count as running short.
                        s.ran_short = false;
                    }
                    // The bytes gained come from the source's position, because a short read also
                    // fills the rest of the buffer with zeroes.
                    held += std::min(read_size - held, s.tell() - before);
                }
                if (at >= held) break;
                uint8_t c = buf[at++];
                // A byte of 0x82 repeats the next pixel 3 times; 0x02 is followed by 3 pixels as
                // they are.
                int32_t count = (c & 127) + 1;
                if (c & 128) {
                    if (held - at < bpp) break;
                    for (int32_t k = 0; k < count && made < row_bytes; ++k, made += bpp)  // cut at the row's end
                        std::memcpy(in + made, buf + at, size_t(bpp));
                    at += bpp;
                } else {
                    int32_t n = count * bpp;
                    if (held - at < n) break;
                    int32_t take = std::min(n, row_bytes - made);  // cut at the row's end
                    std::memcpy(in + made, buf + at, size_t(take));
                    made += take;
                    // The whole packet is passed even when it was cut: with 2 pixels of 3 bytes
                    // left in the row, a packet of 5 copies 6 bytes and moves on 15.
                    at += n;
                }
            }
            whole = made >= row_bytes;
        }
        if (!whole) {
            // Set again here because the refill cleared it. The row that broke off is dropped and
            // becomes white with those after it.
            s.ran_short = true;
            // Rows not read stay white.
            std::fill(row, row + width, 0xFFFFFFFFu);
            for (int32_t k = i; k < height; ++k) sink.put_row(int16_t(top_down ? k : height - 1 - k), row);
            break;
        }
        switch (h.image_type) {
        case 1:
        case 9:
            for (int32_t x = 0; x < width; ++x) {
                int32_t v = bpp == 1 ? in[x] : le16(in + x * bpp);
                // The map may begin at a later index: with map_first 16, index 20 is entry 4.
                int32_t e = v - int32_t(h.map_first);
                row[x] = e >= 0 && e < map_entries ? map[e] : 0xFF000000u;  // outside the map: black
            }
            break;
        case 2:
        case 10:
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* p = in + x * bpp;
                if (bpp == 2) row[x] = from_1555(le16(p));
                else if (bpp == 3) row[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                else if (bpp == 4) row[x] = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                else row[x] = 0xFF000000u;
            }
            break;
        case 3:
        case 11:
            for (int32_t x = 0; x < width; ++x) {
                // Only the first byte of each pixel is used as grey.
                uint32_t g = in[x * bpp];
                row[x] = 0xFF000000u | g << 16 | g << 8 | g;
            }
            break;
        // Types without a case here still make a picture, all white.
        default: std::fill(row, row + width, 0xFFFFFFFFu); break;
        }
        // Reversing after the conversion moves whole pixels, whatever their size in the file.
        if (mirrored) std::reverse(row, row + width);
        sink.put_row(int16_t(top_down ? i : height - 1 - i), row);
        sink.progress(i, height);
    }
    // Only this layout takes its fourth byte from the file; the other conversions set it to 255.
    out.mask = (h.image_type == 2 || h.image_type == 10) && bpp == 4;
    return out;
}

picture* read_targa_file(const FSSpec& spec, bool into_current) {
    return read_picture_file(spec, into_current, decode_targa, reader_road{115, 65536, false});
}

// The outputs are untouched when the header is cut short. The limits of decode_targa are not
// applied, so a 3 by 3 picture still reports its size.
void targa_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    block_source s(block);
    targa_header h;
    if (!read_header(s, &h)) return;
    *height_out = uint16_t(h.height);
    *width_out = uint16_t(h.width);
}
