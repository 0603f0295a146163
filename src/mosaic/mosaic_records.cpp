/*
 * Turns mosaic actions into script records and plays such records back. One handler per command
 * takes an op code and registers the command, parses text into a record, prints a record as text,
 * plays it on the current picture or describes its fields. The changes themselves sit in functions
 * shared by the dialog and play back, which alter the picture and, for most commands, keep undo
 * data and write the record. Records that hold a list have an 8-byte header, a 4-byte count and
 * then the entries, and the count is checked against the header's length before the entries are
 * read.
 */
#include "mosaic/mosaic_records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/mosaic_undo.h"
#include "mosaic/tile_outlines.h"
#include "mosaic/tile_render.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "script/bare_command.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t command_requirements = 2;
constexpr uint32_t lay_tile_fixed_bytes = 40;   // colour, eight settings, two counts

double as_double(Fixed v) { return v / 65536.0; }

// `length` covers these 8 header bytes as well, so a record with a single 4-byte value is
// announced as 12 and the caller must write exactly 4 more bytes.
void record_header_and(uint16_t id, uint32_t length) {
    script_record_header h{id, 0, length};
    record_bytes(&h, 8, bo_header);
}

bool get_long(script_session* s, uint32_t* v) { return session_get_bytes(s, v, 4, bo_long) == 0; }
bool get_fixed(script_session* s, Fixed* v) { return session_get_bytes(s, v, 4, bo_fixed) == 0; }

// Expects the three keywords in this order, each with a value from 0 to 255, and packs them as
// 0x00RRGGBB: red 255 green 128 blue 0 gives 0xFF8000. `out` is written only when all three were
// read.
bool read_rgb(char** c, uint32_t* out) {
    int16_t r, g, b;
    if (!read_short_arg(c, "red", &r, 0, 255) || !read_short_arg(c, "green", &g, 0, 255) ||
        !read_short_arg(c, "blue", &b, 0, 255))
        return false;
    *out = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    return true;
}

// The top byte of the colour is left out of the text: 0xFFC0C0C0 prints as red 192 green 192 blue
// 192.
void rgb_text(char* out, size_t n, uint32_t c) {
    std::snprintf(out, n, "red %d green %d blue %d", int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255));
}

// The limits of a 16.16 number; the upper one lies just under 32768, which would no longer fit in
// 32 bits.
constexpr double fixed_min = -32768.0, fixed_max = 32767.99998;

// The middle of the bounds, used to name a tile in a record. The sum is made in 64 bits because
// two valid coordinates can overflow 32: 20000.0 + 20000.0 is already past the 16.16 range.
FixedPoint centre_of(const tile_outline* o) {
    return {Fixed((int64_t(o->min_x) + o->max_x) / 2), Fixed((int64_t(o->min_y) + o->max_y) / 2)};
}

// A count the record's length can hold, each entry taking `entry` bytes after the 12 of the
// header and count.
bool count_fits(const script_record_header* h, uint32_t n, uint32_t entry) {
    // Dividing the length, not multiplying the count, keeps a huge damaged count from wrapping
    // round to a small product. With length 36 and 8-byte entries, (36 - 12) / 8 allows at most 3.
    return h && h->length >= 12 && n <= (h->length - 12) / entry;
}

void bad_record(const char* name) {
    char text[96];
    std::snprintf(text, sizeof text, "The %s record is damaged: its counts do not fit its length.", name);
    text_alert(text);
}

// ---- lay_tiles ------------------------------------------------------------------------------

const char* const setting_keywords[8] = {"width", "length", "pressure", "grout",
                                          "random_cut", "random_width", "random_length", "random_grout"};

// One tile as it stands in a record. p counts the corners of the outline and q those of the grout
// outline; `points` has the outline first and the grout from index 2 * p on, both without the
// repeated closing corner.
struct tile_fields {
    uint32_t color = 0;
    Fixed settings[8] = {};
    int16_t p = 0, q = 0;
    std::vector<Fixed> points;  // 2 (p + q) values, x then y
};

// Each corner takes 8 bytes, so a tile with 4 outline and 4 grout corners takes 40 + 64 = 104.
uint32_t tile_record_bytes(int16_t p, int16_t q) { return lay_tile_fixed_bytes + 8u * uint32_t(p + q); }

// The order here is that of setting_keywords, of the stored record and of settings_from; a change
// to one has to be made in all of them, or values end up under the wrong setting.
void settings_array(const tile_settings& t, Fixed out[8]) {
    Fixed v[8] = {t.width, t.length, t.pressure, t.grout, t.random_cut, t.random_width, t.random_length,
                  t.random_grout};
    std::copy(v, v + 8, out);
}

tile_settings settings_from(const Fixed v[8]) { return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}; }

