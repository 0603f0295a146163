/*
 * Fills the area of like pixels round a pressed point with the current colour, gradation, pattern
 * or weave. A press samples one pixel, a drag adds further colours to the shared colour range, and
 * the release widens that range by the tolerance and runs the seed fill from the pressed point.
 * When the mask is the region, a band of mask bytes stands in for the colours, held in the same
 * range. A fill that succeeds is recorded as range, optional limit and click, in that order,
 * because playing the click uses up the two before it. The palette controls, the options dialog
 * and the script handlers all change the same settings.
 */
#include "colour/paint_bucket.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "brush/slider_readouts.h"
#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "colour/gradation.h"
#include "colour/weave.h"
#include "effects/effect_frame.h"
#include "floater/layer_walks.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/cursors/cursors.h"
#include "platform/core/fixmath.h"
#include "platform/draw/ports.h"
#include "script/hex_data.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/color_range.h"
#include "selection/seed_fill.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

// The pairs 51 and 116 (options) and 52 and 117 (click) share a handler template; the second of
// each pair also carries the opacity.
constexpr uint16_t options_id = 51, click_id = 52, seed_fill_data_id = 75, limit_rect_id = 88, options_3_id = 116,
                   click_3_id = 117;
constexpr uint16_t setting_tolerance = 50;
// After the header come six shorts (12 bytes), the wrap flag with a pad byte (2) and one bit for
// each of 256 hues (32). Playing refuses a record of any other length, so this sum must follow
// `put_range`.
constexpr uint32_t seed_fill_data_length = script_header_size + 12 + 2 + 32;
constexpr uint32_t limit_length = script_header_size + 8;
constexpr uint32_t click_length = script_header_size + 4;
// The 8 bytes are h, v, source and region as shorts. The opacity is counted as `extended_size`,
// not as the size of the double that is handed over with `bo_double`.
constexpr uint32_t click_3_length = script_header_size + 8 + extended_size;
constexpr uint32_t options_length = script_header_size + 4;
constexpr uint32_t options_3_length = script_header_size + 4 + extended_size;
constexpr int16_t kNoMemory = 11;
constexpr Fixed kOne = 0x10000;

// The region group and the source swatch may both be 12 because they index different binding
// tables, one for radio groups and one for rect programs.
constexpr int16_t source_group = 13, region_group = 12, source_swatch = 12;
constexpr int16_t options_dialog_id = 422;
// The source items must stay consecutive and in the order of the fill sources, since the dialog
// gets the source by subtracting the first item: item 5 is source 2.
enum : int16_t { item_first_source = 3, item_last_source = 6, item_canvas = 7, item_mask = 8, item_tolerance = 9,
                 item_opacity = 10 };
constexpr int16_t tolerance_label = 74, opacity_label = 59;
constexpr int16_t label_source = 396, label_region = 397, label_tolerance = 398;

// Shared by the mouse, the palette, the dialog and script playback. Besides the settings it holds
// the drag in progress and the range and limit that played records leave for the next click.
paint_bucket_state state;

bool inside(const picture* p, Point at) { return at.h >= 0 && at.v >= 0 && at.h < p->width && at.v < p->height; }

// Reads one pixel, with a point outside moved to the nearest edge: h -5 reads column 0. The
// picture must be at least one pixel wide and high, or the clamp has no valid bounds.
uint32_t pixel_at(picture* p, Point at) {
    const int16_t x = std::clamp<int16_t>(at.h, 0, int16_t(p->width - 1));
    const int16_t y = std::clamp<int16_t>(at.v, 0, int16_t(p->height - 1));
    uint32_t v = 0;
    read_tile_row(&p->canvas, y, x, 1, &v);
    return v;
}

int16_t steps_of(Fixed tolerance, int whole) {
    return int16_t(std::clamp<int64_t>((int64_t(tolerance) * whole + 32768) >> 16, 0, whole));
}

// The mask region's band: the pressed pixel's mask byte widened by the tolerance, kept in the
// range's lightness band (where seed_fill_data carries it).
void mask_band(uint8_t seed_mask, Fixed tolerance) {
    // A pressed mask byte of 200 at half tolerance has t = 128, so the band runs from 72 to 255
    // after the upper end is cut.
    const int16_t t = steps_of(tolerance, 255);
    color_range().lightness_low = int16_t(std::max(0, seed_mask - t));
    color_range().lightness_high = int16_t(std::min(255, seed_mask + t));
}

// The pixels the bucket works in for a press at `at` (document pixels): the current image
// floater's while it is the selection, as the fill command fills it (a shape that draws is made
// a floater first), else the document's canvas; `local` is the point among them. False when
// nothing can be filled there: a group or a shape that draws nothing as the selection.
bool bucket_pixels(picture* p, Point at, picture** pixels, Point* local) {
    *pixels = p;
    *local = at;
    // Without a floating selection the document's own canvas and the unchanged point are the
    // answer.
    bool is_rect = false, floating = false;
    if (!get_selection_kind(p, &is_rect, &floating) || !floating) return true;
    // `choose_effect_area` takes no picture, so `p` is made current for the call. The former
    // picture is put back before the result is tested, so the early return can't leave the wrong
    // one current.
    picture* kept = current_picture;
    current_picture = p;
    effect_area area;
    const bool chosen = choose_effect_area(&area) && area.floating && area.target;
    current_picture = kept;
    // The point is moved to the floater's own origin: with bounds at top 10, left 20, a press at v
    // 15, h 50 becomes v 5, h 30. It may still lie outside the floater, so callers that need a
    // real pixel test it with `inside`.
    if (!chosen) return false;
    *pixels = area.target;
    *local = Point{int16_t(at.v - area.target->node.bounds.top), int16_t(at.h - area.target->node.bounds.left)};
    return true;
}

