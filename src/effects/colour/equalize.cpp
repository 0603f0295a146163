/*
 * Stretches the tones between a black point and a white point and bends them by a gamma, with one
 * 256-entry curve for red, green, blue and mask alike. The command counts a histogram, derives the
 * two points from it and lets the dialog adjust them; marker and gamma changes rebuild the tables
 * and the preview, and accepting applies and records them. A played record skips histogram and
 * dialog and goes to equalize_apply. Settings, bins and the open dialog's state are file-wide, and
 * the dialog's callbacks rely on that state being filled before they run.
 */
#include "effects/colour/equalize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/number_text.h"
#include "effects/colour/brightness_contrast.h"
#include "effects/colour/preview_tables.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/controls/controls.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 67;
constexpr int16_t item_histogram = 3, item_gamma = 4, item_black_text = 5, item_white_text = 6,
                  item_entire = 7;
constexpr int16_t gather_message = 167, apply_message = 166, gamma_label = 34, labels_list = 2;
constexpr int16_t out_of_memory_alert = 11;
// The full form holds five shorts, the shorter one four, without the gamma width. Both lengths
// count 8 bytes beyond the data.
constexpr uint32_t record_length = 18, old_record_length = 16;
constexpr int16_t marker_strip = 8;

equalize_settings settings;
// 256 counters, null until a histogram is first wanted. reset_equalize frees them and
// allocate_bins makes them again.
uint32_t* bins = nullptr;

// The dialog's callbacks are given no context here and read this instead, so it has to match the
// dialog on screen.
struct open_dialog {
    DialogPtr dialog = nullptr;
    dialog_slider* slider = nullptr;
    Rect histogram{};
    // The levels last written to the text items. No level is -1, so that value forces both texts
    // to be written.
    int16_t shown_black = -1, shown_white = -1;
    bool entire = false;
    bool floating = false;
} open;

void set_text(DialogPtr d, int16_t item, const unsigned char* text) {
    if (Handle h = dialog_item_handle(d, item)) SetIText(h, text);
}

ControlHandle entire_box(DialogPtr d) { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item_entire)); }

// The marker strip under the histogram.
Rect strip_of(const Rect& item) { return Rect{int16_t(item.bottom - marker_strip), item.left, item.bottom, item.right}; }

// A stepped upward triangle 8 high (steps 2, 4 and 6 wide) at a column of the histogram.
void draw_marker(const Rect& item, int16_t level, bool black) {
    // The 1 skips the histogram's frame, which puts the marker under the column drawn for the same
    // level.
    const int16_t x = int16_t(item.left + 1 + level);
    const int16_t top = int16_t(item.bottom - marker_strip);
    const int16_t half_widths[3] = {1, 2, 3};
    for (int step = 0; step < 3; ++step) {
        const int16_t hw = half_widths[step];
        // The last step is cut at the item's bottom: steps start at 0, 3 and 6 in a strip 8 high,
        // so it is 2 high and not 3.
        Rect r{int16_t(top + step * 3), int16_t(x - hw), int16_t(std::min<int>(top + step * 3 + 3, item.bottom)),
               int16_t(x + hw)};
        if (black) {
            ForeColor(blackColor);
            PaintRect(&r);
        } else {
            ForeColor(whiteColor);
            PaintRect(&r);
            ForeColor(blackColor);
            FrameRect(&r);
        }
    }
    ForeColor(blackColor);
}

void draw_histogram(const Rect& item) {
    Rect frame = item;
    frame.bottom = int16_t(frame.bottom - marker_strip);
    EraseRect(&frame);
    FrameRect(&frame);
    if (!bins) return;
    Rect inner = frame;
    InsetRect(&inner, 1, 1);
    // Five pixels stay clear above the tallest bar. A bar's height is its share of the maximum
    // times h: half the maximum with h at 100 gives 50, and a share too small for one pixel is not
    // drawn.
    const int32_t h = inner.bottom - inner.top - 5;
    const uint32_t m = *std::max_element(bins, bins + 256);
    // With no counts there is no maximum to scale by, and only the empty frame remains.
    if (m == 0 || h <= 0) return;
    for (int i = 0; i < 256 && inner.left + i < inner.right; ++i) {
        const int32_t b = int32_t((int64_t(FixDiv(Fixed(bins[i]), Fixed(m))) * h) >> 16);
        if (b <= 0) continue;
        MoveTo(int16_t(inner.left + i), int16_t(inner.bottom - 1));
        LineTo(int16_t(inner.left + i), int16_t(inner.bottom - b));
    }
}

