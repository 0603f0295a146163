/*
 * Turns the first image of a GIF stream into rows of 32-bit pixels. read_to_image walks the blocks
 * up to the image descriptor and collects colours, transparency and size. decode_gif then gathers
 * data sub-blocks, runs the LZW decoder for a slice and hands finished rows to the sink, repeating
 * until the height is reached. The decoder's state is global, so an lzw_tables object has to exist
 * before the first slice, and that slice must be marked as the first. The size query stops after
 * the block walk.
 */
#include "document/formats/gif_file.h"

#include <algorithm>

#include "document/formats/gif_lzw.h"
#include "document/formats/pixel_rows.h"

namespace {

// Gathering goes on only while fewer than 300 bytes are held, so the fullest case is 299 held plus
// a sub-block of 255, or 554 bytes, which fits in 600.
constexpr int32_t data_buffer_bytes = 600;
constexpr int32_t data_gather = 300;

struct gif_image {
    uint16_t width = 0, height = 0;
    bool interlaced = false;
};

// The header, the colour tables and the blocks up to the image descriptor; 0 or the alert.
int16_t read_to_image(picture_source& s, uint32_t* colours, bool* have_colours, int32_t* transparent, gif_image* image) {
    uint8_t h[13];
    if (!s.read(h, 13) || h[0] != 'G' || h[1] != 'I' || h[2] != 'F') return 408;
    if (!(h[3] == '8' && (h[4] == '7' || h[4] == '9') && h[5] == 'a')) return 409;
    // The low three bits of the packed byte give the table size: 0 means 2 colours and 7 means
    // 256, which at 3 bytes each is the 768 of the buffer. A local table goes over the global one
    // in the same array, so the image's own colours win.
    auto read_table = [&](uint8_t packed) {
        int32_t n = 1 << ((packed & 7) + 1);
        uint8_t t[768];
        s.read(t, n * 3);
        for (int32_t i = 0; i < n; ++i)
            colours[i] = 0xFF000000u | uint32_t(t[i * 3]) << 16 | uint32_t(t[i * 3 + 1]) << 8 | t[i * 3 + 2];
        *have_colours = true;
    };
    if (h[10] & 0x80) read_table(h[10]);
    for (;;) {
        uint8_t b[2];
        // The two bytes are only peeked at. The position is put back because the branches for
        // control blocks and image descriptors read their block from its first byte.
        int32_t at = s.tell();
        if (!s.read(b, 2)) return 408;
        s.seek(at);
        if (b[0] == 0x21 && b[1] == 0xF9) {
            uint8_t g[8];
            if (!s.read(g, 8)) return 408;
            // g includes the two introducer bytes, so the flags are at 3 and the transparent index
            // at 6. Without the flag bit an index found earlier stays.
            if (g[3] & 1) *transparent = g[6];
        } else if (b[0] == 0x21) {
            s.skip(2);
            // The extension's content is a chain of sub-blocks, each led by its length; a zero
            // length ends the chain.
            for (;;) {
                uint8_t n = 0;
                if (!s.read(&n, 1)) return 408;
                if (n == 0) break;
                if (!s.skip(n)) return 408;
            }
        } else if (b[0] == 0x2C) {
            uint8_t d[10];
            if (!s.read(d, 10)) return 408;
            image->width = le16(d + 5);
            image->height = le16(d + 7);
            image->interlaced = d[9] & 0x40;
            if (d[9] & 0x80) read_table(d[9]);
            return 0;
        } else {
            return 408;
        }
    }
}

// The rows of an interlaced image in the order they come.
struct interlace {
    int32_t pass = 0, row = 0;
    // For a height of 10 the rows come as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. False means
    // that all four passes are used up.
    bool next(int32_t height, int32_t* target) {
        static const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        // A loop, because a low image can have passes without rows: with a height of 1, passes 1
        // to 3 start at rows 4, 2 and 1 and are all skipped.
        while (pass < 4 && row >= height) {
            ++pass;
            if (pass < 4) row = start[pass];
        }
        if (pass >= 4) return false;
        *target = row;
        row += step[pass];
        return true;
    }
};

// Ties the decoder's global tables to the scope of decode_gif, so every return after this point
// gives them back. After a failed allocation the pointers are null and the release does nothing.
struct lzw_tables {
    lzw_tables() : ok(gif_lzw_allocate()) {}
    ~lzw_tables() { gif_lzw_release(); }
    bool ok;
};

}  // namespace

