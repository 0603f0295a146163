/*
 * Paints a dab as many small soft discs, one for each hair position read from a resource, and
 * hands the result on as an encoded mask or as preview pixels. A load fills one of two layouts,
 * floating or fixed point. After that, `tile_of` says how many pixels one layout tile covers,
 * `rasterise` paints into a byte block, and `build_mask` or `draw_preview` consumes and frees that
 * block. Each rasterise overwrites the working fields inside the loaded hairs, so a layout serves
 * one dab at a time. The size range preview uses no layout and works from the pen's matrix and
 * sizes alone.
 */
#include "brush/dabs/bristle_dabs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/random.h"
#include "brush/dabs/dab_masks.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"

namespace {

bristle_dab_state state;

constexpr uint32_t kLayoutType = 0x50535432;  // 'PST2'
constexpr int32_t kSeed = 0x1234567;
constexpr int kMaxSide = 32766;
constexpr int16_t kBristleTip = 6;

// The fixed-point form's number: a 2.30 fraction widened to 64 bits, so that 16.16 values
// (tile sizes, pixel counts) share one scale with the layout positions.
struct fx {
    int64_t raw = 0;
    static fx of_raw(int64_t r) {
        fx v;
        v.raw = r;
        return v;
    }
    static fx of_int(int64_t i) { return of_raw(i * (int64_t(1) << 30)); }
    // 16 fraction bits become 30, hence the factor 2^14: 1.0 is 65536 x 16384 = 2^30.
    static fx of_fixed(Fixed f) { return of_raw(int64_t(f) * (1 << 14)); }
};
fx operator+(fx a, fx b) { return fx::of_raw(a.raw + b.raw); }
fx operator-(fx a, fx b) { return fx::of_raw(a.raw - b.raw); }
fx operator-(fx a) { return fx::of_raw(-a.raw); }
// The raw product carries 60 fraction bits and can pass 64 bits, so it is formed in 128 bits and
// shifted back by 30, which rounds towards minus infinity.
fx operator*(fx a, fx b) { return fx::of_raw(int64_t((__int128(a.raw) * b.raw) >> 30)); }
fx operator/(fx a, fx b) {
    // Division by zero gives a huge value of the numerator's sign (positive for 0 / 0), kept to a
    // quarter of the range so that a following add does not overflow.
    if (b.raw == 0) return fx::of_raw(a.raw < 0 ? INT64_MIN / 4 : INT64_MAX / 4);
    return fx::of_raw(int64_t((__int128(a.raw) << 30) / b.raw));
}
bool operator<(fx a, fx b) { return a.raw < b.raw; }
bool operator>(fx a, fx b) { return a.raw > b.raw; }
bool operator<=(fx a, fx b) { return a.raw <= b.raw; }
bool operator>=(fx a, fx b) { return a.raw >= b.raw; }

// Integer square roots give the fixed form's sqrt: sqrt(r / 2^30) * 2^30 = sqrt(r * 2^30).
fx sqrt_of(fx a) {
    if (a.raw <= 0) return fx{};
    // Worked example: 0.25 is raw 2^28, so n is 2^58 and its root 2^29 is 0.5 in the same scale.
    unsigned __int128 n = (unsigned __int128)(a.raw) << 30;
    unsigned __int128 r = 0, bit = (unsigned __int128)1 << 126;
    while (bit > n) bit >>= 2;
    // Finds the root one binary digit at a time, from the highest power of four not above n; the
    // result is rounded down.
    while (bit) {
        if (n >= r + bit) {
            n -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return fx::of_raw(int64_t(r));
}
double sqrt_of(double a) { return a > 0 ? std::sqrt(a) : 0.0; }
int64_t floor_of(fx a) { return a.raw >> 30; }
// Negating on both sides of the flooring shift turns it into a ceiling: 1.5 becomes -1.5, floors
// to -2 and returns as 2.
int64_t ceil_of(fx a) { return -((-a.raw) >> 30); }
int64_t floor_of(double a) { return int64_t(std::floor(a)); }
int64_t ceil_of(double a) { return int64_t(std::ceil(a)); }

template <typename N> N num(int64_t i);
template <> double num<double>(int64_t i) { return double(i); }
template <> fx num<fx>(int64_t i) { return fx::of_int(i); }
template <typename N> N of_fixed(Fixed f);
template <> double of_fixed<double>(Fixed f) { return f / 65536.0; }
template <> fx of_fixed<fx>(Fixed f) { return fx::of_fixed(f); }
template <typename N> N half() { return num<N>(1) / num<N>(2); }

// One uniform value per drawn hair: the floating form divides the state, the fixed form takes
// its low 30 bits as a fraction.
double uniform(double) { return random_unit(); }
// The argument only picks the overload. Both forms advance the generator by one step per call but
// read it differently: a value of 2^30 gives about 0.5 in the floating form and 0 here.
fx uniform(fx) { return fx::of_raw(random_next() & 0x3FFFFFFF); }

// One stored hair. Only `x` and `y` come from the resource, as fractions of a tile; the other
// fields are scratch that `rasterise` fills in its first pass and reads in its second. `base` and
// the box are stale whenever `rho` is 0, so test `rho` first.
template <typename N>
struct hair {
    N x, y;
    N left, top, right, bottom;  // the drawing box of the nearest repeat
    N rho;                        // its drawn radius; 0 when the hair is outside the dab
    N base;                       // the radius before the fade, thickness x m x f
};

template <typename N>
struct layout {
    hair<N>* hairs = nullptr;
    int16_t count = 0;
    // Mean of the square roots of the third value in each record, which sets the common hair
    // radius in tile units.
    N mean{};
    // Stays a double in both forms, because both `tile_of` versions do their power calculation in
    // floating point.
    double count_root = 0;
};
layout<double> float_layout;
layout<fx> fixed_layout;

template <typename N>
void release(layout<N>& l) {
    if (l.hairs) DisposePtr(reinterpret_cast<Ptr>(l.hairs));
    l.hairs = nullptr;
    l.count = 0;
}

double position_of(uint32_t v, double) { return v * (1.0 / 4294967296.0); }
// Dropping two bits turns a 32-bit fraction into a 30-bit one: 0x80000000 becomes 2^29, which is
// 0.5.
fx position_of(uint32_t v, fx) { return fx::of_raw(int64_t(v >> 2)); }

template <typename N>
bool load(layout<N>& l) {
    // The old layout goes first, so a load that fails leaves the form empty rather than holding
    // the earlier hairs.
    release(l);
    Str255 name;
    c_to_pstring("Mark25", name);
    Handle h = Get1NamedResource(kLayoutType, name);
    if (!h) return false;
    // Detaching makes the handle an ordinary block owned here, which is why each path below ends
    // it with DisposeHandle.
    DetachResource(h);
    const Size bytes = GetHandleSize(h);
    int16_t n = 0;
    if (bytes >= 2) std::memcpy(&n, *h, 2);
    // A count beyond the data is cut to what the resource holds.
    const int64_t held = bytes >= 2 ? (bytes - 2) / 12 : 0;
    // A 26-byte resource that claims 5 hairs holds (26 - 2) / 12 = 2, so 2 are read. A negative
    // count passes through the minimum and is refused by the next test.
    const int64_t count = std::min<int64_t>(n, held);
    if (count <= 0) {
        DisposeHandle(h);
        return false;
    }
    l.hairs = reinterpret_cast<hair<N>*>(NewPtrClear(Size(count * int64_t(sizeof(hair<N>)))));
    if (!l.hairs) {
        DisposeHandle(h);
        return false;
    }
    N sum = num<N>(0);
    for (int64_t k = 0; k < count; ++k) {
        uint32_t v[3];
        std::memcpy(v, *h + 2 + 12 * k, 12);
        l.hairs[k].x = position_of(v[0], N{});
        l.hairs[k].y = position_of(v[1], N{});
        // Roots are averaged, not the values: 0.25 and 0.0625 give (0.5 + 0.25) / 2 = 0.375.
        sum = sum + sqrt_of(position_of(v[2], N{}));
    }
    l.count = int16_t(count);
    l.mean = sum / num<N>(count);
    l.count_root = std::sqrt(double(count));
    DisposeHandle(h);
    return true;
}

// A coverage block, one byte per pixel, that the receiver must free with DisposePtr; null `bytes`
// means failure. `left` and `top` are the offsets of its first pixel from the dab's origin,
// usually negative.
struct raster {
    Ptr bytes = nullptr;
    int rows = 0, columns = 0;
    int left = 0, top = 0;
};

// The hairs of `l` around the dab centre, S pixels in radius, T pixels to a layout tile.
template <typename N>
raster rasterise(layout<N>& l, N S, N h_phase, N v_phase, N T, N thickness, N clumpiness) {
    raster out;
    const N one = num<N>(1), zero = num<N>(0);
    const N px = -h_phase, py = -v_phase;
    const bool no_tile = !(T > zero);
    const N q = no_tile ? zero : one / T;
    // The layout point under pixel offset 0. The phase moves this point, so the hair pattern
    // slides beneath the dab circle.
    const N cx = half<N>() + px * q, cy = half<N>() + py * q;
    // A spare pixel is added on each side: with S = 3 and no phase, left is -4 and right is 4,
    // giving 8 columns.
    const int64_t left = floor_of(px - S) - 1, right = ceil_of(S + px) + 1;
    const int64_t top = floor_of(py - S) - 1, bottom = ceil_of(S + py) + 1;
    const int64_t columns = right - left, rows = bottom - top;
    if (columns < 1 || rows < 1 || columns > kMaxSide || rows > kMaxSide) return out;
    const int64_t size = rows * columns;
    if (!make_room_for_dab_block(size)) return out;
    out.bytes = NewPtrClear(Size(size));
    if (!out.bytes) return out;
    out.rows = int(rows);
    out.columns = int(columns);
    out.left = int(left);
    out.top = int(top);
    // Reseeding for each dab makes the hair sizes repeatable: the same layout and arguments give
    // the same block.
    random_set_state(kSeed);
    // A tile of no size still returns an all-zero block, not a failure, so callers get an empty
    // dab.
    if (no_tile) return out;
    const N X0 = cx + num<N>(left) * q, X1 = cx + num<N>(right) * q;
    const N Y0 = cy + num<N>(top) * q, Y1 = cy + num<N>(bottom) * q;
    const N R = S * q, R2 = R * R;
    const N five = num<N>(5), level = num<N>(255);
    // The radius and intensity of a hair copy at squared distance d2 from the centre (d2 < R2):
    // hairs fade out over the outer fifth of the dab; one thinner than a pixel is drawn one
    // pixel wide, as faint as it is thin.
    auto sized = [&](N base, N d2, N* rho, N* intensity) {
        // The weight reaches 1 at four fifths of the radius and falls to 0 at the rim; at 0.9 of
        // the radius it is 5 x (1 - 0.9) = 0.5.
        N w = five * (one - sqrt_of(d2 / R2));
        if (w > one) w = one;
        *rho = base * w;
        *intensity = one;
        // With T = 40 a pixel is 0.025, so a radius of 0.01 is drawn at 0.025 with intensity 0.01
        // x 40 = 0.4.
        if (*rho < q) {
            *intensity = *rho * T;
            *rho = q;
        }
    };
    for (int k = 0; k < l.count; ++k) {
        hair<N>& h = l.hairs[k];
        N dx = h.x - cx, dy = h.y - cy;
        // Wraps the offset to the nearest repeat: a hair at 0.95 with the centre at 0.3 is 0.65
        // away, which becomes -0.35. One step suffices while the phase is at most one tile. `h.x`
        // itself is not moved.
        if (dx < -half<N>()) dx = dx + one;
        else if (dx >= half<N>()) dx = dx - one;
        if (dy < -half<N>()) dy = dy + one;
        else if (dy >= half<N>()) dy = dy - one;
        const N d2 = dx * dx + dy * dy;
        h.rho = zero;
        // If the nearest repeat is outside the circle, the farther ones are too. Skipping here
        // also draws no random number, so which hairs lie inside decides the value each later hair
        // receives.
        if (!(d2 < R2)) continue;
        // Clumpiness 0 gives every hair the same base radius; clumpiness 1 spreads the factor from
        // 0.5 to 1.5.
        const N f = one + clumpiness * (uniform(N{}) - half<N>());
        h.base = thickness * l.mean * f;
        N rho, intensity;
        sized(h.base, d2, &rho, &intensity);
        h.rho = rho;
        h.left = h.x - rho;
        h.top = h.y - rho;
        h.right = h.x + rho;
        h.bottom = h.y + rho;
    }
    // The hair's own tile and its eight neighbours.
    static const int shifts[9][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto* pixels = reinterpret_cast<uint8_t*>(out.bytes);
    for (int k = 0; k < l.count; ++k) {
        const hair<N>& h = l.hairs[k];
        if (!(h.rho > zero)) continue;
        for (const auto& s : shifts) {
            const N sx = num<N>(s[0]), sy = num<N>(s[1]);
            const N bl = h.left + sx, br = h.right + sx, bt = h.top + sy, bb = h.bottom + sy;
            // A cheap rejection, tested only on the side the shift moves towards. The box uses the
            // nearest repeat's radius, which is the largest because the fade shrinks with
            // distance, so no visible repeat is lost.
            if ((s[0] < 0 && br < X0) || (s[0] > 0 && bl > X1) || (s[1] < 0 && bb < Y0) || (s[1] > 0 && bt > Y1))
                continue;
            const N hx = h.x + sx, hy = h.y + sy;
            // A dab wider than the tile holds several repeats of a hair: only those inside its
            // circle are drawn, each faded by its own distance.
            const N ex = hx - cx, ey = hy - cy, e2 = ex * ex + ey * ey;
            if (!(e2 < R2)) continue;
            N rho, intensity;
            sized(h.base, e2, &rho, &intensity);
            const N rho2 = rho * rho;
            const N top_edge = hy - rho, bottom_edge = hy + rho, left_edge = hx - rho, right_edge = hx + rho;
            // Rounding up picks the first pixel at or past an edge, and the end is exclusive:
            // edges at 2.3 and 5.6 pixels cover rows 3 to 5.
            int64_t r0 = top_edge <= Y0 ? 0 : ceil_of((top_edge - Y0) * T);
            int64_t r1 = bottom_edge >= Y1 ? rows : ceil_of((bottom_edge - Y0) * T);
            int64_t c0 = left_edge <= X0 ? 0 : ceil_of((left_edge - X0) * T);
            int64_t c1 = right_edge >= X1 ? columns : ceil_of((right_edge - X0) * T);
            // The edge tests above handle one side each, so a disc wholly beyond the block can
            // still give a bound outside it; clamping keeps the writes in range.
            r0 = std::clamp<int64_t>(r0, 0, rows);
            r1 = std::clamp<int64_t>(r1, 0, rows);
            c0 = std::clamp<int64_t>(c0, 0, columns);
            c1 = std::clamp<int64_t>(c1, 0, columns);
            for (int64_t r = r0; r < r1; ++r) {
                const N yy = cy + num<N>(top + r) * q - hy;
                uint8_t* line = pixels + r * columns;
                for (int64_t c = c0; c < c1; ++c) {
                    const N xx = cx + num<N>(left + c) * q - hx;
                    const N d2 = xx * xx + yy * yy;
                    // The strict comparison also guards the division below: when `rho2` is 0 no
                    // pixel passes.
                    if (!(d2 < rho2)) continue;
                    N cover = one - sqrt_of(d2 / rho2);
                    // This is the distance to the rim in pixels: for a 3-pixel radius, a point 2.5
                    // pixels out gets 0.5, while one 1 pixel out gets 2 and is cut to 1.
                    cover = cover * rho * T;  // a disc with a one-pixel soft rim
                    if (cover > one) cover = one;
                    const int64_t value = std::clamp<int64_t>(floor_of(cover * intensity * level), 0, 255);
                    // Overlapping hairs keep the larger coverage instead of adding up, so the
                    // painting order does not matter.
                    if (value > line[c]) line[c] = uint8_t(value);
                }
            }
        }
    }
    return out;
}

Fixed to_fixed(double v) { return Fixed(std::floor(v * 65536.0 + 0.5)); }
Fixed to_fixed(fx v) { return Fixed((v.raw + (1 << 13)) >> 14); }

// Tile size: hair scale x bristle_scale^scale size x sqrt(n).
double tile_of(const layout<double>& l, const pen_block& pen, Fixed bristle_scale) {
    // With hair scale 2.0, bristle scale 4.0, scale size 0.5 and 100 hairs, a tile is 2 x 2 x 10 =
    // 40 pixels. A scale size of 0 makes the tile independent of the bristle scale.
    return pen.hair_scale / 65536.0 * std::pow(bristle_scale / 65536.0, pen.scale_size / 65536.0) * l.count_root;
}
fx tile_of(const layout<fx>& l, const pen_block& pen, Fixed bristle_scale) {
    const double grown = std::pow(bristle_scale / 65536.0, pen.scale_size / 65536.0) * l.count_root;
    const int64_t product = int64_t(std::floor(grown * 65536.0 + 0.5));
    // The clamp turns a negative product into a tile of 0, which `rasterise` answers with an empty
    // block, and stops a large one from wrapping in 16.16.
    return fx::of_fixed(Fixed(std::clamp<int64_t>((product * pen.hair_scale) >> 16, 0, INT32_MAX)));
}

template <typename N>
Handle build_mask(layout<N>& l, Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen, Fixed bristle_scale) {
    const N T = tile_of(l, pen, bristle_scale);
    raster r = rasterise(l, of_fixed<N>(size), of_fixed<N>(h_phase), of_fixed<N>(v_phase), T,
                         of_fixed<N>(pen.thickness), of_fixed<N>(pen.clumpiness));
    if (!r.bytes) return nullptr;
    // The negated offsets say where the dab's origin lies inside the block: a top of -4 puts it on
    // row 4.
    Handle mask = encode_dab_mask(reinterpret_cast<const uint8_t*>(r.bytes), r.rows, r.columns, int16_t(-r.top),
                                  int16_t(-r.left), size, to_fixed(-of_fixed<N>(h_phase)),
                                  to_fixed(-of_fixed<N>(v_phase)), kBristleTip);
    DisposePtr(r.bytes);
    return mask;
}

template <typename N>
int16_t draw_preview(layout<N>& l, Fixed size, const pen_block& pen, uint32_t* pixels, int16_t height, int16_t width,
                     int32_t row_bytes) {
    // The return value is 0 on failure as well as success. The stride test also refuses negative
    // row bytes.
    if (!pixels || height < 1 || width < 1 || row_bytes < width * 4) return 0;
    const N T = tile_of(l, pen, 0x10000);  // no size scaling
    raster r = rasterise(l, of_fixed<N>(size), num<N>(0), num<N>(0), T, of_fixed<N>(pen.thickness),
                         of_fixed<N>(pen.clumpiness));
    if (!r.bytes) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(r.bytes);
    for (int row = 0; row < r.rows; ++row) {
        const int y = height / 2 + r.top + row;
        if (y < 0 || y >= height) continue;
        auto* line = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) + int64_t(y) * row_bytes);
        for (int column = 0; column < r.columns; ++column) {
            const int x = width / 2 + r.left + column;
            if (x < 0 || x >= width) continue;
            // Coverage 100 gives 155, stored as 0x9B9B9B9B. The whole block is written, so pixels
            // in it without a hair turn white.
            line[x] = (255u - bytes[int64_t(row) * r.columns + column]) * 0x01010101u;
        }
    }
    DisposePtr(r.bytes);
    return 0;
}

}  // namespace

bristle_dab_state& bristle_dabs() { return state; }

double random_unit() { return random_next() / 2147483647.0; }

double round_half_away(double x) { return std::trunc(x < 0 ? x - 0.5 : x + 0.5); }

bool load_bristle_layout() { return load(float_layout); }
bool load_bristle_layout_fixed() { return load(fixed_layout); }
void release_bristle_layout() { release(float_layout); }
void release_bristle_layout_fixed() { release(fixed_layout); }
int bristle_layout_count(bool fixed_form) { return fixed_form ? fixed_layout.count : float_layout.count; }

Handle build_bristle_mask(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen, Fixed bristle_scale) {
    return build_mask(float_layout, size, h_phase, v_phase, pen, bristle_scale);
}

Handle build_bristle_mask_fixed(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen, Fixed bristle_scale) {
    return build_mask(fixed_layout, size, h_phase, v_phase, pen, bristle_scale);
}

// Loading, building and releasing must all see the same `fpu_present`, since each form has its own
// layout. A form that was never loaded has a tile of 0 and gives an empty mask.
Handle build_bristle_mask_chosen(Fixed size, Fixed h_phase, Fixed v_phase, const pen_block& pen, Fixed bristle_scale) {
    return state.fpu_present ? build_bristle_mask(size, h_phase, v_phase, pen, bristle_scale)
                             : build_bristle_mask_fixed(size, h_phase, v_phase, pen, bristle_scale);
}

bool load_bristle_layout_chosen() { return state.fpu_present ? load_bristle_layout() : load_bristle_layout_fixed(); }

void release_bristle_layout_chosen() {
    if (state.fpu_present) release_bristle_layout();
    else release_bristle_layout_fixed();
}

int16_t draw_bristle_preview(Fixed size, const pen_block& pen, uint32_t* pixels, int16_t height, int16_t width,
                             int32_t row_bytes) {
    return draw_preview(float_layout, size, pen, pixels, height, width, row_bytes);
}

int16_t draw_bristle_preview_fixed(Fixed size, const pen_block& pen, uint32_t* pixels, int16_t height, int16_t width,
                                   int32_t row_bytes) {
    return draw_preview(fixed_layout, size, pen, pixels, height, width, row_bytes);
}

void draw_size_range_preview(const pen_block& pen, uint32_t* pixels, int16_t height, int16_t width, int32_t row_bytes,
                             Fixed zoom) {
    if (!pixels || height < 1 || width < 1 || row_bytes < width * 4) return;
    const double z = zoom / 65536.0;
    const double a = pen.inverse_shape_matrix[0] / 65536.0 * z, b = pen.inverse_shape_matrix[1] / 65536.0 * z;
    const double c = pen.inverse_shape_matrix[2] / 65536.0 * z, d = pen.inverse_shape_matrix[3] / 65536.0 * z;
    const double rmin = pen.min_size / 65536.0 * z, rmax = pen.max_size / 65536.0 * z;
    const int cy = height / 2, cx = width / 2;
    for (int row = 0; row < height; ++row) {
        auto* line = reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(pixels) + int64_t(row) * row_bytes);
        for (int column = 0; column < width; ++column) {
            const double x = column - cx, y = row - cy;
            const double rho = std::sqrt(x * x + y * y);
            uint32_t& px = line[column];
            auto put = [&px](double grey) {
                const uint32_t g = uint32_t(std::clamp(grey, 0.0, 255.0));
                // Keeps the top byte of the pixel and repeats the grey in the other three: 128
                // becomes 0x808080.
                px = (px & 0xFF000000u) | g * 0x010101u;
            };
            // The centre is black by definition and must be handled first, as the half-pixel step
            // below divides by `rho`.
            if (rho == 0) {
                put(0);
                continue;
            }
            const double u = a * x + b * y, v = c * x + d * y;
            const double s = std::sqrt(u * u + v * v);
            // `s / rho` is how many shape units one pixel spans in this direction, so the soft
            // edge stays one pixel wide even when the matrix stretches the dab.
            const double h = 0.5 * s / rho;  // half a pixel in shape units
            if (s > rmax + h) continue;
            // With a single size there is no grey band, so the edge runs from black straight to
            // white: 0 at `rmax - h`, 128 at `rmax`, 255 at `rmax + h`.
            if (rmin == rmax) {
                if (s <= rmax - h) put(0);
                else put(round_half_away((s - rmax + h) / h * 127.5));
            } else if (s > rmax - h) {
                // Runs from the band's 128 up to 255, with 192 at `rmax` itself. It is tested
                // before the inner edge, so it wins where the two edges overlap.
                put(128 + round_half_away((s - rmax + h) / h * 63.5));
            } else if (s > rmin + h) {
                put(128);
            } else if (s > rmin - h) {
                put(round_half_away((s - rmin + h) / h * 64.0));
            } else {
                put(0);
            }
        }
    }
}
