#pragma once
// Hit tests of the free-transform frame the layer tool draws round the current layer node.
#include "platform/core/types.h"

struct picture;

// The transform handle (0 to 7 round the frame) under a window point, or -1. No node is put
// in transform mode yet, so no handle is ever hit.
int16_t transform_handle_at(picture* p, Point window_point);
