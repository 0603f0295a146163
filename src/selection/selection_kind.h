#pragma once
// Which selection a picture has: none, a rectangle or region of the canvas, or a floating
// selection. The picture's working rectangle (node.bounds) is the selection's bounds.
#include "platform/core/types.h"

struct picture;

// True when the picture has a selection; `rect_or_region`: the selection is the picture's
// rectangle or region; `floating`: it floats. Null outputs are allowed.
bool get_selection_kind(picture* p, bool* rect_or_region, bool* floating);

// Selection state changes.
void set_rect_selection(picture* p, const Rect& r);
void set_floating_selection(picture* p, const Rect& bounds);
void clear_selection(picture* p);
// Forgets every picture's selection (tests, and a picture being freed).
void forget_selection(picture* p);
void reset_selections();
