#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/soft_shading.h"

#include <algorithm>

#include "picture/pixelops/quick_pic.h"
#include "platform/core/fixmath.h"

namespace {

uint16_t table[512];
bool table_built = false;

void init_soft_falloff() {
    if (table_built) return;
    for (int i = 0; i < 512; ++i) {
        const Fixed x = Fixed(i << 7);  // i / 512 in 16.16
        const Fixed f = FixMul(FixMul(2 * x - 0x30000, x), x) + 0x10000;
        table[i] = uint16_t(std::clamp(f, 0, 0x10000) >> 4);
    }
    table_built = true;
}

// The table value of pixel k (0 the first, full) of a band w wide.
uint16_t band_value(int k, int w) {
    const int64_t pos = int64_t(0x2000000) / (2 * w) + int64_t(k) * (0x2000000 / w);
    const int64_t index = (pos + 0x8000) >> 16;
    return index < 512 ? table[index] : 0;
}

inline uint32_t shade(uint32_t p, uint32_t c, bool lighten) {
    if (lighten) p ^= 0xFFFFFF;
    const uint32_t keep = 4096 - c;
    uint32_t r = (((p >> 16) & 0xFF) * keep) >> 12, g = (((p >> 8) & 0xFF) * keep) >> 12, b = ((p & 0xFF) * keep) >> 12;
    uint32_t out = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
    return lighten ? out ^ 0xFFFFFF : out;
}

inline uint32_t coverage(uint32_t value, Fixed s) { return uint32_t((int64_t(value) * s + 0x8000) >> 16); }

// The pixels of the picture inside both rectangles, with their coordinates.
template <class F>
void each_pixel(Handle picture, const Rect& area, const Rect* clip, F f) {
    Rect b;
    quick_pic_bounds(picture, &b);
    Rect r = area;
    if (clip) {
        r.top = std::max(r.top, clip->top);
        r.left = std::max(r.left, clip->left);
        r.bottom = std::min(r.bottom, clip->bottom);
        r.right = std::min(r.right, clip->right);
    }
    r.top = std::max(r.top, b.top);
    r.left = std::max(r.left, b.left);
    r.bottom = std::min(r.bottom, b.bottom);
    r.right = std::min(r.right, b.right);
    if (r.top >= r.bottom || r.left >= r.right) return;
    const int columns = b.right - b.left;
    uint32_t* pixels = quick_pic_pixels(picture);
    for (int y = r.top; y < r.bottom; ++y) {
        uint32_t* row = pixels + size_t(y - b.top) * size_t(columns);
        for (int x = r.left; x < r.right; ++x) row[x - b.left] = f(row[x - b.left], x, y);
    }
}

// The falloff along one axis of R at coordinate v: full inside, falling toward both ends.
uint16_t axis_value(int v, int lo, int hi, int w, bool* inner) {
    *inner = false;
    if (v < lo + w && v - lo <= (hi - lo) / 2) return band_value(lo + w - 1 - v, w);
    if (v >= hi - w) return band_value(v - (hi - w), w);
    *inner = true;
    return 4096;
}

}  // namespace

const uint16_t* soft_falloff_table() {
    init_soft_falloff();
    return table;
}

void moved_rect_bounds(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Rect* result) {
    const int16_t h = int16_t(w / 2);
    *result = Rect{int16_t(rect->top + dy - h), int16_t(rect->left + dx - h), int16_t(rect->bottom + dy + h),
                   int16_t(rect->right + dx + h)};
}

void swept_rect_bounds(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Rect* result) {
    Rect a, b;
    moved_rect_bounds(rect, dx, dy, w, &a);
    moved_rect_bounds(rect, int16_t(-dx), int16_t(-dy), w, &b);
    *result = Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                   std::max(a.right, b.right)};
}

void render_soft_rect(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Fixed s, Handle picture,
                      const Rect* clip, bool lighten) {
    if (!picture || w == 0) return;
    if (w < 0) w = int16_t(-w);
    init_soft_falloff();
    Rect R;
    moved_rect_bounds(rect, dx, dy, w, &R);
    const bool has_centre = R.bottom - R.top > 2 * w && R.right - R.left > 2 * w;
    each_pixel(picture, R, clip, [&](uint32_t p, int x, int y) {
        bool inner_x, inner_y;
        const uint32_t tx = axis_value(x, R.left, R.right, w, &inner_x);
        const uint32_t ty = axis_value(y, R.top, R.bottom, w, &inner_y);
        if (inner_x && inner_y && has_centre) {
            const uint32_t keep = uint32_t(0x10000 - s);
            if (lighten) p ^= 0xFFFFFF;
            uint32_t r = uint32_t((uint64_t((p >> 16) & 0xFF) * keep) >> 16);
            uint32_t g = uint32_t((uint64_t((p >> 8) & 0xFF) * keep) >> 16);
            uint32_t b = uint32_t((uint64_t(p & 0xFF) * keep) >> 16);
            uint32_t out = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
            return lighten ? out ^ 0xFFFFFF : out;
        }
        return shade(p, std::min<uint32_t>(4096, coverage((tx * ty) >> 12, s)), lighten);
    });
}

void render_soft_relief(const Rect* rect, int16_t dx, int16_t dy, int16_t w, Fixed s, Handle picture,
                        const Rect* clip) {
    render_soft_rect(rect, dx, dy, w, s, picture, clip, true);
    render_soft_rect(rect, int16_t(-dx), int16_t(-dy), w, s, picture, clip, false);
}

void render_soft_inner_edges(const Rect* rect, int16_t w, Fixed s, Handle picture, const Rect* clip, bool lighten) {
    if (!picture || w <= 0) return;
    init_soft_falloff();
    Rect top{rect->top, rect->left, int16_t(std::min<int>(rect->top + w, rect->bottom)), rect->right};
    each_pixel(picture, top, clip, [&](uint32_t p, int, int y) {
        return shade(p, std::min<uint32_t>(4096, coverage(band_value(y - rect->top, w), s)), lighten);
    });
    Rect left{rect->top, rect->left, rect->bottom, int16_t(std::min<int>(rect->left + w, rect->right))};
    each_pixel(picture, left, clip, [&](uint32_t p, int x, int) {
        return shade(p, std::min<uint32_t>(4096, coverage(band_value(x - rect->left, w), s)), lighten);
    });
}

void render_soft_hbar(const Rect* rect, Fixed s, Handle picture, const Rect* clip) {
    const int w = rect->bottom - rect->top;
    if (!picture || w <= 0) return;
    init_soft_falloff();
    each_pixel(picture, *rect, clip, [&](uint32_t p, int, int y) {
        return shade(p, std::min<uint32_t>(4096, coverage(band_value(y - rect->top, w), s)), false);
    });
}

void render_soft_vbar(const Rect* rect, Fixed s, Handle picture, const Rect* clip) {
    const int w = rect->right - rect->left;
    if (!picture || w <= 0) return;
    init_soft_falloff();
    each_pixel(picture, *rect, clip, [&](uint32_t p, int x, int) {
        return shade(p, std::min<uint32_t>(4096, coverage(band_value(x - rect->left, w), s)), false);
    });
}
