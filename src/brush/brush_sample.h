#pragma once
// The brush sample: the stroke the brush preview replays.
#include <cstdint>

#include "platform/core/types.h"

// Stores the sample stroke as 'BSDP' `id` (0: in the application's own resource file, which
// is current) under `name`. There is no sample stroke yet, so nothing is stored.
void save_brush_sample(int16_t id, ConstStr255Param name);
