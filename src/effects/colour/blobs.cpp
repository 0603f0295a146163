/*
 * Scatters round blobs from a seed and repaints the chosen area through them: a point inside a
 * blob takes that blob's fill, and a point outside is pushed toward the centres and read from the
 * image saved for undo. do_blobs runs the command for menu and script alike: it draws a seed, may
 * show the dialog, opens the undo record, renders and records. The undo record must be open before
 * rendering, because samples are read from it. Settings and seed are shared by dialog, renderer
 * and recorder, so each sees what the one before it changed.
 */
#include "effects/colour/blobs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/random.h"
#include "brush/stores/clone_source.h"
#include "colour/varied_colour.h"
#include "effects/colour/colour_effect_kit.h"
#include "picture/display/document_pictures.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "shell/windows/clipboard.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 86, method_menu = 126, progress_message = 157;
constexpr int16_t out_of_range_alert = 13;
constexpr uint32_t record_length = 22;  // 20 without the method
constexpr int32_t default_seed = 0x1234567;
constexpr int16_t item_n = 3, item_min = 4, item_max = 5, item_subsample = 6, item_hidden = 7, item_method = 18,
                  item_seed = 19;

blobs_settings settings;
int32_t seed = 0;

// Where one pixel's colour comes from.
struct blob_sources {
    picture* document;  // whose newest record holds the target as it was
    picture* target;    // the document or its floater: the size the samples keep within
    picture* source;  // the clipboard image or the clone source; null for colour
    float source_w, source_h;
    int16_t method;
};

// Rounds the 16.16 position to the nearest pixel, 1.5 going to 2, and adds the half in 64 bits so
// a position near the top of the Fixed range cannot overflow. Used for the many samples of an edge
// pixel, where the averaging does the smoothing.
uint32_t nearest_colour(const blob_sources& s, const blob_record* blobs, const blob_hit& h) {
    const int16_t x = int16_t((int64_t(h.fx) + 0x8000) >> 16), y = int16_t((int64_t(h.fy) + 0x8000) >> 16);
    // Outside the blobs the undo copy is read, not the target, since rows already repainted would
    // otherwise feed back into the pushed picture.
    if (h.index < 0) return get_undo_pixel_clamped(s.document, s.target, x, y);
    if (s.method == 2 || !s.source) return blobs[h.index].colour;
    return get_picture_pixel(s.source, x, y);
}

uint32_t sampled_colour(const blob_sources& s, const blob_record* blobs, const blob_hit& h) {
    if (h.index < 0) return sample_undo_bilinear(s.document, s.target, h.fx, h.fy);
    if (s.method == 2 || !s.source) return blobs[h.index].colour;
    return sample_image_bilinear(s.source, h.fx, h.fy);
}

// The pass's state across rows: the frame hands each row's y before its rule.
struct blob_pass {
    blob_sources sources;
    const blob_record* blobs;
    int16_t n;
    int16_t subsample;
    Rect rect;
    int16_t* index_row;  // the region of each column on the row above, then this row
    // Mutable because the frame hands the context to both callbacks as a const pointer, and the
    // row start has to store its values there for blob_row.
    mutable int16_t y = 0;
    mutable int16_t left = 0;
};

void blob_row_start(int16_t y, int16_t left, int16_t, const uint32_t*, const void* c) {
    const auto& b = *static_cast<const blob_pass*>(c);
    b.y = y;
    b.left = left;
}

