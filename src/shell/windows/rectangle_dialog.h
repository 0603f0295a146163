#pragma once
// The rectangle dialog (150): the selection rectangle by its corners or its size. OK refuses
// an empty rectangle or one outside the current picture with stop alert 140 and stays.
#include <cstdint>

#include "platform/core/types.h"

// True with the new rectangle and size mode when confirmed; false when cancelled.
bool rectangle_dialog(Rect* rect, uint8_t* size_mode);
// The current picture's rectangle selection (not a floating one) edited in the dialog; the
// old and the new rectangle are drawn again.
void edit_selection_rectangle();
