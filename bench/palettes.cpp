// A full redraw of a palette the size of the largest one (the colour palette's state, 200 x
// 176, with its pictures), in microseconds, beside pixman compositing the same pictures into
// a buffer of that size.
#include <benchmark/benchmark.h>

#include <pixman.h>

#include <vector>

#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/windows/windows.h"

namespace {

// Measures how long one synthetic palette takes to repaint, and how long pixman takes for the same
// pixels. Both benchmarks build a bench_palette of their own before the timed loop, so making the
// window, the nine objects and their pictures is not part of the figure. One hands the record to
// redraw_palette_rect; the other wraps the objects' pixel buffers as pixman images and draws them
// at the same rectangles into a plain buffer.
constexpr int16_t kWidth = 200, kHeight = 176;

struct bench_palette {
    palette_record record;
    std::vector<Handle> pictures;
    bench_palette() {
        init_screen(1024, 768);
        build_palette_tables();
        record.id = 3;
        record.width = kWidth;
        record.second_height = kHeight;
        Rect bounds{100, 100, int16_t(100 + kHeight), int16_t(100 + kWidth)};
        record.window = NewCWindow(nullptr, &bounds, reinterpret_cast<const unsigned char*>("\004Test"), true, floatProc,
                                   kFirstWindowOfClass, true, 0);
        // Five tabs, two colour displays, the ring and the triangle's pictures, a text.
        for (int k = 0; k < 9; ++k) {
            // The tabs stand in a row, 36 wide and 16 high: k = 4 spans 156 to 192. The other four
            // step down and to the right while narrowing: k = 5 is 132 wide at left 8, top 30, and
            // k = 8 is 48 wide at left 128, top 132. All nine lie inside 200 x 176.
            auto* o = new palette_object;
            o->kind = k < 5 ? 2 : 1;
            o->rect = k < 5 ? Rect{4, int16_t(4 + k * 38), 20, int16_t(40 + k * 38)}
                            : Rect{int16_t(30 + (k - 5) * 34), int16_t(8 + (k - 5) * 40), int16_t(62 + (k - 5) * 34),
                                   int16_t(140 + (k - 5) * 12)};
            o->extent = o->rect;
            const int16_t rows = int16_t(o->rect.bottom - o->rect.top), columns = int16_t(o->rect.right - o->rect.left);
            Handle pic = new_quick_pic(rows, columns);
            // The product wraps modulo 2^32 and the mask clears the top bit: i = 1 gives
            // 0x1E3779B1. Read as ARGB, alpha stays at or below 127, so pixman has to blend.
            for (int i = 0; i < rows * columns; ++i) quick_pic_pixels(pic)[i] = uint32_t(i * 2654435761u) & 0x7FFFFFFF;
            o->pictures[0] = pic;
            o->raised = 1;
            pictures.push_back(pic);
            record.objects.push_back(o);
        }
    }
    // The list is emptied after the deletes, so the record is not left with dangling pointers; the
    // handles are disposed through the second list.
    ~bench_palette() {
        for (palette_object* o : record.objects) delete o;
        record.objects.clear();
        for (Handle h : pictures) DisposeHandle(h);
        DisposeWindow(record.window);
    }
};

void BM_redraw_palette(benchmark::State& state) {
    bench_palette p;
    const Rect all{0, 0, kHeight, kWidth};
    for (auto _ : state) redraw_palette_rect(&p.record, &all);
}
BENCHMARK(BM_redraw_palette)->Unit(benchmark::kMicrosecond);

// The same pictures composited with pixman into a buffer of the palette's size.
void BM_pixman_composite_same_pictures(benchmark::State& state) {
    bench_palette p;
    std::vector<uint32_t> target(size_t(kWidth) * kHeight, 0xC0C0C0);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, target.data(), kWidth * 4);
    std::vector<pixman_image_t*> sources;
    for (palette_object* o : p.record.objects) {
        const int w = o->rect.right - o->rect.left, h = o->rect.bottom - o->rect.top;
        // pixman borrows this memory and does not copy it, so the images must be released before
        // `p` disposes its handles. The stride is in bytes: 144 for a tab.
        sources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, quick_pic_pixels(o->pictures[0]), w * 4));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < sources.size(); ++i) {
            const Rect& r = p.record.objects[i]->rect;
            pixman_image_composite32(PIXMAN_OP_OVER, sources[i], nullptr, dest, 0, 0, 0, 0, r.left, r.top,
                                     r.right - r.left, r.bottom - r.top);
        }
        benchmark::DoNotOptimize(target.data());
    }
    for (pixman_image_t* s : sources) pixman_image_unref(s);
    pixman_image_unref(dest);
}
BENCHMARK(BM_pixman_composite_same_pictures)->Unit(benchmark::kMicrosecond);

}  // namespace
