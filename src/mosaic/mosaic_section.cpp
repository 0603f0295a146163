/*
 * Parses the big-endian tile section of a native file into a picture's style and tile lists. The
 * first word picks the layout: version_2 has a style table and tiles that name a style by number,
 * while version_1 tiles carry their own settings, for which a style is found or added. A tile is
 * linked into the list after both its outlines are read, so stopping early leaves whole tiles
 * behind. Exits that return true pass through finish; a bad marker or a cancel does not.
 */
#include "mosaic/mosaic_section.h"

#include <algorithm>
#include <initializer_list>

#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_outlines.h"
#include "mosaic/tile_render.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "ui/alerts.h"

namespace {

constexpr uint16_t version_1 = 0xFFFF;
constexpr uint16_t version_2 = 0xFFFE;
constexpr int16_t damaged_alert = 558;
constexpr int16_t memory_alert = 11;

// The eight settings; false when the data end first.
bool read_settings(be::Reader& c, tile_settings* s) {
    // Eight values of 4 bytes make 32, checked up front so that *s is not left half filled.
    if (!c.has(32)) return false;
    for (Fixed* f : {&s->width, &s->length, &s->pressure, &s->grout, &s->random_cut, &s->random_width,
                     &s->random_length, &s->random_grout})
        *f = c.i32();
    return true;
}

enum class outline_result : uint8_t { ok, short_data, no_memory };

// An outline of n corners, its closing point added and its bounds computed.
outline_result read_outline(be::Reader& c, uint16_t n, tile_outline** out) {
    // A corner is two 32-bit coordinates, 8 bytes. Testing before the allocation leaves nothing to
    // free when the data are short.
    if (!c.has(size_t(n) * 8)) return outline_result::short_data;
    tile_outline* o = alloc_tile_outline(int16_t(n));
    if (!o) return outline_result::no_memory;
    for (uint16_t i = 0; i < n; ++i) {
        o->points[i].x = c.i32();
        o->points[i].y = c.i32();
    }
    // The closing point sits at index n, one past the counted corners: for 3 corners points[3]
    // repeats points[0].
    o->points[n] = o->points[0];
    outline_bounds(o);
    *out = o;
    return outline_result::ok;
}

void finish(picture* p) {
    if (!list_is_empty(&p->tile_list)) alloc_coverage_map(p);
}

// A damaged section: the alert, and the tiles read so far kept.
bool damaged(picture* p) {
    message_alert(damaged_alert);
    finish(p);
    return true;
}

}  // namespace

bool read_mosaic_section(picture* p, const uint8_t* data, size_t length, int32_t position, double scale) {
    // A null next marks a list head that was not initialised yet; one that was keeps its entries
    // and is appended to.
    if (!p->tile_list.next) list_init(&p->tile_list);
    if (!p->style_list.next) list_init(&p->style_list);
    be::Reader c(data, length);
    const uint16_t marker = c.u16();
    if (c.failed()) return damaged(p);
    if (marker != version_1 && marker != version_2) {
        message_alert(damaged_alert);
        return false;
    }
    uint32_t count = 0;
    if (marker == version_2) {
        const int16_t styles = c.i16();
        count = c.u32();
        if (c.failed()) return damaged(p);
        for (int16_t i = 0; i < styles; ++i) {
            const uint16_t number = c.u16();
            tile_settings s;
            if (c.failed() || !read_settings(c, &s)) return damaged(p);
            tile_style* t = alloc_tile_style_record();
            if (!t) {
                message_alert(memory_alert);
                break;
            }
            t->number = int16_t(number);
            set_style_settings(t, s);
            list_insert(p->style_list.prev, &t->links);
        }
    } else {
        count = c.u32();
        if (c.failed()) return damaged(p);
    }
    const int32_t tiles = int32_t(count);
    for (int32_t i = 0; i < tiles; ++i) {
        // Progress follows the place in the whole file, scaled and clamped to what a uint16_t can
        // hold.
        const double at = (double(c.offset()) + double(position)) * scale;
        if (progress_update(uint16_t(std::clamp(at, 0.0, 65535.0)))) return false;
        const uint32_t colour = c.u32();
        int16_t style = 0;
        if (c.failed()) return damaged(p);
        if (marker == version_1) {
            tile_settings s;
            if (!read_settings(c, &s)) return damaged(p);
            style = find_or_add_tile_style(p, s);
            if (style < 0) {
                message_alert(memory_alert);
                break;
            }
        } else {
            style = c.i16();
            if (c.failed()) return damaged(p);
        }
        const uint16_t corners = c.u16(), grout_corners = c.u16();
        if (c.failed()) return damaged(p);
        if (corners < 2 || corners > 1000 || grout_corners < 1 || grout_corners > 1000) return damaged(p);
        mosaic_tile* tile = alloc_mosaic_tile();
        if (!tile) break;
        tile->color = colour;
        tile->style = style;
        // The outlines go straight into the tile, so that a failure in either leaves one object to
        // free.
        outline_result r = read_outline(c, corners, &tile->outline);
        if (r == outline_result::ok) r = read_outline(c, grout_corners, &tile->grout);
        if (r != outline_result::ok) {
            free_mosaic_tile(tile);
            // Short data count as damage; lack of memory ends the loop but still keeps the earlier
            // tiles.
            if (r == outline_result::short_data) return damaged(p);
            message_alert(memory_alert);
            break;
        }
        list_insert(p->tile_list.prev, &tile->links);
    }
    finish(p);
    return true;
}
