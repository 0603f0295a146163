#include "shape/shape_buffers.h"

#include <initializer_list>

#include "platform/core/memory.h"

namespace {
shape_buffers_state state;
}

shape_buffers_state& shape_buffers() { return state; }

void reset_shape_buffers() {
    for (Ptr p : {state.raster_a, state.raster_b, state.raster_c})
        if (p) DisposePtr(p);
    for (Handle h : {state.edges, state.flatten_output, state.flatten_stack})
        if (h) DisposeHandle(h);
    state = shape_buffers_state{};
}

// The deepest flattening writes 513 points of 12 bytes (6,156); the subdivision stack is nine
// frames of 19 words.
bool alloc_flatten_buffers() {
    if (state.flatten_output && state.flatten_stack) return true;
    if (!state.flatten_output) state.flatten_output = NewHandle(6200);
    if (!state.flatten_stack) state.flatten_stack = NewHandle(684);
    if (state.flatten_output && state.flatten_stack) return true;
    if (state.flatten_output) DisposeHandle(state.flatten_output);
    if (state.flatten_stack) DisposeHandle(state.flatten_stack);
    state.flatten_output = state.flatten_stack = nullptr;
    return false;
}

void init_shape_raster_buffers() {
    if (!state.raster_a) state.raster_a = NewPtr(1920);
    if (!state.raster_b) state.raster_b = NewPtr(240);
    // The rasteriser's edge records, 24 bytes each and a word of its active list.
    if (!state.edges) state.edges = NewHandle(2048 * 28);
    if (!state.raster_c) state.raster_c = NewPtr(8192);
}

