/*
 * Edits a copy of the current gradation in a dialog, and makes a gradation from the colours under
 * a rectangle selection. The dialog's callbacks share one static editor: a press or a button
 * changes its stops, then redraw rebuilds the ramp from them and paints ramp and strip. The
 * current gradation stays as it was until OK, when the typed fields are read into the copy and the
 * copy is made current, recorded and shown. Capture needs no dialog; the menu and a played script
 * both end in capture_now.
 */
#include "colour/gradation_editor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "colour/current_colors.h"
#include "colour/gradation_library.h"
#include "effects/effect_frame.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 420;
enum : int16_t {
    item_ramp = 3,
    item_strip = 4,
    item_colour = 5,
    item_delete = 6,
    item_first_kind = 7,
    item_last_kind = 10,
    item_angle = 12,
    item_name = 14,
    item_store = 15,
};
constexpr uint16_t capture_id = 120;
constexpr int capture_most_stops = gradation_max_stops;
constexpr int16_t kNoMemory = 11;
constexpr double kPi = 3.141592653589793;
constexpr int16_t grab_reach = 4;  // pixels either side of a stop's mark that choose it

// Outlives the dialog, so gradation_editor_dialog sets it afresh at each opening. chosen indexes
// edited.stops and must stay valid through inserts and deletions; ramp is derived from edited and
// is stale after a change of stops until rebuild runs.
struct editor_state {
    DialogPtr dialog = nullptr;
    gradation_record edited;
    int chosen = 0;
    std::vector<uint32_t> ramp = std::vector<uint32_t>(gradation_ramp_entries);
} editor;

const unsigned char* const kCapturedName = reinterpret_cast<const unsigned char*>("\x08" "Captured");

void rebuild() { build_gradation_ramp(editor.edited, editor.ramp.data()); }

Rect strip_box() { return dialog_item_box(editor.dialog, item_strip); }
// Position 0 falls on the strip's first pixel and 65536 on its last. With left 10 and right 211,
// position 32768 gives (32768 * 200 + 32768) >> 16 = 100, so x is 110.
int16_t x_of(Fixed position) {
    const Rect b = strip_box();
    return int16_t(b.left + int32_t((int64_t(position) * (b.right - b.left - 1) + 32768) >> 16));
}
// The inverse of x_of: in that strip h 110 gives (100 * 65536 + 100) / 200 = 32768. The width is
// held to at least 1 for the division, and a pointer beyond the strip is clamped to an end.
Fixed position_at(int16_t h) {
    const Rect b = strip_box();
    const int32_t w = std::max(b.right - b.left - 1, 1);
    return Fixed(std::clamp<int64_t>((int64_t(h - b.left) * 65536 + w / 2) / w, 0, 65536));
}

void draw_ramp(DialogPtr, int16_t) {
    const Rect b = dialog_item_box(editor.dialog, item_ramp);
    const int32_t w = std::max(b.right - b.left - 1, 1);
    for (int16_t x = b.left; x < b.right; ++x) {
        const RGBColor c = rgb_of32(editor.ramp[size_t((x - b.left) * gradation_ramp_middle / w)]);
        RGBForeColor(&c);
        MoveTo(x, b.top);
        LineTo(x, int16_t(b.bottom - 1));
    }
    // The frame goes over the edge columns. Black also serves draw_strip, which redraw runs next
    // and which sets no colour itself.
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    FrameRect(&b);
}

void draw_strip(DialogPtr, int16_t) {
    const Rect b = strip_box();
    EraseRect(&b);
    for (size_t i = 0; i < editor.edited.stops.size(); ++i) {
        const int16_t x = x_of(editor.edited.stops[i].position);
        Rect mark{int16_t(b.top + 2), int16_t(x - 3), int16_t(b.bottom - 2), int16_t(x + 4)};
        if (int(i) == editor.chosen) PaintRect(&mark);
        else FrameRect(&mark);
    }
}

void redraw() {
    SetPort(editor.dialog);
    rebuild();
    draw_ramp(editor.dialog, item_ramp);
    draw_strip(editor.dialog, item_strip);
}

void show_kind() {
    for (int16_t item = item_first_kind; item <= item_last_kind; ++item)
        set_item_control(editor.dialog, item, item - item_first_kind == editor.edited.kind ? 1 : 0);
}

