/*
 * Warps a picture or floater by a list of circular fields, each pushing the points inside its
 * radius. The list in the file's single state object is filled by script playback, or is there for
 * the dialog to use, and do_image_warp then runs the pass, records the fields and frees them. For
 * each pixel warp_rule asks warp_point where its colour comes from, and warp_point sends the point
 * through the fields in list order. The script handlers parse, print, play and describe the same
 * record that record_image_warp writes.
 */
#include "effects/texture/image_warp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>

#include "effects/effect_frame.h"
#include "floater/floater_commands.h"
#include "floater/transform_commit.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/mask_tracer.h"
#include "selection/selection_state.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t warp_message = 274;
// Limits the text form only; playback accepts a larger count when the record's length agrees with
// it.
constexpr int16_t max_fields = 255;
// A field is a two-byte type and five four-byte numbers. The fixed part includes the two-byte
// count, so three fields make 10 + 66 = 76 bytes.
constexpr uint32_t header_bytes = 10, field_bytes = 22;
constexpr double one30 = 1073741824.0;  // 2^30

// The list is circular and head points to itself when empty, so this object must stay at one
// address: a copy's head would still point into the original.
struct warp_state {
    image_warp_settings settings;
    list_node head{&head, &head};
};
warp_state state;

// The cast holds only while links is the first member of warp_field. Turning the head into null is
// what ends each walk over the list.
warp_field* of(list_node* n) { return n == &state.head ? nullptr : reinterpret_cast<warp_field*>(n); }

// As a local in do_image_warp this empties the list on every way out, early returns included.
struct fields_freed {
    ~fields_freed() { free_warp_fields(); }
};

struct warp_rows {
    picture* target;
    Rect rect;
    warp_frame frame;
    bool floating;
    int16_t y = 0;
};

void warp_row_start(int16_t y, int16_t, int16_t, const uint32_t*, const void* context) {
    const_cast<warp_rows*>(static_cast<const warp_rows*>(context))->y = y;
}

// The pixel's source in the unwarped image: its centre in 16.16, from the warped point. Inside
// the target the bilinear sample of the canvas, which the frame keeps unchanged while the rows
// go into the undo record's tiles; else white. A floater's mask moves with its colour, a
// picture keeps each pixel's mask byte.
void warp_rule(uint32_t* row, int32_t count, const void* context) {
    const auto& w = *static_cast<const warp_rows*>(context);
    const warp_frame& f = w.frame;
    const double width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
    const double step_x = f.span_x / width;
    // Field coordinates grow upward while rows grow downward, so the top row lies at y_high; py
    // below undoes the same flip.
    const double y = f.y_high - double(w.y - w.rect.top) * f.span_y / height;
    double x = f.x0;
    for (int32_t c = 0; c < count; ++c, x += step_x) {
        double sx = 0, sy = 0;
        // A point inside no field's reach leaves the row's pixel as it was, without resampling.
        if (!warp_point(x, y, &sx, &sy)) continue;
        const double px = (sx - f.x0) * (width / f.span_x), py = (f.y_high - sy) * (height / f.span_y);
        // White has a top byte of 255 as well, which a floater takes as its mask where the source
        // falls outside.
        uint32_t source = 0xFFFFFFFFu;
        if (px >= 0 && px < width && py >= 0 && py < height) {
            // The range test above comes first so that only positions inside the area are
            // converted. With left at 0, px = 10.25 rounds to 671744, and the half pixel to the
            // centre makes it 704512, or 10.75.
            const Fixed fx = Fixed(std::floor(px * 65536.0 + 0.5)) + (Fixed(w.rect.left) << 16) + 0x8000;
            const Fixed fy = Fixed(std::floor(py * 65536.0 + 0.5)) + (Fixed(w.rect.top) << 16) + 0x8000;
            source = sample_picture_clamped(w.target, fx, fy);
        }
        row[c] = w.floating ? source : (row[c] & 0xFF000000u) | (source & 0x00FFFFFFu);
    }
}

// A floater's mask moved: its friskets go and its outline is traced again where shown.
void rebuild_floater_outline(picture* document, picture* f) {
    dispose_frisket_list(&f->frisket_list);
    f->mask_changed = 1;
    f->whole_rect = Rect{0, 0, f->height, f->width};
    if (document->current_cruiser == &f->node && floater_commands().show_selection_marquee)
        trace_mask_outline(f, f->whole_rect);
}

