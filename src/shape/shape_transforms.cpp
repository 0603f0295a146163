/*
 * Scales, rotates, skews, flips and duplicates the selected shapes by passing their control points
 * through a mapping function. A transform is a run with a fixed order: collect the shapes with a
 * copy of each, save the live points for undo, map from the copies into the live shapes, then end
 * the run to free the copies. The replay functions also record their command, while the turn,
 * scale and flip functions return true and record nothing themselves. Duplicating needs no run: it
 * copies each item and maps the copy in place.
 */
#include "shape/shape_transforms.h"

#include <algorithm>
#include <cmath>

#include "floater/floater_services.h"
#include "floater/floater_transform.h"
#include "floater/layer_walks.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/core/rects.h"
#include "picture/tiles/undo_shape_saves.h"
#include "platform/core/fixmath.h"
#include "script/records.h"
#include "selection/floater_image_forms.h"
#include "floater/transform_commit.h"
#include "shape/point_selection.h"
#include "shape/selected_walk.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_operation_records.h"
#include "ui/menu_requests.h"
#include "ui/current_document.h"

namespace {

// All three positions are mapped before any is stored, so both arguments may be the same point, as
// in transform_shape_points.
void map_point_of(control_point& to, const control_point& from, const shape_point_map& map) {
    const FixedPoint a = map({from.x, from.y}), c1 = map({from.c1x, from.c1y}), c2 = map({from.c2x, from.c2y});
    to.x = a.x;
    to.y = a.y;
    to.c1x = c1.x;
    to.c1y = c1.y;
    to.c2x = c2.x;
    to.c2y = c2.y;
}

// The paths of `to` take the points of the same paths of `from` through the mapping.
void map_paths(shape_node* to, const shape_node* from, const shape_point_map& map) {
    control_point* d = shape_points(to);
    const control_point* s = shape_points(from);
    if (d && s && to->point_count == from->point_count) {
        for (int16_t i = 0; i < to->point_count; ++i) map_point_of(d[i], s[i], map);
        copy_closing_record(to);
    }
    // The child lists are walked in step, which relies on the copy having its children in the same
    // order. A null link means there is no list to walk.
    list_node *a = to->node.children.next, *b = from->node.children.next;
    if (!a || !b) return;
    for (; a != &to->node.children && b != &from->node.children; a = a->next, b = b->next)
        map_paths(shape_of_link(a), shape_of_link(b), map);
}

// Once a copy has failed, the rest of the walk does nothing. The run owns the copies until
// end_run.
void add_shape(shape_transform_run* run, shape_node* s, bool* failed) {
    if (*failed) return;
    shape_node* copy = duplicate_shape(s);
    if (!copy) {
        *failed = true;
        return;
    }
    run->pairs.push_back({s, copy});
}

// Boxes run x, y, x, y, low corner first, unlike a Rect, which starts with top. The first box is
// copied, as a minimum against old contents could stretch the result.
void widen(Fixed box[4], const Fixed b[4], bool first) {
    if (first) {
        std::copy(b, b + 4, box);
        return;
    }
    box[0] = std::min(box[0], b[0]);
    box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]);
    box[3] = std::max(box[3], b[3]);
}

}  // namespace

// Maps the points over themselves, so repeated calls pile up rounding; map_run avoids that by
// starting from the copies.
void transform_shape_points(shape_node* s, const shape_point_map& map) {
    for_each_path_of(s, [&](shape_node* path) {
        control_point* pts = shape_points(path);
        if (!pts) return;
        const uint8_t locked = lock_shape(path);
        for (int16_t i = 0; i < path->point_count; ++i) map_point_of(pts[i], pts[i], map);
        copy_closing_record(path);
        unlock_shape(path, locked);
    });
    compute_shape_bounds(s);
}

void transform_item_points(cruiser* item, const shape_point_map& map) {
    if (!item) return;
    if (item->type == cruiser_shape) {
        transform_shape_points(as_shape(item), map);
    } else if (item->type == cruiser_group) {
        for_each_shape_in_list(&item->children, [&](shape_node* s) { transform_shape_points(s, map); });
        // Comes last because the shapes inside must have their new bounds first. Null items and
        // other types are left alone.
        update_group_bounds(item);
    }
}

// Shapes inside a selected group are paired one by one, and the group is remembered so that its
// bounds can be renewed at the end.
bool collect_selected_shapes(shape_transform_run* run) {
    picture* p = current_picture;
    if (!p) return false;
    bool failed = false;
    walk_selected_items(&p->node, [&](cruiser* c) {
        if (c->type == cruiser_shape) {
            add_shape(run, as_shape(c), &failed);
        } else if (c->type == cruiser_group) {
            run->groups.push_back(c);
            for_each_shape_in_list(&c->children, [&](shape_node* s) { add_shape(run, s, &failed); });
        }
    }, 0);
    // On failure the copies made so far are freed here, so a caller that gets false must not end
    // the run itself.
    if (failed || run->pairs.empty()) {
        end_run(run);
        run->groups.clear();
        return false;
    }
    for (size_t i = 0; i < run->pairs.size(); ++i) widen(run->bounds, run->pairs[i].shape->fixed_bounds, i == 0);
    return true;
}