decode_outcome decode_gif(picture_source& s, picture_sink& sink) {
    decode_outcome out;
    uint32_t colours[256];
    bool have_colours = false;
    int32_t transparent = -1;
    gif_image image;
    out.alert = read_to_image(s, colours, &have_colours, &transparent, &image);
    if (out.alert) return out;
    uint8_t code_size = 0;
    if (!s.read(&code_size, 1) || code_size < 1 || code_size > 8) {
        out.alert = 408;
        return out;
    }
    if (!have_colours) {
        // No colour table: a grey ramp over the image's values.
        int32_t n = 1 << code_size;
        // With a code size of 2 the four values become 0, 85, 170 and 255. Entries past the last
        // value repeat 255, so all 256 are set.
        for (int32_t i = 0; i < 256; ++i) {
            uint32_t g = uint32_t(std::min(i, n - 1) * 255 / std::max(n - 1, 1));
            colours[i] = 0xFF000000u | g << 16 | g << 8 | g;
        }
    }
    const int32_t width = image.width, height = image.height;
    if (!picture_side_fits(width) || !picture_side_fits(height)) {
        out.alert = 410;
        return out;
    }
    // Fewer than width indices are held when the decoder runs, so with width * 2 + 64 more than
    // width + 64 stay free. The floor of 30000 keeps narrow images above the decoder's output
    // reserve, below which it would produce nothing.
    const int32_t index_bytes = std::max<int32_t>(width * 2 + 64, 30000);
    reader_buffer pixels(int64_t(width) * 4 + 64), indices(index_bytes), data(data_buffer_bytes + 8);
    if (!pixels || !indices || !data) {
        out.alert = 11;
        return out;
    }
    if (!sink.start(int16_t(height), int16_t(width))) {
        out.quiet_failure = true;
        return out;
    }
    out.started = true;
    // The top byte becomes the mask: the transparent colour keeps 0xFF there and all others get 0.
    // This must follow the grey ramp, which sets the top byte of every entry.
    if (transparent >= 0) {
        for (int32_t i = 0; i < 256; ++i)
            if (i != transparent) colours[i] &= 0x00FFFFFFu;
        out.mask = true;
    }
    lzw_tables tables;
    if (!tables.ok) {
        out.alert = 11;
        return out;
    }
    uint8_t* idx = indices.as();
    uint8_t* buf = data.as();
    uint32_t* row = pixels.as<uint32_t>();
    // The indices held are idx[taken, taken + held_indices): rows take from the front, and what
    // is left moves to the buffer's start only before the decoder adds more.
    int32_t held_indices = 0, held_data = 0, taken = 0;
    bool data_ended = false, padded = false, first = true;
    int16_t end_flag = 1;
    interlace order;
    // The store's state has to be asked here, while it still describes this image; it decides
    // between the two alerts.
    auto fail = [&]() {
        out.alert = gif_lzw_store_exhausted() ? 412 : 410;
        return out;
    };
    for (int32_t y = 0; y < height; ++y) {
        int32_t target = y;
        if (image.interlaced && !order.next(height, &target)) return fail();
        // The decoder appends at idx + held_indices and counts its space from there, which is only
        // right when the held indices begin at the front of the buffer.
        if (held_indices < width && taken > 0) {
            std::memmove(idx, idx + taken, size_t(held_indices));
            taken = 0;
        }
        while (held_indices < width) {
            // Data that end before the last row end the read.
            if (end_flag == 0) return fail();
            while (!data_ended && held_data < data_gather) {
                uint8_t n = 0;
                if (!s.read(&n, 1) || n == 0) {
                    data_ended = true;
                    break;
                }
                int32_t got_before = s.tell();
                s.read(buf + held_data, n);
                // Counts what the source really delivered, from the change of position, so a
                // sub-block cut off by the end of the file adds only its real bytes.
                held_data += std::clamp(s.tell() - got_before, int32_t(0), int32_t(n));
            }
            std::memset(buf + held_data, 0, 8);
            const uint8_t* p = buf;
            // Once the data have ended, 4 bytes of padding let the last codes out, once.
            int32_t count = held_data + (data_ended && !padded ? 4 : 0);
            if (data_ended) padded = true;
            uint8_t* o = idx + held_indices;
            int32_t space = index_bytes - held_indices;
            if (!decode_gif_lzw(&p, &count, &o, &space, &end_flag, int16_t(code_size), first)) return fail();
            // Later slices must continue the code table and the leftover bits instead of starting
            // anew.
            first = false;
            int32_t made = int32_t(o - (idx + held_indices));
            held_indices += made;
            // The decoder may have eaten into the padding: with 2 bytes held and 4 added it takes
            // at least 3. The cap keeps held_data from going below zero.
            int32_t used = std::min(int32_t(p - buf), held_data);
            std::memmove(buf, buf + used, size_t(held_data - used));
            held_data -= used;
            // No more data will come and this slice gave nothing, so another round could not help;
            // without this exit the loop would never end.
            if (made == 0 && data_ended && end_flag != 0 && held_indices < width) return fail();
        }
        indices_to_pixels(idx + taken, colours, row, width);
        taken += width;
        held_indices -= width;
        sink.put_row(int16_t(target), row);
        sink.progress(y, height);
    }
    s.ran_short = false;  // what follows the image is not read
    out.set_resolution = true;
    out.resolution = 72.0f;
    return out;
}

picture* read_gif(const FSSpec& spec, bool into_current) {
    return read_picture_file(spec, into_current, decode_gif, reader_road{406, 65536, false});
}

void gif_picture_size(file_block* block, uint16_t* height_out, uint16_t* width_out) {
    // The colours and the transparent index are needed only as places for read_to_image to write
    // to. On failure the outputs are left as they were.
    block_source s(block);
    uint32_t colours[256];
    bool have = false;
    int32_t transparent = -1;
    gif_image image;
    if (read_to_image(s, colours, &have, &transparent, &image) != 0) return;
    *height_out = image.height;
    *width_out = image.width;
}
