#pragma once
// Shape services the picture layer calls.
#include "platform/core/types.h"

struct cruiser;

// Frees a shape node (type 2) with what it owns.
void shape_node_dispose(cruiser* node);
// Moves a shape's points and bounds by 16.16 offsets.
void offset_shape_fixed(cruiser* shape, Fixed dh, Fixed dv);
