#include "mosaic/mosaic_pool.h"

namespace {
mosaic_pool_state state;
}

mosaic_pool_state& mosaic_pool() { return state; }
void reset_mosaic_pool() { state = mosaic_pool_state{}; }

void init_mosaic_pool() {
    state.pool_ready = true;
    state.record_capacity = 60000;
    state.record_size = 300;
}

bool mosaic_dialog_up() { return state.dialog_up; }