// A new sample at the point: a colour range (canvas) or the mask byte.
void start_sample(picture* p, Point at) {
    // The top byte of a pixel is its mask and the low 24 bits its colour. The mask byte is kept
    // for either region, but a new colour range is started for the canvas only; the mask region
    // sets its band later, in `mask_band`.
    const uint32_t v = pixel_at(p, at);
    state.seed_mask = uint8_t(v >> 24);
    if (state.region == bucket_region_canvas) start_color_range(v & 0x00FFFFFFu);
}

// A rectangle selection limits the area.
bool selection_limit(picture* p, Rect* out) {
    // A floating selection or one of another shape gives false and leaves `out` as it was.
    bool is_rect = false, floating = false;
    if (!get_selection_kind(p, &is_rect, &floating) || !is_rect || floating) return false;
    *out = p->node.bounds;
    return true;
}

// Chooses how the kernel writes into the document. The mask view comes first, whatever is
// selected; then a selection that is neither a rectangle nor floating fills through the mask. A
// rectangle needs no form of its own, since the seed fill is already held inside it.
fill_form form_for(picture* p) {
    if (p->mask_view) return fill_form::mask;
    bool is_rect = false, floating = false;
    if (get_selection_kind(p, &is_rect, &floating) && !is_rect && !floating) return fill_form::through_mask;
    return fill_form::rect;
}

// ---- records -------------------------------------------------------------------------------

struct range_record {
    // In the order hue, saturation, lightness, low before high. `names` in the handler,
    // `current_range` and `take_range` all rely on this order.
    int16_t extents[6];
    uint8_t wrap;
    // One bit for each hue, lowest bit first: hue 10 is bit 2 of byte 1.
    uint8_t marks[32];
};

// Packs the live range, with its byte for each hue, into the record's bits. When the marks table
// doesn't exist the bits stay zero.
range_record current_range() {
    const color_range_state& r = color_range();
    range_record out{{r.hue_low, r.hue_high, r.saturation_low, r.saturation_high, r.lightness_low, r.lightness_high},
                     r.hue_wrap, {}};
    if (const uint8_t* m = color_range_hue_marks())
        for (int h = 0; h < 256; ++h)
            if (m[h]) out.marks[h >> 3] |= uint8_t(1u << (h & 7));
    return out;
}

// Unpacks a played range into the live one. Everything is checked before the first write, so a
// refused record leaves the live range untouched.
bool take_range(const range_record& in) {
    for (int16_t v : in.extents)
        if (v < 0 || v > 255) return false;
    if (in.wrap > 1) return false;
    uint8_t* m = color_range_hue_marks();
    if (!m) return false;
    color_range_state& r = color_range();
    r.hue_low = in.extents[0];
    r.hue_high = in.extents[1];
    r.saturation_low = in.extents[2];
    r.saturation_high = in.extents[3];
    r.lightness_low = in.extents[4];
    r.lightness_high = in.extents[5];
    r.hue_wrap = in.wrap;
    for (int h = 0; h < 256; ++h) m[h] = (in.marks[h >> 3] >> (h & 7)) & 1;
    // The tables are derived from the bounds and marks, so they must be built again once all of
    // these are in place.
    build_color_range_tables();
    return true;
}

// The one place that lays out a range record. `put` is either the recorder or the script session,
// so recorded and parsed records have the same bytes.
template <typename Put>
void put_range(const range_record& r, Put put) {
    put(r.extents, sizeof r.extents, bo_short);
    // The flag goes out with a zero pad byte, which keeps the record at an even length; readers
    // take both bytes and use the first.
    const uint8_t wrap[2] = {r.wrap, 0};
    put(wrap, 2, bo_raw);
    put(r.marks, sizeof r.marks, bo_raw);
}

template <typename Put>
void put_click(Point at, uint16_t source, uint16_t region, double opacity, Put put) {
    // The record holds h before v, the reverse of the order in a Point, so the two are set out by
    // name.
    const int16_t where[2] = {at.h, at.v};
    const uint16_t how[2] = {source, region};
    put(where, sizeof where, bo_short);
    put(how, sizeof how, bo_short);
    put(&opacity, sizeof opacity, bo_double);
}

// Gives the recorder the signature that the `put` templates call.
void to_recording(const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); }

// The click must come last: when played it fills at once with the range and limit given before it.
// Without a limit no limit record is written, and the played click then fills without one.
void record_click(Point at, const Rect* limit) {
    record_header(seed_fill_data_id, 0, seed_fill_data_length);
    put_range(current_range(), to_recording);
    if (limit) {
        record_header(limit_rect_id, 0, limit_length);
        const int16_t r[4] = {limit->top, limit->left, limit->bottom, limit->right};
        record_bytes(r, sizeof r, bo_short);
    }
    record_header(click_3_id, 0, click_3_length);
    put_click(at, fill_settings().fill_source, state.region, fill_settings().fill_opacity, to_recording);
}

