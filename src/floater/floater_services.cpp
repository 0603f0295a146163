// The least of the floater services until the floaters subsystem lands.
#include "floater/floater_services.h"

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"

void release_pyramid_image(void*) {}

void update_group_bounds(cruiser* group) {
    if (!group || group->type != cruiser_group) return;
    bool first = true;
    Rect r{};
    for (list_node* n = group->children.next; n != &group->children; n = n->next) {
        auto* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) update_group_bounds(c);
        if (first) {
            r = c->bounds;
            first = false;
        } else {
            UnionRect(&r, &c->bounds, &r);
        }
    }
    if (!first) group->bounds = r;
}

void resync_current_floater() {}

void update_transformed_picture(picture*) {}

void refresh_floater_controls(int) {}