void draw_markers(DialogPtr d, const Rect& item) {
    unsigned char text[8];
    // Texts give darkness, not level: 0 reads 100.0%, 255 reads 0.0%, and 128 gives 127 * 1000 /
    // 255 = 498, read as 49.8%. They are set only when the level has moved, which spares redrawing
    // the other text during a drag.
    if (settings.black_point != open.shown_black) {
        format_tenths_percent((255 - settings.black_point) * 1000 / 255, text);
        set_text(d, item_black_text, text);
        open.shown_black = settings.black_point;
    }
    if (settings.white_point != open.shown_white) {
        format_tenths_percent((255 - settings.white_point) * 1000 / 255, text);
        set_text(d, item_white_text, text);
        open.shown_white = settings.white_point;
    }
    // Black goes first, so the white marker lies on top where the two overlap.
    draw_marker(item, settings.black_point, true);
    draw_marker(item, settings.white_point, false);
}

// A press in the histogram drags the nearer marker until the button comes up.
void drag_marker(DialogPtr d) {
    SetPort(d);
    Point where{};
    GetMouse(&where);
    const Rect& r = open.histogram;
    // Chosen once from the press, so the drag keeps its marker even when the mouse passes the
    // other one. A tie goes to white.
    const bool white = std::abs(where.h - (r.left + 1) - settings.white_point) <=
                       std::abs(where.h - (r.left + 1) - settings.black_point);
    do {
        GetMouse(&where);
        const int16_t x = int16_t(where.h - (r.left + 1));
        // Each marker stops one level short of the other, which keeps black below white as the
        // table needs: with black at 100, white goes no lower than 101.
        if (white)
            settings.white_point = int16_t(std::clamp<int>(x, settings.black_point + 1, 255));
        else
            settings.black_point = int16_t(std::clamp<int>(x, 0, settings.white_point - 1));
        // Wiping the strip removes both markers, so both are drawn again although only one moves.
        Rect strip = strip_of(r);
        EraseRect(&strip);
        draw_markers(d, r);
        uint32_t t;
        if (StillDown()) Delay(1, &t);  // once a tick
    } while (StillDown());
    // The tables and the preview wait for the release; during the drag only markers and texts
    // follow the mouse.
    update_equalize_preview();
}

void item_hit(DialogPtr d, int16_t item, void*) {
    if (item == item_histogram) {
        drag_marker(d);
    } else if (item == item_gamma && open.slider) {
        SetPort(d);
        Point where{};
        GetMouse(&where);
        if (dialog_slider_hit(where, open.slider)) {
            track_dialog_slider(open.slider, where);
            update_equalize_preview();
        }
    } else if (item == item_entire && !open.floating) {
        open.entire = !open.entire;
        if (ControlHandle c = entire_box(d)) SetCtlValue(c, open.entire ? 1 : 0);
    }
}

void set_document_port() {
    if (WindowPtr w = document_windows().current_document_window) SetPort(w);
}

// The counters start at zero. A false result means there was no memory, and callers must then
// leave the bins alone.
bool allocate_bins() {
    if (!bins) bins = reinterpret_cast<uint32_t*>(NewPtrClear(256 * sizeof(uint32_t)));
    return bins != nullptr;
}

// The table into the four tables; the identity flag from the settings.
void fill_tables() {
    // The red table stands for all four here: if it is null nothing is built, and if it is not the
    // other three are taken to exist.
    if (!preview_red_table) return;
    build_equalize_table(preview_red_table);
    for (uint8_t* t : {preview_green_table, preview_blue_table, preview_mask_table})
        std::memcpy(t, preview_red_table, 256);
}