// The fill at the seed with the range as it stands, recorded when it filled.
bool fill_and_record(picture* p, Point seed, const Rect* limit) {
    // Nothing is recorded for a fill that failed, so playing the script does not repeat it. The
    // seed stays in document pixels, because the fill finds the floater for itself.
    if (!paint_bucket_fill(p, seed, limit, click_3_id)) return false;
    record_click(seed, limit);
    return true;
}

// A fresh sample at the point, widened by the tolerance, as a press without a drag makes it.
void sample_at(picture* p, Point at) {
    // The region decides what is sampled and how it is widened, so `state.region` must be set
    // before this is called.
    picture* pixels = nullptr;
    Point local{};
    if (bucket_pixels(p, at, &pixels, &local)) start_sample(pixels, local);
    if (state.region == bucket_region_canvas) widen_color_range(state.tolerance);
    else mask_band(state.seed_mask, state.tolerance);
}

// ---- the swatch and the controls -----------------------------------------------------------

void draw_swatch(Handle pixels, const Rect* rect) {
    // Paints the swatch a row at a time with the current source, using the same gradation, pattern
    // and weave settings that a fill draws from.
    const int16_t w = int16_t(rect->right - rect->left), h = int16_t(rect->bottom - rect->top);
    uint32_t* px = quick_pic_pixels(pixels);
    const Rect area{0, 0, h, w};
    for (int16_t y = 0; y < h; ++y) {
        uint32_t* row = px + int32_t(y) * w;
        switch (fill_settings().fill_source) {
        case fill_with_gradation:
            update_gradation_ramp();
            // The swatch itself serves as the gradation's area, with its middle as the centre, so
            // the whole ramp is laid out within the small rectangle.
            gradation_row(y, 0, w, area, Point{int16_t(h / 2), int16_t(w / 2)}, row);
            break;
        case fill_with_pattern:
            // With no clone source there is no pattern to read, so the row is a flat light grey.
            if (clone_state().clone_source) read_source_row(y, 0, w, row);
            else std::fill(row, row + w, 0xC0C0C0u);
            break;
        case fill_with_weave:
            ensure_current_weave();
            weave_row(y, 0, w, current_colors().current_background_color, row);
            break;
        default: std::fill(row, row + w, current_colors().current_color & 0xFFFFFF); break;
        }
        // The sources may leave something in the top byte, which is the mask in picture pixels;
        // the swatch keeps colour only.
        for (int16_t x = 0; x < w; ++x) row[x] &= 0x00FFFFFFu;
    }
}

void source_chosen(int16_t value) {
    // A source that can't be used now is refused before anything changes. The group is then
    // refreshed, so that its buttons follow the source still in force.
    if (value < 0 || value > fill_with_weave || !fill_source_available(uint16_t(value))) {
        refresh_radio_group(source_group, true);
        return;
    }
    fill_settings().fill_source = uint16_t(value);
    refresh_rect_program_object(source_swatch, true);
    record_paint_bucket_options();
}
int16_t source_value() { return int16_t(fill_settings().fill_source); }

void region_chosen(int16_t value) {
    // Any other value is ignored. The swatch is not redrawn because it shows the source, which the
    // region doesn't affect.
    if (value != bucket_region_canvas && value != bucket_region_mask) return;
    state.region = uint16_t(value);
    record_paint_bucket_options();
}
int16_t region_value() { return int16_t(state.region); }

// ---- the options dialog --------------------------------------------------------------------

struct options_dialog {
    // A working copy of the settings. Nothing reaches the live ones until the dialog is accepted,
    // so cancelling needs no undoing.
    uint16_t source = 0, region = 0;
    // The sliders are given the addresses of these two values, so this object must outlive them
    // and stay in place while they exist.
    Fixed tolerance = 0, opacity = 0;
    dialog_slider* tolerance_slider = nullptr;
    dialog_slider* opacity_slider = nullptr;
} dialog_values;

// Sets every radio button from the working copy, so exactly the chosen source and region are
// marked after each hit.
void show_choices(DialogPtr d) {
    for (int16_t item = item_first_source; item <= item_last_source; ++item) {
        const uint16_t source = uint16_t(item - item_first_source);
        set_item_control(d, item, dialog_values.source == source ? 1 : 0);
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // A highlight of 255 dims a control and makes it inactive, 0 makes it active; sources that
        // can't be used now are dimmed.
        if (h) HiliteControl(reinterpret_cast<ControlHandle>(h), fill_source_available(source) ? 0 : 255);
    }
    set_item_control(d, item_canvas, dialog_values.region == bucket_region_canvas ? 1 : 0);
    set_item_control(d, item_mask, dialog_values.region == bucket_region_mask ? 1 : 0);
}

void draw_slider_item(DialogPtr, int16_t item) {
    // The pointer is null until the slider has been made, so a draw request before that does
    // nothing.
    dialog_slider* s = item == item_tolerance ? dialog_values.tolerance_slider : dialog_values.opacity_slider;
    if (s) update_dialog_slider(s);
}

