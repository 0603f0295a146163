/*
 * Turns shapes into floaters, which are pictures made of tiles, or into friskets, the outlines
 * that make up a selection. For a floater, fill and stroke are each rendered into a picture of
 * their own, given the matching outline, and linked in where the shape stood. For a selection, the
 * fill is flattened to a polygon, joined by a copy of its curve and its child outlines, and added
 * to the document's frisket list. The commands gather the selected shapes before converting any,
 * because conversion takes them out of the list being walked. Removal hands a shape to the newest
 * undo record, so the record has to be begun first.
 */
#include "shape/shape_conversion.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "script/bare_command.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_commands.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "shape/bezier_flatten.h"
#include "shape/shape_node.h"
#include "shape/text_typing.h"
#include "shape/shape_services.h"
#include "shape/stroke_outline.h"
#include "ui/menu_requests.h"
#include "ui/preferences.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// As throughout this code, a nonzero `which` means the stroke and zero the fill. The caller owns
// the returned picture until it is linked into a document.
picture* new_floater(const shape_node* s, const Rect& bounds, int16_t which) {
    picture* f = new_picture(int16_t(bounds.bottom - bounds.top), int16_t(bounds.right - bounds.left));
    if (!f) {
        text_alert("ShapeRen: Can't allocate picture for rasterized shape");
        return nullptr;
    }
    f->node.type = cruiser_picture;
    f->node.bounds = bounds;
    f->node.visible = 1;
    // The flags word holds two six-bit composite methods, the stroke's in bits 26 to 31 and the
    // fill's in bits 20 to 25.
    f->composite_method = int16_t(which ? (s->shape_flags >> 26) & 0x3F : (s->shape_flags >> 20) & 0x3F);
    return f;
}

// Visits all items below the list at any depth, selected or not. Groups are entered but not passed
// to f.
template <typename F>
void for_each_leaf(list_node* head, F& f) {
    if (!head->next) return;
    for (list_node* n = head->next; n != head; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) for_each_leaf(&c->children, f);
        else f(c);
    }
}

// Every selected item: all the leaves of a selected group, the selected items inside others.
template <typename F>
void for_each_selected_leaf(list_node* head, F&& f) {
    if (!head->next) return;  // a picture record whose tree was never started
    for (list_node* n = head->next; n != head; n = n->next) {
        cruiser* c = reinterpret_cast<cruiser*>(n);
        if (c->type == cruiser_group) {
            if (c->selected) for_each_leaf(&c->children, f);
            else for_each_selected_leaf(&c->children, f);
        } else if (c->selected) {
            f(c);
        }
    }
}

// The shape is unlinked first so that the list doesn't keep a link to a disposed node.
void dispose_shape(cruiser* shape) {
    list_remove(&shape->links);
    shape_node_dispose(as_shape(shape));
}

// The shape leaves its list into the newest undo record; without one it is gone for good.
void remove_shape(cruiser* shape) {
    if (!undo_log_object_removed(shape)) dispose_shape(shape);
}

// The node's own outline flattened in picture coordinates, without the closing point.
std::vector<FixedPoint> fill_polygon(shape_node* node) {
    std::vector<FixedPoint> out;
    shape_visitor v;
    init_shape_visitor(&v, visit_segments | visit_picture_coords | visit_close_open);
    v.tolerance = flatten_tolerance_scan;
    // The vector travels through context because the callback captures nothing.
    v.context = &out;
    v.first = [](shape_visitor* w, const flat_point* p, control_point*) -> int16_t {
        static_cast<std::vector<FixedPoint>*>(w->context)->push_back(FixedPoint{p->x, p->y});
        return 0;
    };
    // The starting point and the end of each segment are collected the same way.
    v.segment = v.first;
    visit_shape_points(node, &v);
    // A square arrives as five points with the last equal to the first and leaves as four.
    if (out.size() > 1 && out.back().x == out.front().x && out.back().y == out.front().y) out.pop_back();
    if (out.size() < 3) out.clear();  // no area
    return out;
}

constexpr uint16_t shape_frisket_tag = 0xFFFF;

}  // namespace

