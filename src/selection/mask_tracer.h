#pragma once
// The mask traced back into outlines: marching squares over 2 by 2 pixel cells at the value
// 128 (pixels outside the rectangle count as 255), the cell segments joined into closed
// chains, straightened and kept as the members of one traced group of the picture's friskets.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

// Point records come in blocks of 1,000, chain records in blocks of 100. pool_blocks, when
// above 0, is the most blocks either pool takes in one trace, as if memory ran out there.
struct mask_tracer_limits {
    int32_t pool_blocks = 0;
};
mask_tracer_limits& tracer_limits();

// Traces the mask inside the rectangle (clipped to the picture); earlier traced outlines go
// first. False when the row buffers or the group cannot be had.
bool trace_mask_outline(picture* p, const Rect& rect);
// Notes the mask changed in the rectangle and traces again where outlines are shown.
void retrace_mask_outline(picture* p, const Rect& rect);
// Every frisket still carrying the traced flag removed, and groups left empty.
void remove_traced_outlines(picture* p);