// Repaints one row. A pixel whose blob index differs from its left, upper or upper right
// neighbour's is supersampled; the rest take a single interpolated sample. index_row turns from
// the row above into this row as the loop moves, so rows must come in order from the top of the
// rectangle.
void blob_row(uint32_t* row, int32_t count, const void* c) {
    const auto& b = *static_cast<const blob_pass*>(c);
    const int16_t y = b.y;
    const int32_t s = b.subsample;
    // Centres the s samples on the pixel: with s = 4 the step is 0.25 and the offset -0.375,
    // giving x - 0.375, x - 0.125, x + 0.125 and x + 0.375.
    const double step = 1.0 / s, o = 0.5 / s - 0.5;
    const int64_t s2 = int64_t(s) * s;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t x = int16_t(b.left + i);
        const blob_hit h = locate_blob(b.blobs, b.n, x, y, b.sources.source_w, b.sources.source_h);
        int16_t* idx = b.index_row + i;
        // At this point idx[-1] already holds this row's index while idx[0] and idx[1] still hold
        // the row above. The first row skips the upper tests because index_row has not been filled
        // yet, and the last column skips idx[1], which belongs to no pixel.
        const bool edge = (i > 0 && idx[-1] != h.index) || (y > b.rect.top && idx[0] != h.index) ||
                          (y > b.rect.top && x < b.rect.right - 1 && idx[1] != h.index);
        uint32_t colour;
        if (edge) {
            // Sums in 64 bits: at 30,000 samples a side a channel sums to 255 x 9 x 10^8.
            int64_t sum[3] = {};
            for (int32_t bb = 0; bb < s; ++bb)
                for (int32_t a = 0; a < s; ++a) {
                    const blob_hit sh =
                        locate_blob(b.blobs, b.n, x + o + a * step, y + o + bb * step, b.sources.source_w,
                                    b.sources.source_h);
                    const uint32_t v = nearest_colour(b.sources, b.blobs, sh);
                    sum[0] += (v >> 16) & 0xFF;
                    sum[1] += (v >> 8) & 0xFF;
                    sum[2] += v & 0xFF;
                }
            colour = uint32_t((sum[0] + s2 / 2) / s2) << 16 | uint32_t((sum[1] + s2 / 2) / s2) << 8 |
                     uint32_t((sum[2] + s2 / 2) / s2);
        } else {
            colour = sampled_colour(b.sources, b.blobs, h);
        }
        *idx = int16_t(h.index);
        row[i] = (colour & 0x00FFFFFFu) | (row[i] & 0xFF000000u);
    }
}

