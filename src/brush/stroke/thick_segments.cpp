#include "brush/stroke/thick_segments.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"
#include "brush/kernels/row_kernels.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"

namespace {

constexpr int kTileSide = 120;
constexpr int64_t kOneFract = int64_t(1) << 30;

struct pending_segment {
    double from_x = 0, from_y = 0, to_x = 0, to_y = 0;
    double from_half = 0, to_half = 0;
    double cut_x = 0, cut_y = 0;  // start cut direction
    double ux = 0, uy = 0, length = 0;
    bool pending = false;
};

struct raster_state {
    picture* target = nullptr;
    uint32_t* buffer = nullptr;
    bool buffer_mode = false;
    int16_t height = 0, width = 0;
    bool soft = false, composite = false;
    std::vector<uint32_t> row, second_row;
    std::vector<int16_t> values;
    pending_segment segment;
    std::unique_ptr<uint8_t[]> profile;
    uint16_t profile_tip = 0;
    // The stroke's coverage, by tile, so that the pixels themselves (mask bytes included)
    // stay as the undo record saved them.
    std::unordered_map<int64_t, std::unique_ptr<uint8_t[]>> coverage;
};
raster_state state;

double as_double(Fixed v) { return v / 65536.0; }

double half_width(double h, bool hard) {
    if (hard) h += 0.5;
    return std::max(h, 0.5);
}

uint8_t* coverage_at(int x, int y) {
    const int64_t key = (int64_t(y / kTileSide) << 32) | uint32_t(x / kTileSide);
    auto& tile = state.coverage[key];
    if (!tile) tile.reset(new uint8_t[kTileSide * kTileSide]());
    return &tile[(y % kTileSide) * kTileSide + (x % kTileSide)];
}

enum class piece { body, round };

// floor(v) as a whole number; a cast where v is not negative, which truncates alike.
inline int64_t floored(double v) { return v >= 0 ? int64_t(v) : int64_t(std::floor(v)); }

// The coverage value of a pixel at distance d from a piece of half-width r (d < r).
inline int value_of(double d, double r, bool hard, piece kind) {
    int64_t f = floored((1.0 - d / r) * double(kOneFract));
    f = std::clamp<int64_t>(f, 0, kOneFract);
    if (hard) {
        const int64_t e = floored(double(kOneFract) / r);
        if (e <= f) return 256;  // full
        f = e > 0 ? (f << 30) / e : kOneFract;
    }
    if (state.soft && state.profile) return state.profile[std::min<int64_t>(f >> 18, 4096)];
    // floor(f x (2^24 - 2^16) / 2^30 -/+ 0.5): a body's centre line 254, a cap's centre 255.
    const int64_t bias = kind == piece::body ? -32768 : 32768;
    return int(std::clamp<int64_t>(((f >> 6) - (f >> 14) + bias) >> 16, 0, 255));
}

// The blend noise ring read along a row with its cursor held here, put back when the row ends;
// the values come in the order single dithered blends would take them.
struct row_noise {
    uint32_t cursor = blend_noise_ring.cursor;
    ~row_noise() { blend_noise_ring.cursor = cursor; }
    int32_t next() {
        const uint32_t n = blend_noise_ring.ring[cursor];
        cursor = cursor + 1 == kBlendNoiseSize ? 0 : cursor + 1;
        return int32_t(n);
    }
};

inline void write_pixel(uint32_t& px, int v, bool grey, uint32_t colour, row_noise& noise) {
    const bool full = v > 255;
    const uint32_t level = full ? 255u : uint32_t(v);
    if (grey) {
        if ((px & 0xFF) < level) px = full ? ((px & 0xFF000000u) | 0xFFFFFFu) : level * 0x01010101u;
        return;
    }
    // blend_rgb_dithered(white, colour, level x 257) with the row's noise.
    if ((px >> 24) < level)
        px = (level << 24) |
             (full ? colour : colour_detail::blend_rgb(0xFFFFFF, colour, int32_t(level * 257) >> 1, noise.next()) & 0xFFFFFF);
}

// Writes one row of values (0 none, 256 full) from column x0 for n pixels.
void write_row(int y, int x0, int n, bool grey) {
    const uint32_t colour = current_colors().current_color & 0xFFFFFF;
    const int16_t* v = state.values.data();
    if (state.buffer_mode) {
        uint32_t* line = state.buffer + int64_t(y) * state.width + x0;
        if (y + 2 < state.height) {  // rows are taken top to bottom: fetch the ones ahead
            __builtin_prefetch(line + 2 * state.width, 1);
            __builtin_prefetch(line + 2 * state.width + n - 1, 1);
        }
        row_noise noise;
        for (int i = 0; i < n; ++i)
            if (v[i]) write_pixel(line[i], v[i], grey, colour, noise);
        return;
    }
    tile_map* canvas = &state.target->canvas;
    uint32_t* row = state.row.data();
    if (!state.soft) {
        read_tile_row(canvas, int16_t(y), int16_t(x0), int16_t(n), row);
        {
            row_noise noise;
            for (int i = 0; i < n; ++i)
                if (v[i]) write_pixel(row[i], v[i], grey, colour, noise);
        }
        write_tile_row(canvas, int16_t(y), int16_t(x0), int16_t(n), row);
        return;
    }
    bool grown = false;
    for (int i = 0; i < n; ++i) {
        if (!v[i]) continue;
        uint8_t* c = coverage_at(x0 + i, y);
        const uint8_t level = uint8_t(std::min<int>(v[i], 255));
        if (level > *c) {
            *c = level;
            grown = true;
        } else {
            state.values[size_t(i)] = 0;  // nothing new here: the pixel stays as it is
        }
    }
    if (!state.composite || !grown) return;
    uint32_t* now = state.second_row.data();
    read_tile_row_before(state.target, int16_t(y), int16_t(x0), int16_t(n), row);
    read_tile_row(canvas, int16_t(y), int16_t(x0), int16_t(n), now);
    const int32_t o257 = row_kernels().dab_strengths.O257;
    for (int i = 0; i < n; ++i) {
        if (!v[i]) continue;
        const int32_t w = std::clamp<int32_t>(*coverage_at(x0 + i, y) * o257, 0, 65535);
        now[i] = (now[i] & 0xFF000000u) | (blend_rgb_dithered(row[i], colour, uint16_t(w)) & 0xFFFFFF);
    }
    write_tile_row(canvas, int16_t(y), int16_t(x0), int16_t(n), now);
}

struct box {
    int top, left, bottom, right;
};

box clipped_box(double x0, double y0, double x1, double y1) {
    box b{int(std::floor(y0)), int(std::floor(x0)), int(std::ceil(y1)), int(std::ceil(x1))};
    b.top = std::max(b.top, 0);
    b.left = std::max(b.left, 0);
    b.bottom = std::min<int>(b.bottom, state.height);
    b.right = std::min<int>(b.right, state.width);
    return b;
}

void add_rect(Rect* out, bool* drew, const box& b) {
    Rect r{int16_t(b.top), int16_t(b.left), int16_t(b.bottom), int16_t(b.right)};
    if (!*drew) {
        *out = r;
        *drew = true;
        return;
    }
    union_rect_into(r, *out);
}

// Columns [lo, hi) of a row within which a piece's pixels may be painted; every pixel outside
// them is left alone. A quarter pixel to spare on each side covers the rounding of the bounds.
struct columns {
    double lo, hi;
};
constexpr double kSpare = 0.25;

// Where a linear function a + slope * x of the column lies strictly between -limit and limit.
columns within(double a, double slope, double limit) {
    if (std::fabs(slope) < 1e-6) return std::fabs(a) < limit + kSpare ? columns{-1e9, 1e9} : columns{0, -1};
    double x0 = (-limit - a) / slope, x1 = (limit - a) / slope;
    if (x0 > x1) std::swap(x0, x1);
    return columns{x0 - kSpare, x1 + kSpare};
}

// Paints the pixels of a box whose value `at` gives (0 none), looking only at the columns
// `span` gives for each row; notes the rows it touched.
template <typename Span, typename At>
void paint_box(const box& b, bool grey, Rect* out, bool* drew, Span span, At at) {
    if (b.bottom <= b.top || b.right <= b.left) return;
    int first = -1, last = -1, lo = b.right, hi = b.left;
    int16_t* values = state.values.data();
    for (int y = b.top; y < b.bottom; ++y) {
        const columns c = span(double(y));
        const int x0 = c.lo <= double(b.left) ? b.left : int(std::min(std::floor(c.lo), double(b.right)));
        const int x1 = c.hi >= double(b.right) ? b.right : int(std::max(std::ceil(c.hi), double(x0)));
        if (x1 <= x0) continue;
        int row_lo = x1, row_hi = x0;
        for (int x = x0; x < x1; ++x) {
            const int16_t v = int16_t(at(double(x), double(y)));
            values[x - x0] = v;
            if (v) {
                row_lo = std::min(row_lo, x);
                row_hi = x + 1;
            }
        }
        if (row_hi <= row_lo) continue;
        lo = std::min(lo, row_lo);
        hi = std::max(hi, row_hi);
        if (first < 0) first = y;
        last = y;
        write_row(y, x0, x1 - x0, grey);
    }
    if (first >= 0) add_rect(out, drew, box{first, lo, last + 1, hi});
}

void render_round(double cx, double cy, double half, double dx, double dy, double ex, double ey, bool sector,
                  bool hard, bool grey, Rect* out, bool* drew) {
    const double r = half_width(half, hard);
    const box b = clipped_box(cx - r, cy - r, cx + r, cy + r);
    const auto span = [&](double y) {
        const double py = y - cy, left = r * r - py * py;
        const double reach = std::sqrt(std::max(left, 0.0));
        return left < -4 * r ? columns{0, -1} : columns{cx - reach - kSpare, cx + reach + kSpare};
    };
    paint_box(b, grey, out, drew, span, [&](double x, double y) {
        const double px = x - cx, py = y - cy;
        if (sector) {
            // Ahead of the first segment's end and behind the second's start.
            if (px * dx + py * dy < 0 || px * ex + py * ey >= 0) return 0;
        } else if (px * dx + py * dy < 0) {
            return 0;
        }
        const double d = std::hypot(px, py);
        return d < r ? value_of(d, r, hard, piece::round) : 0;
    });
}
// A half disc at a point on the side of direction (dx, dy).
void render_round_cap(double cx, double cy, double half, double dx, double dy, bool hard, bool grey, Rect* out,
                      bool* drew) {
    render_round(cx, cy, half, dx, dy, 0, 0, false, hard, grey, out, drew);
}

// The sector at a joint between the directions p and u.
void render_round_join(double cx, double cy, double half, double px, double py, double ux, double uy, bool hard,
                       bool grey, Rect* out, bool* drew) {
    render_round(cx, cy, half, px, py, ux, uy, true, hard, grey, out, drew);
}

void render_thick_segment_body(const pending_segment& s, double end_x, double end_y, bool hard, bool grey, Rect* out,
                               bool* drew) {
    const double r0 = half_width(s.from_half, hard), r1 = half_width(s.to_half, hard);
    const double rmax = std::max(r0, r1);
    const box b = clipped_box(std::min(s.from_x, s.to_x) - rmax, std::min(s.from_y, s.to_y) - rmax,
                              std::max(s.from_x, s.to_x) + rmax, std::max(s.from_y, s.to_y) + rmax);
    // The distance from the centre line below rmax, the place along it within 0..length.
    const auto span = [&](double y) {
        const double ay = y - s.from_y;
        const columns across = within(-s.from_x * s.uy - ay * s.ux, s.uy, rmax);
        const columns along = within(-s.from_x * s.ux + ay * s.uy - s.length / 2, s.ux, s.length / 2);
        return columns{std::max(across.lo, along.lo), std::min(across.hi, along.hi)};
    };
    paint_box(b, grey, out, drew, span, [&](double x, double y) {
        const double ax = x - s.from_x, ay = y - s.from_y;
        if (ax * s.cut_x + ay * s.cut_y < 0) return 0;
        if ((x - s.to_x) * end_x + (y - s.to_y) * end_y >= 0) return 0;
        const double t = ax * s.ux + ay * s.uy;
        if (t < 0 || t > s.length) return 0;
        const double d = std::fabs(ax * s.uy - ay * s.ux);
        // One half-width along the whole body gives r0 alike, without the division.
        const double r = r0 == r1 ? r0 : r0 + (r1 - r0) * (s.length > 0 ? t / s.length : 0);
        return d < r ? value_of(d, r, hard, piece::body) : 0;
    });
}

bool room_for_rows(int width) {
    if (width < 1) return false;
    state.row.assign(size_t(width), 0);
    state.second_row.assign(size_t(width), 0);
    state.values.assign(size_t(width), 0);
    return true;
}

// A direction as it is kept between calls: to 1/65536.
double kept(double v) { return std::round(v * 65536.0) / 65536.0; }

}  // namespace