// Writes one tile either into a script session or, when `s` is null, to the recorder. Sharing the
// code keeps parsed and recorded tiles in the same layout, the one get_tile reads. The byte count
// of the points is passed in 16 bits; two outlines of outline_points_max corners need 16000 bytes,
// which fits.
void put_tile(script_session* s, const tile_fields& t) {
    auto put = [&](const void* d, uint16_t n, int16_t type) {
        if (s) session_put_bytes(s, d, n, type);
        else record_bytes(d, n, type);
    };
    put(&t.color, 4, bo_fixed);
    put(t.settings, 32, bo_fixed);
    int16_t counts[2] = {t.p, t.q};
    put(counts, 4, bo_short);
    put(t.points.data(), uint16_t(t.points.size() * 4), bo_fixed);
}

void outline_values(const tile_outline* o, std::vector<Fixed>& out) {
    for (int i = 0; i < o->count; ++i) {
        out.push_back(o->points[i].x);
        out.push_back(o->points[i].y);
    }
}

// Rebuilds an outline from bare x, y pairs. The closing corner that records omit is put back, and
// the bounds are worked out because redrawing and centre_of read them. Gives null when the count
// is out of range or the pool has no room.
tile_outline* outline_of(const Fixed* v, int16_t n) {
    tile_outline* o = alloc_tile_outline(n);
    if (!o) return nullptr;
    for (int i = 0; i < n; ++i) o->points[i] = {v[2 * i], v[2 * i + 1]};
    o->points[n] = o->points[0];
    outline_bounds(o);
    return o;
}

// Reads the text form of lay_tiles: the opening line, then for each tile a settings line and one
// line per corner, then end_lay_tiles. `total` grows with each tile from the 12 bytes of header
// and count.
bool parse_lay_tiles(script_session* s, char** c) {
    char line[text_line_max];
    int32_t n = 0, length = 0;
    if (!read_long_arg(c, "tiles", &n, 0, 1000000) || !read_long_arg(c, "length", &length, INT32_MIN, INT32_MAX) ||
        !expect_end_of_line(c))
        return false;
    // The tiles are gathered here first and written only after the last line has passed, so a
    // mistake anywhere in the text leaves no half-written record.
    std::vector<tile_fields> tiles;
    uint32_t total = 12;
    for (int32_t i = 0; i < n; ++i) {
        tile_fields t;
        if (!expect_keyword_line(c, line, "mosaic_tile") || !expect_keyword(c, "color") || !read_rgb(c, &t.color))
            return false;
        for (int k = 0; k < 8; ++k)
            if (!read_fixed_arg(c, setting_keywords[k], &t.settings[k], fixed_min, fixed_max)) return false;
        if (!read_short_arg(c, "n_pts", &t.p, lay_tiles_points_min, lay_tiles_points_max) ||
            !read_short_arg(c, "n_out_pts", &t.q, lay_tiles_grout_points_min, lay_tiles_points_max) ||
            !expect_end_of_line(c))
            return false;
        // One loop reads both outlines: the first t.p lines belong to the tile, the next t.q to
        // its grout.
        for (int k = 0; k < t.p + t.q; ++k) {
            Fixed x, y;
            if (!expect_keyword_line(c, line, "mosaic_tile_boundary_point") ||
                !read_fixed_arg(c, "x", &x, fixed_min, fixed_max) || !read_fixed_arg(c, "y", &y, fixed_min, fixed_max) ||
                !expect_end_of_line(c))
                return false;
            t.points.push_back(x);
            t.points.push_back(y);
        }
        total += tile_record_bytes(t.p, t.q);
        tiles.push_back(std::move(t));
    }
    if (!expect_keyword_line(c, line, "end_lay_tiles") || !expect_end_of_line(c)) return false;
    // The length must be what the lines hold, or the record would not read back.
    if (uint32_t(length) != total) {
        // One tile with 4 and 4 corners makes a total of 12 + 104 = 116, so a stated length of 100
        // is reported as below the minimum and 120 as above the maximum.
        set_parse_error(uint32_t(length) < total ? parse_below_minimum : parse_above_maximum);
        return false;
    }
    emit_header(s, id_lay_tiles, 0, total);
    uint32_t count = uint32_t(n);
    session_put_bytes(s, &count, 4, bo_fixed);
    for (const tile_fields& t : tiles) put_tile(s, t);
    return true;
}

// Reads one tile's fields; false at a failed read or a count out of range or past the record.
bool get_tile(script_session* s, uint32_t* left, tile_fields* t) {
    // `left` is what remains of the record's own bytes. It is tested before each part is read and
    // lowered afterwards, so that damaged counts cannot carry the reading on into the next record.
    if (*left < lay_tile_fixed_bytes) return false;
    int16_t counts[2];
    if (!get_fixed(s, reinterpret_cast<Fixed*>(&t->color)) || session_get_bytes(s, t->settings, 32, bo_fixed) ||
        session_get_bytes(s, counts, 4, bo_short))
        return false;
    *left -= lay_tile_fixed_bytes;
    t->p = counts[0];
    t->q = counts[1];
    // The counts are tested before they size the vector. With 60 bytes left, counts of 4 and 4
    // would need 64, so the tile is refused.
    if (t->p < lay_tiles_points_min || t->p > lay_tiles_points_max || t->q < lay_tiles_grout_points_min ||
        t->q > lay_tiles_points_max || 8u * uint32_t(t->p + t->q) > *left)
        return false;
    t->points.resize(size_t(2 * (t->p + t->q)));
    if (session_get_bytes(s, t->points.data(), uint16_t(t->points.size() * 4), bo_fixed)) return false;
    *left -= 8u * uint32_t(t->p + t->q);
    return true;
}

