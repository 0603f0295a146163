// Laying the tiles of automatic tiling: one tile per triangle or per cell of the triangulation,
// each shrunk by half the grout width, coloured from the current colour or the clone source.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "brush/stores/clone_source.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "mosaic/auto_tiling.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_outlines.h"
#include "mosaic/tile_render.h"
#include "mosaic/triangulation.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "selection/mask_commands.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t laying_message = 480;      // of string list 1
constexpr int32_t tiles_per_purge = 1000;
// White, with the full fourth byte: filling the canvas with it leaves the mask clear, as the undo
// of the canvas (which gives back colours only) needs.
constexpr uint32_t auto_grout_color = 0xFFFFFFFF;

// The outline routines work on differences of corners in 16.16: a corner must lie within
// 16,383 pixels of the origin, so that any two differ by less than 16.16 can hold.
constexpr double corner_limit = 16383.0;

// v pixels as 16.16; false past the corner limit (a far circumcentre of a thin triangle, the
// bounding triangle of a very wide picture) or for a NaN.
bool to_fixed(double v, Fixed* out) {
    if (!(v > -corner_limit && v < corner_limit)) return false;
    *out = Fixed(std::trunc(v * 65536.0 + 0.5));
    return true;
}

int16_t whole_pixel(double v) { return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0)); }

uint32_t tile_colour(tri_point sample) {
    const method_block& m = current_method();
    uint32_t colour = current_colors().current_color;
    picture* source = clone_state().clone_source;
    if (m.use_clone_color && source) colour = get_picture_pixel(source, whole_pixel(sample.x), whole_pixel(sample.y));
    return vary_tile_color(colour, m.hue_variability, m.saturation_variability, m.value_variability);
}

bool meets_picture(const tile_outline* o, const picture* p) {
    const int64_t top = o->min_y >> 16, left = o->min_x >> 16;
    const int64_t bottom = (int64_t(o->max_y) + 0xFFFF) >> 16, right = (int64_t(o->max_x) + 0xFFFF) >> 16;
    return top < p->height && left < p->width && bottom > 0 && right > 0;
}

void out_of_memory(mosaic_tile* tile) {
    free_mosaic_tile(tile);
    message_alert(11);
}

// One tile through the corners; false when memory ran out and laying stops.
bool make_tile(picture* p, const std::vector<tri_point>& corners, tri_point sample) {
    const uint32_t colour = tile_colour(sample);
    mosaic_tile* tile = alloc_mosaic_tile();
    if (!tile) {
        message_alert(11);
        return false;
    }
    tile->color = colour & 0xFFFFFF;
    // The default laying settings, whatever the sliders say.
    tile->style = find_or_add_tile_style(p, tile_settings{});
    if (corners.size() > size_t(outline_points_max)) {
        free_mosaic_tile(tile);  // a cell of more corners than an outline holds
        return true;
    }
    const int16_t n = int16_t(corners.size());
    tile->outline = tile->style < 0 ? nullptr : alloc_tile_outline(n);
    if (!tile->outline) {
        out_of_memory(tile);
        return false;
    }
    for (int16_t i = 0; i < n; ++i)
        if (!to_fixed(corners[size_t(i)].x, &tile->outline->points[i].x) ||
            !to_fixed(corners[size_t(i)].y, &tile->outline->points[i].y)) {
            free_mosaic_tile(tile);
            return true;
        }
    tile->outline->points[n] = tile->outline->points[0];
    outline_bounds(tile->outline);
    if (!meets_picture(tile->outline, p)) {
        free_mosaic_tile(tile);
        return true;
    }
    const Fixed grout = mosaic().settings.grout;
    tile_outline* inset = inset_outline(tile->outline, -(grout / 2));
    // A small cell can shrink to a point without its edges turning: collapsed all the same.
    if (inset) outline_bounds(inset);
    if (!inset || outline_area2(inset) == 0) {
        if (inset) free_tile_outline(inset);
        free_mosaic_tile(tile);
        return true;
    }
    free_tile_outline(tile->outline);
    tile->outline = inset;
    list_insert(p->tile_list.prev, &tile->links);
    tile->grout = make_grout_outline(tile->outline, grout);
    if (!tile->grout) {
        list_remove(&tile->links);
        out_of_memory(tile);
        return false;
    }
    auto_tiling_state& a = auto_tiling();
    if (++a.auto_tiles_since_purge > tiles_per_purge) {
        restore_memory_reserve();
        a.auto_tiles_since_purge = 0;
    }
    if (Ptr e = NewPtr(sizeof(pending_tile))) {
        auto* node = new (e) pending_tile{{}, tile};
        list_insert(mosaic().pending.prev, &node->links);
    }
    p->modified = 1;
    return true;
}

}  // namespace

void lay_triangulation_tiles(subdivision* s, int16_t mode) {
    picture* p = current_picture;
    if (!p || !s) return;
    if (!p->tile_list.next) list_init(&p->tile_list);
    clear_pending_tiles();
    Str255 message;
    GetIndString(message, 1, laying_message);
    progress_start(message);
    const int32_t records = clear_edge_marks(s);
    std::vector<tri_point> corners;
    bool going = true;
    int32_t k = 0;
    for (list_node* l = s->edges.next; l != &s->edges && going; l = l->next, ++k) {
        for (int q : {0, 2}) {
            quarter_edge* e = &as_quad_edge(l)->q[q];
            if (e->mark) continue;
            if (mode == auto_tile_triangles) {
                quarter_edge* t1 = lnext(e);
                quarter_edge* t2 = lnext(t1);
                if (!ccw(org(e), org(t1), org(t2))) continue;
                e->mark = t1->mark = t2->mark = 1;
                const tri_point sample{(org(e).x + org(t2).x + org(t1).x) * 0.3333333333333333,
                                       (org(e).y + org(t2).y + org(t1).y) * 0.3333333333333333};
                corners.assign({org(e), org(t1), org(t2)});
                going = make_tile(p, corners, sample);
            } else if (walk_cell(e, mode, &corners)) {
                going = make_tile(p, corners, org(e));
            }
            if (!going) break;
        }
        progress_update(uint16_t(std::min<Fixed>(FixDiv(k, records), 65535)));
    }
    progress_end();
    mosaic_state& m = mosaic();
    record_lay_tiles(&m.pending);
    pending_tiles_to_undo(p);
}

bool lay_auto_tiles() {
    picture* p = current_picture;
    if (!p) return false;
    // The canvas is saved whole first; a cancel there leaves the picture as it was.
    if (!init_mosaic_with(auto_grout_color)) return false;
    reset_mosaic();
    lay_triangulation_tiles(triangulation().mosaic_subdivision, int16_t(auto_tiling().auto_tile_mode));
    rerender_mosaic_rect(p, 0, 0, Fixed(p->width) << 16, Fixed(p->height) << 16, true);
    clear_mask(0);
    return true;
}
