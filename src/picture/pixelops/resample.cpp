#include "picture/pixelops/resample.h"

#include <algorithm>
#include <cstring>

#include "picture/pixelops/composite_clones.h"
#include "picture/pixelops/cubic_weights.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "ui/alerts.h"

namespace {

// A pointer block given back on every return.
class block {
public:
    explicit block(int64_t bytes) {
        if (bytes > 0 && bytes <= INT32_MAX) p_ = NewPtr(Size(bytes));
    }
    ~block() {
        if (p_) DisposePtr(p_);
    }
    block(const block&) = delete;
    block& operator=(const block&) = delete;
    explicit operator bool() const { return p_ != nullptr; }
    template <typename T>
    T* as() const {
        return reinterpret_cast<T*>(p_);
    }

private:
    Ptr p_ = nullptr;
};

constexpr int channels = 4;

inline int32_t byte_of(uint32_t pixel, int c) { return int32_t((pixel >> (8 * c)) & 0xFF); }
inline uint32_t clamp_byte(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// After every destination row: the writer's stop first, then command-period.
uint16_t after_row(uint16_t writer_result, uint8_t check_abort) {
    if (writer_result == 1) return resample_stopped;
    if (check_abort && check_command_period()) return resample_cancelled;
    return resample_done;
}

// Position of destination sample x between the first and last source samples, in 16.16:
// x (n - 1) / (m - 1), worked out exactly so that both ends land on the source's ends. A
// destination of one sample takes the first source sample.
inline Fixed end_to_end(int32_t x, int32_t n, int32_t m) {
    if (m <= 1 || n <= 1) return 0;
    return Fixed((int64_t(x) * (int64_t(n - 1) << 16)) / (m - 1));
}

// ---- Equal sizes ----------------------------------------------------------------------------

uint16_t copy_rows(int16_t rows, uint16_t columns, resample_read_row read_row, void* rc,
                   resample_write_row write_row, void* wc, uint8_t check_abort) {
    block row(int64_t(columns) * 4);
    if (!row) return resample_no_memory;
    uint32_t* r = row.as<uint32_t>();
    for (int32_t y = 0; y < rows; ++y) {
        read_row(rc, r);
        if (uint16_t result = after_row(write_row(wc, r), check_abort)) return result;
    }
    return resample_done;
}

// ---- Area averaging -------------------------------------------------------------------------

// Destination column x covers source columns from boundary p to q (16.16): the first one by
// 65535 - fraction(p), the whole ones between by 65536 and the one where q falls by
// fraction(q). The sums are 64 bits wide, so any reduction fits.
struct area_column {
    int32_t first, last;       // first covered column; the column where q falls
    int32_t first_weight, last_weight;
};

void area_pass(const uint32_t* source, int32_t source_columns, const area_column* cols, int32_t dest_columns,
               int32_t scale, int32_t* out /* channels x dest_columns */) {
    if (source_columns == dest_columns) {
        for (int c = 0; c < channels; ++c)
            for (int32_t x = 0; x < dest_columns; ++x) out[c * dest_columns + x] = byte_of(source[x], c);
        return;
    }
    for (int32_t x = 0; x < dest_columns; ++x) {
        const area_column& a = cols[x];
        int64_t sum[channels];
        int64_t inner[channels] = {};
        for (int32_t i = a.first + 1; i < a.last; ++i)
            for (int c = 0; c < channels; ++c) inner[c] += byte_of(source[i], c);
        for (int c = 0; c < channels; ++c) {
            sum[c] = int64_t(a.first_weight) * byte_of(source[a.first], c) + (inner[c] << 16) +
                     int64_t(a.last_weight) * byte_of(source[a.last], c);
            out[c * dest_columns + x] = int32_t(((((sum[c] + 32768) >> 16) * scale) + 32768) >> 16);
        }
    }
}

uint16_t area_average(int16_t source_rows, uint16_t source_columns, int16_t dest_rows, uint16_t dest_columns,
                      resample_read_row read_row, void* rc, resample_write_row write_row, void* wc,
                      uint8_t check_abort) {
    const int32_t sc = source_columns, dc = dest_columns, sr = source_rows, dr = dest_rows;
    const int64_t plane = int64_t(channels) * dc;
    block sums(plane * 4), carry(plane * 4), passed(plane * 4);
    block source(int64_t(sc + 1) * 4), dest(int64_t(dc) * 4), columns(int64_t(dc) * int64_t(sizeof(area_column)));
    if (!sums || !carry || !passed || !source || !dest || !columns) return resample_no_memory;
    int32_t* s = sums.as<int32_t>();
    int32_t* k = carry.as<int32_t>();
    int32_t* h = passed.as<int32_t>();
    uint32_t* src = source.as<uint32_t>();
    uint32_t* out = dest.as<uint32_t>();
    area_column* cols = columns.as<area_column>();

    // Column boundaries x sc / dc in 16.16, exact, so the last one is the row's end.
    for (int32_t x = 0; x < dc; ++x) {
        int64_t p = (int64_t(x) * sc << 16) / dc, q = (int64_t(x + 1) * sc << 16) / dc;
        cols[x] = {int32_t(p >> 16), int32_t(q >> 16), 65535 - int32_t(p & 0xFFFF), int32_t(q & 0xFFFF)};
    }
    const int32_t hscale = FixRatio(int16_t(std::min(dc, 32767)), int16_t(std::min(sc, 32767))) & 0xFFFF;
    const int64_t vscale = FixRatio(int16_t(dr), int16_t(sr)) & 0xFFFF;

    int32_t rows_read = 0;
    auto next_row = [&] {
        // Past the last source row the last one stands in.
        if (rows_read < sr) {
            read_row(rc, src);
            src[sc] = src[sc - 1];
            area_pass(src, sc, cols, dc, hscale, h);
        }
        ++rows_read;
    };
    next_row();
    std::memcpy(s, h, size_t(plane) * 4);
    for (int32_t y = 0; y < dr; ++y) {
        const int64_t v = (int64_t(y + 1) * sr << 16) / dr;
        const int32_t vi = int32_t(v >> 16), f = int32_t(v & 0xFFFF);
        std::memset(k, 0, size_t(plane) * 4);
        while (rows_read <= vi) {
            bool split = rows_read == vi;
            next_row();
            if (split) {
                for (int64_t i = 0; i < plane; ++i) {
                    int32_t part = int32_t((int64_t(h[i]) * f) >> 16);
                    s[i] += part;
                    k[i] = h[i] - part;
                }
            } else {
                for (int64_t i = 0; i < plane; ++i) s[i] += h[i];
            }
        }
        for (int32_t x = 0; x < dc; ++x) {
            uint32_t pixel = 0;
            for (int c = 0; c < channels; ++c) {
                int64_t b = (vscale * s[c * dc + x] + 32768) >> 16;
                pixel |= uint32_t(std::min<int64_t>(255, b)) << (8 * c);
            }
            out[x] = pixel;
        }
        if (uint16_t result = after_row(write_row(wc, out), check_abort)) return result;
        std::swap(s, k);
    }
    return resample_done;
}

// ---- Cubic interpolation --------------------------------------------------------------------

// Where each destination column samples: source index i and its weight entry.
struct tap_column {
    int32_t i;
    int32_t entry;  // (position >> 8) & 255
};

// One row, one byte a sample (the bytes of a grey map), padded so that index -1 and sc .. sc +
// 1 are readable; the pass gives values 32 times the byte.
void cubic_pass(const int32_t* padded, const tap_column* cols, int32_t dest_columns, const cubic_weight_entry* table,
                int16_t* out) {
    for (int32_t x = 0; x < dest_columns; ++x) {
        const int32_t* p = padded + cols[x].i;
        const int16_t* w = table[cols[x].entry].w;
        out[x] = int16_t((p[-1] * w[0] + p[0] * w[1] + p[1] * w[2] + p[2] * w[3]) >> 8);
    }
}

// The vertical taps of four windowed rows: (r0 w0 + r1 w1 + r2 w2 + r3 w3 + 131072) >> 18.
inline uint32_t cubic_vertical(const int16_t* const r[4], int32_t x, const int16_t* w) {
    int32_t v = r[0][x] * w[0] + r[1][x] * w[1] + r[2][x] * w[2] + r[3][x] * w[3];
    return clamp_byte((v + 131072) >> 18);
}

// The same over a row of pixels, padded alike: destination column x takes pixels index[x] - 1
// .. index[x] + 2 by the weights w[0 .. 3][x], each channel into its plane (plane c at out[c]).
TESSARO_VECTOR_CLONES void cubic_pixel_pass(const uint32_t* padded, const int32_t* index, const int32_t* const* w,
                                            int32_t dest_columns, int16_t* const* out) {
    const int32_t *w0 = w[0], *w1 = w[1], *w2 = w[2], *w3 = w[3];
    int16_t *o0 = out[0], *o1 = out[1], *o2 = out[2], *o3 = out[3];
    for (int32_t x = 0; x < dest_columns; ++x) {
        const int32_t i = index[x];
        const uint32_t a = padded[i - 1], b = padded[i], c = padded[i + 1], d = padded[i + 2];
        auto tap = [&](int ch) {
            return int16_t((byte_of(a, ch) * w0[x] + byte_of(b, ch) * w1[x] + byte_of(c, ch) * w2[x] +
                            byte_of(d, ch) * w3[x]) >> 8);
        };
        o0[x] = tap(0);
        o1[x] = tap(1);
        o2[x] = tap(2);
        o3[x] = tap(3);
    }
}

// The vertical taps of four windowed rows of each channel, (r0 w0 + r1 w1 + r2 w2 + r3 w3 +
// 131072) >> 18 held to a byte, packed into the destination row.
TESSARO_VECTOR_CLONES void cubic_vertical_row(const int16_t* const* r /* channels x 4 */, const int16_t* w,
                                              int32_t dest_columns, uint32_t* __restrict out) {
    const int16_t w0 = w[0], w1 = w[1], w2 = w[2], w3 = w[3];
    const int16_t *__restrict a0 = r[0], *__restrict a1 = r[1], *__restrict a2 = r[2], *__restrict a3 = r[3];
    const int16_t *__restrict b0 = r[4], *__restrict b1 = r[5], *__restrict b2 = r[6], *__restrict b3 = r[7];
    const int16_t *__restrict c0 = r[8], *__restrict c1 = r[9], *__restrict c2 = r[10], *__restrict c3 = r[11];
    const int16_t *__restrict d0 = r[12], *__restrict d1 = r[13], *__restrict d2 = r[14], *__restrict d3 = r[15];
    auto tap = [=](int16_t p0, int16_t p1, int16_t p2, int16_t p3) {
        return clamp_byte((int32_t(p0) * w0 + int32_t(p1) * w1 + int32_t(p2) * w2 + int32_t(p3) * w3 + 131072) >> 18);
    };
    for (int32_t x = 0; x < dest_columns; ++x)
        out[x] = tap(a0[x], a1[x], a2[x], a3[x]) | tap(b0[x], b1[x], b2[x], b3[x]) << 8 |
                 tap(c0[x], c1[x], c2[x], c3[x]) << 16 | tap(d0[x], d1[x], d2[x], d3[x]) << 24;
}

// A sliding window of four horizontally passed rows: row k lives in slot (k + 1) & 3, so rows
// i - 1 to i + 2 are always at hand once rows up to i + 2 have entered.
struct row_window {
    int16_t* slots[4] = {};
    int32_t entered = -2;  // the last row that entered (the slot above row 0 is row -1)
    int16_t* slot(int32_t k) const { return slots[(k + 1) & 3]; }
};

uint16_t cubic(int16_t source_rows, uint16_t source_columns, int16_t dest_rows, uint16_t dest_columns,
               resample_read_row read_row, void* rc, resample_write_row write_row, void* wc, uint8_t check_abort) {
    const int32_t sc = source_columns, dc = dest_columns, sr = source_rows, dr = dest_rows;
    const cubic_weight_entry* table = cubic_weight_table();
    if (!table && !build_cubic_weight_table()) return resample_no_memory;
    table = cubic_weight_table();
    const int64_t plane = int64_t(dc) + 1;
    block windows(plane * 2 * 4 * channels), dest(int64_t(dc) * 4), padded(int64_t(sc + 3) * 4),
        columns(int64_t(dc) * 5 * 4);
    if (!windows || !dest || !padded || !columns) return resample_no_memory;
    uint32_t* out = dest.as<uint32_t>();
    uint32_t* src = padded.as<uint32_t>() + 1;
    // Each destination column's source index and its four weights.
    int32_t* index = columns.as<int32_t>();
    int32_t* const weights[4] = {index + dc, index + 2 * dc, index + 3 * dc, index + 4 * dc};
    for (int32_t x = 0; x < dc; ++x) {
        Fixed h = end_to_end(x, sc, dc);
        index[x] = h >> 16;
        for (int t = 0; t < 4; ++t) weights[t][x] = table[(h >> 8) & 255].w[t];
    }
    row_window win[channels];
    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < 4; ++s) win[c].slots[s] = windows.as<int16_t>() + (c * 4 + s) * plane;

    int32_t rows_read = 0;
    auto enter = [&](int32_t k) {
        if (rows_read < sr) {
            read_row(rc, src);
            ++rows_read;
            src[-1] = src[0];
            src[sc] = src[sc + 1] = src[sc - 1];
            int16_t* const planes[channels] = {win[0].slot(k), win[1].slot(k), win[2].slot(k), win[3].slot(k)};
            cubic_pixel_pass(src, index, weights, dc, planes);
        } else {
            // No source rows left: the last one repeats.
            for (int c = 0; c < channels; ++c)
                std::memcpy(win[c].slot(k), win[c].slot(k - 1), size_t(dc) * 2);
        }
        if (k == 0)
            for (int c = 0; c < channels; ++c) std::memcpy(win[c].slot(-1), win[c].slot(0), size_t(dc) * 2);
        for (int c = 0; c < channels; ++c) win[c].entered = k;
    };
    for (int32_t y = 0; y < dr; ++y) {
        const Fixed v = end_to_end(y, sr, dr);
        const int32_t i = v >> 16;
        while (win[0].entered < i + 2) enter(win[0].entered < 0 ? 0 : win[0].entered + 1);
        const int16_t* r[4 * channels];
        for (int c = 0; c < channels; ++c)
            for (int t = 0; t < 4; ++t) r[4 * c + t] = win[c].slot(i - 1 + t);
        cubic_vertical_row(r, table[(v >> 8) & 255].w, dc, out);
        if (uint16_t result = after_row(write_row(wc, out), check_abort)) return result;
    }
    return resample_done;
}

// ---- Bilinear interpolation -----------------------------------------------------------------

inline int32_t lerp(int32_t p, int32_t q, int32_t f) { return p + (((q - p) * f) >> 16); }

// A source row passed horizontally: each destination column between source pixels index[x]
// and index[x] + 1 at fraction[x], into planes of dest_columns values, one a channel.
TESSARO_VECTOR_CLONES void bilinear_horizontal_row(const uint32_t* __restrict src, const int32_t* __restrict index,
                                                   const int32_t* __restrict fraction, int32_t dest_columns,
                                                   int32_t* __restrict h) {
    const size_t dc = size_t(dest_columns);
    for (size_t x = 0; x < dc; ++x) {
        const uint32_t p = src[index[x]], q = src[index[x] + 1];
        const int32_t f = fraction[x];
        for (int c = 0; c < channels; ++c) h[c * dc + x] = lerp(byte_of(p, c), byte_of(q, c), f);
    }
}

// The destination row between two horizontally passed rows (planes of dest_columns values,
// one a channel) at fraction g.
TESSARO_VECTOR_CLONES void bilinear_vertical_row(const int32_t* __restrict a, const int32_t* __restrict b, int32_t g,
                                                 int32_t dest_columns, uint32_t* __restrict out) {
    const size_t dc = size_t(dest_columns);
    for (size_t x = 0; x < dc; ++x) {
        uint32_t pixel = 0;
        for (int c = 0; c < channels; ++c) pixel |= clamp_byte(lerp(a[c * dc + x], b[c * dc + x], g)) << (8 * c);
        out[x] = pixel;
    }
}

uint16_t bilinear(int16_t source_rows, uint16_t source_columns, int16_t dest_rows, uint16_t dest_columns,
                  resample_read_row read_row, void* rc, resample_write_row write_row, void* wc,
                  uint8_t check_abort) {
    const int32_t sc = source_columns, dc = dest_columns, sr = source_rows, dr = dest_rows;
    const int64_t plane = int64_t(channels) * dc;
    block source(int64_t(sc + 1) * 4), passed(plane * 4 * 2), dest(int64_t(dc) * 4), columns(int64_t(dc) * 8);
    if (!source || !passed || !dest || !columns) return resample_no_memory;
    uint32_t* src = source.as<uint32_t>();
    int32_t* held[2] = {passed.as<int32_t>(), passed.as<int32_t>() + plane};
    uint32_t* out = dest.as<uint32_t>();
    int32_t* index = columns.as<int32_t>();
    int32_t* fraction = index + dc;
    for (int32_t x = 0; x < dc; ++x) {
        Fixed h = end_to_end(x, sc, dc);
        index[x] = h >> 16;
        fraction[x] = h & 0xFFFF;
    }
    // Row k's horizontal values (a and b of the rule) are held in slot k & 1, each worked out
    // once as the row is read; rows are read as the position passes them.
    int32_t rows_read = 0;
    for (int32_t y = 0; y < dr; ++y) {
        const Fixed v = end_to_end(y, sr, dr);
        const int32_t upper = std::min(v >> 16, sr - 1), lower = std::min(upper + 1, sr - 1);
        const int32_t g = v & 0xFFFF;
        while (rows_read <= lower) {
            read_row(rc, src);
            src[sc] = src[sc - 1];  // past the last pixel, the last pixel
            bilinear_horizontal_row(src, index, fraction, dc, held[rows_read & 1]);
            ++rows_read;
        }
        bilinear_vertical_row(held[upper & 1], held[lower & 1], g, dc, out);
        if (uint16_t result = after_row(write_row(wc, out), check_abort)) return result;
    }
    return resample_done;
}

}  // namespace