bool print_lay_tiles(script_session* s, const script_record_header* h) {
    uint32_t n = 0;
    if (!get_long(s, &n)) return false;
    char text[512];
    std::snprintf(text, sizeof text, "lay_tiles tiles %ld length %ld\n", long(n), long(h->length));
    write_script_text_line(text);
    // The opening line is already written at this point, so a damaged record still shows the count
    // and length it claims.
    if (!count_fits(h, n, lay_tile_fixed_bytes)) return false;
    uint32_t left = h->length - 12;
    for (uint32_t i = 0; i < n; ++i) {
        tile_fields t;
        if (!get_tile(s, &left, &t)) return false;
        char rgb[64];
        rgb_text(rgb, sizeof rgb, t.color);
        const Fixed* v = t.settings;
        std::snprintf(text, sizeof text,
                      "  mosaic_tile color %s width %5.2f length %5.2f pressure %5.2f grout %5.2f random_cut %5.2f "
                      "random_width %5.2f random_length %5.2f random_grout %5.2f n_pts %d n_out_pts %d\n",
                      rgb, as_double(v[0]), as_double(v[1]), as_double(v[2]), as_double(v[3]), as_double(v[4]),
                      as_double(v[5]), as_double(v[6]), as_double(v[7]), t.p, t.q);
        write_script_text_line(text);
        // Two values make one point, hence the step of 2; the outline's corners and the grout's
        // are printed in one run, told apart only by n_pts and n_out_pts.
        for (size_t k = 0; k < t.points.size(); k += 2) {
            std::snprintf(text, sizeof text, "    mosaic_tile_boundary_point x %5.2f y %5.2f\n", as_double(t.points[k]),
                          as_double(t.points[k + 1]));
            write_script_text_line(text);
        }
    }
    write_script_text_line("end_lay_tiles\n");
    return true;
}

// Lays the record's tiles at the end of the current picture's list and notes each in the pending
// list. The area they cover is then redrawn once, the pending tiles are recorded as a new
// lay_tiles, and they pass to undo as one step.
bool play_lay_tiles(script_session* s, const script_record_header* h) {
    picture* p = current_picture;
    uint32_t n = 0;
    if (!p || !get_long(s, &n)) return false;
    if (!count_fits(h, n, lay_tile_fixed_bytes)) {
        bad_record("lay_tiles");
        return false;
    }
    mosaic_state& m = mosaic();
    // Pending entries from earlier laying must be gone first, or they would be recorded and made
    // undoable together with these tiles.
    clear_pending_tiles();
    uint32_t left = h->length - 12;
    outline_box box;
    bool ok = true;
    for (uint32_t i = 0; i < n; ++i) {
        tile_fields t;
        // A tile that cannot be read ends the loop without clearing `ok`; the tiles laid before it
        // stay and are redrawn and recorded below.
        if (!get_tile(s, &left, &t)) break;
        mosaic_tile* tile = alloc_mosaic_tile();
        if (!tile) {
            ok = false;
            break;
        }
        // The head's prev is the last node, so the tile goes to the end and the list keeps its
        // laying order.
        list_insert(p->tile_list.prev, &tile->links);
        tile->color = t.color & 0xFFFFFF;
        // Tiles store only a style number. The eight settings are looked up among the picture's
        // styles, and a style is added when none fits.
        tile->style = find_or_add_tile_style(p, settings_from(t.settings));
        tile->outline = outline_of(t.points.data(), t.p);
        tile->grout = outline_of(t.points.data() + 2 * t.p, t.q);
        // The entry is asked for only when both outlines exist, so the single null test below
        // catches a failure of any of the three.
        Ptr entry = tile->outline && tile->grout ? NewPtr(sizeof(pending_tile)) : nullptr;
        if (!entry) {
            // The tile is already in the picture's list, so it has to be unlinked before it is
            // freed; free_mosaic_tile copes with an outline that was not made.
            list_remove(&tile->links);
            free_mosaic_tile(tile);
            ok = false;
            break;
        }
        auto* pt = reinterpret_cast<pending_tile*>(entry);
        pt->tile = tile;
        list_insert(m.pending.prev, &pt->links);
        box.widen(tile->outline);
        box.widen(tile->grout);
    }
    if (box.any) rerender_mosaic_rect(p, box.min_x, box.min_y, box.max_x, box.max_y, false);
    // Recording reads the pending list, so it has to come before that list is handed over to undo.
    if (!list_is_empty(&m.pending)) {
        p->modified = 1;
        record_lay_tiles(&m.pending);
        pending_tiles_to_undo(p);
    }
    return ok;
}