const uint8_t* build_tip_profile_table(uint16_t tip) {
    if (tip == 3 || tip == 5 || tip == 6) {
        state.profile.reset();
        state.profile_tip = tip;
        return nullptr;
    }
    if (tip != 1 && tip != 2 && tip != 4) return state.profile.get();
    if (state.profile && state.profile_tip == tip) return state.profile.get();
    if (!state.profile) state.profile.reset(new (std::nothrow) uint8_t[4097]);
    if (!state.profile) return nullptr;
    for (int i = 0; i <= 4096; ++i) {
        const double t = i / 4096.0;
        double v = tip == 1 ? t * t : tip == 2 ? 3 * t * t - 2 * t * t * t : 1 - (1 - t) * (1 - t);
        state.profile[i] = uint8_t(std::clamp(std::floor(255 * v + 0.5), 0.0, 255.0));
    }
    state.profile_tip = tip;
    return state.profile.get();
}

bool segment_raster_begin(picture* target, picture* size_picture, bool soft, bool composite) {
    if (!target || !size_picture) return false;
    if (!room_for_rows(size_picture->width)) return false;
    state.target = target;
    state.height = size_picture->height;
    state.width = size_picture->width;
    state.buffer = nullptr;
    state.buffer_mode = false;
    state.soft = soft;
    state.composite = composite;
    state.segment = pending_segment{};
    state.coverage.clear();
    if (soft) build_tip_profile_table(current_pen().brush_tip);
    return true;
}

