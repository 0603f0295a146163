/*
 * Sums up a document's selected layer items in one recursive pass over its tree. The walk tallies
 * each selected item, widens the union rectangle and narrows two running flags, and the entry
 * point turns those flags into the final answers once the walk has shown whether anything was
 * selected.
 */
#include "floater/selection_summary.h"

#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "platform/core/rects.h"

namespace {

// Whether every member of the group (groups entered) is a shape; an empty group is not.
bool holds_only_shapes(cruiser* group) {
    bool any = false;
    for (list_node* n = group->children.next; n && n != &group->children; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) {
            if (!holds_only_shapes(c)) return false;
        } else if (c->type != cruiser_shape) {
            return false;
        }
        any = true;
    }
    return any;
}

struct summary_walk {
    selection_summary* out;
    bool as_shapes = true, as_images = true, any = false;

    // Recursive rather than through the shared iterators, whose state a caller may hold.
    void visit(cruiser* container) {
        for (list_node* n = container->children.next; n && n != &container->children; n = n->next) {
            cruiser* c = reinterpret_cast<cruiser*>(n);
            if (c->selected) count(c);
            // Entered whether or not the group itself is selected, so a selected group with one
            // selected shape inside gives groups 1 and shapes 1.
            if (c->type == cruiser_group) visit(c);
        }
    }
    void count(cruiser* c) {
        bool shape_like = false, image_like = false;
        switch (c->type) {
        case cruiser_group:
            ++out->groups;
            shape_like = holds_only_shapes(c);
            image_like = !shape_like && selection_is_transformable(c);
            break;
        case cruiser_shape:
            ++out->shapes;
            shape_like = true;
            break;
        default:
            ++out->images;
            image_like = true;
            break;
        }
        out->any_shape = out->any_shape || shape_like;
        out->any_image = out->any_image || image_like;
        as_shapes = as_shapes && shape_like;
        as_images = as_images && image_like;
        // The first rectangle is copied, which keeps the zeroed starting one out of the union.
        if (!any)
            out->bounds = c->bounds;
        else
            UnionRect(&out->bounds, &c->bounds, &out->bounds);
        any = true;
    }
};

}  // namespace

bool get_selection_summary(picture* document, selection_summary* out) {
    *out = selection_summary{};
    if (!document) return false;
    summary_walk walk{out};
    walk.visit(&document->node);
    // Both flags start true and would stay so with nothing selected, hence the test of any.
    out->only_shapes = walk.any && walk.as_shapes;
    out->only_images = walk.any && walk.as_images;
    return walk.any;
}