void options_item_hit(DialogPtr d, int16_t item, void*) {
    if (item >= item_first_source && item <= item_last_source) {
        const uint16_t source = uint16_t(item - item_first_source);
        // A hit on an unavailable source changes nothing, and `show_choices` below marks the
        // former source again.
        if (fill_source_available(source)) dialog_values.source = source;
    } else if (item == item_canvas || item == item_mask) {
        dialog_values.region = item == item_mask ? bucket_region_mask : bucket_region_canvas;
    } else if (item == item_tolerance || item == item_opacity) {
        dialog_slider* s = item == item_tolerance ? dialog_values.tolerance_slider : dialog_values.opacity_slider;
        SetPort(d);
        const Point where = effect_dialog_press();
        if (s && dialog_slider_hit(where, s)) track_dialog_slider(s, where);
    }
    show_choices(d);
}

// ---- handlers ------------------------------------------------------------------------------

playback_record* played(void* arg) { return handler_playback(arg); }
// A picture named by the playback record wins; otherwise the click works in the current picture.
picture* target_of(void* arg) {
    playback_record* r = played(arg);
    return r && r->target ? r->target : current_picture;
}

// Parsing turns the text line and its hex lines into a record in the session. Playing loads that
// record into the live colour range and leaves it for the next click.
bool seed_fill_data_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    static const char* const names[6] = {"hue_low", "hue_high", "saturation_low", "saturation_high",
                                         "lightness_low", "lightness_high"};
    switch (op) {
    case op_register:
        register_keyword("seed_fill_data", seed_fill_data_command);
        register_command(seed_fill_data_id, seed_fill_data_command, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        range_record r{};
        int16_t wrap = 0;
        for (int i = 0; i < 6; ++i)
            if (!read_short_arg(c, names[i], &r.extents[i], 0, 255)) return false;
        // The hue marks follow on lines of their own, so the first line must end here before the
        // hex data is read.
        if (!read_short_arg(c, "wrap", &wrap, 0, 1) || !expect_end_of_line(c)) return false;
        r.wrap = uint8_t(wrap);
        if (!read_hex_data_lines(c, r.marks, int32_t(sizeof r.marks))) return false;
        emit_header(s, seed_fill_data_id, 0, seed_fill_data_length);
        put_range(r, [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Taken before the reads, which move on through the session, so the description refers to
        // the first value of the record.
        const uint32_t address = session_get_address(s);
        range_record r{};
        uint8_t wrap[2] = {};
        // `session_get_bytes` returns nonzero on failure. The length is tested first, so a record
        // of another size is refused before any of it is read.
        if (!h || h->length != seed_fill_data_length || session_get_bytes(s, r.extents, sizeof r.extents, bo_short) ||
            session_get_bytes(s, wrap, 2, bo_raw) || session_get_bytes(s, r.marks, sizeof r.marks, bo_raw))
            return false;
        r.wrap = wrap[0];
        if (op == op_describe) return describe_param_int16_range(label_tolerance, address, 0, 255);
        if (op == op_print) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "seed_fill_data hue_low %d hue_high %d saturation_low %d saturation_high %d lightness_low "
                          "%d lightness_high %d wrap %d\n",
                          r.extents[0], r.extents[1], r.extents[2], r.extents[3], r.extents[4], r.extents[5],
                          int(r.wrap));
            write_script_text_line(line);
            print_hex_data_lines(r.marks, sizeof r.marks);
            return true;
        }
        if (!take_range(r)) {
            text_alert("The script's colour range for the paint bucket is damaged; it was not played.");
            return false;
        }
        // Tells the next full click to fill with this range instead of sampling the picture. That
        // click clears the flag.
        state.range_given = true;
        return true;
    }
    default:
        return true;
    }
}

// Holds a rectangle for the click that follows it; playing this record alone fills nothing.
bool limit_rect_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("paint_bucket_limit_rect", limit_rect_command);
        register_command(limit_rect_id, limit_rect_command, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t r[4] = {};
        if (!read_short_arg(c, "top", &r[0], -32768, 32767) || !read_short_arg(c, "left", &r[1], -32768, 32767) ||
            !read_short_arg(c, "bottom", &r[2], -32768, 32767) || !read_short_arg(c, "right", &r[3], -32768, 32767) ||
            !expect_end_of_line(c))
            return false;
        emit_header(s, limit_rect_id, 0, limit_length);
        session_put_bytes(s, r, sizeof r, bo_short);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        const uint32_t address = session_get_address(s);
        int16_t r[4] = {};
        if (!h || h->length != limit_length || session_get_bytes(s, r, sizeof r, bo_short)) return false;
        if (op == op_describe) return describe_param_sint16_range(label_region, address, 0, -32768, 32767);
        if (op == op_print) {
            char line[120];
            std::snprintf(line, sizeof line, "paint_bucket_limit_rect top %d left %d bottom %d right %d\n", r[0], r[1],
                          r[2], r[3]);
            write_script_text_line(line);
            return true;
        }
        Rect limit{r[0], r[1], r[2], r[3]};
        // When the script is played with a map, the rectangle is mapped as the click point is, so
        // the two still agree.
        if (playback_record* pr = played(arg); pr && pr->map) map_rect(pr, &limit);
        state.limit = limit;
        state.limit_given = true;
        return true;
    }
    default:
        return true;
    }
}