// Dialog helpers: whole numbers and decimals typed in an item.
std::string item_string(DialogPtr d, int16_t item) {
    Str255 t{};
    if (Handle h = dialog_item_handle(d, item)) GetIText(h, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}
void set_item_string(DialogPtr d, int16_t item, const std::string& s) {
    Str255 t{};
    t[0] = uint8_t(std::min<size_t>(s.size(), 255));
    std::memcpy(t + 1, s.data(), t[0]);
    if (Handle h = dialog_item_handle(d, item)) SetIText(h, t);
}
// Accepts the text only when all of it is one number in lo..hi: "12a" stops strtod early and
// fails, and the negated comparison also turns away NaN. On failure *out is left alone.
bool number_in(const std::string& s, double lo, double hi, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (!end || *end != 0 || !(v >= lo && v <= hi)) return false;
    *out = v;
    return true;
}

void dialog_item_hit(DialogPtr d, int16_t item, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    if (item == item_method) {
        track_effect_popup(kit);
        return;
    }
    static const int16_t selects[][2] = {{9, item_n}, {16, item_n}, {10, item_min}, {11, item_min},
                                         {12, item_max}, {13, item_max}, {14, item_subsample}, {15, item_subsample}};
    for (const auto& s : selects)
        if (s[0] == item) SelIText(d, s[1], 0, 32767);
}

// Parses the sizes, count and subsample before storing any, so a refused OK leaves the settings
// untouched. A bad minimum or maximum only selects its field and keeps the dialog open; a maximum
// below the minimum, or a bad count or subsample, shows the alert.
bool dialog_accept(DialogPtr d, void* context) {
    auto* kit = static_cast<effect_dialog_kit*>(context);
    double mn = 0, mx = 0, n = 0, sub = 0, sd = 0;
    if (!number_in(item_string(d, item_min), 0.1, 1000.0, &mn)) {
        SelIText(d, item_min, 0, 32767);
        return false;
    }
    if (!number_in(item_string(d, item_max), 0.1, 1000.0, &mx)) {
        SelIText(d, item_max, 0, 32767);
        return false;
    }
    if (mx < mn || !number_in(item_string(d, item_n), 1, 30000, &n) ||
        !number_in(item_string(d, item_subsample), 1, 30000, &sub)) {
        message_alert(out_of_range_alert);
        return false;
    }
    settings.n = int16_t(n);
    settings.min_size = float(mn);
    settings.max_size = float(mx);
    settings.subsample = int16_t(sub);
    settings.method = int16_t(std::clamp<int>(kit->popup_value, 1, 3));
    // An unreadable or out of range seed does not block the dialog; the seed drawn before it
    // opened stays. 0 is replaced, as in do_blobs.
    if (number_in(item_string(d, item_seed), -2147483648.0, 2147483647.0, &sd)) seed = int32_t(sd);
    if (seed == 0) seed = default_seed;
    return true;
}

bool blobs_dialog(const effect_area& area) {
    effect_dialog_kit kit;
    if (!open_effect_dialog_kit(&kit, dialog_id, area)) return false;
    DialogPtr d = kit.dialog;
    HideDItem(d, item_hidden);
    char text[32];
    set_item_string(d, item_n, std::to_string(settings.n));
    std::snprintf(text, sizeof text, "%.1f", double(settings.min_size));
    set_item_string(d, item_min, text);
    std::snprintf(text, sizeof text, "%.1f", double(settings.max_size));
    set_item_string(d, item_max, text);
    set_item_string(d, item_subsample, std::to_string(settings.subsample));
    set_item_string(d, item_seed, std::to_string(seed));
    add_effect_popup(&kit, item_method, kNoPopupItem, method_menu, settings.method, nullptr);
    SelIText(d, item_n, 0, 32767);
    effect_dialog_calls calls;
    calls.item_hit = dialog_item_hit;
    calls.accept = dialog_accept;
    calls.context = &kit;
    return run_effect_dialog_kit(&kit, calls);
}

picture* clipboard_image() {
    cruiser* c = clipboard().clipboard_picture;
    return c && c->type == cruiser_picture ? reinterpret_cast<picture*>(c) : nullptr;
}

}  // namespace

blobs_settings& blobs_state() { return settings; }
int32_t& blobs_seed() { return seed; }
void reset_blobs() {
    settings = blobs_settings{};
    seed = 0;
}

// Restarts the generator from s and draws x, y and radius for each blob in that fixed order, so
// changing the order or number of draws changes the blobs a given seed yields. The centres are
// placed within the rectangle, so a blob may reach over its border.
void make_blobs(blob_record* b, int16_t n, const Rect& rect, float min_size, float max_size, int32_t s) {
    random_set_state(s);
    const float width = float(rect.right - rect.left), height = float(rect.bottom - rect.top);
    auto unit = [] { return float(double(random_next()) * (1.0 / 2147483648.0)); };
    for (int16_t k = 0; k < n; ++k) {
        const float u1 = unit(), u2 = unit(), u3 = unit();
        // The sizes are diameters: for 50 to 70 and u3 = 0.5 the radius is 0.5 * (35 - 25) + 25 =
        // 30, giving q = 1/60 and r2 = 900.
        const float r = u3 * (max_size / 2 - min_size / 2) + min_size / 2;
        b[k].cx = u1 * width + rect.left;
        b[k].cy = u2 * height + rect.top;
        b[k].q = 0.5f / r;
        b[k].r2 = r * r;
        b[k].colour = varied_current_color();
    }
}

