#include "shape/shape_buffers.h"

#include <initializer_list>

#include "platform/core/memory.h"

namespace {
shape_buffers_state state;
}

shape_buffers_state& shape_buffers() { return state; }

void reset_shape_buffers() {
    for (Ptr p : {state.flatten, state.raster_a, state.raster_b, state.raster_c})
        if (p) DisposePtr(p);
    if (state.edges) DisposeHandle(state.edges);
    state = shape_buffers_state{};
}

void alloc_flatten_buffers() {
    if (!state.flatten) state.flatten = NewPtr(4096);
}

void init_shape_raster_buffers() {
    if (!state.raster_a) state.raster_a = NewPtr(1920);
    if (!state.raster_b) state.raster_b = NewPtr(240);
    if (!state.edges) state.edges = NewHandle(0);
    if (!state.raster_c) state.raster_c = NewPtr(8192);
}

void text_tool_idle(picture*) {}