// rasterize_shape repeats these two tests, so when this holds and rendering succeeds there is at
// least one floater. convert_shape_to_floater relies on that when it falls back from fill to
// stroke.
bool shape_paints(const shape_node* s) {
    return (s->shape_flags & shape_filled) || ((s->shape_flags & shape_stroked) && s->stroke_width >= 1);
}

// The floater keeps the outline it was rendered from, in its own coordinates.
static void give_outline(shape_node* node, picture* floater, int16_t which, int16_t margin) {
    // A failure here is reported, but the floater is kept without an outline.
    frisket* f = shape_to_frisket(node, which);
    if (!f) {
        text_alert("ShapeRen: Can't allocate frisket for converted shape's floater");
        return;
    }
    // Moves the outline from document to floater coordinates in 16.16. With bounds.left at 100 and
    // a margin of 4 the shift is -96, so a point at x = 100 lands at 4. The margin has to be the
    // one the floater's rectangle was grown by.
    offset_frisket(f, FixedPoint{Fixed(int32_t(margin - node->node.bounds.left) * 65536),
                                 Fixed(int32_t(margin - node->node.bounds.top) * 65536)});
    if (!floater->frisket_list.next) list_init(&floater->frisket_list);
    list_insert(floater->frisket_list.prev, &f->links);
}

// Renders one paint of the shape tile by tile, then sets the floater's display fields. The
// floater's bounds must already be in place, since they decide which part of the shape falls on
// each tile.
void tile_render_shape(shape_node* node, picture* floater, int16_t which) {
    const uint32_t colour = (which ? node->stroke_colour : node->fill_colour) & 0xFFFFFF;
    tile_map& map = floater->canvas;
    for (int32_t row = 0; row < map.down; ++row)
        for (int32_t col = 0; col < map.across; ++col) {
            Handle tile = load_tile(&map, col, row);
            if (!tile) {
                text_alert("ShapeRen: bad load_tile in tile_render_shape");
                return;
            }
            mark_tile_dirty(tile);
            uint32_t* px = tile_data(tile);
            // Each pixel starts with the plain colour and a mask byte of 255, meaning uncovered.
            // This fills the whole tile, including any part beyond the picture's edge.
            std::fill(px, px + tile_pixels, colour | 0xFF000000u);
            const int16_t top = int16_t(row * tile_side), left = int16_t(col * tile_side);
            // Tiles in the last row and column are cut off at the picture's edge.
            const int16_t bottom = int16_t(std::min<int32_t>(top + tile_side, floater->height));
            const int16_t right = int16_t(std::min<int32_t>(left + tile_side, floater->width));
            const Rect local{0, 0, int16_t(bottom - top), int16_t(right - left)};
            // The same area in document coordinates. It has the size of `local`, so the shape is
            // drawn at one to one.
            const Rect in_picture{int16_t(top + floater->node.bounds.top), int16_t(left + floater->node.bounds.left),
                                  int16_t(bottom + floater->node.bounds.top), int16_t(right + floater->node.bounds.left)};
            pin_tile(tile);
            render_shape(&node->node, in_picture, 1, px, tile_side, tile_side, local, which, 1);
            unpin_tile(tile);
        }
    std::memcpy(floater->node.name, node->node.name, 33);
    if (floater->node.name[0] > 32) floater->node.name[0] = 32;
    // Opacity is set on the floater as a whole, which lets fill and stroke keep different values.
    floater->opacity = which ? node->stroke_opacity : node->fill_opacity;
    floater->node.selected = 0;
    floater->frisket_display_mode = 0;
    floater->mask_view = 0;
    floater->mask_rendered = 0;
    // The fourth byte is the floater's own mask: 255 where nothing is covered.
    floater->item_masking_on = 1;
    floater->item_masking_sense = 0;
    floater->whole_rect = Rect{0, 0, floater->height, floater->width};
}

