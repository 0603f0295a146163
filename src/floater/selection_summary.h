#pragma once
// What the menus need to know about the selected layer items of a document.
#include <cstdint>

#include "platform/core/types.h"

struct picture;

struct selection_summary {
    uint16_t groups = 0, shapes = 0, images = 0;
    bool only_shapes = false, only_images = false, any_shape = false, any_image = false;
    Rect bounds{};  // the union of the selected items' rectangles
};

// Counts the selected items of the document's layer tree (groups entered). A group counts
// as shapes when it holds only shapes and as images when it can be transformed as images.
// True when any item is selected.
bool get_selection_summary(picture* document, selection_summary* out);
