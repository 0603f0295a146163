/*
 * Draws a picture's layer nodes into a tile's work pixels and answers questions about the layers,
 * such as whether any need blending or whether one plain image covers an area. These functions
 * share walk_nodes, whose back-to-front order lets later nodes land on top. Image nodes go row by
 * row through composite_item_run, and shapes go through render_shape.
 */
#include "picture/display/draw_layers.h"

#include <algorithm>

#include "effects/colour/preview_tables.h"
#include "floater/composite_row.h"
#include "floater/layer_walks.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "shape/shape_node.h"
#include "shape/shape_services.h"
#include "base/geometry.h"

namespace {

constexpr uint8_t kNodeHidden = 0x40;

bool is_empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

Rect sect(const Rect& a, const Rect& b) {
    return Rect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                std::min(a.right, b.right)};
}

bool contains(const Rect& outer, const Rect& inner) {
    return outer.top <= inner.top && outer.left <= inner.left && outer.bottom >= inner.bottom &&
           outer.right >= inner.right;
}

// In 32 bits: near the bottom or right of a 32,767-pixel picture the next step lies past 16.
int32_t ceil_to(int32_t v, int32_t step) {
    // Rounds up to a multiple of step. C++ remainders take the sign of v, so a negative one is
    // lifted first: -5 with step 4 gives m = 3 and the result -4.
    int32_t m = v % step;
    if (m < 0) m += step;
    return m ? v + step - m : v;
}

// The forward layer-tree iteration: back to front, groups entered and not returned.
template <typename F>
void walk_nodes(picture* p, F&& visit) {
    // Both a list that was not set up and an empty one end here. The iterator's position is kept
    // outside this function, so a visitor should not begin another walk.
    if (!p->node.children.next || list_is_empty(&p->node.children)) return;
    cruiser_iter_begin(&p->node, false);
    for (cruiser* node = cruiser_iter_next(); node; node = cruiser_iter_next()) visit(node);
}

// The rows of an image node that meet r into the work pixels, every step-th pixel, through
// the compositor's per-item step.
void draw_image_node(cruiser* node, const Rect& r, const Rect& tile_rect, int16_t step, uint32_t* work,
                     uint32_t* row_buffer, item_row_map map) {
    const int side = tile_side / step;
    Rect o = sect(r, node->bounds);
    if (is_empty(o)) return;
    // Sampling starts on multiples of step in picture coordinates, not at the node's own edge, so
    // all image nodes are sampled on the same grid.
    const int32_t y0 = ceil_to(o.top, step), x0 = ceil_to(o.left, step);
    if (x0 >= o.right) return;
    // Counts the sampled columns left of o.right: from x0 8 to right 21 at step 4 gives 12 / 4 + 1
    // = 4, namely 8, 12, 16 and 20.
    const int32_t count = (o.right - 1 - x0) / step + 1;
    for (int32_t y = y0; y < o.bottom; y += step) {
        // Distances from the tile's corner are divided by step to give work positions: x0 128 in a
        // tile starting at 120 lands in column 2 at step 4.
        uint32_t* dest = work + size_t((y - tile_rect.top) / step) * side + (x0 - tile_rect.left) / step;
        composite_item_run(node, y, x0, count, step, dest, row_buffer, map);
    }
}

}  // namespace

layer_summary summarize_layers(picture* p) {
    layer_summary s;
    if (!p->node.children.next || list_is_empty(&p->node.children)) return s;
    s.any = true;
    walk_nodes(p, [&](cruiser* node) {
        union_rect_into(node->bounds, s.bounds);
        if (node->type == cruiser_shape) s.some_shape = true;
        if (cruiser_needs_blend(node)) {
            s.some_blend = true;
        } else {
            s.some_plain = true;
        }
    });
    return s;
}

bool plain_layer_covers(picture* p, const Rect& r) {
    bool covered = false;
    walk_nodes(p, [&](cruiser* node) {
        // One node must contain the whole of r by itself; two that cover it only together do not
        // count.
        if (node->type == cruiser_picture && !cruiser_needs_blend(node) && contains(node->bounds, r)) covered = true;
    });
    return covered;
}

void draw_layer_nodes(picture* p, const Rect& r, const Rect& tile_rect, const Rect& local, int16_t step,
                      uint32_t* work, uint32_t* row_buffer) {
    const int16_t side = int16_t(tile_side / step);
    // The tone preview maps the current layer node alone, through the mask table in mask view.
    cruiser* target = !preview_identity && p != display().brush_sample ? p->current_cruiser : nullptr;
    walk_nodes(p, [&](cruiser* node) {
        if (node->flags & kNodeHidden) return;
        if (node->type == cruiser_picture) {
            item_row_map map = nullptr;
            // Only the current node gets a table; for the others map stays null.
            if (node == target) map = as_picture(node)->mask_view ? preview_map_row_mask : preview_map_row_rgb;
            draw_image_node(node, r, tile_rect, step, work, row_buffer, map);
        } else if (node->type == cruiser_shape && !is_empty(sect(r, node->bounds))) {
            const uint32_t flags = as_shape(node)->shape_flags;
            // The fill is drawn before the stroke, so the outline lies on top of it.
            if (flags & shape_filled) render_shape(node, r, step, work, side, side, local, 0, 0);
            if (flags & shape_stroked) render_shape(node, r, step, work, side, side, local, 1, 0);
        }
    });
}