// Goes through the list once, carrying the moved point from blob to blob, so each test sees the
// displacement of the earlier ones. The first blob that contains the point wins, which lays
// earlier blobs over later ones.
blob_hit locate_blob(const blob_record* b, int16_t n, double x, double y, float source_w, float source_h) {
    for (int16_t k = 0; k < n; ++k) {
        const double dx = x - b[k].cx, dy = y - b[k].cy;
        const double D = dx * dx + dy * dy;
        if (b[k].r2 >= D) {
            // q is half the inverse radius, so dx from -r to r maps to 0 to 1 and then to the full
            // source width; with r = 30 and dx = 15 the place is 0.25 + 0.5 = 0.75 of the width.
            return blob_hit{k, Fixed((b[k].q * dx + 0.5) * source_w), Fixed((b[k].q * dy + 0.5) * source_h)};
        }
        // Toward the centre by r^2 / distance.
        const double f = (D - b[k].r2) / D;
        // With r = 10 and a distance of 20, f = (400 - 100) / 400 = 0.75 and the point moves to
        // distance 15; right outside the rim f is near 0, so the picture from the centre shows
        // there. D cannot be 0 here, as it exceeds r2.
        x = b[k].cx + dx * f;
        y = b[k].cy + dy * f;
    }
    return blob_hit{-1, Fixed(x * 65536.0 + 0.5), Fixed(y * 65536.0 + 0.5)};
}

bool render_blobs(const effect_area& area, blobs_settings* settings_in, int32_t s) {
    blobs_settings& st = *settings_in;
    picture* source = nullptr;
    if (st.method == 1) source = clipboard_image();
    if (st.method == 3) source = clone_state().clone_source;
    // Writes the fallback into the caller's settings, so the record made afterwards names the
    // colour fill that was really used.
    if (st.method != 2 && !source) st.method = 2;
    const int16_t n = std::max<int16_t>(st.n, 1);
    auto* blobs = reinterpret_cast<blob_record*>(NewPtr(Size(n) * Size(sizeof(blob_record))));
    auto* index_row = reinterpret_cast<int16_t*>(NewPtr(Size(area.target->width + 1) * 2));
    if (!blobs || !index_row) {
        if (blobs) DisposePtr(reinterpret_cast<Ptr>(blobs));
        if (index_row) DisposePtr(reinterpret_cast<Ptr>(index_row));
        return false;
    }
    make_blobs(blobs, n, area.rect, st.min_size, st.max_size, s);
    blob_pass b{};
    b.sources = blob_sources{area.document, area.target, st.method == 2 ? nullptr : source,
                             source ? float(source->width) * 65536.0f : 0.0f,
                             source ? float(source->height) * 65536.0f : 0.0f, st.method};
    b.blobs = blobs;
    b.n = n;
    b.subsample = std::max<int16_t>(st.subsample, 1);
    b.rect = area.rect;
    b.index_row = index_row;
    effect_pass pass = pass_over(area, false, progress_message);
    pass.rule = blob_row;
    pass.row_start = blob_row_start;
    pass.context = &b;
    const effect_pass_result r = run_effect_pass(pass);
    DisposePtr(reinterpret_cast<Ptr>(blobs));
    DisposePtr(reinterpret_cast<Ptr>(index_row));
    return r == effect_pass_result::done;
}

// Runs the command from choosing the area to recording it. The dialog is skipped for a script;
// every early return after the area is chosen refreshes the menus, and only a completed render is
// finished and recorded.
void do_blobs(int16_t from_script) {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    seed = random_next();
    if (seed == 0) seed = default_seed;
    if (!from_script && !blobs_dialog(area)) {
        adjust_menus();
        return;
    }
    // The samplers read the newest undo record, so rendering goes ahead only if that record is
    // this command's.
    if (!begin_effect_undo(area, blobs_command_id, false) || !effect_undo_is_newest(area, blobs_command_id)) {
        adjust_menus();
        return;
    }
    if (!render_blobs(area, &settings, seed)) {
        adjust_menus();
        return;
    }
    finish_effect(area);
    record_blobs();
}

