/*
 * Turns the drawing steps of a picture into pixels. draw_picture prepares a white or clear raster
 * and hands each step in order to draw_step_on, which picks the routine for its kind. All of them
 * end in lay, the one place where a pixel's colour and cover change after the raster is set up, so
 * later steps lie over earlier ones and their order matters. Ovals and strokes reach it through
 * cover_box, which averages samples for smooth edges. on_white and canvas_pixels then convert a
 * finished raster to the two output forms.
 */
#include "drawing.h"

#include <algorithm>
#include <cmath>

namespace makelibs {

namespace {

constexpr int kSamples = 4;  // a side: 16 samples a pixel on edges

// Each step can be undone (a shift folded in, or a product with an odd number), so different
// inputs never give the same result. Zero stays zero.
uint32_t mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// A repeatable stream of numbers from a seed.
struct random_stream {
    uint32_t state;
    explicit random_stream(uint32_t seed) : state(mix(seed ^ 0x9e3779b9u)) {}
    uint32_t next() {
        // The low bits of such a generator repeat after short cycles, and between() uses them
        // through its remainder. Hence the state is mixed before it is given out.
        state = state * 1664525u + 1013904223u;
        return mix(state);
    }
    // Both ends are included: between(3, 5) adds a remainder of 0 to 2. hi must not be below lo,
    // since hi = lo - 1 would divide by zero.
    int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(next() % uint32_t(hi - lo + 1)); }
    // The top 24 bits over 2^24, so the result can be 0 but never reaches 1.
    double unit() { return double(next() >> 8) / double(1u << 24); }
};

// Lays `colour` over the pixel at `a` (0 to 1) of cover.
void lay(raster& r, int32_t x, int32_t y, uint32_t colour, double a) {
    // Points off the raster are dropped here, so callers may run shapes past the edges.
    if (x < 0 || y < 0 || x >= r.width || y >= r.height || a <= 0) return;
    a = std::min(a, 1.0);
    const size_t i = size_t(y) * size_t(r.width) + size_t(x);
    const uint32_t under = r.rgb[i];
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double c = double((colour >> shift) & 0xFF), u = double((under >> shift) & 0xFF);
        // Over a clear pixel the colour stands alone.
        const double below = r.cover[i] ? u : c;
        // 200 laid at 0.25 over a covered 100 gives 50 + 75 = 125.
        out |= uint32_t(std::lround(c * a + below * (1 - a))) << shift;
    }
    r.rgb[i] = out;
    // Changed only after the colour loop, which needs the old cover. Laying 0.5 over a cover of
    // 128 gives 127.5 + 64, rounded to 192.
    r.cover[i] = uint8_t(std::lround(a * 255 + r.cover[i] * (1 - a)));
}

uint32_t blend(uint32_t from, uint32_t to, double t) {
    uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const double f = double((from >> shift) & 0xFF), g = double((to >> shift) & 0xFF);
        out |= uint32_t(std::lround(f + (g - f) * t)) << shift;
    }
    return out;
}

// Runs `cover(px, py)` (0 to 1 at a sample point) over the box's pixels, averaging the samples.
template <class F>
void cover_box(raster& r, double left, double top, double right, double bottom, uint32_t colour, double opacity,
               F cover) {
    // The box is cut to the raster. One lying wholly outside ends up with its first pixel beyond
    // its last, and the loops do nothing.
    const int32_t x0 = std::max<int32_t>(0, int32_t(std::floor(left))), x1 = std::min(r.width - 1, int32_t(std::ceil(right)));
    const int32_t y0 = std::max<int32_t>(0, int32_t(std::floor(top))), y1 = std::min(r.height - 1, int32_t(std::ceil(bottom)));
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            double sum = 0;
            // Samples sit at the middles of a 4 by 4 grid: 0.125, 0.375, 0.625 and 0.875 along
            // each side of the pixel.
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    sum += cover(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
            lay(r, x, y, colour, opacity * sum / (kSamples * kSamples));
        }
}

