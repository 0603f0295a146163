#pragma once
// Shared by the benchmarks that compare with libvips: one measured step writes the result out
// to memory (libvips computes lazily, so that is where the work is done) and lets both images
// go. Include after <vips/vips.h>, where TESSARO_HAVE_VIPS is set.
#include <benchmark/benchmark.h>

// `failed` is the operation's result, taken before the call (so `out` is the one it made). The
// step owns `in` and `out` and unrefs both: the caller unrefs neither, only what it made on
// the way (which `out` keeps alive while it needs it). On failure of the operation or of the
// write the benchmark is skipped with libvips' error and false is returned; `out` may then be
// null.
inline bool finish_vips_step(benchmark::State& state, VipsImage* in, VipsImage* out, int failed) {
    void* pixels = nullptr;
    if (!failed && out) {
        size_t size = 0;
        // An opaque call: nothing to keep from the optimiser. Passing `pixels` to DoNotOptimize
        // let GCC's "+m,r" operand hand back another pointer, which g_free then freed.
        pixels = vips_image_write_to_memory(out, &size);
    }
    const bool done = pixels != nullptr;
    if (!done) state.SkipWithError(vips_error_buffer());
    g_free(pixels);
    if (out) g_object_unref(out);
    g_object_unref(in);
    return done;
}
