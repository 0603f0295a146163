/*
 * Moves the points of played friskets in place, walking down through their children; the list form
 * picks its top-level friskets by the mask flag.
 */
#include "selection/frisket_mapping.h"

#include "script/playback.h"
#include "selection/frisket.h"

void map_frisket(const playback_record* r, frisket* f) {
    if (!r || !f) return;
    const bool locked = lock_frisket(f);
    // The loop includes index point_count, so the array must hold point_count + 1 points.
    if (FixedPoint* pts = frisket_points(f))
        for (int32_t i = 0; i <= f->point_count; ++i) map_point_fixed(r, &pts[i].x, &pts[i].y);
    unlock_frisket(f, locked);
    if (!f->children.next) return;
    for (list_node* n = f->children.next; n != &f->children; n = n->next) map_frisket(r, as_frisket(n));
}

void map_frisket_list(const playback_record* r, list_node* head) {
    if (!r || !head || !head->next) return;
    for (list_node* n = head->next; n != head; n = n->next)
        if (as_frisket(n)->flags & frisket_in_mask) map_frisket(r, as_frisket(n));
}
