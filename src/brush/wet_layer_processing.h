#pragma once
// The wet-layer processing that key D runs over the selection rectangle. Not built yet: the
// three steps leave the picture as it is.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

void wet_layer_prepare(picture* p, const Rect& rect);
void wet_layer_process(picture* p, const Rect& rect, int16_t a, int16_t b);
void wet_layer_finish(picture* p, const Rect& rect);
