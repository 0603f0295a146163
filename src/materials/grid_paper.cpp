#include "materials/grid_paper.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/display_flags.h"

namespace {

grid_settings view_settings;
grid_settings paper_settings;

// Far more lines than any block can show; only a damaged setting gets near it.
constexpr int32_t kMaxLines = 1 << 20;

// Line width: the thickness truncated, one more when that is below thickness - 0.5; at least 1.
int32_t line_width(float thickness) {
    float t = std::min(std::max(thickness, 0.0f), 32767.0f);
    int32_t lw = int32_t(t);
    if (float(lw) < t - 0.5f) ++lw;
    return std::max(lw, int32_t(1));
}

// The first pixel of every line that reaches into 0 .. extent - 1, starting from the line at
// or before `origin` (block coordinates; a line may begin left of the block).
std::vector<int32_t> line_starts(float origin, float offset, float spacing, float thickness, int32_t lw,
                                 int32_t extent) {
    std::vector<int32_t> out;
    if (!(spacing > 0.0f) || !std::isfinite(spacing) || !std::isfinite(offset) || extent < 1) return out;
    float n = std::floor((origin - offset) / spacing);
    float x = n * spacing + offset - thickness / 2.0f - origin;
    if (!std::isfinite(x)) return out;
    for (int32_t k = 0; k < kMaxLines; ++k) {
        float c = std::floor(x);
        if (c >= float(extent)) break;
        // Lines closer than a pixel start at the same pixel: one entry serves them all.
        if (c + float(lw) > 0.0f) {
            const int32_t start = int32_t(std::max(c, -float(lw)));
            if (out.empty() || out.back() != start) out.push_back(start);
        }
        float next = x + spacing;
        if (!(next > x)) break;
        x = next;
    }
    return out;
}

void fill_block(uint32_t* pixels, int32_t stride, int32_t top, int32_t left, int32_t bottom, int32_t right,
                uint32_t colour) {
    for (int32_t y = top; y < bottom; ++y) std::fill(pixels + size_t(y) * stride + left, pixels + size_t(y) * stride + right, colour);
}

// The grid over a block of w x h pixels whose top-left pixel is picture point (top, left),
// all in the units of the block.
void render(const grid_settings& s, uint32_t* pixels, int32_t w, int32_t h, float top, float left, float offset_x,
            float offset_y, float spacing_x, float spacing_y, float thickness) {
    if (!pixels || w < 1 || h < 1) return;
    if (!s.transparent) fill_block(pixels, w, 0, 0, h, w, s.background_colour);
    const int32_t lw = line_width(thickness);
    const bool columns = s.kind == grid_kind_lines || s.kind == grid_kind_vertical || s.kind == grid_kind_dots;
    const bool rows = s.kind == grid_kind_lines || s.kind == grid_kind_horizontal || s.kind == grid_kind_dots;
    std::vector<int32_t> xs, ys;
    if (columns) xs = line_starts(left, offset_x, spacing_x, thickness, lw, w);
    if (rows) ys = line_starts(top, offset_y, spacing_y, thickness, lw, h);
    if (s.kind == grid_kind_dots) {
        for (int32_t y : ys)
            for (int32_t x : xs)
                fill_block(pixels, w, std::max(y, 0), std::max(x, 0), std::min(y + lw, h), std::min(x + lw, w),
                           s.line_colour);
        return;
    }
    for (int32_t x : xs) fill_block(pixels, w, 0, std::max(x, 0), h, std::min(x + lw, w), s.line_colour);
    for (int32_t y : ys) fill_block(pixels, w, std::max(y, 0), 0, std::min(y + lw, h), w, s.line_colour);
}

}  // namespace

grid_settings& view_grid() { return view_settings; }
grid_settings& paper_grid() { return paper_settings; }

void reset_grid_settings() {
    view_settings = grid_settings{};
    paper_settings = grid_settings{};
}

void render_grid_paper(const grid_settings& s, uint32_t* pixels, const Rect& r) {
    render(s, pixels, r.right - r.left, r.bottom - r.top, float(r.top), float(r.left), s.offset_x, s.offset_y,
           s.spacing_x, s.spacing_y, s.thickness);
}

void render_grid_paper_scaled(const grid_settings& s, uint32_t* pixels, const Rect& r, int16_t z) {
    if (z < 1) return;
    const float f = float(z);
    render(s, pixels, (r.right - r.left) / z, (r.bottom - r.top) / z, float(r.top) / f, float(r.left) / f,
           s.offset_x / f, s.offset_y / f, s.spacing_x / f, s.spacing_y / f, s.thickness / f);
}

void render_grid_row(int16_t y, int16_t left, int16_t count, uint32_t* pixels) {
    if (count < 1) return;
    const Rect r{y, left, int16_t(y + 1), int16_t(int32_t(left) + count)};
    render(paper_settings, pixels, count, 1, float(r.top), float(r.left), paper_settings.offset_x,
           paper_settings.offset_y, paper_settings.spacing_x, paper_settings.spacing_y, paper_settings.thickness);
}

bool grid_snapping() { return display_flags().grid_shown && display_flags().grid_snap; }

namespace {

// q = (v - offset) / spacing rounded to the nearest whole line, then back to 16.16 with
// + 0.5 truncated toward zero (so -12.0 comes back as -786,431).
void snap_coordinate(Fixed* v, float offset, float spacing) {
    if (!(spacing > 0.0f) || !std::isfinite(spacing) || !std::isfinite(offset)) return;
    const double q = (double(*v) / 65536.0 - double(offset)) / double(spacing);
    double n = std::trunc(q);
    if (q - 0.5 > n) n += 1.0;
    else if (q + 0.5 < n) n -= 1.0;
    const double out = std::trunc((n * double(spacing) + double(offset)) * 65536.0 + 0.5);
    if (out >= -2147483648.0 && out <= 2147483647.0) *v = Fixed(out);
}

}  // namespace

void snap_to_grid(Fixed* x, Fixed* y) {
    if (!grid_snapping() || !x || !y) return;
    const grid_settings& s = view_settings;
    if (s.kind == grid_kind_lines || s.kind == grid_kind_vertical) snap_coordinate(x, s.offset_x, s.spacing_x);
    if (s.kind == grid_kind_lines || s.kind == grid_kind_horizontal) snap_coordinate(y, s.offset_y, s.spacing_y);
}