// Full inside, falling to 0 over the outer `soft` part of the radius.
double edge(double distance, double radius, double soft) {
    if (distance >= radius) return 0;
    // With radius 1 and soft 0.5 the inner radius is 0.5, and a distance of 0.75 gives 0.5. A soft
    // of 0 has to return before the division, where radius - inner would be 0.
    const double inner = radius * (1 - soft);
    if (distance <= inner || soft <= 0) return 1;
    return (radius - distance) / (radius - inner);
}

void draw_oval(raster& r, double cx, double cy, double rx, double ry, uint32_t colour, double opacity, double soft) {
    cover_box(r, cx - rx, cy - ry, cx + rx, cy + ry, colour, opacity, [&](double px, double py) {
        // Scaling by the radii turns the oval into a unit circle, so the softness is the same
        // share of the radius in every direction. Neither radius may be 0.
        const double dx = (px - cx) / rx, dy = (py - cy) / ry;
        return edge(std::sqrt(dx * dx + dy * dy), 1.0, soft);
    });
}

double segment_distance(double px, double py, std::pair<double, double> a, std::pair<double, double> b) {
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double length = dx * dx + dy * dy;
    // `length` is the squared length. Two equal points give t = 0, the distance to that point,
    // instead of a division by zero.
    double t = length > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (a.first + t * dx), py - (a.second + t * dy));
}

void draw_stroke(raster& r, const draw_step& s) {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    for (auto [x, y] : s.points) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const double radius = s.line_width / 2;
    cover_box(r, left - radius, top - radius, right + radius, bottom + radius, s.colour, s.opacity,
              [&](double px, double py) {
                  // The nearest of all segments decides, and the line is laid once. Drawing
                  // segment by segment would build the opacity up where they meet or cross.
                  double d = 1e9;
                  for (size_t i = 0; i + 1 < s.points.size(); ++i)
                      d = std::min(d, segment_distance(px, py, s.points[i], s.points[i + 1]));
                  double c = edge(d, radius, s.soft);
                  if (c > 0 && s.grain > 0) {
                      // A grain of one pixel: the paper's tooth breaks the cover up.
                      const uint32_t h = mix(uint32_t(int32_t(px)) * 73856093u ^ uint32_t(int32_t(py)) * 19349663u ^ s.seed);
                      c *= 1 - s.grain * double(h & 0xFF) / 255.0;
                  }
                  return c;
              });
}

// A smooth value noise that repeats across the picture: octaves of bilinear lattice noise,
// `cells` lattice cells a side, weighted.
int lattice(int32_t row, int32_t column, int32_t cells, int32_t octave, uint32_t seed) {
    // Wraps the index both ways, so row `cells` reads the values of row 0 and the noise meets
    // itself at the edges.
    uint32_t x = uint32_t((row % cells + cells) % cells) * 73856093u ^
                 uint32_t((column % cells + cells) % cells) * 19349663u ^ uint32_t(octave) * 83492791u ^
                 seed * 0x9e3779b9u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return int(x & 0xFF);
}

void draw_noise(raster& r, const draw_step& s) {
    int32_t weight_sum = 0;
    for (int32_t w : s.weights) weight_sum += w;
    for (int32_t y = 0; y < r.height; ++y)
        for (int32_t x = 0; x < r.width; ++x) {
            int64_t total = 0;
            for (size_t o = 0; o < s.cells.size(); ++o) {
                const int32_t cells = s.cells[o];
                // Needs cell counts that divide both sides, which the parser checks. 256 pixels
                // and 8 cells make steps of 32.
                const int32_t step_x = r.width / cells, step_y = r.height / cells;
                const int32_t r0 = y / step_y, c0 = x / step_x, fr = y % step_y, fc = x % step_x;
                const int32_t oct = int32_t(o);
                const int64_t a = lattice(r0, c0, cells, oct, s.seed), b = lattice(r0, c0 + 1, cells, oct, s.seed);
                const int64_t c = lattice(r0 + 1, c0, cells, oct, s.seed), d = lattice(r0 + 1, c0 + 1, cells, oct, s.seed);
                // Bilinear weights in whole numbers: with a step of 4, a = 100, b = 200 and fc =
                // 1, the row gives 300 + 200 = 500, which is 125 once divided by the step.
                const int64_t upper = a * (step_x - fc) + b * fc, lower = c * (step_x - fc) + d * fc;
                total += s.weights[o] * (upper * (step_y - fr) + lower * fr) / (int64_t(step_x) * step_y);
            }
            const int32_t v = int32_t(total / weight_sum);
            const uint32_t g = uint32_t(s.low + v * (s.high - s.low) / 255);
            lay(r, x, y, g << 16 | g << 8 | g, s.opacity);
        }
}

