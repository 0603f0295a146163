/*
 * Runs a modal dialog that edits the current shape settings record in place: clicks flip flag bits
 * or change one of three swatch colours, and the controls are then redrawn from the record. A copy
 * taken at the start goes back into the record unless the user ends with OK. The event loop, the
 * filter and the item drawing share the one file-level state, so only one such dialog can run at a
 * time. The current swatch and the colour palette follow each other, the last colour seen telling
 * a new choice from an old one.
 */
#include "shape/shape_settings_dialog.h"

#include <cstdint>

#include "colour/colour_editing.h"
#include "colour/current_colors.h"
#include "floater/floater_services.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "shape/shape_defaults.h"
#include "shape/shape_records.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr int16_t kDialog = 309;
constexpr int16_t kFirstFlagBox = 3, kLargeMarkers = 10;
constexpr int16_t kFirstSwatch = 7, kLastSwatch = 9;
constexpr int16_t kNewPathsGroup = 11, kMarkersGroup = 13;
// Indexed by item number less kFirstFlagBox, so the order must match the dialog's items: item 5 is
// index 2, settings_fill_closed.
constexpr uint32_t kFlagOfBox[4] = {settings_fill_open, settings_stroke_open, settings_fill_closed, settings_stroke_closed};

struct dialog_state {
    DialogPtr dialog = nullptr;
    int16_t current = kFirstSwatch;
    uint32_t last_click = 0;
    int16_t last_item = 0;
    uint32_t seen_colour = 0;  // the current colour as the dialog last knew it
};
dialog_state ds;

// Gives a reference into the live record, so writing through it changes the settings at once. Any
// item but 7 and 8 gives marker_c, so callers check the range first.
uint32_t& swatch_colour(int16_t item) {
    shape_settings& s = current_shape_settings();
    return item == 7 ? s.marker_a : item == 8 ? s.marker_b : s.marker_c;
}

void draw_item(DialogPtr d, int16_t item) {
    Rect box = dialog_item_box(d, item);
    if (item == kNewPathsGroup || item == kMarkersGroup) {
        draw_group_box(d, &box, item);
        return;
    }
    const RGBColor fill = swatch_rgb(swatch_colour(item));
    RGBForeColor(&fill);
    PaintRect(&box);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    PenNormal();
    FrameRect(&box);
    if (item == ds.current) {
        // The current swatch's highlight.
        const RGBColor highlight{0xFFFF, 0xB4B4, 0};
        RGBForeColor(&highlight);
        PenSize(2, 2);
        // A pen of 2 on a rectangle 3 pixels out leaves a gap of one pixel around the swatch.
        Rect outer = box;
        InsetRect(&outer, -3, -3);
        FrameRect(&outer);
        PenNormal();
        RGBForeColor(&black);
    }
}

void set_check(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

void load_checks(DialogPtr d) {
    const uint32_t flags = current_shape_settings().flags;
    for (int i = 0; i < 4; ++i) set_check(d, int16_t(kFirstFlagBox + i), flags & kFlagOfBox[i]);
    set_check(d, kLargeMarkers, flags & settings_large_markers);
}

void redraw_swatches(DialogPtr d) {
    for (int16_t item = kFirstSwatch; item <= kLastSwatch; ++item) {
        Rect box = dialog_item_box(d, item);
        // The highlight reaches 3 pixels beyond the box; erasing 4 removes it from the swatch that
        // was current before.
        InsetRect(&box, -4, -4);
        EraseRect(&box);
        draw_item(d, item);
    }
}

}  // namespace

RGBColor swatch_rgb(uint32_t c) {
    // Multiplying by 0x101 repeats the byte, so 0xFF becomes 0xFFFF and 0x80 becomes 0x8080;
    // dividing by 0x101 gives the same byte back.
    return RGBColor{uint16_t(((c >> 16) & 0xFF) * 0x101), uint16_t(((c >> 8) & 0xFF) * 0x101), uint16_t((c & 0xFF) * 0x101)};
}

bool pick_swatch_colour(uint32_t* colour) {
    const RGBColor in = swatch_rgb(*colour);
    RGBColor out{};
    if (!GetColor(Point{-1, -1}, nullptr, &in, &out)) return false;
    *colour = uint32_t(out.red / 0x101) << 16 | uint32_t(out.green / 0x101) << 8 | uint32_t(out.blue / 0x101);
    return true;
}

namespace {

// A colour chosen in the colour palette while the dialog runs goes to the current swatch.
Boolean settings_filter(DialogPtr d, EventRecord* e, int16_t* hit) {
    const Boolean taken = dialog_background_filter(d, e, hit);
    // A swatch click sets seen_colour along with the current colour, so only a change made
    // elsewhere passes this test.
    if (current_colors().current_color != ds.seen_colour && ds.current) {
        ds.seen_colour = current_colors().current_color;
        swatch_colour(ds.current) = current_colors().current_color;
        GrafPtr saved;
        GetPort(&saved);
        SetPort(d);
        redraw_swatches(d);
        SetPort(saved);
    }
    return taken;
}

}  // namespace

bool shape_settings_dialog() {
    DialogPtr d = get_new_dialog_centered(kDialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    const shape_settings saved = current_shape_settings();
    ds = dialog_state{d};
    // Without this the filter would compare with 0 and could write the current colour over the
    // first swatch at the first event.
    ds.seen_colour = current_colors().current_color;
    GrafPtr port = nullptr;
    GetPort(&port);
    SetPort(d);
    // A user item holds its draw procedure where other items hold a handle. They are set before
    // ShowWindow so that the first drawing finds them.
    for (int16_t item : {int16_t(7), int16_t(8), int16_t(9), kNewPathsGroup, kMarkersGroup}) {
        Rect box = dialog_item_box(d, item);
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_item)), &box);
    }
    load_checks(d);
    ShowWindow(d);
    outline_default_button(d);
    InitCursor();
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(settings_filter, &hit);
        if (hit == 1) {
            ok = true;
            break;
        }
        // Zero or a negative item also ends the loop, as a cancel, so it cannot spin without a
        // valid hit.
        if (hit == 2 || hit <= 0) break;
        shape_settings& s = current_shape_settings();
        if (hit >= kFirstFlagBox && hit < kFirstFlagBox + 4) {
            s.flags ^= kFlagOfBox[hit - kFirstFlagBox];
            load_checks(d);
        } else if (hit == kLargeMarkers) {
            s.flags ^= settings_large_markers;
            load_checks(d);
        } else if (hit >= kFirstSwatch && hit <= kLastSwatch) {
            const uint32_t now = TickCount();
            // The unsigned difference stays right when the tick count wraps. last_item starts at
            // 0, so a first click is never a double one.
            const bool double_click = hit == ds.last_item && now - ds.last_click <= GetDblTime();
            ds.last_item = hit;
            ds.last_click = now;
            ds.current = hit;
            uint32_t& c = swatch_colour(hit);
            if (double_click) {
                pick_swatch_colour(&c);
            } else {
                current_colors().current_color = c;
                ds.seen_colour = c;
                color_changed();
            }
            SetPort(d);
            redraw_swatches(d);
        }
    }
    DisposeDialog(d);
    ds = dialog_state{};
    // The port was read after the dialog was made, so it may be the dialog itself, which no longer
    // exists here.
    SetPort(port == d ? nullptr : port);
    if (!ok) {
        current_shape_settings() = saved;
        return false;
    }
    save_shape_defaults();
    adjust_menus();
    refresh_floater_controls(1);
    return true;
}