// Must run before map_run, since it saves the live points. Each path is saved separately because
// each has its own points.
void save_run_for_undo(shape_transform_run* run, uint16_t code) {
    begin_object_undo(code);
    for (auto& pr : run->pairs)
        for_each_path_of(pr.shape, [](shape_node* path) { undo_save_shape_points(&path->node); });
}

// Can be called again and again in one run, each result starting from the untouched copies. Each
// shape is invalidated before and after, so both its old and new places are redrawn.
void map_run(shape_transform_run* run, const shape_point_map& map) {
    picture* p = current_picture;
    for (auto& pr : run->pairs) {
        invalidate_shape(p, pr.shape);
        map_paths(pr.shape, pr.original, map);
        compute_shape_bounds(pr.shape);
        invalidate_shape(p, pr.shape);
    }
}

void end_run(shape_transform_run* run) {
    for (auto& pr : run->pairs) shape_node_dispose(pr.original);
    run->pairs.clear();
    for (cruiser* g : run->groups) update_group_bounds(g);
}

// Only the distance from the anchor is scaled: with anchor 10 and factor 1.5, x = 30 becomes 10 +
// 20 * 1.5 = 40. An axis that is off stays exactly as it was.
FixedPoint scale_point(FixedPoint p, bool x_on, bool y_on, Fixed sx, Fixed sy, FixedPoint a) {
    if (x_on) p.x = a.x + FixMul(p.x - a.x, sx);
    if (y_on) p.y = a.y + FixMul(p.y - a.y, sy);
    return p;
}

// The matrix entries have 30 fraction bits and the distances 16; FracMul gives 16 again, ready to
// add to the centre.
FixedPoint rotate_point(FixedPoint p, Fract xx, Fract xy, Fract yx, Fract yy, FixedPoint c) {
    const Fixed dx = p.x - c.x, dy = p.y - c.y;
    return {c.x + FracMul(dx, xx) + FracMul(dy, xy), c.y + FracMul(dx, yx) + FracMul(dy, yy)};
}

// The entries are 16.16 here, so they may go beyond the range of a Fract, which ends at 2. With xy
// = 0.5, a point 20 below the anchor moves 10 to the right.
FixedPoint skew_point(FixedPoint p, Fixed xx, Fixed xy, Fixed yx, Fixed yy, FixedPoint a) {
    const Fixed dx = p.x - a.x, dy = p.y - a.y;
    return {a.x + FixMul(xx, dx) + FixMul(xy, dy), a.y + FixMul(yx, dx) + FixMul(yy, dy)};
}

namespace {

// A replay: the selected shapes collected, saved, mapped once, recorded again.
void replay(uint16_t code, const shape_point_map& map, const shape_record_value* values) {
    shape_transform_run run;
    // With nothing collected, no undo step is begun and nothing is recorded.
    if (!collect_selected_shapes(&run)) return;
    save_run_for_undo(&run, code);
    map_run(&run, map);
    end_run(&run);
    current_picture->modified = 1;
    record_shape_operation(code, values);
    adjust_menus();
}

}  // namespace

void scale_shapes(bool x_on, bool y_on, Fixed sx, Fixed sy, FixedPoint anchor) {
    const shape_record_value v[6] = {{x_on}, {y_on}, {sx}, {sy}, {anchor.x}, {anchor.y}};
    replay(id_adjust_shape_handles, [=](FixedPoint p) { return scale_point(p, x_on, y_on, sx, sy, anchor); }, v);
}

void rotate_shapes_replay(Fract xx, Fract xy, Fract yx, Fract yy, FixedPoint centre) {
    const shape_record_value v[6] = {{xx}, {xy}, {yx}, {yy}, {centre.x}, {centre.y}};
    replay(id_rotate_shapes, [=](FixedPoint p) { return rotate_point(p, xx, xy, yx, yy, centre); }, v);
}

// The products are compared in 64 bits, as 1.0 times 1.0 in 16.16 is already 2 to the power 32.
// Four entries of 1.0 give equal products: every point would land on one line.
void skew_shapes_replay(Fixed xx, Fixed xy, Fixed yx, Fixed yy, FixedPoint anchor) {
    // A matrix that collapses the shapes is not applied.
    if (int64_t(xx) * yy == int64_t(xy) * yx) return;
    const shape_record_value v[6] = {{xx}, {xy}, {yx}, {yy}, {anchor.x}, {anchor.y}};
    replay(id_skew_shapes, [=](FixedPoint p) { return skew_point(p, xx, xy, yx, yy, anchor); }, v);
}

