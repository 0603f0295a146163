#pragma once
// The mosaic tile pool, made at start-up, and whether the mosaic dialog is up.
#include <cstdint>

struct mosaic_pool_state {
    bool pool_ready = false;
    int32_t record_capacity = 0;  // 60,000 bytes of records
    int32_t record_size = 0;      // of 300 bytes
    bool dialog_up = false;
};
mosaic_pool_state& mosaic_pool();
void reset_mosaic_pool();

void init_mosaic_pool();
bool mosaic_dialog_up();