// The two click records: 52 holds the point alone and samples there; 117 also the source,
// region and opacity, and fills with the range played before it.
template <uint16_t Id>
bool click_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    // Known at compile time, so each instance has its own keyword, length and set of fields while
    // sharing the steps.
    constexpr bool full = Id == click_3_id;
    const char* keyword = full ? "paint_bucket_click_3" : "paint_bucket_click";
    const uint32_t length = full ? click_3_length : click_length;
    switch (op) {
    case op_register:
        register_keyword(keyword, click_command<Id>);
        register_command(Id, click_command<Id>, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t x = 0, y = 0, source = 0, region = 0;
        // These defaults stand for the fields that the short form lacks; they are written only in
        // the full form.
        double opacity = 1.0;
        if (!read_short_arg(c, "h", &x, -32768, 32767) || !read_short_arg(c, "v", &y, -32768, 32767)) return false;
        if (full && (!read_short_arg(c, "with", &source, 0, fill_with_weave) ||
                     !read_short_arg(c, "region", &region, 0, 1) ||
                     !read_double_arg(c, "opacity", &opacity, 0.0, 1.0)))
            return false;
        if (!expect_end_of_line(c)) return false;
        emit_header(s, Id, 0, length);
        auto put = [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); };
        if (full) {
            put_click(Point{y, x}, uint16_t(source), uint16_t(region), opacity, put);
        } else {
            const int16_t where[2] = {x, y};
            put(where, sizeof where, bo_short);
        }
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        const uint32_t address = session_get_address(s);
        int16_t where[2] = {};
        uint16_t how[2] = {};
        double opacity = 1.0;
        if (!h || h->length != length || session_get_bytes(s, where, sizeof where, bo_short)) return false;
        if (full && (session_get_bytes(s, how, sizeof how, bo_short) ||
                     session_get_bytes(s, &opacity, sizeof opacity, bo_double)))
            return false;
        if (op == op_describe) return describe_param_sint16_range(label_source, address, 0, -32768, 32767);
        if (op == op_print) {
            char line[160];
            if (full)
                std::snprintf(line, sizeof line, "%s h %d v %d with %d region %d opacity %8.5f\n", keyword, where[0],
                              where[1], int(how[0]), int(how[1]), opacity);
            else
                std::snprintf(line, sizeof line, "%s h %d v %d\n", keyword, where[0], where[1]);
            write_script_text_line(line);
            return true;
        }
        // The record may not have come from the parser, so its values are checked again before
        // they become settings. Written as a negated range, the opacity test also refuses a NaN.
        if (full && (how[0] > fill_with_weave || how[1] > bucket_region_mask || !(opacity >= 0.0 && opacity <= 1.0)))
            return false;
        picture* p = target_of(arg);
        if (!p) return false;
        int16_t x = where[0], y = where[1];
        if (playback_record* pr = played(arg); pr && pr->map) map_point(pr, &x, &y);
        const Point at{y, x};
        // The settings stay in force after the click. They are set before any sampling, because
        // `sample_at` looks at the region.
        if (full) {
            fill_settings().fill_source = how[0];
            fill_settings().fill_opacity = opacity;
            state.region = how[1];
        }
        // The short click samples even when a range was given. The full one samples only when no
        // range record was played before it.
        if (!full || !state.range_given) sample_at(p, at);
        Rect limit{};
        // A limit that was played wins. Failing that, the short click looks at the present
        // selection, while a full click without a limit record fills unlimited, since its
        // recording would have held one.
        const bool limited = state.limit_given || (!full && selection_limit(p, &limit));
        if (state.limit_given) limit = state.limit;
        // Cleared before either way out, so a click off the picture also uses them up and they
        // can't reach a later click.
        state.range_given = state.limit_given = false;
        if (!inside(p, at)) return true;  // a point off the picture fills nothing
        // A fill that fails doesn't stop the script, as its result is dropped. A short click that
        // fills is recorded in the full form, with its range.
        fill_and_record(p, at, limited ? &limit : nullptr);
        return true;
    }
    default:
        return true;
    }
}