bool segment_raster_begin_buffer(uint32_t* buffer, int16_t height, int16_t width) {
    if (!buffer || height < 1 || width < 1) return false;
    state.target = nullptr;
    state.buffer = buffer;
    state.buffer_mode = true;
    state.height = height;
    state.width = width;
    state.soft = state.composite = false;
    state.segment = pending_segment{};
    state.values.assign(size_t(width), 0);
    std::fill(buffer, buffer + int64_t(height) * width, 0x00FFFFFFu);
    return true;
}

void segment_raster_end() {
    if (!state.buffer_mode) {
        state.row.clear();
        state.second_row.clear();
    }
    state.coverage.clear();
    state.segment.pending = false;
}

bool segment_bounds_clipped(FixedPoint from, FixedPoint to, Fixed from_half, Fixed to_half, Rect* out, bool hard) {
    const double r0 = half_width(as_double(from_half), hard), r1 = half_width(as_double(to_half), hard);
    const double fx = as_double(from.x), fy = as_double(from.y), tx = as_double(to.x), ty = as_double(to.y);
    const box b = clipped_box(std::min(fx - r0, tx - r1), std::min(fy - r0, ty - r1), std::max(fx + r0, tx + r1),
                              std::max(fy + r0, ty + r1));
    *out = Rect{int16_t(std::clamp(b.top, -32768, 32767)), int16_t(std::clamp(b.left, -32768, 32767)),
                int16_t(std::clamp(b.bottom, -32768, 32767)), int16_t(std::clamp(b.right, -32768, 32767))};
    return !(b.bottom < 1 || b.right < 1 || b.top >= state.height || b.left >= state.width);
}