bool describe_lay_tiles(script_session* s, const script_record_header* h) {
    uint32_t n = 0;
    if (!describe_param_int32_range(321, session_get_address(s), 0, 1000000) || !get_long(s, &n)) return false;
    if (!count_fits(h, n, lay_tile_fixed_bytes)) return false;
    static const int16_t labels[8] = {325, 326, 327, 328, 333, 334, 335, 336};
    static const uint16_t steps[8] = {10, 10, 1, 10, 1, 1, 1, 1};  // hundredths
    for (uint32_t i = 0; i < n; ++i) {
        // The session stands at the start of a tile here, and the offsets below count from it:
        // colour at 0, settings from 4, the two corner counts at 36 and 38, corners from 40. The x
        // of the third corner is thus at 40 + 16 = 56.
        uint32_t at = session_get_address(s);
        if (!describe_param_color(324, at)) return false;
        for (int k = 0; k < 8; ++k)
            if (!describe_param_fixed_range(labels[k], at + 4 + 4 * uint32_t(k), steps[k], 0, 0x7FFFFFFF)) return false;
        if (!describe_param_int16(329, at + 36, 0) || !describe_param_int16(330, at + 38, 0)) return false;
        uint32_t left = h->length - 12;
        tile_fields t;
        // This read supplies the corner counts for the loop below and leaves the session at the
        // next tile, which is why `at` was taken beforehand.
        if (!get_tile(s, &left, &t)) return false;
        uint32_t pts = at + lay_tile_fixed_bytes;
        for (int k = 0; k < t.p + t.q; ++k)
            if (!describe_param_fixed_range(331, pts + 8 * uint32_t(k), 1, fixed_min * 65536, 0x7FFFFFFF) ||
                !describe_param_fixed_range(332, pts + 8 * uint32_t(k) + 4, 1, fixed_min * 65536, 0x7FFFFFFF))
                return false;
    }
    return true;
}

// ---- erase_tiles and color_tiles --------------------------------------------------------------

struct located {
    // A tile has no number in a record. It is named by a point, which play back looks up with
    // tile_at_point, so the result depends on the tiles the picture holds at that moment.
    Fixed x = 0, y = 0;
    uint32_t color = 0;
};

// Parses erase_tiles and color_tiles, which differ only in the colour after each point. The lines
// are collected before anything is written, as in parse_lay_tiles.
bool parse_located(script_session* s, char** c, const char* keyword, uint16_t id, bool with_color) {
    char line[text_line_max];
    int32_t n = 0;
    if (!read_long_arg(c, "tiles", &n, 0, 1000000) || !expect_end_of_line(c)) return false;
    std::vector<located> v;
    for (int32_t i = 0; i < n; ++i) {
        located l;
        if (!expect_keyword_line(c, line, "tile_location") || !read_fixed_arg(c, "x", &l.x, fixed_min, fixed_max) ||
            !read_fixed_arg(c, "y", &l.y, fixed_min, fixed_max))
            return false;
        if (with_color && (!expect_keyword(c, "color") || !read_rgb(c, &l.color))) return false;
        if (!expect_end_of_line(c)) return false;
        v.push_back(l);
    }
    char end[32];
    std::snprintf(end, sizeof end, "end_%s", keyword);
    if (!expect_keyword_line(c, line, end) || !expect_end_of_line(c)) return false;
    // Entries have a fixed size, so the text needs no length: three recoloured tiles make 12 + 3 *
    // 12 = 48 bytes, three erased ones 12 + 3 * 8 = 36.
    const uint32_t entry = with_color ? 12 : 8;
    emit_header(s, id, 0, 12 + entry * uint32_t(n));
    uint32_t count = uint32_t(n);
    session_put_bytes(s, &count, 4, bo_fixed);
    for (const located& l : v) {
        Fixed xy[2] = {l.x, l.y};
        session_put_bytes(s, xy, 8, bo_fixed);
        if (with_color) session_put_bytes(s, &l.color, 4, bo_long);
    }
    return true;
}

bool get_located(script_session* s, bool with_color, located* l) {
    Fixed xy[2];
    if (session_get_bytes(s, xy, 8, bo_fixed)) return false;
    l->x = xy[0];
    l->y = xy[1];
    // Without a colour in the record the entry is complete after the point, and l->color keeps its
    // old value.
    return !with_color || get_long(s, &l->color);
}

bool print_located(script_session* s, const script_record_header* h, const char* keyword, bool with_color) {
    uint32_t n = 0;
    if (!get_long(s, &n)) return false;
    char text[160];
    std::snprintf(text, sizeof text, "%s tiles %ld\n", keyword, long(n));
    write_script_text_line(text);
    if (!count_fits(h, n, with_color ? 12 : 8)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        located l;
        if (!get_located(s, with_color, &l)) return false;
        // `k` is the length of the text so far and the place where the colour goes on. The
        // coordinates take at most 39 characters and the colour 33, so the line and its newline
        // stay well within the 160 bytes.
        int k = std::snprintf(text, sizeof text, "  tile_location x %5.2f y %5.2f", as_double(l.x), as_double(l.y));
        if (with_color) {
            char rgb[64];
            rgb_text(rgb, sizeof rgb, l.color);
            std::snprintf(text + k, sizeof text - size_t(k), " color %s", rgb);
        }
        std::strcat(text, "\n");
        write_script_text_line(text);
    }
    std::snprintf(text, sizeof text, "end_%s\n", keyword);
    write_script_text_line(text);
    return true;
}

