#pragma once
// Walks over what is selected for the shape operations: the selected items of a list (back to
// front, into open groups that are not selected themselves), and the selected anchors of the
// shapes below an item.
#include <cstdint>

#include "picture/tiles/picture.h"
#include "shape/shape_node.h"

// From the owner's last member backwards; each member's depth set; the routine for each
// selected member; open groups that are not selected entered with depth + 1.
template <typename F>
void walk_selected_items(cruiser* owner, F&& routine, uint16_t depth) {
    list_node* head = owner ? &owner->children : nullptr;
    if (!head || !head->next) return;
    for (list_node* n = head->prev; n != head;) {
        list_node* before = n->prev;
        cruiser* c = reinterpret_cast<cruiser*>(n);
        c->depth = depth;
        if (c->selected)
            routine(c);
        else if (c->type == cruiser_group && c->open)
            walk_selected_items(c, routine, uint16_t(depth + 1));
        n = before;
    }
}

// Over every shape below the item (groups entered, children too) with a selected anchor:
// begin_end(shape, true), point(shape, index) for each selected anchor, begin_end(shape, false).
template <typename B, typename P>
void for_each_selected_point(cruiser* item, B&& begin_end, P&& point) {
    if (!item) return;
    if (item->type == cruiser_group) {
        list_node* head = &item->children;
        if (!head->next) return;
        for (list_node* n = head->next; n != head; n = n->next)
            for_each_selected_point(reinterpret_cast<cruiser*>(n), begin_end, point);
        return;
    }
    if (item->type != cruiser_shape) return;
    shape_node* s = as_shape(item);
    control_point* pts = shape_points(s);
    bool any = false;
    for (int16_t i = 0; pts && i < s->point_count && !any; ++i) any = pts[i].flags & point_selected;
    if (any) {
        begin_end(s, true);
        pts = shape_points(s);
        for (int16_t i = 0; i < s->point_count; ++i)
            if (pts[i].flags & point_selected) point(s, i);
        begin_end(s, false);
    }
    list_node* head = &item->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next)
        for_each_selected_point(reinterpret_cast<cruiser*>(n), begin_end, point);
}

// The selected items of the current document, in the order walk_selected_items meets them.
int16_t count_selected_items(picture* p);
// Marks the shape's window area, grown as shape areas are, for redraw.
void invalidate_item(picture* p, cruiser* item);