// Settings a played record may carry: the text form's ranges, black below white.
bool playable(int16_t black, int16_t white, int16_t gamma, int16_t width, bool has_width) {
    // The width is tested only when the record carries one. In the shorter form its field is left
    // at 0 and would fail the range.
    return black >= 0 && white <= 255 && black < white && gamma >= 0 && gamma <= 300 &&
           (!has_width || (width >= 50 && width <= 300));
}

}  // namespace

equalize_settings& equalize_state() { return settings; }
const uint32_t* equalize_histogram() { return bins; }

void reset_equalize() {
    settings = equalize_settings{};
    if (bins) DisposePtr(reinterpret_cast<Ptr>(bins));
    bins = nullptr;
}

// Counts the levels in the rectangle, then moves the black and white points in the settings to
// suit. With an empty rectangle or no row buffer, the bins stay at zero and the points stay as
// they were.
void gather_luminance_histogram(picture* target, const Rect* rect) {
    if (!allocate_bins()) return;
    std::fill(bins, bins + 256, 0u);
    const int16_t width = int16_t(rect->right - rect->left);
    const int32_t height = int32_t(rect->bottom) - rect->top;
    if (width <= 0 || height <= 0) return;
    uint32_t* row = reinterpret_cast<uint32_t*>(NewPtr(Size(width) * 4));
    if (!row) {
        message_alert(out_of_memory_alert);
        return;
    }
    Str255 message;
    GetIndString(message, 1, gather_message);
    progress_start(message);
    const bool mask_view = target->mask_view != 0;
    for (int16_t y = rect->top; y < rect->bottom; ++y) {
        read_tile_row(&target->canvas, y, rect->left, width, row);
        for (int16_t x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            // The weights add up to 100 and the 50 rounds, so white gives (25500 + 50) / 100 = 255
            // and the index stays within the bins. In mask view the mask byte is counted instead.
            const uint32_t level = mask_view ? p >> 24
                                             : (59 * ((p >> 8) & 0xFF) + 30 * ((p >> 16) & 0xFF) + 11 * (p & 0xFF) + 50) / 100;
            ++bins[level];
        }
        // Counting always finishes: the update reports no cancel.
        const uint8_t kept = cancel_disabled();
        set_cancel_disabled(1);
        // The row offset is below the height, so the quotient stays under 65536 and fits 16 bits.
        progress_update(uint16_t((int32_t(y - rect->top) * 65536) / height));
        // Puts back the value found, not a plain 0, in case cancelling was already off when the
        // count began.
        set_cancel_disabled(kept);
    }
    progress_end();
    DisposePtr(reinterpret_cast<Ptr>(row));
    uint64_t total = 0;
    for (int i = 0; i < 256; ++i) total += bins[i];
    // About a hundredth of the pixels may fall outside each point. With 10000 pixels t is 100: the
    // black point is the first level from below where the running sum passes 100, and the white
    // point is found the same way from above.
    const uint64_t t = total / 100;
    uint64_t sum = 0;
    for (int i = 0; i < 256; ++i)
        if ((sum += bins[i]) > t) {
            settings.black_point = int16_t(i);
            break;
        }
    sum = 0;
    for (int i = 255; i >= 0; --i)
        if ((sum += bins[i]) > t) {
            settings.white_point = int16_t(i);
            break;
        }
    // A picture of one even tone puts both points on the same level, so they are moved one apart:
    // 128 and 128 become 127 and 128, while 0 and 0 become 0 and 1.
    if (settings.black_point == settings.white_point) {
        if (settings.black_point != 0)
            --settings.black_point;
        else
            ++settings.white_point;
    }
    if (settings.black_point >= settings.white_point) {
        settings.black_point = 0;
        settings.white_point = 255;
    }
}