void record_blobs() {
    record_header(blobs_command_id, 0, record_length);
    int16_t n = settings.n;
    record_bytes(&n, 2, bo_short);
    float sizes[2] = {settings.min_size, settings.max_size};
    record_bytes(&sizes[0], 4, bo_float);
    record_bytes(&sizes[1], 4, bo_float);
    int16_t rest[2] = {settings.subsample, settings.method};
    record_bytes(rest, sizeof rest, bo_short);
}

bool blobs(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("blobs", blobs);
        register_command(blobs_command_id, blobs, 2);
        set_command_flags(blobs_command_id, 6);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t n = 0, sub = 0, method = 1;
        double mn = 0, mx = 0;
        if (!read_short_arg(cursor, "n", &n, 1, 30000) || !read_double_arg(cursor, "min_size", &mn, 0.0999, 1000.0) ||
            !read_double_arg(cursor, "max_size", &mx, 0.0999, 1000.0) ||
            !read_short_arg(cursor, "subsample", &sub, 1, 30000))
            return false;
        skip_blanks(cursor);
        if (!at_end_of_line(cursor) && !read_short_arg(cursor, "method", &method, 1, 3)) return false;
        if (!expect_end_of_line(cursor)) return false;
        float sizes[2] = {float(mn), float(mx)};
        emit_header(script, blobs_command_id, 0, record_length);
        session_put_bytes(script, &n, 2, bo_short);
        session_put_bytes(script, &sizes[0], 4, bo_float);
        session_put_bytes(script, &sizes[1], 4, bo_float);
        session_put_bytes(script, &sub, 2, bo_short);
        session_put_bytes(script, &method, 2, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        int16_t n = 0, sub = 0, method = 1;
        float sizes[2] = {};
        if (session_get_bytes(script, &n, 2, bo_short) || session_get_bytes(script, &sizes[0], 4, bo_float) ||
            session_get_bytes(script, &sizes[1], 4, bo_float) || session_get_bytes(script, &sub, 2, bo_short))
            return false;
        // A 20-byte record has no method: it plays with the clipboard image.
        if ((!header || header->length >= record_length) && session_get_bytes(script, &method, 2, bo_short))
            return false;
        if (op == op_print) {
            char line[128];
            std::snprintf(line, sizeof line, "blobs n %d min_size %10.5f max_size %10.5f subsample %d method %d\n",
                          int(n), double(sizes[0]), double(sizes[1]), int(sub), int(method));
            write_script_text_line(line);
            return true;
        }
        // The record may hold values out of range, so each is clamped; the maximum is also raised
        // to the minimum, which keeps the radius span from going negative. A NaN size fails both
        // comparisons and becomes 0.1.
        settings.n = std::clamp<int16_t>(n, 1, 30000);
        auto size_in = [](float v) { return v >= 0.1f && v <= 1000.0f ? v : v > 1000.0f ? 1000.0f : 0.1f; };
        settings.min_size = size_in(sizes[0]);
        settings.max_size = std::max(size_in(sizes[1]), settings.min_size);
        settings.subsample = std::clamp<int16_t>(sub, 1, 30000);
        settings.method = std::clamp<int16_t>(method, 1, 3);
        do_blobs(1);
        return true;
    }
    // Takes each field's address for its description first, then a read with a null destination
    // steps over it; swapping the two would describe the next field.
    case op_describe: {
        if (!describe_param_int16_range(8, session_get_address(script), 1, 30000) ||
            session_get_bytes(script, nullptr, 2, bo_short))
            return false;
        for (int16_t label : {int16_t(9), int16_t(10)})
            if (!describe_param_float_range(label, session_get_address(script), 0, 0.1, 1000.0) ||
                session_get_bytes(script, nullptr, 4, bo_float))
                return false;
        if (!describe_param_int16_range(11, session_get_address(script), 1, 30000) ||
            session_get_bytes(script, nullptr, 2, bo_short))
            return false;
        if (header && header->length < record_length) return true;
        return describe_param_menu_item(method_menu, session_get_address(script)) &&
               !session_get_bytes(script, nullptr, 2, bo_short);
    }
    default:
        return true;
    }
}
