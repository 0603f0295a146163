/*
 * Turns plain structs describing a picture into the bytes of a Photoshop file, with all numbers
 * big-endian. A test fills a file with layers, paths and planes, taking contents from plane_of,
 * subpath and knot, and passes it to encode, which puts the sections in order. Sections that carry
 * their length in front are first built in a buffer of their own. Sizes, counts and rectangles are
 * written as given and not compared with the planes, so the caller has to keep them in step.
 */
#pragma once
// A small writer of Photoshop files for the reader's tests: header, resolution and path
// resources, layer records with their channels, and the merged image, raw or packed.
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace psd_test {

using bytes = std::vector<uint8_t>;

// Only the low 16 bits are kept, so a channel id of -2 goes out as 0xFFFE.
inline void put16(bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void put32(bytes& b, uint32_t v) {
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
inline void put_at32(bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
inline void put_text(bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// PackBits of one row: literal runs and repeats of up to 128.
inline bytes pack_row(const uint8_t* row, size_t n) {
    bytes out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        // Two equal bytes cost two bytes as a repeat as well and would break up a literal, so
        // repeats start at 3. The header is 257 - run: 254 for 3 and 129 for 128, which keeps
        // clear of 128, the code that does nothing.
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            // Ends the literal where three equal bytes begin. That cannot happen at lit 0, as run
            // was below 3 there, so each pass takes at least one byte. {9, 8, 7, 7, 7} packs to 01
            // 09 08 FE 07.
            if (i + lit + 2 < n && row[i + lit] == row[i + lit + 1] && row[i + lit] == row[i + lit + 2]) break;
            ++lit;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), row + i, row + i + lit);
        i += lit;
    }
    return out;
}

// A plane of rows x columns bytes, raw or as a table of row counts and packed rows.
struct packed_plane {
    bytes counts;  // rows x 2
    bytes data;
};
// Counts and data stay apart since the callers place them differently: a layer's channel puts its
// counts before its own data, while the merged image puts the counts of all planes first.
inline packed_plane pack_plane(const bytes& plane, int rows, int columns) {
    packed_plane p;
    for (int y = 0; y < rows; ++y) {
        bytes r = pack_row(plane.data() + size_t(y) * size_t(columns), size_t(columns));
        put16(p.counts, uint32_t(r.size()));
        p.data.insert(p.data.end(), r.begin(), r.end());
    }
    return p;
}

struct channel {
    int16_t id = 0;
    bytes plane;  // rows x columns of its rectangle
};

struct layer {
    int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<channel> channels;
    // Written with no length in front, so it must be exactly four characters.
    std::string key = "norm";
    uint8_t opacity = 255;
    std::string name = "Layer";
    bool packed = false;
    // Only adds the mask's rectangle to the layer record; its pixels need a channel with id -2.
    bool has_mask = false;
    int32_t mask_top = 0, mask_left = 0, mask_bottom = 0, mask_right = 0;
};

using path_record = std::array<uint8_t, 26>;

struct path_block {
    uint16_t id = 2000;
    std::string name = "Path 1";
    std::vector<path_record> records;
};

struct file {
    uint16_t version = 1;
    uint16_t channels = 3;
    uint32_t rows = 4, columns = 6;
    uint16_t mode = 3;
    uint16_t compression = 0;  // of the merged image
    std::vector<bytes> planes; // merged image, one per channel, rows x columns
    std::vector<layer> layers;
    bool negative_count = false;
    bool resolution = false;
    uint32_t horizontal = 0;   // 16.16
    uint16_t unit = 1;
    std::vector<path_block> paths;
};

// 8.24 fractions of the picture.
inline uint32_t fraction(double f) { return uint32_t(int32_t(std::lround(f * 16777216.0))); }

// knots announces how many knot records follow; the caller has to add that many.
inline path_record subpath(bool closed, uint16_t knots) {
    path_record r{};
    r[1] = closed ? 0 : 3;
    r[2] = uint8_t(knots >> 8);
    r[3] = uint8_t(knots);
    return r;
}
// A knot at (y, x) (fractions) with both controls on the anchor.
inline path_record knot(int16_t selector, double y, double x) {
    path_record r{};
    r[0] = uint8_t(uint16_t(selector) >> 8);
    r[1] = uint8_t(selector);
    // Three points of 8 bytes, vertical before horizontal, fill bytes 2 to 25. A fraction of 0.5
    // is stored as 00 80 00 00.
    for (int k = 0; k < 3; ++k) {
        uint32_t v = fraction(y), h = fraction(x);
        for (int i = 0; i < 4; ++i) {
            r[size_t(2 + 8 * k + i)] = uint8_t(v >> (24 - 8 * i));
            r[size_t(6 + 8 * k + i)] = uint8_t(h >> (24 - 8 * i));
        }
    }
    return r;
}

inline bytes channel_data(const layer& l, const channel& c) {
    int rows = c.id == -2 ? l.mask_bottom - l.mask_top : l.bottom - l.top;
    int columns = c.id == -2 ? l.mask_right - l.mask_left : l.right - l.left;
    bytes out;
    put16(out, l.packed ? 1 : 0);
    if (l.packed) {
        packed_plane p = pack_plane(c.plane, rows, columns);
        out.insert(out.end(), p.counts.begin(), p.counts.end());
        out.insert(out.end(), p.data.begin(), p.data.end());
    } else {
        out.insert(out.end(), c.plane.begin(), c.plane.end());
    }
    return out;
}

inline bytes encode(const file& f) {
    bytes b;
    put_text(b, "8BPS");
    put16(b, f.version);
    b.insert(b.end(), 6, 0);
    put16(b, f.channels);
    put32(b, f.rows);
    put32(b, f.columns);
    put16(b, 8);
    put16(b, f.mode);
    put32(b, 0);  // colour mode data

    bytes res;
    if (f.resolution) {
        put_text(res, "8BIM");
        put16(res, 1005);
        put16(res, 0);  // empty name, padded
        put32(res, 16);
        put32(res, f.horizontal);
        put16(res, f.unit);
        put16(res, 1);
        put32(res, f.horizontal);
        put16(res, f.unit);
        put16(res, 1);
    }
    for (const path_block& p : f.paths) {
        put_text(res, "8BIM");
        put16(res, p.id);
        res.push_back(uint8_t(p.name.size()));
        put_text(res, p.name);
        // Length byte and name together take an even size: "Path 1" makes 7, so one zero follows.
        // The records need no padding, 26 being even.
        if ((p.name.size() + 1) & 1) res.push_back(0);
        put32(res, uint32_t(p.records.size() * 26));
        for (const path_record& r : p.records) res.insert(res.end(), r.begin(), r.end());
    }
    put32(b, uint32_t(res.size()));
    b.insert(b.end(), res.begin(), res.end());

    bytes section;
    if (!f.layers.empty()) {
        bytes info;
        int16_t count = int16_t(f.layers.size());
        // A negative count goes out in two's complement, 0xFFFE for two layers.
        put16(info, uint16_t(f.negative_count ? -count : count));
        // All layer records come before any pixels, so the channels wait here, in the order in
        // which the records list them.
        std::vector<bytes> data;
        for (const layer& l : f.layers) {
            put32(info, uint32_t(l.top));
            put32(info, uint32_t(l.left));
            put32(info, uint32_t(l.bottom));
            put32(info, uint32_t(l.right));
            put16(info, uint16_t(l.channels.size()));
            for (const channel& c : l.channels) {
                data.push_back(channel_data(l, c));
                put16(info, uint16_t(c.id));
                // The length covers the two-byte compression word as well: a raw 4 x 6 plane
                // counts 26.
                put32(info, uint32_t(data.back().size()));
            }
            put_text(info, "8BIM");
            put_text(info, l.key);
            info.push_back(l.opacity);
            info.push_back(0);
            info.push_back(0);
            info.push_back(0);
            bytes extra;
            if (l.has_mask) {
                // Four coordinates and the four zero bytes after them make 20.
                put32(extra, 20);
                put32(extra, uint32_t(l.mask_top));
                put32(extra, uint32_t(l.mask_left));
                put32(extra, uint32_t(l.mask_bottom));
                put32(extra, uint32_t(l.mask_right));
                extra.insert(extra.end(), 4, 0);
            } else {
                put32(extra, 0);
            }
            put32(extra, 0);  // blending ranges
            extra.push_back(uint8_t(l.name.size()));
            put_text(extra, l.name);
            // The name and its length byte fill a multiple of 4: "Layer" takes 6, padded is 8, and
            // two zeros follow.
            size_t padded = (l.name.size() + 1 + 3) / 4 * 4;
            extra.insert(extra.end(), padded - l.name.size() - 1, 0);
            put32(info, uint32_t(extra.size()));
            info.insert(info.end(), extra.begin(), extra.end());
        }
        for (const bytes& d : data) info.insert(info.end(), d.begin(), d.end());
        // Padded before the length is taken, so the length includes the pad byte.
        if (info.size() & 1) info.push_back(0);
        put32(section, uint32_t(info.size()));
        section.insert(section.end(), info.begin(), info.end());
        put32(section, 0);  // global mask
    }
    put32(b, uint32_t(section.size()));
    b.insert(b.end(), section.begin(), section.end());

    put16(b, f.compression);
    if (f.compression == 1) {
        bytes counts, data;
        for (const bytes& p : f.planes) {
            packed_plane pp = pack_plane(p, int(f.rows), int(f.columns));
            counts.insert(counts.end(), pp.counts.begin(), pp.counts.end());
            data.insert(data.end(), pp.data.begin(), pp.data.end());
        }
        b.insert(b.end(), counts.begin(), counts.end());
        b.insert(b.end(), data.begin(), data.end());
    } else {
        for (const bytes& p : f.planes) b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// A plane of rows x columns bytes from a seed.
inline bytes plane_of(int rows, int columns, unsigned seed) {
    bytes p(size_t(rows) * size_t(columns));
    // With seeds below 219, neighbours differ by 37 or 37 + seed modulo 256, never by 0, so
    // packing such a plane gives literals only. Seed 1 starts 101, 138.
    for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t((i * 37 + seed * 101 + (i / 3) * seed) & 0xFF);
    return p;
}

}  // namespace psd_test
