#pragma once
// The rectangle dialog: the selection rectangle by its corners or its size. Not built yet:
// the dialog is never confirmed.
#include <cstdint>

#include "platform/core/types.h"

// True with the new rectangle and size mode when confirmed; false when cancelled.
bool rectangle_dialog(Rect* rect, uint8_t* size_mode);
