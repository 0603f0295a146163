#pragma once
// Picture recording, for the drawing modules: while a picture is open on the current port,
// its CopyBits, rectangle and oval calls and clip changes are added to it.
#include <pixman.h>

#include "platform/draw/draw_types.h"

bool picture_recording();
void record_copy_bits(const BitMap* src, const Rect& srcRect, const Rect& dstRect, int16_t mode,
                      pixman_region32_t* mask);
// verb: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill; oval false for rectangles.
void record_shape(int verb, bool oval, const Rect& r, const Pattern* fill);
void record_clip();
void reset_picture_recording();  // an open picture is closed empty