bool describe_located(script_session* s, const script_record_header* h, bool with_color) {
    uint32_t n = 0;
    if (!describe_param_int32_range(321, session_get_address(s), 0, 1000000) || !get_long(s, &n)) return false;
    if (!count_fits(h, n, with_color ? 12 : 8)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        // Taken before the entry is read: x is at this address, y 4 bytes on and the colour, if
        // there is one, 8 bytes on. The get_located call at the end of the loop moves the session
        // to the next entry.
        uint32_t at = session_get_address(s);
        if (!describe_param_fixed_range(331, at, 1, int32_t(0x80000000u), 0x7FFFFFFF) ||
            !describe_param_fixed_range(332, at + 4, 1, int32_t(0x80000000u), 0x7FFFFFFF))
            return false;
        if (with_color && !describe_param_color(324, at + 8)) return false;
        located l;
        if (!get_located(s, with_color, &l)) return false;
    }
    return true;
}

// Without a current picture the command counts as done and returns true; only a count that does
// not fit the length is reported as a failure.
bool play_erase_tiles(script_session* s, const script_record_header* h) {
    picture* p = current_picture;
    uint32_t n = 0;
    if (!p || !get_long(s, &n)) return true;
    if (!count_fits(h, n, 8)) {
        bad_record("erase_tiles");
        return false;
    }
    // Opened by the first erase and passed to the later ones, so the whole command is undone in
    // one step.
    undo_record* r = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        located l;
        if (!get_located(s, false, &l)) break;
        mosaic_tile* t = tile_at_point({l.x, l.y});
        // Points that hit no tile are passed over, and so are edge tiles, which set_respect_edge
        // lays and removes.
        if (t && !is_edge_tile(t)) erase_mosaic_tile(p, t, &r);
    }
    // `r` is still null when nothing was erased or no undo could be started, and then no record is
    // written, since the recorder takes its tiles from the undo entries.
    if (r) record_erase_tiles(r);
    return true;
}

bool play_color_tiles(script_session* s, const script_record_header* h) {
    picture* p = current_picture;
    uint32_t n = 0;
    if (!p || !get_long(s, &n)) return true;
    if (!count_fits(h, n, 12)) {
        bad_record("color_tiles");
        return false;
    }
    undo_record* r = nullptr;
    outline_box box;
    // Each tile gets its new colour first and the area of all of them is redrawn once afterwards.
    // Only the outlines widen the box, as a new colour leaves the shapes and the grout as they
    // were.
    for (uint32_t i = 0; i < n; ++i) {
        located l;
        if (!get_located(s, true, &l)) break;
        mosaic_tile* t = tile_at_point({l.x, l.y});
        if (!t) continue;
        recolor_mosaic_tile(p, t, l.color, &r);
        box.widen(t->outline);
    }
    if (box.any) rerender_mosaic_rect(p, box.min_x, box.min_y, box.max_x, box.max_y, false);
    if (r) record_color_tiles(r);
    return true;
}

// ---- The one-colour records -------------------------------------------------------------------

bool colour_command(int16_t op, script_session* s, void* arg, uint16_t id, const char* keyword, bool named,
                    script_handler self, void (*play)(uint32_t)) {
    // Serves init_mosaic and grout_color_change, whose records hold one colour. `named` puts the
    // word grout_color before the three numbers in parsing and printing alike, so printed text can
    // be parsed again: "init_mosaic grout_color red 192 green 192 blue 192" against
    // "grout_color_change red 192 green 192 blue 192".
    switch (op) {
    case op_register:
        register_keyword(keyword, self);
        register_command(id, self, command_requirements);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        uint32_t v = 0;
        if ((named && !expect_keyword(c, "grout_color")) || !read_rgb(c, &v) || !expect_end_of_line(c)) return false;
        emit_header(s, id, 0, 12);
        session_put_bytes(s, &v, 4, bo_long);
        return true;
    }
    case op_print: {
        uint32_t v = 0;
        if (!get_long(s, &v)) return false;
        char rgb[64], text[128];
        rgb_text(rgb, sizeof rgb, v);
        std::snprintf(text, sizeof text, "%s%s %s\n", keyword, named ? " grout_color" : "", rgb);
        write_script_text_line(text);
        return true;
    }
    case op_play: {
        uint32_t v = 0;
        if (!get_long(s, &v)) return false;
        play(v);
        return true;
    }
    case op_describe:
        return describe_param_color(106, session_get_address(s)) && get_long(s, nullptr);
    default:
        return true;
    }
}