// The stop whose mark lies under h, or -1.
int stop_at(int16_t h) {
    // Starting at 5 lets a distance of 4 count and 5 not. The comparison is strict, so of stops
    // equally near the one with the lower index is chosen.
    int best = -1, best_d = grab_reach + 1;
    for (size_t i = 0; i < editor.edited.stops.size(); ++i) {
        const int d = std::abs(x_of(editor.edited.stops[i].position) - h);
        if (d < best_d) {
            best = int(i);
            best_d = d;
        }
    }
    return best;
}

// A press in the strip: on a mark it chooses the stop and drags it between its neighbours;
// elsewhere it adds a stop in the ramp's colour there.
void strip_press(Point at) {
    std::vector<gradation_stop>& stops = editor.edited.stops;
    int n = stop_at(at.h);
    if (n < 0) {
        if (int(stops.size()) >= gradation_max_stops) {
            SysBeep(1);
            return;
        }
        const Fixed p = position_at(at.h);
        const uint32_t rgb = editor.ramp[size_t((int64_t(p) * gradation_ramp_middle) >> 16)];
        // upper_bound puts the new stop behind any at the same position, which keeps the list in
        // order without a sort.
        const auto where = std::upper_bound(stops.begin(), stops.end(), p,
                                            [](Fixed v, const gradation_stop& s) { return v < s.position; });
        n = int(where - stops.begin());
        stops.insert(stops.begin() + n, gradation_stop{p, rgb});
    }
    editor.chosen = n;
    redraw();
    Point last = at;
    while (StillDown()) {
        Point now;
        GetMouse(&now);
        if (now.h == last.h) continue;
        last = now;
        // The neighbours bound the drag, so the order holds and n goes on naming the same stop.
        // Between stops at 16384 and 49152, a drag to 60000 ends at 49152.
        const Fixed low = n > 0 ? stops[size_t(n - 1)].position : 0;
        const Fixed high = n + 1 < int(stops.size()) ? stops[size_t(n + 1)].position : gradation_one;
        stops[size_t(n)].position = std::clamp(position_at(now.h), low, high);
        redraw();
    }
}

void ask_colour() {
    gradation_stop& s = editor.edited.stops[size_t(editor.chosen)];
    const RGBColor in = rgb_of32(s.rgb);
    RGBColor out = in;
    const unsigned char prompt[] = "\x0f" "Colour of stop:";
    if (!GetColor(Point{0, 0}, prompt, &in, &out)) return;
    s.rgb = rgb32_of(out);
    redraw();
}

// The angle (degrees) and the name as typed into the copy; a bad angle or a long name is
// refused with an alert.
bool take_fields(DialogPtr d) {
    double degrees = 0;
    // Both fields are checked before either is written to the copy, so a refusal leaves angle and
    // name as they were.
    if (!get_item_double(d, item_angle, &degrees) || degrees < -360 || degrees > 360) {
        text_alert("The angle is a number of degrees from -360 to 360.");
        return false;
    }
    Str255 name{};
    get_item_text(d, item_name, name);
    if (name[0] > 31) {
        message_alert(335);
        return false;
    }
    // Degrees to 16.16 radians: 90 gives 1.570796 * 65536, rounded to 102944.
    editor.edited.angle = Fixed(std::lround(degrees * kPi / 180.0 * 65536.0));
    std::memcpy(editor.edited.name, name, size_t(name[0]) + 1);
    return true;
}

// Stores the copy in the library under a name asked for, the one typed offered first.
void store_edited() {
    // The typed fields go into the copy first, so what is stored matches the dialog; the name then
    // chosen goes back to the field, which OK reads again.
    if (!take_fields(editor.dialog)) return;
    if (ask_and_store_gradation(&editor.edited)) set_item_text(editor.dialog, item_name, editor.edited.name);
    SetPort(editor.dialog);
}

// OK keeps the dialog open while a field is refused.
bool accept(DialogPtr d, void*) { return take_fields(d); }

void item_hit(DialogPtr, int16_t item, void*) {
    switch (item) {
    case item_strip: strip_press(effect_dialog_press()); break;
    case item_colour: ask_colour(); break;
    case item_store: store_edited(); break;
    case item_delete:
        if (editor.edited.stops.size() <= size_t(gradation_min_stops)) {
            SysBeep(1);
            break;
        }
        editor.edited.stops.erase(editor.edited.stops.begin() + editor.chosen);
        // The stop after the deleted one becomes the chosen one; at the end the index steps back.
        // Deleting index 4 of 5 leaves 4 stops and chooses 3.
        editor.chosen = std::min(editor.chosen, int(editor.edited.stops.size()) - 1);
        redraw();
        break;
    default:
        if (item >= item_first_kind && item <= item_last_kind) {
            editor.edited.kind = uint16_t(item - item_first_kind);
            show_kind();
        }
        break;
    }
}