template <uint16_t Id>
bool options_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    constexpr bool full = Id == options_3_id;
    const char* keyword = full ? "paint_bucket_options_3" : "paint_bucket_options";
    const uint32_t length = full ? options_3_length : options_length;
    switch (op) {
    case op_register:
        register_keyword(keyword, options_command<Id>);
        register_command(Id, options_command<Id>, 257);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t how[2] = {};
        double opacity = 1.0;
        if (!read_short_arg(c, "with", &how[0], 0, fill_with_weave) || !read_short_arg(c, "region", &how[1], 0, 1) ||
            (full && !read_double_arg(c, "opacity", &opacity, 0.0, 1.0)) || !expect_end_of_line(c))
            return false;
        emit_header(s, Id, 0, length);
        session_put_bytes(s, how, sizeof how, bo_short);
        if (full) session_put_bytes(s, &opacity, sizeof opacity, bo_double);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        const uint32_t address = session_get_address(s);
        uint16_t how[2] = {};
        // The short form has no opacity, so playing it keeps the current one.
        double opacity = fill_settings().fill_opacity;
        if (!h || h->length != length || session_get_bytes(s, how, sizeof how, bo_short)) return false;
        if (full && session_get_bytes(s, &opacity, sizeof opacity, bo_double)) return false;
        if (op == op_describe) return describe_param_int16_range(label_source, address, 0, fill_with_weave);
        if (op == op_print) {
            char line[120];
            if (full)
                std::snprintf(line, sizeof line, "%s with %d region %d opacity %8.5f\n", keyword, int(how[0]),
                              int(how[1]), opacity);
            else
                std::snprintf(line, sizeof line, "%s with %d region %d\n", keyword, int(how[0]), int(how[1]));
            write_script_text_line(line);
            return true;
        }
        // All three values are checked before the first is stored, so a refused record changes no
        // setting.
        if (how[0] > fill_with_weave || how[1] > bucket_region_mask || !(opacity >= 0.0 && opacity <= 1.0)) return false;
        fill_settings().fill_source = how[0];
        fill_settings().fill_opacity = opacity;
        state.region = how[1];
        refresh_paint_bucket_controls();
        // Either form is recorded again as the full one, with the opacity then in force.
        record_paint_bucket_options();
        return true;
    }
    default:
        return true;
    }
}

// The tolerance is a setting of its own, apart from the options records, so it is parsed, played
// and recorded here.
bool tolerance_setting(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("mask_threshold_slider", tolerance_setting);
        register_setting(setting_tolerance, tolerance_setting, 1);
        return true;
    case op_parse:
        return read_slider_param(s, handler_cursor(arg), setting_tolerance, 3);
    case op_print:
    case op_play: {
        uint32_t raw = 0;
        if (session_get_bytes(s, &raw, 4, bo_long)) return false;
        if (op == op_print) {
            write_slider_text_line("mask_threshold_slider", int32_t(raw), 3);
            return true;
        }
        // A value outside 0 to 1 is brought to the nearer end: 0x18000 becomes 0x10000. The
        // clamped value is the one recorded.
        state.tolerance = std::clamp(Fixed(raw), 0, kOne);
        record_setting_long(setting_tolerance, uint32_t(state.tolerance));
        return true;
    }
    case op_describe:
        // The address must be taken before the skip. Reading four bytes into null then moves the
        // session past the value, so the next description starts in the right place.
        return describe_param_fixed_range(label_tolerance, session_get_address(s), 2, 0, kOne) &&
               session_get_bytes(s, nullptr, 4, bo_long) == 0;
    default:
        return true;
    }
}

}  // namespace

paint_bucket_state& paint_bucket() { return state; }
// Puts everything in `state` back to its defaults, including a drag in progress and a range or
// limit waiting for a click. The fill settings and the colour range live elsewhere and are not
// touched.
void reset_paint_bucket() { state = paint_bucket_state{}; }

// Works on the live range in place, so it must run once for each sample; a second call would widen
// the widened range.
void widen_color_range(Fixed tolerance) {
    color_range_state& r = color_range();
    uint8_t* marks = color_range_hue_marks();
    if (!marks) return;
    // At a quarter tolerance (0x4000) t is 64, so a lightness band of 100 to 120 becomes 36 to
    // 184. Both ends are kept within 0 to 255.
    const int16_t t = steps_of(tolerance, 255);
    r.lightness_low = int16_t(std::max(0, r.lightness_low - t));
    r.lightness_high = int16_t(std::min(255, r.lightness_high + t));
    r.saturation_low = int16_t(std::max(0, r.saturation_low - t));
    r.saturation_high = int16_t(std::min(255, r.saturation_high + t));
    // With no steps the sampled hues stand as they are. The saturation tested below is the widened
    // one: a sampled low of 40 less 64 is cut to 0 and so takes in every hue.
    if (t > 0) {
        // A band that reaches grey takes the faint colours of every hue; otherwise each sampled
        // hue reaches half the tolerance round the circle either way.
        if (r.saturation_low == 0) {
            std::memset(marks, 1, 256);
        } else {
            // Half the circle is 128 hues, so a quarter tolerance reaches 32 either way: hue 10
            // marks 234 to 255 and 0 to 42.
            const int reach = steps_of(tolerance, 128);
            // The spread reads from a copy. Reading the marks while setting them would let each
            // newly marked hue spread in its turn, on round the circle.
            uint8_t sampled[256];
            std::memcpy(sampled, marks, 256);
            for (int h = 0; h < 256; ++h)
                if (sampled[h])
                    for (int d = -reach; d <= reach; ++d) marks[(h + d + 256) & 255] = 1;
        }
    }
    close_hue_range();
    // Comes last, so that the tables are built from the finished bounds and marks.
    build_color_range_tables();
}

