#pragma once
// The brush palettes' sliders by their interface numbers: the shape (size, spread, size step,
// thinness, angles, bristle values) and the method options (spacing, jitter, cloning,
// resaturation, bleed, wet paint, concentration and penetration). Each slider shows a copy of
// its value (the blocks are packed byte images, so a slider never points into them); moving
// it stores the copy into the brush, letting go records the setting and, for the shape,
// reacts as a shape change does. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

// Binds every brush slider number in the palette tables, with the Build button and the tip,
// dab-type and stroke-type groups.
void bind_brush_sliders();
// Every brush slider takes its value again from the brush and is redrawn by invalidation.
void refresh_brush_sliders();
// The shown copy of slider n, or null for a number that is not a brush slider.
Fixed* brush_slider_value(int16_t n);