// Levels up to the black point become 0 and levels from the white point up become 255. Those
// between follow a power curve whose exponent comes from the gamma position.
void build_equalize_table(uint8_t table[256]) {
    // Points outside 0 <= B < W <= 255 never reach here from a script; held anyway.
    const int32_t b = std::clamp<int32_t>(settings.black_point, 0, 254);
    const int32_t w = std::clamp<int32_t>(settings.white_point, b + 1, 255);
    const int32_t d = w - b;
    double e = 1.0;
    // With no level between the points there is nothing to bend, and m would land on the white
    // point, where log2(1) is 0 and gives no exponent. The width must be above 1 because the width
    // less one is the divisor.
    if (w - b - 1 != 0 && settings.gamma_width > 1) {
        // The slider position picks the level m that is to come out at half tone. Points 0 and
        // 255, width 101 and position 25 give (254 * 25 + 50) / 100 = 64.
        int32_t m = int16_t(b + ((w - b - 1) * settings.gamma + (settings.gamma_width - 1) / 2) / (settings.gamma_width - 1));
        if (m == b)
            m = b + 1;
        else if (m == w)
            m = w - 1;
        const double ratio = double(m - b) / double(d);
        // Solves ratio ^ e = 0.5. For m at 64 the ratio is 64 / 255, its log2 about -1.99 and e
        // about 0.50, which lightens the middle tones.
        if (ratio > 0 && ratio < 1) e = -1.0 / std::log2(ratio);
    }
    for (int32_t i = 0; i <= b; ++i) table[i] = 0;
    for (int32_t i = b + 1; i < w; ++i) {
        // The added 0.5 rounds to the nearest level when the fraction is cut off.
        const double v = std::pow(double(i - b) / double(d), e) * 255.0 + 0.5;
        table[i] = uint8_t(std::clamp<int32_t>(int32_t(v), 0, 255));
    }
    for (int32_t i = w; i < 256; ++i) table[i] = 255;
}

// Runs before the dialog starts and after each marker or gamma change. The slider's position is
// fetched first because the table is built from it, and the port is set back to the dialog for the
// drawing that follows.
void update_equalize_preview() {
    if (open.slider) settings.gamma = open.slider->position;
    fill_tables();
    // Judged from the settings, not from the table, because rounding can leave the exponent a
    // little off 1 at the middle: width 101 and position 50 give m at 127 and e about 0.994.
    preview_identity = settings.black_point == 0 && settings.white_point == 255 && settings.gamma_value == 32768;
    show_tone_preview();
    if (open.dialog) SetPort(open.dialog);
}

effect_pass_result equalize_apply(bool entire_image) {
    if (!current_picture) return effect_pass_result::failed;
    fill_tables();
    // The last preview may have left the flag set, and a played record brings no gamma_value to
    // judge it by, so it is cleared before the tables are applied.
    preview_identity = 0;
    const effect_pass_result result = apply_preview_tables(equalize_command_id, entire_image, apply_message);
    set_preview_identity();
    adjust_menus();
    return result;
}

namespace {

// Over the marker strip or the gamma slider's bar the selection tool's cross hair, else the arrow.
void idle_cursor(DialogPtr d, void*) {
    SetPort(d);
    Point local{};
    GetMouse(&local);
    const Rect strip = strip_of(open.histogram);
    const bool over = PtInRect(local, &strip) || dialog_slider_hit(local, open.slider);
    // The arrow is also the fallback when the cross hair cannot be shown.
    if (!over || !show_cursor_resource(crossCursor)) SetCursor(&kArrowCursor);
}

}  // namespace

void equalize_item_proc(DialogPtr d, int16_t item) {
    // The rectangles and the slider in open belong to one dialog, so a call for another is
    // ignored.
    if (d != open.dialog) return;
    if (item == item_histogram) {
        ForeColor(blackColor);
        BackColor(whiteColor);
        draw_histogram(open.histogram);
        draw_markers(d, open.histogram);
    } else if (item == item_gamma && open.slider) {
        update_dialog_slider(open.slider);
    }
}