// Fills with the colour range as it stands, so the caller must have sampled and widened it. The
// seed and limit are in document pixels. Returns true only when pixels were filled, which callers
// use to decide on recording.
bool paint_bucket_fill(picture* p, Point seed, const Rect* limit, uint16_t command) {
    picture* pixels = nullptr;
    Point local{};
    if (!p || !bucket_pixels(p, seed, &pixels, &local) || !inside(pixels, local)) return false;
    if (!color_range_hue_marks()) return false;  // the range tables were never made
    const bool in_floater = pixels != p;
    picture* kept = current_picture;
    // The seed fill is set up with the sampled pixels as the current picture, which may be the
    // floater's, and the document is made current again for the rest.
    current_picture = pixels;
    seed_fill_setup();
    current_picture = p;  // the document keeps the undo record
    // The limit is in document pixels and would not fit a floater's own coordinates, so a floater
    // is filled without it.
    if (limit && !in_floater) seed_fill_limit(*limit);
    // In the mask region the lightness bounds hold mask bytes, put there by `mask_band` or by a
    // played range.
    if (state.region == bucket_region_mask)
        seed_fill_test_mask(uint8_t(color_range().lightness_low), uint8_t(color_range().lightness_high));
    if (!seed_fill_alloc()) {
        // This early return must put back the current picture itself, since the shared clean-up
        // lies further down.
        current_picture = kept;
        message_alert(kNoMemory);
        return false;
    }
    seed_fill_from_point(local);
    const Rect area = seed_fill_marked_rect();
    bool filled = false;
    // An empty marked area skips the kernel, leaves `filled` false and raises no alert.
    if (area.bottom > area.top && area.right > area.left) {
        fill_settings_state& f = fill_settings();
        f.fill_colour = current_colors().current_color & 0xFFFFFF;
        // Centres the gradation on the marked area, not on the seed: left 10 and right 31 give 20.
        // The sum is made in int, so two large shorts don't overflow.
        f.fill_centre_h = int16_t((area.left + area.right) / 2);
        f.fill_centre_v = int16_t((area.top + area.bottom) / 2);
        const fill_form form = in_floater ? (pixels->mask_view ? fill_form::mask : fill_form::rect) : form_for(p);
        if (f.fill_source == fill_with_gradation) {
            // The preparation must match the form, because the kernel then draws the gradation
            // either through the mask or straight.
            if (form == fill_form::through_mask) prepare_gradation_masked_fill();
            else prepare_gradation_fill();
        }
        filled = fill_marked_kernel(pixels, &area, f.fill_opacity, form, command, seed_fill_marked_row);
        // The kernel also fails for a source that can't be used; the memory alert is kept for the
        // case where the source was available.
        if (!filled && fill_source_available(f.fill_source)) message_alert(kNoMemory);
    }
    // Only now, because the kernel reads the marked rows through `seed_fill_marked_row` while it
    // paints.
    seed_fill_free();
    current_picture = kept;
    if (!filled) return false;
    if (in_floater) invalidate_floater_area(p, &pixels->node);
    else invalidate_image_rect(p, &area);
    p->modified = 1;
    adjust_menus();
    return true;
}

// Starts a drag and takes the first sample; the fill waits for the release. False means that
// nothing was started, so there is no drag to follow or end.
bool paint_bucket_press(const EventRecord* event) {
    picture* p = current_picture;
    if (!p || !p->port || !color_range_hue_marks()) return false;
    Point image{};
    window_to_image_pt(p, event->where, &image);
    picture* pixels = nullptr;
    Point local{};
    if (!bucket_pixels(p, image, &pixels, &local) || !inside(pixels, local)) return false;
    state.target = p;
    state.pixels = pixels;
    // The seed is kept in document pixels for the fill and the record, while the last sample is in
    // the pixels sampled, which may be a floater's.
    state.seed = image;
    state.last_sample = local;  // among the pixels sampled
    start_sample(pixels, local);
    // Only one of the two flags is set. A mask press takes no further samples while the mouse
    // moves, so `paint_bucket_drag` passes it over.
    if (state.region == bucket_region_canvas) state.colour_drag = 1;
    else state.mask_drag = 1;
    return true;
}

// Adds the pixel now under the mouse to the range. Pixels passed over between two calls are not
// sampled.
void paint_bucket_drag() {
    if (!state.colour_drag || !state.target || !state.target->port) return;
    picture* p = state.target;
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the coordinates of the current port, so the picture's window is made
    // current for the call and the former port put back.
    SetPort(p->port);
    Point local{}, image{};
    GetMouse(&local);
    SetPort(saved);
    window_to_image_pt(p, local, &image);
    // Among the floater's pixels when the press began in them.
    picture* pixels = state.pixels ? state.pixels : p;
    if (pixels != p)
        image = Point{int16_t(image.v - pixels->node.bounds.top), int16_t(image.h - pixels->node.bounds.left)};
    // A drag beyond the edge goes on sampling the nearest edge pixel.
    image.h = std::clamp<int16_t>(image.h, 0, int16_t(pixels->width - 1));
    image.v = std::clamp<int16_t>(image.v, 0, int16_t(pixels->height - 1));
    // A mouse at rest would otherwise add the same pixel on every call.
    if (image.h == state.last_sample.h && image.v == state.last_sample.v) return;
    state.last_sample = image;
    add_color_to_range(pixel_at(pixels, image) & 0x00FFFFFFu);
}