// Ovals strewn over the picture; one leaving an edge comes back at the other, so the picture
// joins itself without seam.
void draw_scatter(raster& r, const draw_step& s) {
    random_stream rnd(s.seed);
    for (int32_t n = 0; n < s.count; ++n) {
        // The draws happen in a fixed order, five for each oval. One more or one less would change
        // every oval after it.
        const double cx = rnd.unit() * r.width, cy = rnd.unit() * r.height;
        // For this kind of step, width and height hold the smallest and the largest size.
        const double rx = rnd.between(s.width, s.height) / 2.0;
        const double ry = rx * (0.7 + 0.3 * rnd.unit());
        const uint32_t c = blend(s.colour, s.second_colour, rnd.unit());
        // Nine copies, one in each neighbouring tile; cover_box cuts away what misses the picture.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                draw_oval(r, cx + dx * r.width, cy + dy * r.height, rx, ry, c, s.opacity, s.soft);
    }
}

void draw_step_on(raster& r, const draw_step& s) {
    switch (s.kind) {
    case draw_step::fill:
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) lay(r, x, y, s.colour, 1);
        break;
    case draw_step::rect:
        for (int32_t y = s.y; y < s.y + s.height; ++y)
            for (int32_t x = s.x; x < s.x + s.width; ++x) lay(r, x, y, s.colour, s.opacity);
        break;
    case draw_step::oval:
        draw_oval(r, s.x + s.width / 2.0, s.y + s.height / 2.0, s.width / 2.0, s.height / 2.0, s.colour, s.opacity,
                  s.soft);
        break;
    case draw_step::gradient:
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                // The first row or column gets the first colour and the last the second. A side of
                // one pixel would divide by zero, so it keeps t = 0.
                const double t = s.vertical ? (r.height > 1 ? double(y) / (r.height - 1) : 0)
                                            : (r.width > 1 ? double(x) / (r.width - 1) : 0);
                lay(r, x, y, blend(s.colour, s.second_colour, t), 1);
            }
        break;
    case draw_step::noise:
        draw_noise(r, s);
        break;
    case draw_step::scatter:
        draw_scatter(r, s);
        break;
    case draw_step::stroke:
        draw_stroke(r, s);
        break;
    }
}

}  // namespace

raster draw_picture(const picture_source& source) {
    raster r;
    r.width = source.width;
    r.height = source.height;
    const size_t n = size_t(r.width) * size_t(r.height);
    r.rgb.assign(n, 0xFFFFFF);
    r.cover.assign(n, source.clear ? 0 : 255);
    for (const draw_step& s : source.steps) draw_step_on(r, s);
    return r;
}

std::vector<uint32_t> on_white(const raster& r) {
    std::vector<uint32_t> out(r.rgb.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = blend(0xFFFFFF, r.rgb[i], r.cover[i] / 255.0);
    return out;
}

std::vector<uint32_t> canvas_pixels(const raster& r) {
    std::vector<uint32_t> out(r.rgb.size());
    // Clear pixels are written as black under a full mask, so the white the raster started with
    // does not get through.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = r.cover[i] ? (uint32_t(255 - r.cover[i]) << 24 | (r.rgb[i] & 0xFFFFFF)) : 0xFF000000u;
    return out;
}

}  // namespace makelibs