uint16_t resample_image(uint8_t smooth, int16_t source_rows, uint16_t source_columns, int16_t dest_rows,
                        uint16_t dest_columns, resample_read_row read_row, void* read_context,
                        resample_write_row write_row, void* write_context, uint8_t check_abort) {
    if (source_rows < 1 || source_columns < 1 || dest_rows < 1 || dest_columns < 1 || !read_row || !write_row)
        return resample_done;
    if (source_rows == dest_rows && source_columns == dest_columns)
        return copy_rows(source_rows, source_columns, read_row, read_context, write_row, write_context, check_abort);
    if (dest_rows < source_rows && dest_columns <= source_columns)
        return area_average(source_rows, source_columns, dest_rows, dest_columns, read_row, read_context, write_row,
                            write_context, check_abort);
    if (smooth)
        return cubic(source_rows, source_columns, dest_rows, dest_columns, read_row, read_context, write_row,
                     write_context, check_abort);
    return bilinear(source_rows, source_columns, dest_rows, dest_columns, read_row, read_context, write_row,
                    write_context, check_abort);
}

// ---- Grey maps ------------------------------------------------------------------------------

namespace {

template <typename T>
T host_field(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void put_host_field(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

void show_cursor(int16_t id) {
    if (id == 0) {
        SetCursor(&kArrowCursor);
        return;
    }
    if (CursHandle c = GetCursor(id)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

// Room for the new map and its work rows, asking the tile pool when free memory falls short.
bool grey_map_memory(int32_t new_width, int32_t new_height) {
    int64_t need = int64_t(new_width) * new_height - int64_t(FreeMem()) + 32022 +
                   int64_t(std::max<int32_t>(300, new_width + 100)) * new_height;
    if (need <= 0) return true;
    // The pool may shrink to one buffer for the map: what it can give and what it gives agree.
    const bool saved = tile_minimum_override();
    set_tile_minimum_override(true);
    const bool room = need <= INT32_MAX && tile_memory_releasable() >= need;
    if (room) release_tile_memory(int32_t(need));
    set_tile_minimum_override(saved);
    if (!room) message_alert(11);
    return room;
}

}  // namespace

Handle scale_grey_map(Handle map, Fixed scale) {
    if (!map || !*map) return nullptr;
    const int64_t size = GetHandleSize(map);
    if (size < grey_map_header_size) return nullptr;
    const uint8_t* head = reinterpret_cast<const uint8_t*>(*map);
    const int32_t width = host_field<int16_t>(head + 2), height = host_field<int16_t>(head + 4);
    const uint32_t data_offset = host_field<uint32_t>(head + 18);
    // A map from a library is checked against its block before its values are read.
    if (width < 1 || height < 1 || data_offset < uint32_t(grey_map_header_size) ||
        int64_t(data_offset) + int64_t(width) * height > size)
        return nullptr;
    const int64_t nw64 = (int64_t(width) * scale + 32768) >> 16, nh64 = (int64_t(height) * scale + 32768) >> 16;
    if (nw64 == width && nh64 == height) return nullptr;
    if (nw64 < 1 || nh64 < 1 || nw64 > 32767 || nh64 > 32767) return nullptr;
    const int32_t nw = int32_t(nw64), nh = int32_t(nh64);

    show_cursor(watchCursor);
    if (!grey_map_memory(nw, nh)) {
        show_cursor(0);
        return nullptr;
    }
    const cubic_weight_entry* table = cubic_weight_table();
    if (!table && build_cubic_weight_table()) table = cubic_weight_table();
    const int64_t plane = int64_t(nw) + 1;
    block windows(plane * 2 * 4), lanes(int64_t(width + 3) * 4), columns(int64_t(nw) * int64_t(sizeof(tap_column)));
    Handle result = (table && windows && lanes && columns) ? NewHandle(Size(int64_t(nw) * nh + grey_map_header_size))
                                                           : nullptr;
    show_cursor(0);
    if (!result) return nullptr;

    uint8_t* out = reinterpret_cast<uint8_t*>(*result);
    std::memset(out, 0, grey_map_header_size);
    put_host_field<int16_t>(out + 2, int16_t(nw));
    put_host_field<int16_t>(out + 4, int16_t(nh));
    put_host_field<uint32_t>(out + 18, uint32_t(grey_map_header_size));
    uint8_t* values = out + grey_map_header_size;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(*map) + data_offset;

    // The map wraps: steps width / new width with no minus one, and the neighbours of the
    // edges come from the other side.
    tap_column* cols = columns.as<tap_column>();
    for (int32_t x = 0; x < nw; ++x) {
        Fixed h = Fixed((int64_t(x) * width << 16) / nw);
        cols[x] = {h >> 16, (h >> 8) & 255};
    }
    int32_t* lane = lanes.as<int32_t>() + 1;
    row_window win;
    for (int s = 0; s < 4; ++s) win.slots[s] = windows.as<int16_t>() + s * plane;
    auto enter = [&](int32_t k) {
        const uint8_t* row = source + int64_t(((k % height) + height) % height) * width;
        for (int32_t x = 0; x < width; ++x) lane[x] = row[x];
        lane[-1] = row[width - 1];
        lane[width] = row[0];
        lane[width + 1] = row[width > 1 ? 1 : 0];
        cubic_pass(lane, cols, nw, table, win.slot(k));
        win.entered = k;
    };
    for (int32_t y = 0; y < nh; ++y) {
        const Fixed v = Fixed((int64_t(y) * height << 16) / nh);
        const int32_t i = v >> 16;
        if (win.entered < i - 2) win.entered = i - 2;  // rows the step jumps over
        while (win.entered < i + 2) enter(win.entered + 1);
        const int16_t* w = table[(v >> 8) & 255].w;
        const int16_t* r[4] = {win.slot(i - 1), win.slot(i), win.slot(i + 1), win.slot(i + 2)};
        uint8_t* dst = values + int64_t(y) * nw;
        for (int32_t x = 0; x < nw; ++x) dst[x] = uint8_t(cubic_vertical(r, x, w));
    }
    return result;
}