// Drops the result of init_mosaic_with, because colour_command takes a play function that returns
// nothing; a cancelled start therefore still counts as played.
void play_init_mosaic(uint32_t v) { init_mosaic_with(v); }

void play_reset() { reset_mosaic(); }

void play_alloc_fd() {
    picture* p = current_picture;
    if (!p) return;
    alloc_coverage_map(p);
    record_command(id_alloc_fd);
    alloc_tile_buffers(p);
}

}  // namespace

// ---- Commands the dialog shares with play back ----------------------------------------------

void erase_mosaic_tile(picture* p, mosaic_tile* t, undo_record** r) {
    // The caller starts with a null `*r`; the first erase opens the undo record and later ones add
    // to it. If undo cannot be started, `*r` stays null and the next call tries again.
    if (!*r && begin_undo(p, 28, id_erase_tiles)) *r = newest_undo_record(p);
    // The neighbour in front has to be read while the tile is still linked; undo needs it to put
    // the tile back at its place in the laying order.
    list_node* pred = t->links.prev;
    list_remove(&t->links);
    const tile_outline* o = t->outline;
    // Redrawn after the tile has left the list, so that it is no longer painted, and before the
    // line below may free it together with the outline `o` points to.
    rerender_mosaic_rect(p, o->min_x, o->min_y, o->max_x, o->max_y, false);
    // Without an undo record nothing could bring it back.
    if (!*r || !add_tile_entry(*r, t, pred, false)) free_mosaic_tile(t);
    p->modified = 1;
}

void recolor_mosaic_tile(picture* p, mosaic_tile* t, uint32_t colour, undo_record** r) {
    // Undo is opened once for a run of tiles, as in erase_mosaic_tile. Nothing is redrawn here:
    // the caller gathers the area and does that once.
    if (!*r && begin_undo(p, 29, id_color_tiles)) *r = newest_undo_record(p);
    // The entry takes the old colour, so it must be added before the next line overwrites it.
    if (*r) add_recolor_entry(*r, t, t->color);
    t->color = colour & 0xFFFFFF;
    p->modified = 1;
}

void rerender_whole_mosaic() {
    picture* p = current_picture;
    if (!p) return;
    // The shift turns pixels into 16.16 picture coordinates: a width of 640 becomes 41943040.
    rerender_mosaic_rect(p, 0, 0, Fixed(p->width) << 16, Fixed(p->height) << 16, true);
    p->modified = 1;
    record_command(id_rerender_mosaic);
}

void render_mosaic_into_mask_recorded() {
    picture* p = current_picture;
    if (!p) return;
    render_mosaic_into_mask();
    record_command(id_render_tiles_into_mask);
    p->modified = 1;
}

// ---- Recorders ----------------------------------------------------------------------------------

void record_lay_tiles(list_node* pending) {
    // The header comes first in the record and needs the full length, so the tiles are copied into
    // a vector and added up before anything is written.
    picture* p = current_picture;
    std::vector<tile_fields> tiles;
    uint32_t total = 12;
    for (list_node* n = pending->next; n != pending; n = n->next) {
        const mosaic_tile* t = reinterpret_cast<pending_tile*>(n)->tile;
        // Tiles lacking an outline are left out of both the total and the count, which is taken
        // from the vector, so the two always agree.
        if (!t->outline || !t->grout) continue;
        tile_fields f;
        f.color = t->color;
        const tile_style* st = find_style_in(p, t->style);
        // When the picture no longer has the tile's style, the current settings of the dialog are
        // recorded in its place.
        settings_array(st ? settings_of(st) : mosaic().settings, f.settings);
        f.p = t->outline->count;
        f.q = t->grout->count;
        outline_values(t->outline, f.points);
        outline_values(t->grout, f.points);
        total += tile_record_bytes(f.p, f.q);
        tiles.push_back(std::move(f));
    }
    record_header_and(id_lay_tiles, total);
    uint32_t count = uint32_t(tiles.size());
    record_bytes(&count, 4, bo_fixed);
    for (const tile_fields& f : tiles) put_tile(nullptr, f);
}

void record_erase_tiles(undo_record* r) {
    uint32_t n = 0;
    // A first pass counts the entries for the header, a second writes them. The test of `e` ends
    // the loop at once for a list that was never set up; three tiles give a length of 12 + 24 =
    // 36.
    for (list_node* e = r->tile_entries.next; e && e != &r->tile_entries; e = e->next) ++n;
    record_header_and(id_erase_tiles, 12 + 8 * n);
    record_bytes(&n, 4, bo_fixed);
    for (list_node* e = r->tile_entries.next; e && e != &r->tile_entries; e = e->next) {
        // The tile has left the picture but is still held by its undo entry, so its outline can be
        // read. The centre of its bounds is what play_erase_tiles will search with.
        FixedPoint c = centre_of(as_undo_entry(e)->tile->outline);
        Fixed xy[2] = {c.x, c.y};
        record_bytes(xy, 8, bo_fixed);
    }
}

