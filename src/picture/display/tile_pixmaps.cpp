/*
 * Keeps the tile work buffer and its two maps in one shared state and makes or releases them
 * together. init_tile_pixmaps skips what already exists, so a call after a failed one makes just
 * the missing pieces.
 */
#include "picture/display/tile_pixmaps.h"

#include "platform/core/memory.h"
#include "platform/draw/devices.h"
#include "shell/prefs/porting_options.h"

namespace {
tile_pixmaps_state state;
}

tile_pixmaps_state& tile_pixmaps() { return state; }

// The maps go before the buffer that the work map's base address points into; the cleared state
// lets init_tile_pixmaps build anew.
void reset_tile_pixmaps() {
    if (state.tile_work_pixmap) DisposePixMap(state.tile_work_pixmap);
    if (state.tile_view_pixmap) DisposePixMap(state.tile_view_pixmap);
    if (state.work_buffer) DisposePtr(state.work_buffer);
    state = tile_pixmaps_state{};
}

bool init_tile_pixmaps() {
    if (state.work_buffer && state.tile_work_pixmap && state.tile_view_pixmap) return true;
    // The layer's option 8 brackets the large allocation.
    porting_option_call(0, 0, 8, 0);
    if (!state.work_buffer) state.work_buffer = NewPtr(tile_work_buffer_size);
    porting_option_call(0, 0, 8, 8);
    if (!state.work_buffer) return false;
    if (!state.tile_work_pixmap) state.tile_work_pixmap = NewPixMap();
    if (!state.tile_work_pixmap) return false;
    (*state.tile_work_pixmap)->baseAddr = state.work_buffer;
    if (!state.tile_view_pixmap) state.tile_view_pixmap = NewPixMap();
    return state.tile_view_pixmap != nullptr;
}
