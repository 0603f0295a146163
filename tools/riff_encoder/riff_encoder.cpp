/*
 * Builds big-endian image files in memory from a list of items, and separate mosaic sections from
 * tiles. encode writes each item as a 64-byte header followed by its payload, optional code tree,
 * pixel rows and records. The positions of these parts are known only once the bytes before them
 * are appended, so they are patched into the header afterwards and count from the item's own
 * start. append_channel predicts and codes the rows, falling back to stored bytes when a coding
 * grows too long. shape, group and floater prepare common items for encode, and write_file saves
 * the finished bytes.
 */
#include "riff_encoder/riff_encoder.h"

#include <cstdio>
#include <cstring>
#include <algorithm>

namespace riff_encoding {

namespace {

void append16(bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void append32(bytes& b, uint32_t v) {
    append16(b, uint16_t(v >> 16));
    append16(b, uint16_t(v));
}

// These pixel types take four bytes per pixel from pixels; the others take one byte per pixel from
// levels.
bool four_byte(const item& it) { return it.pixel_type == 5 || it.pixel_type == 7; }

// The bytes of one row as the reader wants them after decoding.
bytes row_bytes(const std::vector<uint32_t>& px, size_t at, int length, bool planar) {
    bytes out(size_t(length) * 4);
    for (int i = 0; i < length; ++i) {
        uint32_t p = px[at + size_t(i)];
        uint8_t c[4] = {uint8_t(p >> 24), uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
        // Planar output puts the first bytes of all pixels together, then all second bytes, and so
        // on. Two pixels ABCD and EFGH give AEBFCGDH when planar, and ABCDEFGH otherwise.
        for (int k = 0; k < 4; ++k) {
            if (planar)
                out[size_t(k) * size_t(length) + size_t(i)] = c[k];
            else
                out[size_t(i) * 4 + size_t(k)] = c[k];
        }
    }
    return out;
}

// Emits two kinds of packet: 1, count - 1, value for a run, and 0, count - 1, bytes for a literal.
// Storing count - 1 lets one byte express 1 to 256. The bytes 7 7 7 7 9 become 1 3 7 and then 0 0
// 9.
bytes run_payload(const uint8_t* p, size_t n) {
    bytes out;
    size_t i = 0;
    while (i < n) {
        size_t same = 1;
        while (i + same < n && same < 256 && p[i + same] == p[i]) ++same;
        if (same >= 3) {
            out.push_back(1);
            out.push_back(uint8_t(same - 1));
            out.push_back(p[i]);
            i += same;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 256) {
            size_t s = 1;
            while (i + lit + s < n && s < 3 && p[i + lit + s] == p[i + lit]) ++s;
            // A literal stops where three equal bytes begin, so that they become a run. It holds
            // at least one byte, because the run test above has just failed at its start, so lit -
            // 1 cannot wrap.
            if (s >= 3) break;
            ++lit;
        }
        out.push_back(0);
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), p + i, p + i + lit);
        i += lit;
    }
    return out;
}

// Needs no bit packing, because in the tree from append_tree every leaf is eight levels deep and
// the code of a byte is the byte itself. With children swapped, each bit flips: 5 (00000101) is
// written as 11111010.
bytes huffman_payload(const uint8_t* p, size_t n, bool inverted) {
    bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = inverted ? uint8_t(~p[i]) : p[i];
    return out;
}

// One channel's rows: prediction and coding, or raw bytes.
void append_channel(bytes& file, const item& it, const std::vector<uint32_t>& px, const bytes& levels, int rows,
                    int length, bool wet) {
    const bool uncoded = it.flags & 0x0001;
    const size_t row_size = size_t(length) * ((wet || four_byte(it)) ? 4 : 1);
    bytes previous(row_size, 0);
    bytes zeros;
    const bool one_byte = !(wet || four_byte(it));
    // Levels too short for the whole channel are replaced by zeros throughout, not padded.
    if (one_byte && levels.size() < size_t(rows) * size_t(length)) zeros.assign(size_t(rows) * size_t(length), 0);
    const bytes& lv = zeros.empty() ? levels : zeros;
    for (int r = 0; r < rows; ++r) {
        bytes row = one_byte ? bytes(lv.begin() + r * length, lv.begin() + (r + 1) * length)
                             : row_bytes(px, size_t(r) * size_t(length), length, !uncoded);
        // Uncoded rows are written as plain bytes, without the row header and with each pixel's
        // four bytes kept together.
        if (uncoded) {
            file.insert(file.end(), row.begin(), row.end());
            continue;
        }
        bytes d(row_size);
        // Each byte becomes its difference from its left neighbour, modulo 256; the next loop
        // subtracts the same difference in the row above. The row 10 12 15 gives 10 2 3, and after
        // a row with differences 10 2 2 it is coded as 0 0 1.
        for (size_t i = 0; i < row_size; ++i) d[i] = uint8_t(row[i] - (i ? row[i - 1] : 0));
        bytes coded(row_size);
        for (size_t i = 0; i < row_size; ++i) coded[i] = uint8_t(d[i] - (r ? previous[i] : 0));
        // Keeps the horizontal differences, not the coded bytes, because the next row is predicted
        // from them.
        previous = d;
        // A row with an entry in methods uses it; later rows use the item's common method.
        uint8_t method = size_t(r) < it.methods.size() ? it.methods[size_t(r)] : it.method;
        bytes payload = method == runs      ? run_payload(coded.data() + 1, row_size - 1)
                        : method == huffman ? huffman_payload(coded.data() + 1, row_size - 1, it.own_tree)
                                            : bytes(coded.begin() + 1, coded.end());
        // The limit includes the four-byte row header and is rounded down to even outside the wet
        // channel. A 5-byte row has limit 8, which its stored form just meets with 4 bytes and the
        // header.
        size_t most = row_size + 4;
        if (!wet) most &= ~size_t(1);
        if (payload.size() + 4 > most) {
            method = stored;
            payload.assign(coded.begin() + 1, coded.end());
        }
        while (payload.size() < 2) payload.push_back(0);
        // The first coded byte travels in the row header, which is why the payload starts at the
        // second. The length counts these four bytes too.
        file.push_back(method);
        file.push_back(coded[0]);
        append16(file, uint16_t(payload.size() + 4));
        file.insert(file.end(), payload.begin(), payload.end());
    }
}

// Writes a full binary tree of 511 four-byte nodes. Nodes 0 to 254 hold the byte offsets of their
// children, so the root has 4 and 8; nodes 255 to 510 are leaves, marked FFFF, for values 0 to
// 255.
void append_tree(bytes& file, bool inverted) {
    for (int i = 0; i < 511; ++i) {
        if (i >= 255) {
            append16(file, 0xFFFF);
            append16(file, uint16_t(i - 255));
            continue;
        }
        int a = 2 * i + 1, b = 2 * i + 2;
        if (inverted) std::swap(a, b);
        append16(file, uint16_t(a * 4));
        append16(file, uint16_t(b * 4));
    }
}

}  // namespace

// Overwrites bytes that must exist already, unlike append16, which grows the buffer.
void put16(bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void put32(bytes& b, size_t at, uint32_t v) {
    put16(b, at, uint16_t(v >> 16));
    put16(b, at + 2, uint16_t(v));
}

bytes encode(const std::vector<item>& items) {
    bytes file;
    for (size_t n = 0; n < items.size(); ++n) {
        const item& it = items[n];
        const size_t start = file.size();
        // The header starts as zeros, so the offset of a part that is not written stays 0.
        file.resize(start + 64, 0);
        put16(file, start + 4, uint16_t(it.rows));
        put16(file, start + 6, uint16_t(it.row_length));
        put16(file, start + 8, it.flags);
        put16(file, start + 10, it.pixel_type);
        put16(file, start + 12, it.colours);
        put16(file, start + 30, uint16_t(it.resolution));
        put16(file, start + 32, it.resolution_fraction);
        // A tree_nodes of zero or more goes into the header as given; a negative one means 511
        // with own_tree and 0 without.
        int16_t nodes = it.tree_nodes >= 0 ? it.tree_nodes : (it.own_tree ? 511 : 0);
        put16(file, start + 34, uint16_t(nodes));
        put16(file, start + 36, uint16_t(it.top));
        put16(file, start + 38, uint16_t(it.left));
        for (int k = 0; k < 4; ++k) put16(file, start + 44 + size_t(k) * 2, uint16_t(it.wet_rect[k]));
        put32(file, start + 60, it.floater_value);
        if (!(it.flags & 0x0010)) file.insert(file.end(), it.pixel_type == 1 ? it.colours * 4u : it.colours, 0);
        file.insert(file.end(), it.payload.begin(), it.payload.end());
        const bool pixels = (it.rows || it.row_length) && !(it.flags & 0x4000);
        if (pixels && nodes > 0) append_tree(file, it.own_tree);
        if (pixels) {
            put32(file, start + 14, uint32_t(file.size() - start));
            append_channel(file, it, it.pixels, it.levels, it.rows, it.row_length, false);
            if (it.flags & 0x0008) {
                put32(file, start + 18, uint32_t(file.size() - start));
                // The size comes from the rectangle: {10, 20, 14, 28} gives 4 rows of 8 pixels.
                // The empty levels are not consulted, since wet rows take four bytes per pixel.
                append_channel(file, it, it.wet, {}, it.wet_rect[2] - it.wet_rect[0], it.wet_rect[3] - it.wet_rect[1],
                               true);
            }
        }
        if (!it.records.empty()) {
            put32(file, start + 52, uint32_t(file.size() - start));
            for (const record& r : it.records) {
                // The size covers the whole record, its own four bytes included: with a
                // four-character type the fixed fields take 18 bytes.
                append32(file, uint32_t(18 + r.name.size() + r.data.size()));
                for (char c : r.type) file.push_back(uint8_t(c));
                append16(file, r.id);
                append16(file, 0);
                append32(file, uint32_t(r.data.size()));
                append16(file, uint16_t(r.name.size()));
                file.insert(file.end(), r.name.begin(), r.name.end());
                file.insert(file.end(), r.data.begin(), r.data.end());
            }
            // A size of zero ends the list of records.
            append32(file, 0);
        }
        // Links to the next item by its distance from this one's start; the last item keeps 0.
        // next_points_back writes all ones instead, which is -1 when read as signed.
        if (n + 1 < items.size()) put32(file, start + 56, it.next_points_back ? 0xFFFFFFFFu : uint32_t(file.size() - start));
    }
    return file;
}

bytes ipar(int16_t depth, const std::string& name, int16_t method, uint16_t opacity, uint8_t selected,
           uint8_t reference_kind) {
    bytes b(340, 0);
    b[8] = selected;
    b[10] = reference_kind;
    put16(b, 12, uint16_t(method));
    put16(b, 28, uint16_t(depth));
    put16(b, 30, opacity);
    // The name is stored as a length byte and its text, so it must not exceed 255 bytes.
    b[32] = uint8_t(name.size());
    std::memcpy(b.data() + 33, name.data(), name.size());
    return b;
}

item shape(const bytes& node, uint16_t flags) {
    item s;
    // Flag 0x4000 makes encode skip tree and pixel rows, leaving the node as payload.
    s.flags = uint16_t(flags | 0x4000);
    s.payload = node;
    return s;
}

item group(int16_t depth, const std::string& name, uint16_t flags) {
    item g;
    g.flags = flags;
    g.records.push_back({"IPAR", 0, "", ipar(depth, name)});
    return g;
}

item floater(int16_t top, int16_t left, int16_t rows, int16_t row_length, uint32_t colour, int16_t depth,
             const std::string& name) {
    item f;
    f.rows = rows;
    f.row_length = row_length;
    f.top = top;
    f.left = left;
    f.resolution = -1;  // opaque
    // Both dimensions must not be negative, because they are converted to size_t before
    // multiplying.
    f.pixels.assign(size_t(rows) * size_t(row_length), colour);
    f.records.push_back({"IPAR", 0, "", ipar(depth, name)});
    return f;
}

record note(const std::string& text) {
    record r;
    r.type = "NOTE";
    // The text is cut to 255 bytes, the most its length byte can state.
    const size_t n = std::min<size_t>(text.size(), 255);
    r.data.push_back(uint8_t(n));
    r.data.insert(r.data.end(), text.begin(), text.begin() + long(n));
    return r;
}

bool write_file(const std::string& path, const bytes& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose comes first in the test so that the file is closed even after a short write; its
    // result matters because buffered data may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

namespace {

void append_points(bytes& b, const std::vector<std::pair<int32_t, int32_t>>& points) {
    for (auto [x, y] : points) {
        append32(b, uint32_t(x));
        append32(b, uint32_t(y));
    }
}
void append_tile(bytes& b, const mosaic_tile& t, bool version_2) {
    append32(b, t.colour);
    // Version 2 tiles name a style by number, while version 1 tiles carry their settings
    // themselves.
    if (version_2) {
        append16(b, t.style);
    } else {
        for (int32_t v : t.settings) append32(b, uint32_t(v));
    }
    // A negative count means the size of the list; another value is written as given, and the full
    // list follows either way.
    append16(b, uint16_t(t.points < 0 ? int32_t(t.outline.size()) : t.points));
    append16(b, uint16_t(t.grout_points < 0 ? int32_t(t.grout.size()) : t.grout_points));
    append_points(b, t.outline);
    append_points(b, t.grout);
}

}  // namespace

bytes mosaic_section_v2(const std::vector<mosaic_style>& styles, const std::vector<mosaic_tile>& tiles) {
    bytes b;
    // The marker FFFE announces a style count and style table before the tiles; version 1 uses
    // FFFF and has neither.
    append16(b, 0xFFFE);
    append16(b, uint16_t(styles.size()));
    append32(b, uint32_t(tiles.size()));
    for (const mosaic_style& s : styles) {
        append16(b, s.number);
        for (int32_t v : s.settings) append32(b, uint32_t(v));
    }
    for (const mosaic_tile& t : tiles) append_tile(b, t, true);
    return b;
}

bytes mosaic_section_v1(const std::vector<mosaic_tile>& tiles) {
    bytes b;
    append16(b, 0xFFFF);
    append32(b, uint32_t(tiles.size()));
    for (const mosaic_tile& t : tiles) append_tile(b, t, false);
    return b;
}

mosaic_tile square_tile(double x, double y, double side, uint32_t colour) {
    // Converts to 16.16 fixed point, dropping any finer fraction: 1.5 becomes 98304.
    auto fx = [](double v) { return int32_t(v * 65536.0); };
    mosaic_tile t;
    t.colour = colour;
    t.outline = {{fx(x), fx(y)}, {fx(x + side), fx(y)}, {fx(x + side), fx(y + side)}, {fx(x), fx(y + side)}};
    // The grout runs one unit outside the outline on each side, with corners in the same order: x
    // 10 and side 4 give an outline from 10 to 14 and grout from 9 to 15.
    t.grout = {{fx(x - 1), fx(y - 1)}, {fx(x + side + 1), fx(y - 1)}, {fx(x + side + 1), fx(y + side + 1)},
               {fx(x - 1), fx(y + side + 1)}};
    return t;
}

}  // namespace riff_encoding