// Takes tenths of a percent and writes a string with a length byte in front. Padding keeps it at
// six characters, so the caller needs 7 bytes: 50 gives "  5.0%", 498 gives " 49.8%" and 1000
// gives "100.0%", with the decimal separator in use. The clamp to 9999 stops a fourth digit before
// the separator.
void format_tenths_percent(int32_t v, unsigned char* text) {
    v = std::clamp<int32_t>(v, 0, 9999);
    char buffer[24];
    const char sep = decimal_separator();
    if (v < 100)
        std::snprintf(buffer, sizeof buffer, "  %d%c%d%%", int(v / 10), sep, int(v % 10));
    else if (v < 1000)
        std::snprintf(buffer, sizeof buffer, " %2d%c%d%%", int(v / 10), sep, int(v % 10));
    else
        std::snprintf(buffer, sizeof buffer, "%3d%c%d%%", int(v / 10 % 1000), sep, int(v % 10));
    const size_t n = std::strlen(buffer);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, buffer, n);
}

void equalize_gamma_readout(Fixed value, unsigned char* text) {
    // 65536000 is 1000.0 in 16.16, so a value of 32768 becomes 500.0, is rounded and reads 50.0%.
    format_tenths_percent((FixMul(value, 65536000) + 32768) >> 16, text);
}

// Gamma is stored as a slider position, which means nothing without the track width, so both go
// into the record.
void record_equalize(bool entire_image) {
    record_header(equalize_command_id, 0, record_length);
    const int16_t fields[5] = {int16_t(entire_image ? 1 : 0), settings.black_point, settings.white_point,
                               settings.gamma, settings.gamma_width};
    record_bytes(fields, sizeof fields, bo_short);
}

void equalize_command(uint16_t modifiers) {
    if (!current_picture) return;
    // Without bins there are no counts to show, so the first run gathers whatever keys are held.
    // Later, Option leaves the flag as it stands; after an applied run it is false, and the
    // earlier counts and points are used again.
    if (!bins) {
        if (!allocate_bins()) return;
        settings.gather = true;
    } else if (!(modifiers & optionKey)) {
        settings.gather = true;
    }
    effect_area area;
    if (!choose_effect_area(&area)) return;
    picture* p = area.document;
    const Rect whole{0, 0, p->height, p->width};
    open.floating = area.floating;
    // Preset only when the area is already the whole picture, with neither a floating target nor a
    // selection mask.
    open.entire = !area.floating && !area.through_mask && area.rect == whole;
    // Taken before gathering, which moves both points, so a cancel brings back the points from
    // before the command.
    const equalize_settings kept = settings;
    if (settings.gather) gather_luminance_histogram(area.target, &area.rect);
    uint32_t kept_bins[256];
    std::memcpy(kept_bins, bins, sizeof kept_bins);

    open.shown_black = open.shown_white = -1;
    SetCursor(&kArrowCursor);
    // A window pointer of -1 places the dialog in front of all other windows.
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        settings = kept;
        return;
    }
    SetPort(d);
    PenNormal();
    // Set before the item procedures are installed, since equalize_item_proc ignores a dialog that
    // is not this one.
    open.dialog = d;
    open.histogram = effect_dialog_user_item(d, item_histogram, equalize_item_proc);
    const Rect bar = effect_dialog_user_item(d, item_gamma, equalize_item_proc);
    slider_label_width() = 0;
    open.slider = new_item_slider(d, bar, labels_list, gamma_label, 0, 65536, &settings.gamma_value, nullptr,
                                  equalize_gamma_readout, 256);
    bool ok = false;
    if (open.slider) {
        // Fresh counts start with the gamma in the middle; reused counts keep the gamma last set.
        if (settings.gather) set_dialog_slider_value(open.slider, 32768);
        // The table divides by this width less one, so it is stored before the first preview is
        // built.
        settings.gamma_width = open.slider->track_width;
        update_equalize_preview();
        if (ControlHandle c = entire_box(d)) {
            SetCtlValue(c, open.entire && !area.floating ? 1 : 0);
            // 255 makes the box inactive. It can be used only when the area is less than the
            // entire image and does not float.
            HiliteControl(c, !open.entire && !area.floating ? 0 : 255);
        }
        effect_dialog_calls calls;
        calls.item_hit = item_hit;
        calls.idle_cursor = idle_cursor;
        ok = run_effect_dialog(d, calls);
        if (ok) settings.gamma = open.slider->position;
    }
    dispose_dialog_slider(open.slider);
    // Cleared so that a later update_equalize_preview does not read a position from the disposed
    // slider.
    open.slider = nullptr;
    DisposeDialog(d);
    open.dialog = nullptr;
    // The disposed dialog was the current port, so drawing is moved to the document's window
    // before anything else is shown.
    set_document_port();
    // Also taken when the slider could not be made, since ok is then still false.
    if (!ok) {
        reset_tone_preview();
        adjust_menus();
        DrawMenuBar();
        settings.black_point = kept.black_point;
        settings.white_point = kept.white_point;
        settings.gamma_value = kept.gamma_value;
        settings.gather = kept.gather;
        std::memcpy(bins, kept_bins, sizeof kept_bins);
        return;
    }
    const bool entire = open.entire;
    if (equalize_apply(entire) != effect_pass_result::done) {
        show_tone_preview();
        DrawMenuBar();
        return;
    }
    // Only an applied run clears the flag, which is what lets Option reuse the counts next time.
    settings.gather = false;
    record_equalize(entire);
    DrawMenuBar();
}

