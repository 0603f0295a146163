#pragma once
// Where a new document window opens: a step right and down from the newest document window
// while one is open (back at the area's corner when the step would leave too little room), as
// large as its picture asks within the area, and beside the shown palettes rather than under
// them while that leaves it at least its least size.
#include <cstdint>

#include "platform/windows/windows.h"

constexpr int16_t document_cascade_step = 20;
constexpr int16_t least_document_content = 100;

// The content rectangle (global) for a window whose content wants `width` by `height` pixels;
// `area` bounds the content of document windows.
Rect new_document_bounds(const Rect& area, int32_t width, int32_t height);