bool thick_polyline_to(FixedPoint from, FixedPoint to, Fixed from_half, Fixed to_half, Rect* out, bool hard,
                       bool grey) {
    const double fx = as_double(from.x), fy = as_double(from.y), tx = as_double(to.x), ty = as_double(to.y);
    const double dx = tx - fx, dy = ty - fy;
    if (dx == 0 && dy == 0) return false;
    const double length = std::hypot(dx, dy);
    const double ux = dx / length, uy = dy / length;
    bool drew = false;
    pending_segment& s = state.segment;
    double cut_x = ux, cut_y = uy;
    if (s.pending) {
        const double px = kept(s.ux), py = kept(s.uy);
        if (s.to_half + s.length < s.from_half)  // its end disc lies inside its start disc
            render_round_cap(s.from_x, s.from_y, s.from_half, px, py, hard, grey, out, &drew);
        double bx = px + ux, by = py + uy;
        const double bl = std::hypot(bx, by);
        if (bl > 0) {
            bx /= bl;
            by /= bl;
        } else {  // a full reversal: the cut is across the old direction
            bx = px;
            by = py;
        }
        render_thick_segment_body(s, bx, by, hard, grey, out, &drew);
        render_round_join(fx, fy, as_double(from_half), px, py, ux, uy, hard, grey, out, &drew);
        cut_x = bx;
        cut_y = by;
    } else {
        render_round_cap(fx, fy, as_double(from_half), -ux, -uy, hard, grey, out, &drew);
    }
    s = pending_segment{fx, fy, tx, ty, as_double(from_half), as_double(to_half), cut_x, cut_y, ux, uy, length, true};
    return drew;
}

bool end_thick_polyline(Rect* out, bool hard, bool grey) {
    bool drew = false;
    pending_segment& s = state.segment;
    if (s.pending) {
        render_thick_segment_body(s, s.ux, s.uy, hard, grey, out, &drew);
        render_round_cap(s.to_x, s.to_y, s.to_half, s.ux, s.uy, hard, grey, out, &drew);
    }
    s.pending = false;
    return drew;
}
