#pragma once
// Redrawing part of a document window from its picture after painting.
#include "platform/core/types.h"

struct picture;

// Draws `rect` (image pixels) of the picture's document window. Nothing while documents have
// no windows.
void redraw_document_rect(picture* p, const Rect& rect);
