#pragma once
// Redrawing part of a document window from its picture after painting.
#include "platform/core/types.h"

struct picture;

// Draws `rect` (image pixels) of the picture's document window. Nothing while documents have
// no windows.
void redraw_document_rect(picture* p, const Rect& rect);
// Marks `rect` (image pixels), grown by 3 window pixels on every side, for the next update of
// the picture's window; its port becomes current.
void inval_picture_rect_outset3(picture* p, const Rect& rect);
