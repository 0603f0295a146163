#include "mosaic/tile_display.h"

#include "mosaic/mosaic_pool.h"
#include "picture/tiles/picture.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "shell/services/geometry.h"

namespace {

void frame_outline(picture* p, const tile_outline* o) {
    if (!o || o->count < 1) return;
    Point at{};
    image_fixed_to_window_pt(p, o->points[0], &at);
    MoveTo(at.h, at.v);
    for (int i = 1; i <= o->count; ++i) {
        image_fixed_to_window_pt(p, o->points[i], &at);
        LineTo(at.h, at.v);
    }
}

}  // namespace

void draw_selected_tile(picture* p, const mosaic_tile* t) {
    PenNormal();
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    frame_outline(p, t->outline);
    ForeColor(blackColor);
}

void draw_mosaic_tile_outlines(picture* p) {
    if (!p || !p->tile_list.next) return;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next)
        if (as_tile(n)->flags & tile_selected) draw_selected_tile(p, as_tile(n));
}
