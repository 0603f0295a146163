/*
 * Counts selected items with the shared walk, which also rewrites the depth of visited items, and
 * invalidates an item by its type.
 */
#include "shape/selected_walk.h"

#include "floater/layer_walks.h"
#include "shape/shape_hit_test.h"

int16_t count_selected_items(picture* p) {
    int16_t n = 0;
    if (p) walk_selected_items(&p->node, [&](cruiser*) { ++n; }, 0);
    return n;
}

void invalidate_item(picture* p, cruiser* item) {
    if (!p || !item) return;
    if (item->type == cruiser_shape)
        invalidate_shape(p, as_shape(item));
    else
        invalidate_floater_area(p, item);
}
