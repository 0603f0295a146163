#pragma once
// The view_mask script command's recording. The command itself is not built yet: recording
// it is noted with the state.
#include <cstdint>

void record_view_mask(int16_t is_on);