// Yields one floater for each paint the shape has, and the caller owns them. On false both outputs
// are null.
bool rasterize_shape(shape_node* node, picture** fill_out, picture** stroke_out) {
    *fill_out = *stroke_out = nullptr;
    if (!node || !shape_paints(node)) return false;
    compute_shape_bounds(node);
    // The margin in whole pixels.
    const int16_t m = int16_t((prefs().floater_margin + 0x8000) >> 16);
    // Both floaters share this rectangle, so they line up exactly. A margin of 2.5 has been
    // rounded to 3 by adding 0x8000, so a shape from 100 to 150 gets a floater from 97 to 153.
    Rect b = node->node.bounds;
    b = Rect{int16_t(b.top - m), int16_t(b.left - m), int16_t(b.bottom + m), int16_t(b.right + m)};
    if (node->shape_flags & shape_filled) {
        *fill_out = new_floater(node, b, 0);
        if (!*fill_out) return false;
        tile_render_shape(node, *fill_out, 0);
        give_outline(node, *fill_out, 0, m);
    }
    if ((node->shape_flags & shape_stroked) && node->stroke_width >= 1) {
        *stroke_out = new_floater(node, b, 1);
        if (!*stroke_out) {
            // The finished fill is released too, so the caller doesn't get half a shape.
            if (*fill_out) release_picture(*fill_out);
            *fill_out = nullptr;
            return false;
        }
        tile_render_shape(node, *stroke_out, 1);
        give_outline(node, *stroke_out, 1, m);
    }
    return true;
}

// Replaces the shape in its list with its floaters, which inherit its selection and its place as
// current item. On true the shape has left the list and may be gone, so the caller must not use it
// again.
bool convert_shape_to_floater(cruiser* shape) {
    if (!shape || shape->type != cruiser_shape || !current_picture) return false;
    shape_node* s = as_shape(shape);
    if (!shape_paints(s)) return false;
    picture* p = current_picture;
    invalidate_image_rect(p, &shape->bounds);
    picture *fill = nullptr, *stroke = nullptr;
    // Rendering comes before any change to the list or the undo log, so a failure leaves the shape
    // where it was.
    if (!rasterize_shape(s, &fill, &stroke)) return false;
    // Without an undo record nothing is logged (an older record must not take the entries),
    // and the shape goes for good as the floaters take its place.
    const bool logged = begin_object_undo(id_convert_to_floater);
    // Read now because the shape may no longer exist once the floaters are in place.
    const bool selected = shape->selected != 0;
    cruiser* after = shape;
    for (picture* f : {fill, stroke}) {
        if (!f) continue;
        // Each floater goes in behind the previous item, giving shape, fill, stroke. Once the
        // shape is removed the fill stands in its position with the stroke next.
        list_insert(&after->links, &f->node.links);
        if (logged) undo_log_object_added(&f->node);
        f->node.selected = selected ? 1 : 0;
        after = &f->node;
    }
    // Compared before the removal, while the pointer still refers to a live item.
    const bool was_current = p->current_cruiser == shape;
    if (logged)
        remove_shape(shape);
    else
        dispose_shape(shape);
    if (was_current) {
        // The new current item's rectangle is the document's selection rectangle.
        cruiser* current = fill ? &fill->node : &stroke->node;
        set_current_cruiser(p, current);
        p->node.bounds = current->bounds;
        update_selection_window_rect(p);
    }
    invalidate_image_rect(p, &(fill ? fill : stroke)->node.bounds);
    refresh_floater_controls(1);
    adjust_menus();
    return true;
}

// False for an empty selection too. Groups don't count themselves; their leaves do.
bool only_shapes_selected(picture* p) {
    if (!p) return false;
    bool any = false, others = false;
    for_each_selected_leaf(&p->node.children, [&](cruiser* c) {
        if (c->type == cruiser_shape) any = true;
        else others = true;
    });
    return any && !others;
}

// Asks only for a current item and some selected leaf of whatever type; do_convert_to_floater then
// picks out the shapes that paint.
bool can_convert_to_floater() {
    picture* p = current_picture;
    if (!p || !p->current_cruiser) return false;
    bool any = false;
    for_each_selected_leaf(&p->node.children, [&](cruiser*) { any = true; });
    return any;
}