namespace {

// Takes a maker instead of a finished mapping because the centre is known only after the shapes
// are collected.
bool map_selection_about_centre(uint16_t code, const std::function<shape_point_map(FixedPoint)>& make) {
    shape_transform_run run;
    if (!collect_selected_shapes(&run)) return false;
    save_run_for_undo(&run, code);
    // Half the extent is added to the low edge because adding the edges could overflow: 20000 +
    // 20000 is beyond 16.16.
    const FixedPoint c{run.bounds[0] + (run.bounds[2] - run.bounds[0]) / 2,
                       run.bounds[1] + (run.bounds[3] - run.bounds[1]) / 2};
    map_run(&run, make(c));
    end_run(&run);
    current_picture->modified = 1;
    return true;
}

}  // namespace

bool turn_selected_shapes(double radians, uint16_t code) {
    // 1073741824 is 1.0 as a Fract. At a quarter turn c is 0 and s is 1, so a point 10 right of
    // the centre goes to 10 above it: positive angles turn counterclockwise on screen.
    const Fract c = Fract(std::lround(std::cos(radians) * 1073741824.0));
    const Fract s = Fract(std::lround(std::sin(radians) * 1073741824.0));
    return map_selection_about_centre(code, [=](FixedPoint centre) -> shape_point_map {
        return [=](FixedPoint p) { return rotate_point(p, c, s, -s, c, centre); };
    });
}

bool scale_selected_shapes(double x_factor, double y_factor, uint16_t code) {
    const Fixed sx = Fixed(std::lround(x_factor * 65536.0)), sy = Fixed(std::lround(y_factor * 65536.0));
    return map_selection_about_centre(code, [=](FixedPoint centre) -> shape_point_map {
        return [=](FixedPoint p) { return scale_point(p, true, true, sx, sy, centre); };
    });
}

bool flip_selected_shapes(bool horizontal, uint16_t code) {
    shape_transform_run run;
    if (!collect_selected_shapes(&run)) return false;
    save_run_for_undo(&run, code);
    // The whole-pixel bounds are used, not the fixed ones, so the doubled centre is a whole number
    // and mirroring loses nothing.
    Rect items = run.pairs.front().shape->node.bounds;
    for (const auto& pr : run.pairs) UnionRect(&items, &pr.shape->node.bounds, &items);
    // Doubled centres: a point goes to twice the middle less itself.
    const Fixed centre2 = horizontal ? Fixed((int32_t(items.left) + items.right) * 65536)
                                     : Fixed((int32_t(items.top) + items.bottom) * 65536);
    // With edges 10 and 30 the doubled centre is 40, so x = 12 goes to 28 and the two edges change
    // places.
    map_run(&run, [=](FixedPoint q) {
        if (horizontal) q.x = centre2 - q.x;
        else q.y = centre2 - q.y;
        return q;
    });
    end_run(&run);
    current_picture->modified = 1;
    return true;
}

namespace {

void duplicate_item(picture* p, cruiser* item) {
    invalidate_item(p, item);
    cruiser* copy = duplicate_floater(item);
    // If no copy could be made, the item keeps its selection and place.
    if (!copy) return;
    const bool was_current = p->current_cruiser == item;
    item->selected = 0;
    list_insert(&item->links, &copy->links);
    undo_log_object_added(copy);
    floater_transform t = duplicate_transform();
    const Rect& b = item->bounds;
    // The sum of the edges shifted by 15 is the item's centre in 16.16.
    t.source_x = Fixed(int32_t(b.left) + b.right) << 15;
    t.source_y = Fixed(int32_t(b.top) + b.bottom) << 15;
    // The destination from duplicate_transform is treated as an offset; adding the centre makes it
    // relative to this item.
    t.dest_x += t.source_x;
    t.dest_y += t.source_y;
    transform_item_points(copy, [&](FixedPoint q) {
        affine_map_point(t, &q);
        return q;
    });
    // The selection moves from the original to its copy, so duplicating again starts from the
    // newest one.
    copy->selected = 1;
    if (was_current) make_current_item(p, copy);
    invalidate_item(p, copy);
}

void duplicate_selected(picture* p) {
    // Gathered first, because duplicate_item changes the list and the selected flags; a walk in
    // progress could meet the new copies and duplicate them too.
    std::vector<cruiser*> items;
    walk_selected_items(&p->node, [&](cruiser* c) { items.push_back(c); }, 0);
    for (cruiser* c : items) duplicate_item(p, c);
    p->modified = 1;
    refresh_floater_controls(1);
    record_command(id_duplicate_shapes);
    adjust_menus();
}

}  // namespace

void duplicate_shapes_command() {
    picture* p = current_picture;
    // Checked before the undo step is begun, so an empty selection leaves no empty step.
    if (!p || count_selected_items(p) == 0) return;
    begin_object_undo(id_duplicate_shapes);
    duplicate_selected(p);
}

void play_duplicate_shapes() {
    picture* p = current_picture;
    // Unlike the menu command, playback also needs a current item.
    if (!p || !p->current_cruiser || count_selected_items(p) == 0) return;
    begin_object_undo(id_duplicate_shapes);
    duplicate_selected(p);
}
