#pragma once
// Shared by the benchmarks that compare with libvips: one measured step writes the result out
// to memory (libvips computes lazily, so that is where the work is done) and lets both images
// go. Include after <vips/vips.h>, where TESSARO_HAVE_VIPS is set.
#include <benchmark/benchmark.h>

// `failed` is the operation's result: on failure the benchmark is skipped with libvips' error
// and false is returned; `out` may then be null.
inline bool finish_vips_step(benchmark::State& state, VipsImage* in, VipsImage* out, int failed) {
    if (failed) {
        state.SkipWithError(vips_error_buffer());
        if (out) g_object_unref(out);
        g_object_unref(in);
        return false;
    }
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(out, &size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
    g_object_unref(out);
    g_object_unref(in);
    return true;
}
