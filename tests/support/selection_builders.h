#pragma once
// A document's selection set in its record as the selection tools leave it.
#include "picture/tiles/picture.h"

namespace test_support {

inline void select_rect(picture* p, const Rect& r) {
    p->node.bounds = r;
    p->node.selected = 1;
    p->selection_floating = 0;
}

// A floating selection whose floater is not in the layer tree: a floating rectangle.
inline void float_rect(picture* p, const Rect& r) {
    p->node.bounds = r;
    p->node.selected = 1;
    p->selection_floating = 1;
}

}  // namespace test_support