void record_color_tiles(undo_record* r) {
    uint32_t n = 0;
    for (list_node* e = r->recolor_entries.next; e && e != &r->recolor_entries; e = e->next) ++n;
    record_header_and(id_color_tiles, 12 + 12 * n);
    record_bytes(&n, 4, bo_fixed);
    for (list_node* e = r->recolor_entries.next; e && e != &r->recolor_entries; e = e->next) {
        // Called after the recolouring: t->color is already the new colour, while the undo entry
        // keeps the old one. The record must carry the new one to repeat the change.
        const mosaic_tile* t = as_undo_entry(e)->tile;
        FixedPoint c = centre_of(t->outline);
        Fixed xy[2] = {c.x, c.y};
        record_bytes(xy, 8, bo_fixed);
        record_bytes(&t->color, 4, bo_long);
    }
}

void record_init_mosaic(uint32_t grout) {
    record_header_and(id_init_mosaic, 12);
    record_bytes(&grout, 4, bo_long);
}

void record_grout_color_change(uint32_t grout) {
    record_header_and(id_grout_color_change, 12);
    record_bytes(&grout, 4, bo_long);
}

void record_respect_edge(int16_t on) {
    // 8 bytes of header and a 2-byte value.
    record_header_and(id_respect_edge, 10);
    record_bytes(&on, 2, bo_short);
}

// ---- Cores --------------------------------------------------------------------------------------

bool init_mosaic_with(uint32_t grout) {
    // Starts a mosaic on the current picture: saves the canvas for undo, sets the grout and lets
    // the canvas start do the rest. Returns false without a picture, when the user cancels or when
    // the canvas cannot be started.
    picture* p = current_picture;
    if (!p) return false;
    if (begin_undo(p, 30, id_init_mosaic)) {
        // The canvas is saved a band of tile rows at a time, so that Command-period can stop it.
        bool cancelled = false;
        progress_begin(reinterpret_cast<const unsigned char*>("\0"), true);
        // A height of 300 gives the bands 0 to 120, 120 to 240 and 240 to 300; after the first,
        // progress stands at 120 * 65535 / 300 = 26214 of 65535.
        for (int32_t top = 0; top < p->height && !cancelled; top += 120) {
            Rect band{int16_t(top), 0, int16_t(std::min<int32_t>(top + 120, p->height)), p->width};
            undo_save_rect_tiles(p, &band);
            cancelled = progress_update(uint16_t(int64_t(band.bottom) * 65535 / p->height));
        }
        progress_end();
        if (cancelled || user_abort()) {
            // Cancelled while saving: the picture stays as it was and nothing is recorded.
            if (undo_record* r = newest_undo_record(p)) {
                // The newest record is the one begun above and holds only part of the canvas, so
                // it is unlinked and freed before anyone can undo with it.
                list_remove(&r->links);
                free_undo_record(r);
            }
            // The abort has been dealt with here; left set, the flag would still be found by the
            // next user_abort test.
            set_user_abort(0);
            return false;
        }
    }
    // start_mosaic_canvas is given no colour, so the grout has to be in the picture before the
    // call.
    p->grout_color = grout;
    // The canvas start records init_mosaic.
    if (!start_mosaic_canvas()) return false;
    alloc_tile_buffers(p);
    p->modified = 1;
    return true;
}

void change_grout_color(uint32_t grout) {
    picture* p = current_picture;
    if (!p) return;
    // The old colour goes into the undo record before the field is overwritten.
    if (begin_undo(p, 31, id_grout_color_change)) newest_undo_record(p)->old_grout_color = p->grout_color;
    // Colours parsed from text have a zero top byte, so it is filled in here: 0x00C0C0C0 becomes
    // 0xFFC0C0C0. The record written below carries the filled-in value.
    p->grout_color = grout | 0xFF000000u;
    rerender_mosaic_rect(p, 0, 0, Fixed(p->width) << 16, Fixed(p->height) << 16, true);
    p->modified = 1;
    record_grout_color_change(p->grout_color);
}

// Takes all tiles out of the picture under one undo record and paints the canvas in the grout
// colour. Tiles that undo cannot hold are freed.
void reset_mosaic() {
    picture* p = current_picture;
    if (!p) return;
    undo_record* r = nullptr;
    while (!list_is_empty(&p->tile_list)) {
        mosaic_tile* t = as_tile(p->tile_list.next);
        if (!r && begin_undo(p, 28, id_erase_tiles)) r = newest_undo_record(p);
        // Tiles leave from the front, so `pred` is the list head for each of them; putting them
        // back in reverse order restores the laying order.
        list_node* pred = t->links.prev;
        list_remove(&t->links);
        if (!r || !add_tile_entry(r, t, pred, false)) free_mosaic_tile(t);
    }
    mosaic_state& m = mosaic();
    m.respect_edge = false;
    // The edge tiles went with the others in the loop above, so the table must not go on pointing
    // at them.
    for (mosaic_tile*& e : m.edge_tiles) e = nullptr;
    // The colour only: the mask bytes stay, so that undoing the reset gives the canvas back.
    fill_picture_rect(p, &p->whole_rect, p->grout_color, false, false);
    p->modified = 1;
    invalidate_image_rect(p, &p->whole_rect);
    record_command(id_reset_mosaic);
}