void do_convert_to_floater() {
    picture* p = current_picture;
    if (!can_convert_to_floater()) return;
    std::vector<cruiser*> shapes;
    for_each_selected_leaf(&p->node.children, [&](cruiser* c) {
        if (c->type == cruiser_shape && shape_paints(as_shape(c))) shapes.push_back(c);
    });
    // Stops at the first failure. Shapes converted before it stay converted, and the command is
    // still recorded.
    for (cruiser* c : shapes)
        if (!convert_shape_to_floater(c)) {
            message_alert(11);
            break;
        }
    p->modified = 1;
    record_command(id_convert_to_floater);
    resync_current_floater();
}

// Builds a frisket in document coordinates that is linked to nothing and belongs to the caller.
// The stroke has its own builder; the fill is made here, calling itself for child shapes. Null
// means failure.
frisket* shape_to_frisket(shape_node* node, int16_t which) {
    if (!node) return nullptr;
    if (which) return stroke_to_frisket(node);
    const std::vector<FixedPoint> polygon = fill_polygon(node);
    if (polygon.size() > 32000) return nullptr;  // more than a frisket's count holds
    uint16_t flags = 0xA00A;
    if (!(node->shape_flags & shape_compound)) flags |= frisket_pen;
    // An outline without area gives an empty frisket rather than null, so it doesn't count as a
    // failure.
    frisket* f = polygon.empty() ? new_frisket()
                                 : new_polygon_frisket(polygon.data(), int16_t(polygon.size()), flags);
    if (!f) return nullptr;
    f->flags = flags;
    f->tag = shape_frisket_tag;
    const uint8_t len = std::min<uint8_t>(node->node.name[0], 32);
    f->name[0] = len;
    std::memcpy(f->name + 1, node->node.name + 1, len);
    const int16_t n = node->point_count;
    if (const control_point* pts = shape_points(node); pts && n > 0) {
        // One slot more than the shape has points, for the closing point.
        f->curve = NewHandle(Size(n + 1) * frisket_curve_point_bytes);
        if (!f->curve) {
            text_alert("ShapeRen: Can't resize frisket cpts in shape_to_frisket");
            dispose_frisket(f);
            return nullptr;
        }
        f->curve_count = n;
        // The busy flag stays up while the curve is being filled in, and the shape's earlier lock
        // state is restored afterwards.
        f->flags |= frisket_curve_busy;
        const uint8_t locked = lock_shape(node);
        for (int i = 0; i <= n; ++i)
            std::memcpy(*f->curve + i * frisket_curve_point_bytes, &pts[i], frisket_curve_point_bytes);
        // Slot n repeats slot 0 to close the curve: with four points, slots 0 to 3 hold them and
        // slot 4 equals slot 0.
        std::memcpy(*f->curve + n * frisket_curve_point_bytes, *f->curve, frisket_curve_point_bytes);
        unlock_shape(node, locked);
        f->flags &= uint16_t(~frisket_curve_busy);
    }
    // The polygon is fresh from the curve.
    f->flags &= uint16_t(~frisket_curve);
    // Child shapes become child friskets, in the same order and by their fill outline only. If one
    // of them fails the whole result is dropped, so an outline missing a hole isn't returned.
    list_node* head = &node->node.children;
    bool children = false;
    if (head->next)
        for (list_node* c = head->next; c != head; c = c->next) {
            frisket* hole = shape_to_frisket(shape_of_link(c), 0);
            if (!hole) {
                dispose_frisket(f);
                return nullptr;
            }
            list_insert(f->children.prev, &hole->links);
            children = true;
        }
    // Needs the complete tree, so it waits until the last child is linked.
    if (children) orient_frisket_tree(f, 0);
    compute_frisket_bounds(f);
    return f;
}

