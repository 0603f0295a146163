/*
 * Strokes mosaic outlines into a picture's window, mapping each image point to window coordinates
 * first. The coloured frames draw into whatever port is current, while the exclusive-or pass sets
 * the picture's own port and restores the caller's afterwards.
 */
#include "mosaic/tile_display.h"

#include "mosaic/mosaic_pool.h"
#include "picture/tiles/picture.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "picture/display/view_geometry.h"

namespace {

void frame_outline(picture* p, const tile_outline* o) {
    if (!o || o->count < 1) return;
    Point at{};
    image_fixed_to_window_pt(p, o->points[0], &at);
    MoveTo(at.h, at.v);
    // Running to count inclusive reaches the closing point, a repeat of points[0], so the last
    // side is drawn too.
    for (int i = 1; i <= o->count; ++i) {
        image_fixed_to_window_pt(p, o->points[i], &at);
        LineTo(at.h, at.v);
    }
}

void frame_in(picture* p, const mosaic_tile* t, uint32_t rgb) {
    PenNormal();
    // Times 257 widens a byte to 16 bits with both ends exact: 0xFF becomes 0xFFFF.
    const RGBColor c{uint16_t(((rgb >> 16) & 0xFF) * 257), uint16_t(((rgb >> 8) & 0xFF) * 257),
                     uint16_t((rgb & 0xFF) * 257)};
    RGBForeColor(&c);
    frame_outline(p, t->outline);
    ForeColor(blackColor);
}

// Every tile's outline or grout outline in exclusive or: drawn twice, the window is as before.
void xor_outlines(picture* p, bool grout) {
    if (!p || !p->port || !p->tile_list.next) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(p->port);
    PenNormal();
    PenMode(patXor);
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next)
        frame_outline(p, grout ? as_tile(n)->grout : as_tile(n)->outline);
    // Back to the plain pen, or later drawing in this port would still be exclusive or.
    PenNormal();
    SetPort(saved);
}

}  // namespace

void draw_selected_tile(picture* p, const mosaic_tile* t) { frame_in(p, t, 0xFF0000); }

void draw_unselected_tile(picture* p, const mosaic_tile* t) { frame_in(p, t, p->grout_color & 0xFFFFFF); }

void draw_mosaic_tile_outlines(picture* p) {
    if (!p || !p->tile_list.next) return;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next)
        if (as_tile(n)->flags & tile_selected) draw_selected_tile(p, as_tile(n));
}

void draw_grout_outlines(picture* p) { xor_outlines(p, true); }

void draw_tile_outlines(picture* p) { xor_outlines(p, false); }
