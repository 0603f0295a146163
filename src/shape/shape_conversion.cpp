#include "shape/shape_conversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_object_log.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/selection_state.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/preferences.h"
#include "shell/services/alerts.h"
#include "shell/services/geometry.h"
#include "shell/windows/current_document.h"

namespace {

bool paints(const shape_node* s) {
    return (s->shape_flags & shape_filled) || ((s->shape_flags & shape_stroked) && s->stroke_width >= 1);
}

picture* new_floater(const shape_node* s, const Rect& bounds, int16_t which) {
    picture* f = new_picture(int16_t(bounds.bottom - bounds.top), int16_t(bounds.right - bounds.left));
    if (!f) {
        text_alert("ShapeRen: Can't allocate picture for rasterized shape");
        return nullptr;
    }
    f->node.type = cruiser_picture;
    f->node.bounds = bounds;
    f->node.visible = 1;
    f->composite_method = int16_t(which ? (s->shape_flags >> 26) & 0x3F : (s->shape_flags >> 20) & 0x3F);
    return f;
}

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

}  // namespace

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
            std::fill(px, px + tile_pixels, colour | 0xFF000000u);
            const int16_t top = int16_t(row * tile_side), left = int16_t(col * tile_side);
            const int16_t bottom = int16_t(std::min<int32_t>(top + tile_side, floater->height));
            const int16_t right = int16_t(std::min<int32_t>(left + tile_side, floater->width));
            const Rect local{0, 0, int16_t(bottom - top), int16_t(right - left)};
            const Rect in_picture{int16_t(top + floater->node.bounds.top), int16_t(left + floater->node.bounds.left),
                                  int16_t(bottom + floater->node.bounds.top), int16_t(right + floater->node.bounds.left)};
            pin_tile(tile);
            render_shape(&node->node, in_picture, 1, px, tile_side, tile_side, local, which, 1);
            unpin_tile(tile);
        }
    std::memcpy(floater->node.name, node->node.name, 33);
    if (floater->node.name[0] > 32) floater->node.name[0] = 32;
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

bool rasterize_shape(shape_node* node, picture** fill_out, picture** stroke_out) {
    *fill_out = *stroke_out = nullptr;
    if (!node || !paints(node)) return false;
    compute_shape_bounds(node);
    // The margin in whole pixels.
    const int16_t m = int16_t((prefs().floater_margin + 0x8000) >> 16);
    Rect b = node->node.bounds;
    b = Rect{int16_t(b.top - m), int16_t(b.left - m), int16_t(b.bottom + m), int16_t(b.right + m)};
    if (node->shape_flags & shape_filled) {
        *fill_out = new_floater(node, b, 0);
        if (!*fill_out) return false;
        tile_render_shape(node, *fill_out, 0);
    }
    if ((node->shape_flags & shape_stroked) && node->stroke_width >= 1) {
        *stroke_out = new_floater(node, b, 1);
        if (!*stroke_out) {
            if (*fill_out) release_picture(*fill_out);
            *fill_out = nullptr;
            return false;
        }
        tile_render_shape(node, *stroke_out, 1);
    }
    return true;
}

bool convert_shape_to_floater(cruiser* shape) {
    if (!shape || shape->type != cruiser_shape || !current_picture) return false;
    shape_node* s = as_shape(shape);
    if (!paints(s)) return false;
    picture* p = current_picture;
    invalidate_image_rect(p, &shape->bounds);
    picture *fill = nullptr, *stroke = nullptr;
    if (!rasterize_shape(s, &fill, &stroke)) return false;
    begin_object_undo(id_convert_to_floater);
    const bool selected = shape->selected != 0;
    cruiser* after = shape;
    for (picture* f : {fill, stroke}) {
        if (!f) continue;
        list_insert(&after->links, &f->node.links);
        undo_log_object_added(&f->node);
        f->node.selected = selected ? 1 : 0;
        after = &f->node;
    }
    const bool was_current = p->current_cruiser == shape;
    undo_log_object_removed(shape);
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

bool only_shapes_selected(picture* p) {
    if (!p) return false;
    bool any = false, others = false;
    for_each_selected_leaf(&p->node.children, [&](cruiser* c) {
        if (c->type == cruiser_shape) any = true;
        else others = true;
    });
    return any && !others;
}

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
        if (c->type == cruiser_shape && paints(as_shape(c))) shapes.push_back(c);
    });
    for (cruiser* c : shapes)
        if (!convert_shape_to_floater(c)) {
            message_alert(11);
            break;
        }
    p->modified = 1;
    record_command(id_convert_to_floater);
    resync_current_floater();
}

bool convert_to_floater(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("convert_to_floater", convert_to_floater);
        register_command(id_convert_to_floater, convert_to_floater, 2);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(s, id_convert_to_floater);
        return true;
    case op_print:
        write_script_text_line("convert_to_floater\n");
        return true;
    case op_play:
        do_convert_to_floater();
        return true;
    default:
        return true;
    }
}
