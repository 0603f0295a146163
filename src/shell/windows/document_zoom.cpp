/*
 * Zooming turns a window point into a picture point, makes that point the view's scroll origin,
 * stores the new level and then rebuilds what depends on it: scroll bars, view geometry, icon
 * strip, window size, title and menus. The menu commands, the pop-up and the fit to the screen all
 * go through set_document_zoom, so that order is kept in one place. A level is applied only while
 * the current document window shows the current picture. The read-out is shared state which
 * set_document_zoom refreshes last, from the level the picture then has.
 */
#include "shell/windows/document_zoom.h"

#include <algorithm>

#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "shell/commands/menu_enabling.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/startup.h"
#include "ui/current_document.h"
#include "shell/windows/document_frame.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_window.h"

namespace {

struct zoom_readout_state {
    int16_t value = 9;
} readout;

constexpr int16_t bar = 15;

WindowPtr current_window() {
    // Null unless the window's object holds the current picture, so callers can use
    // current_picture without a null test once this returns a window.
    WindowPtr w = document_windows().current_document_window;
    document_window_record* r = document_record(w);
    return r && r->object.picture == current_picture && current_picture ? w : nullptr;
}

// A size at a zoom level, as many window pixels as it shows.
int32_t at_level(int32_t size, int16_t level) {
    // Reduced sizes round up so that a partly covered last pixel still counts: with a factor of 4,
    // 10 picture pixels need (10 + 3) / 4 = 3 window pixels.
    int32_t f = zoom_factor(level);
    return level < 0 ? (size + f - 1) / f : size * f;
}

// The picture's size at level 0 as the view shows it: turned with a rotated view.
void unzoomed_size(const picture* p, int32_t* width, int32_t* height) {
    *width = p->width;
    *height = p->height;
    const document_window_record* r = document_record(p->port);
    if (!p->view_rotated || !r) return;
    // The four corners are turned by the 16.16 matrix and their bounding box is taken, rounded up
    // to whole pixels. A 100 by 50 picture turned a quarter (cosine 0, sine 1) has x from 0 to 50
    // and y from -100 to 0, so it measures 50 by 100. The products need 64 bits.
    const Fixed2x2& m = r->view.base;
    const int64_t xs[4] = {0, p->width, 0, p->width}, ys[4] = {0, 0, p->height, p->height};
    int64_t min_x = INT64_MAX, max_x = INT64_MIN, min_y = INT64_MAX, max_y = INT64_MIN;
    for (int i = 0; i < 4; ++i) {
        int64_t x = int64_t(m.a) * xs[i] + int64_t(m.b) * ys[i];
        int64_t y = int64_t(m.c) * xs[i] + int64_t(m.d) * ys[i];
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    *width = int32_t((max_x - min_x + 0xFFFF) >> 16);
    *height = int32_t((max_y - min_y + 0xFFFF) >> 16);
}

Rect main_screen() {
    Rect s = startup().screen_rect;
    // An empty start-up rectangle falls back to the main device, and without a device to 640 wide
    // by 480 high.
    if (s.bottom <= s.top || s.right <= s.left) {
        GDHandle d = GetMainDevice();
        s = d ? (*d)->gdRect : Rect{0, 0, 480, 640};
    }
    return s;
}

}  // namespace

void set_document_zoom(int16_t level, const EventRecord* event) {
    WindowPtr w = current_window();
    if (!w || level < -8 || level > 8) return;
    picture* p = current_picture;
    SetPort(w);
    Point at = event ? event->where
                     : Point{int16_t(p->view.offset_y >> 16), int16_t(p->view.offset_x >> 16)};
    FixedPoint origin;
    // Converted while p->zoom still holds the old level, because the point was chosen in the view
    // as it looked before the change.
    window_pt_to_image_fixed(p, at, &origin);
    p->view.scroll_x = origin.x;
    p->view.scroll_y = origin.y;
    p->zoom = level;
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    update_window_scroll_bars(w);
    draw_window_icon_strip(w);
    fit_zoomed_size(w);
    update_window_title(w, p);
    build_clone_source_menu();  // the title names the zoom
    adjust_menus();
    zoom_readout_changed();
}

void zoom_in_command() {
    if (current_window() && current_picture->zoom < 8) set_document_zoom(int16_t(current_picture->zoom + 1), nullptr);
}

void zoom_out_command() {
    if (current_window() && current_picture->zoom > -8) set_document_zoom(int16_t(current_picture->zoom - 1), nullptr);
}

void fit_to_screen() {
    WindowPtr w = current_window();
    if (!w) return;
    picture* p = current_picture;
    Rect screen = main_screen();
    const int32_t menu_bar = GetMBarHeight();
    const int32_t screen_w = screen.right - screen.left, screen_h = screen.bottom - screen.top - menu_bar;
    int32_t width = 0, height = 0;
    unzoomed_size(p, &width, &height);
    int16_t level = 0x7FFF;
    // Searched from the largest level down, so the first fit is the largest. A picture 1000 wide
    // at level 0 needs 1000 + 15 = 1015 pixels across and passes on a screen 1024 wide.
    for (int16_t l = 8; l >= -8; --l) {
        if (at_level(width, l) + bar <= screen_w && at_level(height, l) + menu_bar + 35 <= screen_h) {
            level = l;
            break;
        }
    }
    // The starting value survives when even level -8 is too large; zoom and window then stay as
    // they were.
    if (level == 0x7FFF) return;
    set_document_zoom(level, nullptr);
    if (main_window_zoomed()) {
        // A maximised document keeps filling the desktop.
        SetPort(w);
        Rect content = w->portRect;
        InvalRect(&content);
        return;
    }
    // The window goes to the desktop's top left, where the fitted size is on the screen.
    RgnHandle gray = GetGrayRgn();
    Rect desk = gray ? (*gray)->rgnBBox : screen;
    MoveWindow(w, int16_t(desk.left + 1), int16_t(desk.top + 1 + kTitleBarHeight), false);
    SizeWindow(w, int16_t(at_level(width, level) + bar), int16_t(at_level(height, level) + bar), true);
    // set_document_zoom laid the bars and view out for the old window size, so both are worked out
    // again after SizeWindow.
    layout_window_scroll_bars(w);
    refresh_view_geometry(p);
    update_window_scroll_bars(w);
    SetPort(w);
    Rect content = w->portRect;
    InvalRect(&content);
}

int16_t zoom_readout_value() { return readout.value; }

void zoom_popup_changed(int16_t value) {
    if (value < 1 || value > 17) return;
    readout.value = value;
    // Value 1 gives level -8, 9 gives 0 and 17 gives 8. The comparison below keeps a pop-up set to
    // the present level from running the whole zoom sequence again.
    const int16_t level = int16_t(value - 9);
    if (current_picture && current_picture->port && current_picture->zoom != level) set_document_zoom(level, nullptr);
}

void reset_zoom_readout() { readout = zoom_readout_state{}; }

void zoom_readout_changed() {
    readout.value = current_picture && current_picture->zoom >= -8 && current_picture->zoom <= 8
                        ? int16_t(current_picture->zoom + 9)
                        : 9;
    if (WindowPtr w = current_window()) SetPort(w);
}