// Reads the fields in the order record_image_warp writes them, either printing them or adding them
// to the list. A failure part way leaves the earlier fields in the list for the caller to free.
bool read_fields(script_session* s, int16_t n, bool play) {
    for (int16_t i = 0; i < n; ++i) {
        int16_t type = 0;
        int32_t v[5];
        if (session_get_bytes(s, &type, 2, bo_short) || session_get_bytes(s, v, sizeof v, bo_long)) return false;
        if (!play) {
            char line[160];
            // The radius is the one unsigned number: a radius of 3 is 3221225472 and would print
            // as negative without the cast.
            std::snprintf(line, sizeof line, "  vector_field type %d x %7.5f y %7.5f dx %7.5f dy %7.5f radius %7.5f\n",
                          int(type), v[0] / one30, v[1] / one30, v[2] / one30, v[3] / one30,
                          double(uint32_t(v[4])) / one30);
            write_script_text_line(line);
            continue;
        }
        warp_field* f = new_warp_field(v[0], v[1], v[2], v[3], uint32_t(v[4]));
        if (!f) return false;
        f->type = type;
        append_warp_field(f);
    }
    return true;
}

// The count has to come first in the text because the record's length goes out in the header ahead
// of the fields. A type above 2 is accepted here, but field_displacement gives it no effect.
bool parse(script_session* s, char** c) {
    int16_t n = 0;
    if (!read_short_arg(c, "fields", &n, 0, max_fields) || !expect_end_of_line(c)) return false;
    emit_header(s, image_warp_command_id, 0, header_bytes + field_bytes * uint32_t(n));
    session_put_bytes(s, &n, 2, bo_short);
    char line[256];
    for (int16_t i = 0; i < n; ++i) {
        int16_t type = 0;
        double v[5];
        if (!expect_keyword_line(c, line, "vector_field") || !read_short_arg(c, "type", &type, 0, 255) ||
            !read_double_arg(c, "x", &v[0], -1.0, 2.0) || !read_double_arg(c, "y", &v[1], -1.0, 2.0) ||
            !read_double_arg(c, "dx", &v[2], -2.0, 2.0) || !read_double_arg(c, "dy", &v[3], -2.0, 2.0) ||
            !read_double_arg(c, "radius", &v[4], 0.0, 3.0) || !expect_end_of_line(c))
            return false;
        const int32_t words[5] = {to_fixed30(v[0]), to_fixed30(v[1]), to_fixed30(v[2]), to_fixed30(v[3]),
                                  int32_t(radius_to_fixed30(v[4]))};
        session_put_bytes(s, &type, 2, bo_short);
        session_put_bytes(s, words, sizeof words, bo_long);
    }
    return expect_keyword_line(c, line, "end_image_warp") && expect_end_of_line(c);
}

// Walks the record in its stored order, describing each value at the current address before
// reading past it; the five labels match the five longs of a field.
bool describe(script_session* s) {
    int16_t n = 0;
    if (!describe_param_int16_range(148, session_get_address(s), 1, 255) || session_get_bytes(s, &n, 2, bo_short))
        return false;
    for (int16_t i = 0; i < n; ++i) {
        if (!describe_param_int16(149, session_get_address(s), 3) || session_get_bytes(s, nullptr, 2, bo_short))
            return false;
        for (int16_t label = 152; label <= 156; ++label)
            if (!describe_param_fixed_k12(label, session_get_address(s), 0, 0x40000000) ||
                session_get_bytes(s, nullptr, 4, bo_long))
                return false;
    }
    return true;
}

}  // namespace

// An empty or square area keeps the frame's default values. Otherwise the shorter side's span is
// its share of the longer side, so the divisor is never zero.
warp_frame warp_frame_of(int32_t width, int32_t height) {
    warp_frame f;
    if (width <= 0 || height <= 0 || width == height) return f;
    if (height > width) {
        // An area 100 wide and 200 high gets a span of 0.5, running from 0.25 to 0.75.
        f.span_x = double(width) / height;
        f.x0 = (1 - f.span_x) / 2;
        f.x1 = f.x0 + f.span_x;
    } else {
        f.span_y = double(height) / width;
        f.y_low = 1 - (1 - f.span_y) / 2;
        f.y_high = f.y_low + f.span_y;
    }
    return f;
}