// Replaces the document's selection with the shape's outline. On true the node has been handed
// over and must not be used again. With keep_for_undo the caller has to have begun the undo record
// that is to receive it.
bool convert_shape_to_selection(shape_node* node, bool keep_for_undo) {
    picture* p = current_picture;
    if (!p || !node) return false;
    const uint8_t recording = suspend_recording();
    // Built before anything is deselected, so a failure leaves selection and shape untouched; only
    // recording has to be resumed.
    frisket* f = shape_to_frisket(node, 0);
    if (!f) {
        resume_recording(recording);
        return false;
    }
    if (p->mask_view) {
        p->mask_view = 0;
        invalidate_image_rect(p, nullptr);
    } else if (get_selection_kind(p, nullptr, nullptr)) {
        deselect_all_friskets();
        rerender_frisket_mask();
    }
    deselect_picture(p);
    clear_frisket_marks(p);
    if (!p->frisket_list.next) list_init(&p->frisket_list);
    list_insert(p->frisket_list.prev, &f->links);
    // The bounds are refreshed first so that the area redrawn is the one the shape really covered.
    compute_shape_bounds(node);
    invalidate_image_rect(p, &node->node.bounds);
    if (keep_for_undo)
        remove_shape(&node->node);
    else
        shape_node_dispose(node);
    select_frisket(f);
    refresh_floater_controls(1);
    adjust_menus();
    rerender_frisket_mask();
    resume_recording(recording);
    return true;
}

// An open path doesn't count, matching do_convert_to_selection, which refuses open shapes.
bool selection_has_closed_path() {
    picture* p = current_picture;
    if (!p) return false;
    bool any = false;
    for_each_selected_leaf(&p->node.children, [&](cruiser* c) {
        if (c->type == cruiser_shape && shape_is_closed(as_shape(c))) any = true;
    });
    return any;
}

// Converts each selected closed shape into a selected frisket, with recording suspended so that
// the steps inside leave no script commands of their own.
void do_convert_to_selection() {
    picture* p = current_picture;
    if (!p) return;
    const uint8_t recording = suspend_recording();
    begin_object_undo(id_convert_to_selection);
    // Saved before the marks and the selection are cleared, so that undo gets the list as the user
    // left it.
    undo_save_frisket_list(p);
    clear_frisket_marks(p);
    deselect_all_friskets();
    std::vector<cruiser*> shapes;
    for_each_selected_leaf(&p->node.children, [&](cruiser* c) {
        if (c->type == cruiser_shape) shapes.push_back(c);
    });
    if (!p->frisket_list.next) list_init(&p->frisket_list);
    bool refused = false;
    for (cruiser* c : shapes) {
        shape_node* s = as_shape(c);
        // Open shapes and failed conversions stay in the document. They don't stop the rest and
        // are reported together by one alert at the end.
        frisket* f = shape_is_closed(s) ? shape_to_frisket(s, 0) : nullptr;
        if (!f) {
            refused = true;
            continue;
        }
        list_insert(p->frisket_list.prev, &f->links);
        select_frisket(f);
        invalidate_image_rect(p, &c->bounds);
        remove_shape(c);
    }
    p->modified = 1;
    // The current item may be one of the shapes just removed, so it is cleared.
    set_current_cruiser(p, nullptr);
    p->node.selected = 0;
    p->selection_floating = 0;
    select_frisket_display_mode(2);
    select_frisket_draw_mode(2);
    refresh_floater_controls(1);
    rerender_frisket_mask();
    adjust_menus();
    resume_recording(recording);
    if (refused) message_alert(541);
    hide_text_caret();  // the shapes under it may be gone
    // Comes after recording is resumed, so the whole conversion enters the script as a single
    // command.
    record_command(id_convert_to_selection);
}

namespace {

}  // namespace

// Script entry point with no conversion code of its own: it passes do_convert_to_selection to
// bare_command, with requires_picture as the condition.
bool convert_to_selection(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "convert_to_selection", id_convert_to_selection, requires_picture,
                        convert_to_selection, "convert_to_selection\n", do_convert_to_selection);
}

// The floater counterpart, built the same way around do_convert_to_floater.
bool convert_to_floater(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "convert_to_floater", id_convert_to_floater, requires_picture,
                        convert_to_floater, "convert_to_floater\n", do_convert_to_floater);
}