void set_respect_edge(int16_t on) {
    picture* p = current_picture;
    if (!p) return;
    mosaic_state& m = mosaic();
    // Only the low byte decides: 1 turns the setting on, 256 leaves it off. The record below
    // stores the value as it was given.
    m.respect_edge = (on & 0xFF) != 0;
    if (m.respect_edge) lay_edge_tiles();
    else remove_edge_tiles();
    p->modified = 1;
    record_respect_edge(on);
}

// ---- Handlers -----------------------------------------------------------------------------------

bool lay_tiles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    // `h` goes to printing, playing and describing, which test the tile count against its length;
    // parsing makes a header of its own. An op without a case succeeds and does nothing.
    switch (op) {
    case op_register:
        register_keyword("lay_tiles", lay_tiles);
        register_command(id_lay_tiles, lay_tiles, command_requirements);
        return true;
    case op_parse: return parse_lay_tiles(s, handler_cursor(arg));
    case op_print: return print_lay_tiles(s, h);
    case op_play: return play_lay_tiles(s, h);
    case op_describe: return describe_lay_tiles(s, h);
    default: return true;
    }
}

bool erase_tiles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("erase_tiles", erase_tiles);
        register_command(id_erase_tiles, erase_tiles, command_requirements);
        return true;
    // The same keyword is used for registering, parsing and printing, and the closing line is
    // built from it as "end_" plus the keyword, so the three must stay equal.
    case op_parse: return parse_located(s, handler_cursor(arg), "erase_tiles", id_erase_tiles, false);
    case op_print: return print_located(s, h, "erase_tiles", false);
    case op_play: return play_erase_tiles(s, h);
    case op_describe: return describe_located(s, h, false);
    default: return true;
    }
}

bool color_tiles(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("color_tiles", color_tiles);
        register_command(id_color_tiles, color_tiles, command_requirements);
        return true;
    // The final true asks for a colour with each point; parsing, printing and describing have to
    // agree on it, as it sets the entry size to 12 bytes instead of 8.
    case op_parse: return parse_located(s, handler_cursor(arg), "color_tiles", id_color_tiles, true);
    case op_print: return print_located(s, h, "color_tiles", true);
    case op_play: return play_color_tiles(s, h);
    case op_describe: return describe_located(s, h, true);
    default: return true;
    }
}

bool init_mosaic(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return colour_command(op, s, arg, id_init_mosaic, "init_mosaic", true, init_mosaic, play_init_mosaic);
}

bool grout_color_change(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return colour_command(op, s, arg, id_grout_color_change, "grout_color_change", false, grout_color_change,
                          change_grout_color);
}

bool respect_edge(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("respect_edge", respect_edge);
        register_command(id_respect_edge, respect_edge, command_requirements);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t v = 0;
        if (!read_short_arg(c, "is", &v, 0, 255) || !expect_end_of_line(c)) return false;
        // The length is 10: the header's 8 bytes and the 2 of the value written next.
        emit_header(s, id_respect_edge, 0, 10);
        session_put_bytes(s, &v, 2, bo_short);
        return true;
    }
    case op_print: {
        int16_t v = 0;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        char text[48];
        std::snprintf(text, sizeof text, "respect_edge is %d\n", int(v));
        write_script_text_line(text);
        return true;
    }
    case op_play: {
        int16_t v = 0;
        if (session_get_bytes(s, &v, 2, bo_short)) return false;
        set_respect_edge(v);
        return true;
    }
    case op_describe:
        return describe_param_int16(106, session_get_address(s), 0) && session_get_bytes(s, nullptr, 2, bo_short) == 0;
    default:
        return true;
    }
}

bool reset_mosaic_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    // Ops beyond op_play succeed at once, since the record is a bare header with no fields to
    // describe.
    if (op > op_play) return true;
    return bare_command(op, s, arg, "reset_mosaic", id_reset_mosaic, command_requirements, reset_mosaic_command,
                        "reset_mosaic\n", play_reset);
}

bool rerender_mosaic(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op > op_play) return true;
    // rerender_whole_mosaic records the command itself, so play back and the dialog leave the same
    // record behind.
    return bare_command(op, s, arg, "rerender_mosaic", id_rerender_mosaic, command_requirements, rerender_mosaic,
                        "rerender_mosaic\n", rerender_whole_mosaic);
}

bool render_tiles_into_mask(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op > op_play) return true;
    return bare_command(op, s, arg, "render_tiles_into_mask", id_render_tiles_into_mask, command_requirements,
                        render_tiles_into_mask, "render_tiles_into_mask\n", render_mosaic_into_mask_recorded);
}

bool alloc_fd(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    if (op > op_play) return true;
    return bare_command(op, s, arg, "alloc_fd", id_alloc_fd, command_requirements, alloc_fd, "alloc_fd\n",
                        play_alloc_fd);
}