image_warp_settings& image_warp_state() { return state.settings; }
void reset_image_warp() {
    free_warp_fields();
    state.settings = image_warp_settings{};
}

list_node* warp_field_list() { return &state.head; }
warp_field* first_field() { return of(state.head.next); }
warp_field* next_field(warp_field* f) { return f ? of(f->links.next) : nullptr; }

// Each field is unlinked before it is deleted, and the loop starts again from the head, so no
// freed node is followed.
void free_warp_fields() {
    while (warp_field* f = first_field()) {
        list_remove(&f->links);
        delete f;
    }
}

// Truncates toward zero and saturates: 0.5 gives 536870912, while 2.0 is one too large and gives
// 2147483647. The negated test also catches NaN, which becomes the minimum; testing first matters
// because casting an out-of-range double is undefined.
int32_t to_fixed30(double v) {
    const double t = std::trunc(v * one30);
    if (!(t > -2147483648.0)) return std::numeric_limits<int32_t>::min();
    if (t > 2147483647.0) return std::numeric_limits<int32_t>::max();
    return int32_t(t);
}

// The unsigned range reaches just under 4, enough for the radius of 3 that parse allows. Negative
// values and NaN give 0, a field that takes in no point.
uint32_t radius_to_fixed30(double v) {
    const double t = std::trunc(v * one30);
    if (!(t > 0)) return 0;
    if (t > 4294967295.0) return std::numeric_limits<uint32_t>::max();
    return uint32_t(t);
}

// Returns null when memory runs out. The caller owns the field until append_warp_field hands it to
// the list. Dividing by 2^30 is exact in a double, so recording an unchanged field gives back the
// same words.
warp_field* new_warp_field(int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t radius) {
    auto* f = new (std::nothrow) warp_field;
    if (!f) return nullptr;
    f->x = x / one30;
    f->y = y / one30;
    f->dx = dx / one30;
    f->dy = dy / one30;
    f->radius = radius / one30;
    f->radius_sq = f->radius * f->radius;
    // A radius of 0 takes in no point: its inverses are never used.
    f->inv_radius = f->radius > 0 ? 1 / f->radius : 0;
    f->inv_radius_sq = f->radius > 0 ? 1 / f->radius_sq : 0;
    return f;
}

// The order of the list is the order in which warp_point applies the fields, so adding elsewhere
// would change the picture. The list deletes the field later, so it must come from new.
void append_warp_field(warp_field* f) { list_insert(state.head.prev, &f->links); }

bool field_displacement(const warp_field& f, double px, double py, double* dx, double* dy) {
    const double u = px - f.x, v = py - f.y, d2 = u * u + v * v;
    if (!(d2 < f.radius_sq)) return false;
    const double t = 1 - std::sqrt(d2) * f.inv_radius;
    double w = 0;
    switch (f.type) {
    case 0: w = t; break;
    case 1: w = 3 * t * t - 2 * t * t * t; break;
    // Rounding close to the edge could take the difference just below zero, and the square root
    // would then be NaN.
    case 2: w = std::sqrt(std::max(0.0, 1 - f.inv_radius_sq * d2)); break;
    default: return false;  // no profile: the field moves nothing
    }
    *dx = f.dx * w;
    *dy = f.dy * w;
    return true;
}

// Displacements chain rather than add up: a point moved from 0.4 to 0.5 by one field is tested at
// 0.5 by the next. The outputs are written even when no field applies.
bool warp_point(double px, double py, double* x, double* y) {
    bool applied = false;
    for (warp_field* f = first_field(); f; f = next_field(f)) {
        double dx = 0, dy = 0;
        if (!field_displacement(*f, px, py, &dx, &dy)) continue;
        px += dx;
        py += dy;
        applied = true;
    }
    *x = px;
    *y = py;
    return applied;
}

