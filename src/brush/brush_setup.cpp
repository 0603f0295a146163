/*
 * Keeps the brush engine's start-up resources in one shared record: the initialisers fill it,
 * opening a library replaces the file held there, and the reset frees the buffer and closes the
 * file before blanking the record, because it reads both from it.
 */
#include "brush/brush_setup.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"

namespace {
brush_setup_state state;
}

brush_setup_state& brush_setup() { return state; }

void reset_brush_setup() {
    for (Ptr p : {state.dab_buffer})
        if (p) DisposePtr(p);
    if (state.variant_library > 0) CloseResFile(state.variant_library);
    state = brush_setup_state{};
    reset_variant_library();
}

void init_dab_buffer() {
    if (!state.dab_buffer) state.dab_buffer = NewPtr(3840);
}

bool open_variant_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_resource_library(name, volume, four_cc("QVVG"), 0, 117, nullptr);
    if (ref <= 0) return false;
    // The former file is closed only after the new one has opened, so a failed open leaves it in
    // use. An equal reference is the same file and must stay open.
    if (state.variant_library > 0 && state.variant_library != ref)
        CloseResFile(state.variant_library);
    state.variant_library = ref;
    std::memcpy(state.variant_library_name, name, size_t(name[0]) + 1);
    state.variant_library_volume = volume;
    take_first_variant(ref);
    return true;
}

void set_startup_brush_blocks() {
    if (variant_library().variant_taken) return;
    pen_block& pen = current_pen();
    pen = pen_block{};
    current_method() = method_block{};
    pen.min_size = 0x10000;
    pen.max_size = 0x40000;
    pen.percent_of_size = 0x1028F;
    pen.thinness = 0x28F;
}