bool equalize(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("equalize", equalize);
        register_command(equalize_command_id, equalize, 2);
        set_command_flags(equalize_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        int16_t f[5] = {};
        if (!read_short_arg(cursor, "black_point", &f[1], 0, 255) ||
            !read_short_arg(cursor, "white_point", &f[2], 0, 255) || !read_short_arg(cursor, "gamma", &f[3], 0, 300) ||
            !read_short_arg(cursor, "gamma_width", &f[4], 50, 300))
            return false;
        f[0] = match_keyword(cursor, "entire_image") ? 1 : 0;
        if (!expect_end_of_line(cursor)) return false;
        emit_header(script, equalize_command_id, 0, record_length);
        session_put_bytes(script, f, sizeof f, bo_short);
        return true;
    }
    case op_print:
    case op_play: {
        // The length tells the two forms apart: 18 or more includes the gamma width, 16 ends after
        // the gamma. With no header the full form is assumed.
        const bool has_width = !header || header->length >= record_length;
        int16_t f[5] = {};
        if (session_get_bytes(script, f, uint16_t(has_width ? 10 : 8), bo_short)) return false;
        if (op == op_print) {
            char line[128];
            std::snprintf(line, sizeof line, "equalize black_point %d white_point %d gamma %d gamma_width %d%s\n",
                          int(f[1]), int(f[2]), int(f[3]), int(f[4]), f[0] ? " entire_image" : "");
            write_script_text_line(line);
            return true;
        }
        // A damaged record is refused as its text would be: the table has 256 entries and
        // the gamma its width.
        if (!playable(f[1], f[2], f[3], f[4], has_width)) return true;
        settings.black_point = f[1];
        settings.white_point = f[2];
        settings.gamma = f[3];
        // The shorter form brings no width, so its gamma position is measured against the width
        // already in the settings.
        if (has_width) settings.gamma_width = f[4];
        if (equalize_apply(f[0] != 0) == effect_pass_result::done) record_equalize(f[0] != 0);
        return true;
    }
    case op_describe: {
        const bool has_width = !header || header->length >= record_length;
        struct {
            int16_t label, lower, upper;
        } fields[4] = {{110, 0, 255}, {111, 0, 255}, {112, 0, 300}, {113, 50, 300}};
        if (!describe_param_check16(109, session_get_address(script)) ||
            session_get_bytes(script, nullptr, 2, bo_short) != 0)
            return false;
        // The fields follow the flag in record order. The shorter form has three of them, and
        // asking for the fourth would read past its data.
        for (int i = 0; i < (has_width ? 4 : 3); ++i)
            if (!describe_param_int16_range(fields[i].label, session_get_address(script), uint16_t(fields[i].lower),
                                            uint16_t(fields[i].upper)) ||
                session_get_bytes(script, nullptr, 2, bo_short) != 0)
                return false;
        return true;
    }
    default:
        return true;
    }
}