void paint_bucket_release(const EventRecord*) {
    if (!paint_bucket_dragging()) return;
    picture* p = state.target;
    const bool colours = state.colour_drag != 0;
    // Must come before the flags are cleared, since the drag does nothing without its flag and
    // target.
    if (colours) paint_bucket_drag();  // the pixel under the release
    // The drag is ended before the fill, which can show an alert, so nothing called from there
    // finds it still going on.
    state.colour_drag = state.mask_drag = 0;
    state.target = state.pixels = nullptr;
    if (!p) return;
    if (colours) widen_color_range(state.tolerance);
    else mask_band(state.seed_mask, state.tolerance);
    Rect limit{};
    const bool limited = selection_limit(p, &limit);
    // The fill starts from the pressed pixel, wherever the mouse was let go; the drag only widened
    // the range of colours.
    fill_and_record(p, state.seed, limited ? &limit : nullptr);
}

bool paint_bucket_dragging() { return state.colour_drag || state.mask_drag; }

// Drops the drag if it belongs to `p`, without filling, so no pointer to that picture or its
// floater is kept. A drag in another picture goes on.
void cancel_paint_bucket(const picture* p) {
    if (state.target != p) return;
    state.colour_drag = state.mask_drag = 0;
    state.target = state.pixels = nullptr;
}

// Source, region, then opacity: the order in which `options_command` reads them back. The
// tolerance is not among them and has its own setting record.
void record_paint_bucket_options() {
    record_header(options_3_id, 0, options_3_length);
    const uint16_t how[2] = {fill_settings().fill_source, state.region};
    record_bytes(how, sizeof how, bo_short);
    const double opacity = fill_settings().fill_opacity;
    record_bytes(&opacity, sizeof opacity, bo_double);
}

void paint_bucket_options_dialog() {
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(options_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(kNoMemory);
        return;
    }
    SetPort(d);
    // Clears what an earlier run left, including its slider pointers, before the live settings are
    // copied in.
    dialog_values = options_dialog{};
    dialog_values.source = fill_settings().fill_source;
    dialog_values.region = state.region;
    dialog_values.tolerance = state.tolerance;
    // The slider works in 16.16, so 0.3 becomes 19661 and returns as about 0.300003; 0.5 is exact.
    dialog_values.opacity = Fixed(std::lround(std::clamp(fill_settings().fill_opacity, 0.0, 1.0) * 65536.0));
    dialog_values.tolerance_slider = effect_dialog_slider(d, item_tolerance, tolerance_label, 0, kOne,
                                                          &dialog_values.tolerance, nullptr, percent_readout,
                                                          FixRatio(1, 100), draw_slider_item);
    dialog_values.opacity_slider = effect_dialog_slider(d, item_opacity, opacity_label, 0, kOne, &dialog_values.opacity,
                                                        nullptr, percent_readout, FixRatio(1, 100), draw_slider_item);
    show_choices(d);
    effect_dialog_calls calls;
    calls.item_hit = options_item_hit;
    // If either slider could not be made the dialog doesn't run, and the result is the same as a
    // cancel.
    const bool ok = dialog_values.tolerance_slider && dialog_values.opacity_slider && run_effect_dialog(d, calls);
    dispose_dialog_slider(dialog_values.tolerance_slider);
    dispose_dialog_slider(dialog_values.opacity_slider);
    DisposeDialog(d);
    // The dialog's port is gone once it is disposed of, so drawing is sent back to the picture's
    // window.
    if (current_picture && current_picture->port) SetPort(current_picture->port);
    adjust_menus();  // the dialog held them dimmed
    if (!ok) return;
    // Compared before the live value is overwritten below; afterwards the two would be equal and
    // the change would go unrecorded.
    const bool tolerance_changed = dialog_values.tolerance != state.tolerance;
    fill_settings().fill_source = dialog_values.source;
    fill_settings().fill_opacity = dialog_values.opacity / 65536.0;
    state.region = dialog_values.region;
    state.tolerance = dialog_values.tolerance;
    record_paint_bucket_options();
    if (tolerance_changed) record_setting_long(setting_tolerance, uint32_t(state.tolerance));
    refresh_paint_bucket_controls();
}

// Connects the palette objects to this code by their numbers: a change function stores a choice, a
// value function tells the group which button to show.
void bind_paint_bucket_controls() {
    palette_binding_tables& t = binding_tables();
    t.group_change[source_group] = source_chosen;
    t.group_value[source_group] = source_value;
    t.group_change[region_group] = region_chosen;
    t.group_value[region_group] = region_value;
    t.rect_program_draw[source_swatch] = draw_swatch;
}

// For changes made outside the palette, by the dialog or a script, which the controls would
// otherwise not show.
void refresh_paint_bucket_controls() {
    refresh_radio_group(source_group, false);
    refresh_radio_group(region_group, false);
    refresh_rect_program_object(source_swatch, false);
}

// Acts only on registration, when it passes the operation to each handler. After that each handler
// is reached through its own id and keyword, so the other operations have nothing to do here.
bool paint_bucket_commands(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant) {
    if (op != op_register) return true;
    options_command<options_id>(op, s, h, arg, variant);
    click_command<click_id>(op, s, h, arg, variant);
    seed_fill_data_command(op, s, h, arg, variant);
    limit_rect_command(op, s, h, arg, variant);
    options_command<options_3_id>(op, s, h, arg, variant);
    click_command<click_3_id>(op, s, h, arg, variant);
    tolerance_setting(op, s, h, arg, variant);
    return true;
}
