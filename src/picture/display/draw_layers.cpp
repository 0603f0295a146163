#include "picture/display/draw_layers.h"

#include <algorithm>
#include <cstring>

#include "picture/pixelops/composite_kernels.h"
#include "picture/pixelops/composite_select.h"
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
    int32_t m = v % step;
    if (m < 0) m += step;
    return m ? v + step - m : v;
}

// Depth-first over a layer-tree list, groups descended and not returned.
template <typename F>
void walk_nodes(list_node* head, F&& visit) {
    if (!head || !head->next) return;
    for (list_node* n = head->next; n && n != head; n = n->next) {
        cruiser* node = reinterpret_cast<cruiser*>(n);
        if (node->type == cruiser_group) {
            walk_nodes(&node->children, visit);
        } else {
            visit(node);
        }
    }
}

// The rows of an image node that meet r, read into the work pixels: straight when plain at full
// step, else through the row buffer (every step-th pixel) and the node's kernel.
void draw_image_node(cruiser* node, const Rect& r, const Rect& tile_rect, int16_t step, uint32_t* work,
                     uint32_t* row_buffer) {
    const int side = tile_side / step;
    Rect o = sect(r, node->bounds);
    if (is_empty(o)) return;
    picture* layer = as_picture(node);
    bool blend = layer_needs_blend(node);
    if (blend) select_composite_kernel(layer);
    const int32_t y0 = ceil_to(o.top, step), x0 = ceil_to(o.left, step);
    if (x0 >= o.right) return;
    int16_t count = int16_t((o.right - 1 - x0) / step + 1);
    for (int32_t y = y0; y < o.bottom; y += step) {
        uint32_t* dest = work + size_t((y - tile_rect.top) / step) * side + (x0 - tile_rect.left) / step;
        int16_t ly = int16_t(y - node->bounds.top), lx = int16_t(x0 - node->bounds.left);
        if (step == 1 && !blend) {
            read_tile_row(&layer->canvas, ly, lx, count, dest);
            continue;
        }
        int16_t span = int16_t((count - 1) * step + 1);
        read_tile_row(&layer->canvas, ly, lx, span, row_buffer);
        for (int16_t i = 1; i < count; ++i) row_buffer[i] = row_buffer[i * step];
        if (blend) {
            current_composite_kernel()(dest, row_buffer, count);
        } else {
            std::memcpy(dest, row_buffer, size_t(count) * 4);
        }
    }
}

}  // namespace

bool layer_needs_blend(cruiser* node) {
    if (node->flags & kNodeHidden) return true;
    if (node->type != cruiser_picture) return true;
    const picture* layer = as_picture(node);
    return layer->opacity != 65535 || layer->item_masking_on || layer->composite_method != 0;
}

layer_summary summarize_layers(picture* p) {
    layer_summary s;
    if (!p->node.children.next || list_is_empty(&p->node.children)) return s;
    s.any = true;
    walk_nodes(&p->node.children, [&](cruiser* node) {
        union_rect_into(node->bounds, s.bounds);
        if (node->type == cruiser_shape) s.some_shape = true;
        if (layer_needs_blend(node)) {
            s.some_blend = true;
        } else {
            s.some_plain = true;
        }
    });
    return s;
}

bool plain_layer_covers(picture* p, const Rect& r) {
    bool covered = false;
    walk_nodes(&p->node.children, [&](cruiser* node) {
        if (!layer_needs_blend(node) && contains(node->bounds, r)) covered = true;
    });
    return covered;
}

void draw_layer_nodes(picture* p, const Rect& r, const Rect& tile_rect, const Rect& local, int16_t step,
                      uint32_t* work, uint32_t* row_buffer) {
    const int16_t side = int16_t(tile_side / step);
    walk_nodes(&p->node.children, [&](cruiser* node) {
        if (node->flags & kNodeHidden) return;
        if (node->type == cruiser_picture) {
            draw_image_node(node, r, tile_rect, step, work, row_buffer);
        } else if (node->type == cruiser_shape && !is_empty(sect(r, node->bounds))) {
            const uint32_t flags = as_shape(node)->shape_flags;
            if (flags & shape_filled) render_shape(node, r, step, work, side, side, local, 0, 0);
            if (flags & shape_stroked) render_shape(node, r, step, work, side, side, local, 1, 0);
        }
    });
}
