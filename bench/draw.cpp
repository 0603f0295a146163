// The drawing layer: CopyBits of a 1000 x 1000 32-bit map against memcpy of the same bytes,
// in Mpixel/s, and region algebra on regions of 1,000 rectangles.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/draw/quickdraw.h"

namespace {

// Two shared bodies do the measuring. copy_bits runs one transfer mode between two Map buffers,
// with BM_memcpy as the baseline for the same byte count, and region_op runs one region operation
// on two overlapping grids of squares. InitGraf comes first in every benchmark that calls the
// drawing layer. Pixel rates go out through report, while the region cases count passes and, for
// the four binary operations, the rectangles in the result.
constexpr int kSide = 1000;

// pm.baseAddr points into px, so a copied Map would still describe the pixels of the original.
struct Map {
    std::vector<uint32_t> px;
    PixMap pm{};
    explicit Map(int w = kSide, int h = kSide) : px(size_t(w) * size_t(h)) {
        uint32_t x = 1;
        // x keeps the full 32-bit state, which wraps by design; the stored pixel drops its low 8
        // bits, leaving the top byte zero.
        for (auto& p : px) p = (x = x * 1664525u + 1013904223u) >> 8;
        pm.baseAddr = reinterpret_cast<Ptr>(px.data());
        // The high bit marks the record as a PixMap and not a BitMap. A width of 1,000 gives 4000
        // bytes, stored as 0x8FA0.
        pm.rowBytes = int16_t(0x8000 | (w * 4 > 0x3FFF ? 0x3FFF : w * 4));
        pm.bounds = Rect{0, 0, int16_t(h), int16_t(w)};
        pm.pixelType = kDirectPixels;
        pm.pixelSize = 32;
    }
};

void report(benchmark::State& state, int64_t pixels_each) {
    report_pixels(state, pixels_each);
    state.SetBytesProcessed(int64_t(state.iterations()) * pixels_each * 4);
}

void copy_bits(benchmark::State& state, int16_t mode, int dst_side) {
    InitGraf();
    Map src, dst(dst_side, dst_side);
    Rect sr{0, 0, kSide, kSide}, dr{0, 0, int16_t(dst_side), int16_t(dst_side)};
    for (auto _ : state) {
        CopyBits(&src.pm, &dst.pm, &sr, &dr, mode, nullptr);
        benchmark::DoNotOptimize(dst.px.data());
        benchmark::ClobberMemory();
    }
    // Counted in destination pixels: the half-size case reports 250,000 a pass although its source
    // has 1,000,000.
    report(state, int64_t(dst_side) * dst_side);
}

void BM_CopyBits_srcCopy(benchmark::State& state) { copy_bits(state, srcCopy, kSide); }
void BM_CopyBits_ditherCopy(benchmark::State& state) { copy_bits(state, ditherCopy, kSide); }
void BM_CopyBits_srcCopy_half(benchmark::State& state) { copy_bits(state, srcCopy, kSide / 2); }
void BM_CopyBits_transparent(benchmark::State& state) { copy_bits(state, transparent, kSide); }

void BM_memcpy(benchmark::State& state) {
    Map src, dst;
    for (auto _ : state) {
        std::memcpy(dst.px.data(), src.px.data(), src.px.size() * 4);
        benchmark::DoNotOptimize(dst.px.data());
        benchmark::ClobberMemory();
    }
    report(state, int64_t(kSide) * kSide);
}

BENCHMARK(BM_memcpy);
BENCHMARK(BM_CopyBits_srcCopy);
BENCHMARK(BM_CopyBits_ditherCopy);
BENCHMARK(BM_CopyBits_srcCopy_half);
BENCHMARK(BM_CopyBits_transparent);

// 1,000 separate 6 x 6 squares on a 40 x 25 grid, and the same grid moved by (3, 2).
RgnHandle grid(int dh, int dv) {
    RgnHandle r = NewRgn(), cell = NewRgn();
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 40; ++x) {
            SetRectRgn(cell, int16_t(x * 10 + dh), int16_t(y * 10 + dv), int16_t(x * 10 + dh + 6),
                       int16_t(y * 10 + dv + 6));
            // The union gathers in r, which is both operand and result. Squares 6 wide at a pitch
            // of 10 never touch, so they stay 1,000 separate rectangles.
            UnionRgn(r, cell, r);
        }
    DisposeRgn(cell);
    return r;
}

template <void (*Op)(RgnHandle, RgnHandle, RgnHandle)>
void region_op(benchmark::State& state) {
    InitGraf();
    // The first square of a spans 0 to 6 both ways, and that of b spans 3 to 9 by 2 to 8. They
    // share 3 by 4 pixels, and neither reaches the next cell at 10. The result goes to a third
    // region, so each pass sees the same operands.
    RgnHandle a = grid(0, 0), b = grid(3, 2), d = NewRgn();
    for (auto _ : state) {
        Op(a, b, d);
        benchmark::DoNotOptimize(*d);
    }
    state.counters["rects_out"] = double(rgn_rect_count(d));
    DisposeRgn(a);
    DisposeRgn(b);
    DisposeRgn(d);
}

void BM_UnionRgn(benchmark::State& s) { region_op<UnionRgn>(s); }
void BM_SectRgn(benchmark::State& s) { region_op<SectRgn>(s); }
void BM_DiffRgn(benchmark::State& s) { region_op<DiffRgn>(s); }
void BM_XorRgn(benchmark::State& s) { region_op<XorRgn>(s); }

void BM_InsetRgn(benchmark::State& state) {
    InitGraf();
    RgnHandle a = grid(0, 0), d = NewRgn();
    for (auto _ : state) {
        // InsetRgn changes its region in place, so every pass starts from a fresh copy, which is
        // timed as well. One inset takes a square from 6 x 6 to 2 x 4; a second would leave
        // nothing.
        CopyRgn(a, d);
        InsetRgn(d, 2, 1);
        benchmark::DoNotOptimize(*d);
    }
    DisposeRgn(a);
    DisposeRgn(d);
}

BENCHMARK(BM_UnionRgn);
BENCHMARK(BM_SectRgn);
BENCHMARK(BM_DiffRgn);
BENCHMARK(BM_XorRgn);
BENCHMARK(BM_InsetRgn);

}  // namespace