void capture_now() {
    picture* p = current_picture;
    bool is_rect = false, floating = false;
    if (!p || !get_selection_kind(p, &is_rect, &floating) || !is_rect || floating) return;
    gradation_record r;
    if (!capture_gradation_from(p, p->node.bounds, &r)) {
        message_alert(kNoMemory);
        return;
    }
    std::memcpy(r.name, kCapturedName, size_t(kCapturedName[0]) + 1);
    if (!set_current_gradation(r)) return;
    refresh_gradation_controls();
    record_command(capture_id);
}

}  // namespace

void gradation_editor_dialog() {
    // These two calls bring a two-colour gradation up to the present colours before it is copied.
    ensure_current_gradation();
    update_gradation_ramp();
    editor.edited = gradation().record;
    editor.chosen = 0;
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(kNoMemory);
        return;
    }
    // The drawing procedures and item helpers find the dialog through editor.dialog, so it is set
    // before they are installed.
    editor.dialog = d;
    SetPort(d);
    rebuild();
    effect_dialog_user_item(d, item_ramp, draw_ramp);
    effect_dialog_user_item(d, item_strip, draw_strip);
    show_kind();
    set_item_double(d, item_angle, "%.1f", editor.edited.angle / 65536.0 * 180.0 / kPi);
    set_item_text(d, item_name, editor.edited.name);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.accept = accept;
    const bool ok = run_effect_dialog(d, calls);
    DisposeDialog(d);
    editor.dialog = nullptr;
    if (current_picture && current_picture->port) SetPort(current_picture->port);
    adjust_menus();  // the dialog held them dimmed
    if (!ok || !set_current_gradation(editor.edited)) return;
    // This records the current gradation, not the copy, so it has to follow set_current_gradation.
    record_current_gradation();
    refresh_gradation_controls();
}

bool capture_gradation_from(picture* p, const Rect& rect, gradation_record* out) {
    const Rect a{std::max<int16_t>(rect.top, 0), std::max<int16_t>(rect.left, 0), std::min(rect.bottom, p->height),
                 std::min(rect.right, p->width)};
    const int32_t w = a.right - a.left, h = a.bottom - a.top;
    if (w <= 0 || h <= 0) return false;
    // One stop for each column up to 64, but at least two: a width of one pixel gives two stops
    // from the same column.
    const int k = std::clamp<int>(w, gradation_min_stops, capture_most_stops);
    std::vector<int16_t> columns(static_cast<size_t>(k));
    // Spreads the stops so that the first and last read the edge columns. Width 100 gives 64
    // stops: stop 1 reads column (99 + 31) / 63 = 2, stop 63 column (63 * 99 + 31) / 63 = 99.
    for (int j = 0; j < k; ++j) columns[size_t(j)] = int16_t(a.left + (int64_t(j) * (w - 1) + (k - 1) / 2) / (k - 1));
    std::vector<uint64_t> sums(size_t(k) * 3, 0);
    std::vector<uint32_t> row;
    try {
        row.resize(size_t(w));
    } catch (...) {
        return false;
    }
    for (int16_t y = a.top; y < a.bottom; ++y) {
        read_tile_row(&p->canvas, y, a.left, int16_t(w), row.data());
        for (int j = 0; j < k; ++j) {
            const uint32_t c = row[size_t(columns[size_t(j)] - a.left)];
            sums[size_t(j) * 3] += (c >> 16) & 0xFF;
            sums[size_t(j) * 3 + 1] += (c >> 8) & 0xFF;
            sums[size_t(j) * 3 + 2] += c & 0xFF;
        }
    }
    gradation_record r;
    r.stops.resize(size_t(k));
    for (int j = 0; j < k; ++j) {
        uint32_t rgb = 0;
        // The mean of the column, rounded by adding half the height: a sum of 10 over 4 rows gives
        // (10 + 2) / 4 = 3.
        for (int c = 0; c < 3; ++c) rgb = (rgb << 8) | uint32_t((sums[size_t(j) * 3 + size_t(c)] + uint64_t(h) / 2) / uint64_t(h));
        r.stops[size_t(j)] = gradation_stop{Fixed(int64_t(j) * gradation_one / (k - 1)), rgb};
    }
    *out = std::move(r);
    return true;
}

void do_capture_gradation() {
    capture_now();
    adjust_menus();
}

bool capture_gradation_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "capture_gradation", capture_id, 10, capture_gradation_command,
                        "capture_gradation\n", capture_now);
}