void do_image_warp(int16_t from_playback) {
    // Must outlive the call to record_image_warp below, which still reads the list.
    fields_freed freed;
    picture* document = current_picture;
    if (!document) return;
    effect_area area;
    area.document = document;
    bool rect = false, floating = false;
    get_selection_kind_or_all(document, &rect, &floating);
    if (floating) {
        // A group or a shape holds no image to warp.
        cruiser* c = document->current_cruiser;
        if (!c || c->type != cruiser_picture) return;
        if (as_picture(c)->reference_kind > 0) commit_floater_transform();
        // The current floater is fetched again instead of reusing c, in case the commit has
        // changed it.
        picture* f = as_picture(document->current_cruiser);
        area.target = f;
        area.floating = true;
        area.rect = Rect{0, 0, f->height, f->width};
    } else {
        area.target = document;
        area.rect = rect ? document->node.bounds : Rect{0, 0, document->height, document->width};
        area.rect.top = std::max<int16_t>(area.rect.top, 0);
        area.rect.left = std::max<int16_t>(area.rect.left, 0);
        area.rect.bottom = std::min(area.rect.bottom, document->height);
        area.rect.right = std::min(area.rect.right, document->width);
    }
    // Clamping can leave nothing of a selection that lies outside the document.
    if (area.rect.right <= area.rect.left || area.rect.bottom <= area.rect.top) return;
    if (!from_playback && !image_warp_dialog(area.target, area.rect)) return;
    // Only a record of this command holds the unwarped pixels: without one the pass says so.
    if (!begin_effect_undo(area, image_warp_command_id, false, 1, true)) return;
    warp_rows rows{area.target, area.rect,
                   warp_frame_of(area.rect.right - area.rect.left, area.rect.bottom - area.rect.top), area.floating};
    effect_pass pass;
    pass.target = area.target;
    pass.rect = area.rect;
    pass.message = warp_message;
    pass.undo_command = image_warp_command_id;
    pass.undo_owner = document;
    // warp_rule samples pixels all over the area, so the picture has to stay unwarped until the
    // last row is done.
    pass.into_undo = true;
    pass.rule = warp_rule;
    pass.row_start = warp_row_start;
    pass.context = &rows;
    // A cancelled or failed pass ends here, so nothing is recorded and the outline is not rebuilt.
    if (run_effect_pass(pass) != effect_pass_result::done) return;
    if (area.floating) rebuild_floater_outline(document, area.target);
    record_image_warp();
    finish_effect(area);
}

void record_image_warp() {
    int16_t n = 0;
    // The fields are counted in a walk of their own because the header needs the record's length
    // before the first field is written.
    for (warp_field* f = first_field(); f; f = next_field(f)) ++n;
    record_header(image_warp_command_id, 0, header_bytes + field_bytes * uint32_t(n));
    record_bytes(&n, 2, bo_short);
    for (warp_field* f = first_field(); f; f = next_field(f)) {
        const int32_t v[5] = {to_fixed30(f->x), to_fixed30(f->y), to_fixed30(f->dx), to_fixed30(f->dy),
                              int32_t(radius_to_fixed30(f->radius))};
        record_bytes(&f->type, 2, bo_short);
        record_bytes(v, sizeof v, bo_long);
    }
}

bool image_warp(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("image_warp", image_warp);
        register_command(image_warp_command_id, image_warp, 2);
        set_command_flags(image_warp_command_id, 4);
        return true;
    case op_parse: return parse(script, handler_cursor(arg));
    case op_print:
    case op_play: {
        int16_t n = 0;
        if (session_get_bytes(script, &n, 2, bo_short)) return false;
        // Checked before any field is read: two fields need a length of exactly 54.
        if (n < 0 || (header && header->length != header_bytes + field_bytes * uint32_t(n))) return false;
        if (op == op_print) {
            char line[48];
            std::snprintf(line, sizeof line, "image_warp fields %d\n", int(n));
            write_script_text_line(line);
            if (!read_fields(script, n, false)) return false;
            // Closes the text with the line that parse requires after the last field.
            write_script_text_line("end_image_warp\n");
            return true;
        }
        // Fields left from earlier would otherwise be applied ahead of the script's own.
        free_warp_fields();
        if (!read_fields(script, n, true)) {
            free_warp_fields();
            return false;
        }
        // The fields are gone when this returns, and the true below reports that the record was
        // read, not that the warp was completed.
        do_image_warp(1);
        return true;
    }
    case op_describe: return describe(script);
    default: return true;
    }
}
