/*
 * Joins two closed shapes into one by hanging one as a child path under the other, and takes such
 * a shape apart again. Each command first repeats its own menu test, and its later steps rely on
 * the result. In both, outlines and list positions are saved for undo before the links change, the
 * areas are invalidated before and after, and the command is recorded near the end.
 */
#include "shape/compound_paths.h"

#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_shape_saves.h"
#include "script/records.h"
#include "shape/path_direction.h"
#include "shape/point_selection.h"
#include "shape/selected_walk.h"
#include "shape/shape_hit_test.h"
#include "ui/menu_requests.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t id_make_compound_path = 173, id_release_compound_paths = 174;

Fixed width_of(const shape_node* s) { return s->fixed_bounds[2] - s->fixed_bounds[0]; }
Fixed height_of(const shape_node* s) { return s->fixed_bounds[3] - s->fixed_bounds[1]; }

// The direction fix-up reorders points: every path it may touch is saved for undo.
void save_paths(shape_node* s) {
    for_each_path_of(s, [](shape_node* path) { undo_save_shape_points(&path->node); });
}

}  // namespace

bool can_make_compound_path() {
    picture* p = current_picture;
    int16_t count = 0;
    if (!p || !get_selected_items_rect(nullptr, &count, nullptr) || count != 2) return false;
    bool all_closed = true;
    int met = 0;
    // The walk confirms the reported count and that both items are closed shapes, on which the
    // casts in the make command depend.
    walk_selected_items(&p->node, [&](cruiser* c) {
        ++met;
        if (c->type != cruiser_shape || !shape_is_closed(as_shape(c))) all_closed = false;
    }, 0);
    return all_closed && met == 2;
}

void make_compound_path_command() {
    if (!can_make_compound_path()) return;
    picture* p = current_picture;
    shape_node* found[2] = {};
    int met = 0;
    walk_selected_items(&p->node, [&](cruiser* c) {
        if (met < 2) found[met] = as_shape(c);
        ++met;
    }, 0);
    shape_node *a = found[0], *b = found[1];
    // The first met is outer unless the other is larger both ways.
    shape_node *outer = a, *inner = b;
    // A larger width alone is not enough: with a at 100 x 50 and b at 120 x 40, a stays outer.
    if (width_of(b) > width_of(a) && height_of(b) > height_of(a)) {
        outer = b;
        inner = a;
    }
    begin_object_undo(id_make_compound_path);
    save_paths(outer);
    save_paths(inner);
    // Logged while inner is still in its old place, since that is what undo must bring back.
    undo_log_object_position(&inner->node);
    invalidate_shape(p, a);
    invalidate_shape(p, b);
    list_remove(&inner->node.links);
    inner->node.selected = 0;
    // Appended as the last child, with any children of its own still attached. Bounds and
    // directions depend on the joined tree, so they are worked out after this.
    list_insert(outer->node.children.prev, &inner->node.links);
    compute_shape_bounds(outer);
    orient_nested_paths(outer, 0);
    p->modified = 1;
    invalidate_shape(p, outer);
    outer->node.selected = 1;
    make_current_item(p, &outer->node);
    refresh_floater_controls(1);
    record_command(id_make_compound_path);
    adjust_menus();
}

bool can_release_compound_path() {
    picture* p = current_picture;
    int16_t count = 0;
    cruiser* first = nullptr;
    if (!p || !get_selected_items_rect(nullptr, &count, &first) || count != 1 || !first) return false;
    return first->type == cruiser_shape && !list_is_empty(&first->children);
}

void release_compound_path_command() {
    if (!can_release_compound_path()) return;
    picture* p = current_picture;
    cruiser* first = nullptr;
    get_selected_items_rect(nullptr, nullptr, &first);
    shape_node* s = as_shape(first);
    begin_object_undo(id_release_compound_paths);
    undo_save_shape_points(&s->node);
    invalidate_shape(p, s);
    // Takes the first child until none is left, as the list shrinks each time. Only direct
    // children are freed: a path nested deeper stays with its own parent.
    while (!list_is_empty(&s->node.children)) {
        shape_node* child = shape_of_link(s->node.children.next);
        undo_save_shape_points(&child->node);
        undo_log_object_position(&child->node);
        list_remove(&child->node.links);
        list_insert(&s->node.links, &child->node.links);
        // The child is now an item in its own right and takes over the visibility of its former
        // parent.
        child->node.visible = s->node.visible;
        compute_shape_bounds(child);
        invalidate_shape(p, child);
    }
    compute_shape_bounds(s);
    invalidate_shape(p, s);
    p->modified = 1;
    refresh_floater_controls(1);
    record_command(id_release_compound_paths);
    adjust_menus();
}
