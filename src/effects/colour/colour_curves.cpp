/*
 * Edits red, green, blue and master tone curves in a dialog and applies them to the picture
 * through the shared preview tables. Each curve is kept twice, as whole levels for the tables and
 * graph and as 16.16 values that bending starts from. Four modes reshape the curves: contrast and
 * brightness sliders, bending, freehand drawing and spline handles. An edit changes the curves
 * first, then rebuilds the tables, the window preview and the graph. OK runs the pass, records the
 * finished tables and resets them; script playback loads recorded tables directly and leaves the
 * curves alone.
 */
#include "effects/colour/colour_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "brush/slider_readouts.h"
#include "colour/colour_editing.h"
#include "colour/current_colors.h"
#include "effects/colour/brightness_contrast.h"
#include "effects/colour/preview_tables.h"
#include "effects/effect_frame.h"
#include "palette/dialog_slider.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "script/recording.h"
#include "selection/selection_state.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 307, mode_menu = 1012;
constexpr int16_t item_graph = 3, item_mode = 4, item_red = 5, item_master = 8, item_name = 9, item_reset = 10,
                  item_width = 11, item_apply_colours = 12, item_dark = 13, item_light = 14, item_point = 15,
                  item_units = 16, item_contrast = 17, item_brightness = 18, item_first_handle_text = 27,
                  item_last = 41;
constexpr int16_t width_label = 135, contrast_label = 136, brightness_label = 137, labels_list = 2;
constexpr int16_t channel_names = 473, point_labels = 477;
constexpr uint32_t record_length = 8 + 1024;
constexpr int16_t bad_hex_pair = 22;

// Outlives the dialog. Opening it resets the curves, mode and channel, but the bend width, the
// dark and light colours and the choice of units carry over from the last time.
curves_state state;

struct open_dialog {
    DialogPtr dialog = nullptr;
    Rect graph{};
    dialog_slider* width = nullptr;
    dialog_slider* contrast = nullptr;
    dialog_slider* brightness = nullptr;
    Fixed width_value = 0, contrast_value = 0, brightness_value = 0;
    dialog_popup popup{};
    uint16_t mode_value = 1;
    // A graph position, not a screen point: h is the column and v the level. Negative means
    // nothing has been drawn since the dialog opened, so a Shift press has no point to start from.
    Point last{-1, -1};
    int16_t mode_height[5]{};  // the dialog's height in each mode
} open;

// Indexed by channel in the order red, green, blue, master. The swatch items follow the same
// order, so item - item_red is both the channel and the index here.
const uint32_t curve_colours[4] = {0xFF0000, 0x00DF00, 0x0000FF, 0x555555};

uint8_t low_byte(uint16_t v) { return uint8_t(v & 0xFF); }

void identity_curve(channel_curve& c) {
    for (int i = 0; i < 256; ++i) {
        c.levels[i] = uint16_t(i);
        // Level / 255 in 16.16, so level 255 is exactly 0x10000.
        c.values[i] = FixRatio(int16_t(i), 255);
    }
}

// The level a curve gives a 16.16 value, held in 0 .. 255.
uint16_t level_of(Fixed v) { return uint16_t(std::clamp<int32_t>((int64_t(v) * 255 + 0x8000) >> 16, 0, 255)); }

void set_rgb(uint32_t c) {
    // Multiplying by 257 repeats the byte in both halves of the 16-bit component: 0xA0 becomes
    // 0xA0A0 and 0xFF becomes 0xFFFF.
    RGBColor rgb{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257)};
    RGBForeColor(&rgb);
}

// Graph pixel of (column, level).
Point graph_point(int x, int level) {
    // Level 0 lies on the last row inside the rectangle and levels rise upwards. Point takes the
    // vertical coordinate first.
    return Point{int16_t(open.graph.bottom - 1 - level), int16_t(open.graph.left + x)};
}

void draw_graph() {
    const Rect& g = open.graph;
    Rect frame = g;
    InsetRect(&frame, -1, -1);
    set_rgb(0xA0A0A0);
    PaintRect(&g);
    ForeColor(blackColor);
    FrameRect(&frame);
    set_rgb(0x808080);
    for (int at : {64, 128, 192}) {
        MoveTo(int16_t(g.left + at), g.top);
        LineTo(int16_t(g.left + at), int16_t(g.bottom - 1));
        MoveTo(g.left, int16_t(g.bottom - 1 - at));
        LineTo(int16_t(g.right - 1), int16_t(g.bottom - 1 - at));
    }
    for (int c = 0; c < 4; ++c) {
        set_rgb(curve_colours[c]);
        for (int x = 0; x < 256; ++x) {
            // A pixel shared with a curve drawn earlier is left to it.
            bool shared = false;
            // Only curves with a lower index count, so red has precedence and master comes last.
            // With all four at the identity, just the red line is seen.
            for (int e = 0; e < c && !shared; ++e) shared = state.curves[e].levels[x] == state.curves[c].levels[x];
            if (shared) continue;
            const Point p = graph_point(x, state.curves[c].levels[x]);
            MoveTo(p.h, p.v);
            LineTo(p.h, p.v);
        }
    }
    // Channels 0, 1 and 2 need shifts of 16, 8 and 0 to bring their byte of the colour down.
    // Master has no component of its own and so gets no marker.
    if (state.mode != 4 && state.channel != curve_master) {
        // The current colour's value of the channel, on its curve.
        const int v = int((current_colors().current_color >> (16 - 8 * state.channel)) & 0xFF);
        const Point p = graph_point(v, state.curves[state.channel].levels[v]);
        Rect r{int16_t(p.v - 2), int16_t(p.h - 2), int16_t(p.v + 3), int16_t(p.h + 3)};
        set_rgb(curve_colours[state.channel]);
        PaintRect(&r);
    }
    if (state.mode == 4 && state.channel != curve_master) {
        ForeColor(blackColor);
        for (int k = 0; k < 5; ++k) {
            // Handles stand at columns 0, 64, 128, 192 and 255; the last is not 256, which would
            // be outside the curve arrays.
            const int x = k == 4 ? 255 : k * 64;
            const Point p = graph_point(x, state.curves[state.channel].levels[x]);
            Rect r{int16_t(p.v - 2), int16_t(p.h - 2), int16_t(p.v + 3), int16_t(p.h + 3)};
            FrameRect(&r);
        }
    }
    ForeColor(blackColor);
}

// The items of each mode, shown only in it.
bool item_of_mode(int16_t item, int mode) {
    switch (mode) {
    case 1: return item == item_contrast || item == item_brightness;
    case 2: return item >= item_width && item <= item_light;
    case 3: return item == item_point || item == item_units;
    // Mode 4 owns 19 to 41, of which 27 to 41 are the fifteen handle fields. Items below
    // item_width belong to no single mode and stay visible.
    default: return item >= 19 && item <= item_last;
    }
}

// Serves as the drawing proc of the user items and is also called directly to refresh a swatch. It
// draws in the current port, so a direct caller must have set the dialog's port.
void draw_item(DialogPtr d, int16_t item) {
    if (d != open.dialog) return;
    if (item == item_graph) {
        draw_graph();
    } else if (item >= item_red && item <= item_master) {
        Rect r = dialog_item_box(d, item);
        set_rgb(curve_colours[item - item_red]);
        PaintRect(&r);
        // The selected channel is marked by two white frames, one inside the other, just within
        // its swatch.
        if (item - item_red == state.channel) {
            ForeColor(whiteColor);
            InsetRect(&r, 1, 1);
            FrameRect(&r);
            InsetRect(&r, 1, 1);
            FrameRect(&r);
        }
        ForeColor(blackColor);
    } else if (item == item_dark || item == item_light) {
        Rect r = dialog_item_box(d, item);
        set_rgb(item == item_dark ? state.dark : state.light);
        PaintRect(&r);
        ForeColor(blackColor);
        FrameRect(&r);
    } else if (!item_of_mode(item, state.mode)) {
        // A slider of another mode is hidden with its items.
    } else if (item == item_width && open.width) {
        update_dialog_slider(open.width);
    } else if (item == item_contrast && open.contrast) {
        update_dialog_slider(open.contrast);
    } else if (item == item_brightness && open.brightness) {
        update_dialog_slider(open.brightness);
    }
}

// Draws at once instead of waiting for an update event, and gives the caller its port back.
void redraw_graph() {
    if (!open.dialog) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(open.dialog);
    draw_graph();
    SetPort(saved);
}

// After a change of a curve: the tables, the window through them, the graph.
void curves_changed() {
    // The tables come first because the window is shown through them.
    build_curve_tables_all();
    show_tone_preview(true);
    redraw_graph();
}

void set_slider_from_setting(dialog_slider* s, int16_t setting) {
    // Settings run from 0 to 100 with 50 neutral, the slider from -1 to 1. A setting of 75 gives
    // 25 * 65536 / 50 = 32768, which is 0.5.
    if (s) set_dialog_slider_value(s, Fixed((int32_t(setting) - 50) * 65536 / 50));
}

// The reverse of the slider scaling: 0.5 gives 25, and with the neutral 50 added, 75. Both sliders
// are read whichever one moved. The channel's whole curve is then computed afresh, so points drawn
// or bends made on it earlier are lost.
void bc_slider_changed() {
    channel_curve& c = state.curves[state.channel];
    c.contrast = int16_t((int64_t(open.contrast_value) * 50 + 0x8000 + (int64_t(50) << 16)) >> 16);
    c.brightness = int16_t((int64_t(open.brightness_value) * 50 + 0x8000 + (int64_t(50) << 16)) >> 16);
    build_channel_bc_curve(c);
    curves_changed();
}

void show_handle_fields(DialogPtr d) {
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 5; ++k) {
            // Fields run channel by channel with five handles each: red has 27 to 31 and the last
            // blue one is 27 + 10 + 4 = 41. Master has no handles.
            Str255 text;
            NumToString(state.curves[ch].handles[k], text);
            if (Handle h = dialog_item_handle(d, int16_t(item_first_handle_text + 5 * ch + k))) SetIText(h, text);
        }
}

void read_handle_fields(DialogPtr d) {
    for (int ch = 0; ch < 3; ++ch)
        for (int k = 0; k < 5; ++k) {
            Str255 text{};
            if (Handle h = dialog_item_handle(d, int16_t(item_first_handle_text + 5 * ch + k))) GetIText(h, text);
            // text[0] is the length byte of a Pascal string. Four characters are enough for -100;
            // an empty field, a lone minus sign or any other character fails, and that handle
            // keeps its former value.
            bool digits = text[0] > 0 && text[0] <= 4;
            for (int i = 1; i <= text[0] && digits; ++i)
                digits = (text[i] >= '0' && text[i] <= '9') || (i == 1 && text[i] == '-' && text[0] > 1);
            if (!digits) continue;
            int32_t v = 0;
            StringToNum(text, &v);
            // Four digits can still spell a number such as 9999, so the range is tested
            // separately.
            if (v >= -100 && v <= 100) state.curves[ch].handles[k] = int16_t(v);
        }
    // Rebuilds red, green and blue from their handles, replacing whatever shape another mode had
    // given them. Master is not affected.
    build_spline_curves(-1);
    curves_changed();
}

// Each mode's height: below the lowest of its own items and those every mode shows.
void measure_mode_heights(DialogPtr d) {
    for (int mode = 1; mode <= 4; ++mode) {
        int16_t bottom = 0;
        for (int16_t item = 1; item <= item_last; ++item) {
            const bool shared = item < item_width;
            // Items 1 to 10 are shown in every mode and so count towards each height.
            if (shared || item_of_mode(item, mode)) bottom = std::max(bottom, dialog_item_box(d, item).bottom);
        }
        open.mode_height[mode] = int16_t(bottom + 12);
    }
}

void size_for_mode(DialogPtr d, int mode) {
    SizeWindow(d, int16_t(d->portRect.right - d->portRect.left), open.mode_height[mode], true);
}

void switch_curve_mode(DialogPtr d, int mode) {
    // Must run while state.mode still names the old mode, since that is how the items to hide are
    // found.
    for (int16_t item = item_width; item <= item_last; ++item)
        if (item_of_mode(item, state.mode)) HideDItem(d, item);
    state.mode = int16_t(mode);
    size_for_mode(d, mode);
    for (int16_t item = item_width; item <= item_last; ++item)
        if (item_of_mode(item, mode)) ShowDItem(d, item);
    // Only the fields are filled in here. The curves keep their present shape until a handle is
    // changed, and then the spline replaces it.
    if (mode == 4) show_handle_fields(d);
    if (mode == 1) {
        set_slider_from_setting(open.contrast, state.curves[state.channel].contrast);
        set_slider_from_setting(open.brightness, state.curves[state.channel].brightness);
    }
    // The old mode's drawing goes; every item draws again.
    Rect all = d->portRect;
    EraseRect(&all);
    InvalRect(&all);
    outline_default_button(d);
}

void select_curve_channel(DialogPtr d, int channel) {
    state.channel = int16_t(channel);
    Str255 name;
    // Each channel has its own string list, 473 to 476, and its name is the first string in it.
    GetIndString(name, 1, int16_t(channel_names + channel));
    if (Handle h = dialog_item_handle(d, item_name)) SetIText(h, name);
    if (state.mode == 1) {
        set_slider_from_setting(open.contrast, state.curves[channel].contrast);
        set_slider_from_setting(open.brightness, state.curves[channel].brightness);
    }
    // All four swatches are redrawn, so the frame disappears from the old channel as well as
    // appearing on the new one.
    for (int16_t item = item_red; item <= item_master; ++item) draw_item(d, item);
    draw_graph();
}

void show_point(DialogPtr d, int x, int y) {
    Rect r = dialog_item_box(d, item_point);
    EraseRect(&r);
    char text[64];
    Str255 lx, ly;
    GetIndString(lx, 1, point_labels);
    GetIndString(ly, 1, int16_t(point_labels + 1));
    // The labels are Pascal strings, so the length byte is passed as the precision and the text
    // starts one byte later. Percentages are cut, not rounded: level 254 shows as 99% and only 255
    // as 100%.
    if (state.levels_units)
        std::snprintf(text, sizeof text, "%.*s %d  %.*s %d", lx[0], lx + 1, x, ly[0], ly + 1, y);
    else
        std::snprintf(text, sizeof text, "%.*s %d%%  %.*s %d%%", lx[0], lx + 1, x * 100 / 255, ly[0], ly + 1,
                      y * 100 / 255);
    MoveTo(int16_t(r.left + 2), int16_t(r.bottom - 4));
    DrawText(text, 0, int16_t(std::strlen(text)));
}

// A drag follows the mouse once a tick.
void pause_a_tick() {
    uint32_t t;
    Delay(1, &t);
}

// The graph column and level under a point, held in the graph.
void graph_position(Point where, int* x, int* y) {
    *x = std::clamp<int>(where.h - open.graph.left, 0, 255);
    *y = std::clamp<int>(open.graph.bottom - where.v - 1, 0, 255);
}

// Handles a press according to the mode: 3 draws freehand, 2 bends the curve and 4 drags a spline
// handle. Freehand drawing may start anywhere in the graph, while the other two ignore a press
// away from the curve.
void press_in_graph(DialogPtr d, uint16_t modifiers) {
    SetPort(d);
    Point where{};
    GetMouse(&where);
    int x = 0, y = 0;
    graph_position(where, &x, &y);
    channel_curve& c = state.curves[state.channel];
    if (state.mode == 3) {
        // Shift joins the end of the last stroke to this point with a straight line. That point
        // belongs to the dialog, not to a channel, so it remains after another channel is
        // selected.
        if ((modifiers & shiftKey) && open.last.h >= 0) {
            set_curve_line(c, open.last.h, open.last.v, x, y);
            open.last.h = int16_t(x);  // h the column, v the level
            open.last.v = int16_t(y);
            curves_changed();
            return;
        }
        set_curve_point(c, x, y);
        int lx = x, ly = y;
        // A fast drag skips columns, so each new position is joined to the one before by a line.
        // During the stroke only the curve and the readout change; the tables, the window and the
        // graph follow once, after the button is released.
        while (StillDown()) {
            pause_a_tick();
            GetMouse(&where);
            graph_position(where, &x, &y);
            if (x == lx) set_curve_point(c, x, y); else set_curve_line(c, lx, ly, x, y);
            lx = x;
            ly = y;
            show_point(d, x, y);
        }
        open.last.h = int16_t(lx);
        open.last.v = int16_t(ly);
        curves_changed();
        return;
    }
    // Bend and handles start on the curve: within 2 levels of it.
    const int column = std::clamp<int>(where.h - open.graph.left, -2, 257);
    const int px = std::clamp(column, 0, 255);
    if (std::abs(int(c.levels[px]) - y) > 2) return;
    if (state.mode == 2) {
        Fixed saved[256];
        // Every step of the drag bends this copy of the curve as it was at the press, so movements
        // do not add up and returning to the starting level brings the old curve back.
        std::memcpy(saved, c.values, sizeof saved);
        const int y0 = c.levels[px];
        int last_y = -1;
        while (StillDown()) {
            pause_a_tick();
            GetMouse(&where);
            graph_position(where, &x, &y);
            // Only the height matters, because the bend stays centred on the column first pressed.
            // Purely sideways movement needs no rebuild.
            if (y == last_y) continue;
            last_y = y;
            // The height moved as a fraction of full scale: from level 128 up to 179 is 51 / 255 =
            // 0.2.
            bend_curve(state.channel, saved, px, FixRatio(int16_t(y - y0), 255));
            curves_changed();
        }
        return;
    }
    if (state.mode == 4 && state.channel != curve_master) {
        int k = -1;
        // Finds the handle within two columns of the press; a press elsewhere on the curve does
        // nothing.
        for (int i = 0; i < 5 && k < 0; ++i)
            if (std::abs(px - (i == 4 ? 255 : i * 64)) <= 2) k = i;
        if (k < 0) return;
        const int handle_x = k == 4 ? 255 : k * 64;
        while (StillDown()) {
            pause_a_tick();
            GetMouse(&where);
            graph_position(where, &x, &y);
            // Converts levels above or below the straight line into hundredths of full scale, 64
            // levels being 25. The handle at column 128 dragged to level 192 gets 64 * 25 / 64 =
            // 25, which the spline reads as 0.25.
            const int16_t offset = int16_t(std::clamp((y - handle_x) * 25 / 64, -100, 100));
            // Several levels can give the same offset, and then there is nothing to rebuild.
            if (offset == c.handles[k]) continue;
            c.handles[k] = offset;
            build_spline_curves(state.channel);
            curves_changed();
            Str255 text;
            NumToString(offset, text);
            // Keeps the number field in step with the drag, since the fields are later read back
            // as a whole and an old number would undo it.
            if (Handle h = dialog_item_handle(d, int16_t(item_first_handle_text + 5 * state.channel + k)))
                SetIText(h, text);
        }
    }
}

void item_hit(DialogPtr d, int16_t item, void*) {
    SetPort(d);
    Point where{};
    GetMouse(&where);
    if (item == item_graph && state.mode == 1) {
        SysBeep(1);  // the sliders shape the curve in this mode
    } else if (item == item_graph) {
        press_in_graph(d, events::current_modifiers());
    } else if (item == item_mode) {
        const int16_t chosen = track_dialog_popup(&open.popup);
        if (chosen > 0 && chosen != state.mode) switch_curve_mode(d, chosen);
    } else if (item >= item_red && item <= item_master) {
        select_curve_channel(d, item - item_red);
    } else if (item == item_reset) {
        reset_all_curves();
        curves_changed();
    } else if (item == item_width && open.width && dialog_slider_hit(where, open.width)) {
        track_dialog_slider(open.width, where);
        // This slider has no change procedure, so its value is taken over here after tracking,
        // rounded to a whole number of columns.
        state.bend_width = int16_t(std::clamp<int32_t>((open.width_value + 0x8000) >> 16, 1, 256));
        draw_graph();
    } else if ((item == item_contrast || item == item_brightness)) {
        dialog_slider* s = item == item_contrast ? open.contrast : open.brightness;
        // Tracking calls bc_slider_changed through the slider, so the curves need no update here.
        if (s && dialog_slider_hit(where, s)) track_dialog_slider(s, where);
    } else if (item == item_dark || item == item_light) {
        // The colour palette's edited colour becomes this one; with option this one goes there.
        uint32_t& colour = item == item_dark ? state.dark : state.light;
        if (events::current_modifiers() & optionKey) {
            set_edited_colour(colour);
            // The palette call may change the current port, so the dialog's is set again.
            SetPort(d);
            return;
        }
        colour = edited_colour_value();
        draw_item(d, item);
        // A new dark or light colour takes effect at once on red, green and blue, replacing their
        // present curves.
        apply_curve_colors();
        curves_changed();
    } else if (item == item_apply_colours) {
        apply_curve_colors();
        curves_changed();
    } else if (item == item_units) {
        state.levels_units = !state.levels_units;
    } else if (item >= item_first_handle_text && item <= item_last) {
        // A hit in any one of the fields reads all fifteen.
        read_handle_fields(d);
    }
}

dialog_slider* make_slider(DialogPtr d, int16_t item, Fixed min, Fixed max, Fixed* bound, slider_change_proc change,
                           int16_t label, slider_readout_proc readout, Fixed step) {
    const Rect box = effect_dialog_user_item(d, item, draw_item);
    return new_item_slider(d, box, labels_list, label, min, max, bound, change, readout, step);
}

void dispose_dialog(DialogPtr d) {
    // The addresses of the pointers are listed, not the pointers, so that each can be cleared
    // after its slider is gone and draw_item finds nothing to update.
    for (dialog_slider** s : {&open.width, &open.contrast, &open.brightness}) {
        dispose_dialog_slider(*s);
        *s = nullptr;
    }
    dispose_dialog_popups(d);
    DisposeDialog(d);
    open.dialog = nullptr;
    // The port that was current belonged to the disposed dialog, so drawing must move to a live
    // window.
    if (WindowPtr w = document_windows().current_document_window) SetPort(w);
}

// After the pass: recorded unless cancelled; the tables back to the identity.
void finish_apply(effect_pass_result result) {
    // The record copies the preview tables, so it has to be written before the next call returns
    // them to the identity.
    if (result == effect_pass_result::done) record_correct_colors();
    reset_tone_preview();
    if (picture* p = current_picture) {
        if (WindowPtr w = document_windows().current_document_window) SetPort(w);
        invalidate_image_rect(p, &p->node.bounds);
    }
    DrawMenuBar();
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// 256 bytes from the following hex_data lines; a line may not run past the table's end.
bool read_hex_data_table(char** cursor, char* line, uint8_t* table) {
    // The number of bytes on a line is free, and an empty hex_data line merely leads to the next
    // one. The loop ends only at the end of a line with exactly 256 bytes read.
    for (int at = 0; at < 256;) {
        if (!expect_keyword_line(cursor, line, "hex_data")) return false;
        skip_blanks(cursor);
        while (!at_end_of_line(cursor)) {
            // The test for 256 comes first, which keeps a further byte on the line from being
            // stored beyond the table. The second character is looked at only if the first is a
            // digit, so the check cannot run past the end of the text.
            if (at == 256 || !hex_digit((*cursor)[0]) || !hex_digit((*cursor)[1]) ||
                !parse_hex_byte(cursor, &table[at])) {
                set_parse_error(bad_hex_pair);
                return false;
            }
            ++at;
            skip_blanks(cursor);
        }
    }
    return true;
}

void print_hex_data_table(const uint8_t* table) {
    for (int line = 0; line < 8; ++line) {
        char text[96] = "  hex_data  ";
        char* p = text + std::strlen(text);
        // Size 3 holds two digits and the terminator, and the return value of 2 moves p onto that
        // terminator for the next byte. A full line is 12 + 64 characters and a newline, which
        // fits in text.
        for (int i = 0; i < 32; ++i) p += std::snprintf(p, 3, "%2.2X", table[line * 32 + i]);
        *p++ = '\n';
        *p = 0;
        write_script_text_line(text);
    }
}

}  // namespace

curves_state& curves() { return state; }

void reset_curves_state() {
    state = curves_state{};
    reset_all_curves();
}

void reset_channel_curve(channel_curve& c) {
    // The slider settings and handles are reset together with the shape, so the controls agree
    // with the identity curve.
    c.contrast = c.brightness = 50;
    std::fill(std::begin(c.handles), std::end(c.handles), int16_t(0));
    identity_curve(c);
}

void reset_all_curves() {
    for (channel_curve& c : state.curves) reset_channel_curve(c);
}

// Compares levels only, since the tables are made from them; a value differing by less than a
// level step does not count.
bool test_curves_identity() {
    for (const channel_curve& c : state.curves)
        for (int i = 0; i < 256; ++i)
            if (c.levels[i] != i) return false;
    return true;
}

// A channel's own curve is applied first and master after it: if red takes 100 to 120 and master
// takes 120 to 90, the red table has 90 at 100. The mask table holds master alone. Limits outside
// 0 to 255 are cut.
void build_curve_tables(int lo, int hi) {
    if (!preview_red_table) return;
    const uint16_t* master = state.curves[curve_master].levels;
    uint8_t* tables[3] = {preview_red_table, preview_green_table, preview_blue_table};
    for (int i = std::max(lo, 0); i <= std::min(hi, 255); ++i) {
        for (int ch = 0; ch < 3; ++ch) tables[ch][i] = low_byte(master[low_byte(state.curves[ch].levels[i])]);
        preview_mask_table[i] = low_byte(master[i]);
    }
    // The whole of all four curves is tested, even when only part of the tables was rebuilt. A
    // channel and master that happen to cancel each other still count as a change.
    preview_identity = test_curves_identity() ? 1 : 0;
}

void build_channel_bc_curve(channel_curve& c) {
    // Neutral settings write the identity directly, free of rounding from the power functions.
    if (c.contrast == 50 && c.brightness == 50) {
        identity_curve(c);
        return;
    }
    // 50 steps of 0.02772 make 1.386, so the powers run from about 1/4 to 4, as in the brightness
    // and contrast dialog. With contrast at 100, y = 0.25 becomes 0.5^4 * 0.5 = 0.031.
    const double k = std::exp((c.contrast - 50) * 0.02772);
    const double g = std::exp(-(c.brightness - 50) * 0.02772);
    double x = 0;
    for (int i = 0; i < 256; ++i, x += 1.0 / 255.0) {
        // Repeated adding can carry x slightly above 1. Then 1 - y would be negative below, and a
        // fractional power of a negative number is NaN.
        double y = std::pow(std::min(x, 1.0), g);
        y = y < 0.5 ? std::pow(2 * y, k) * 0.5 : 1 - std::pow(2 * (1 - y), k) * 0.5;
        c.values[i] = Fixed(y * 65536.0 + 0.5);
        c.levels[i] = uint16_t(std::clamp(int(y * 255.0 + 0.5), 0, 255));
    }
}

// Puts a natural cubic spline through five knots at quarters of the range, each raised or lowered
// by its handle in hundredths. Handles of 0 put the knots on the diagonal, all second derivatives
// become 0 and the identity results. A negative channel means red, green and blue; master is never
// built here.
void build_spline_curves(int channel) {
    for (int ch = 0; ch < 3; ++ch) {
        if (channel >= 0 && ch != channel) continue;
        channel_curve& c = state.curves[ch];
        double xs[5], ys[5], y2[5] = {}, u[5] = {};
        for (int k = 0; k < 5; ++k) {
            xs[k] = k * 0.25;
            ys[k] = xs[k] + c.handles[k] * 0.01;
        }
        // Natural ends: second derivative 0.
        for (int i = 1; i < 4; ++i) {
            const double sig = (xs[i] - xs[i - 1]) / (xs[i + 1] - xs[i - 1]);
            const double p = sig * y2[i - 1] + 2.0;
            // In this forward pass y2 temporarily holds elimination factors and u the right-hand
            // sides. They become second derivatives only in the backward loop, which needs y2[4]
            // to be set first.
            y2[i] = (sig - 1.0) / p;
            u[i] = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]) - (ys[i] - ys[i - 1]) / (xs[i] - xs[i - 1]);
            u[i] = (6.0 * u[i] / (xs[i + 1] - xs[i - 1]) - sig * u[i - 1]) / p;
        }
        y2[4] = 0;
        for (int k = 3; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
        for (int i = 0; i < 256; ++i) {
            const double x = i * (1.0 / 255.0);
            // Halves the range until x lies between two neighbouring knots. At x = 1 it stops with
            // knots 3 and 4, so hi never leaves the array.
            int lo = 0, hi = 4;
            while (hi - lo > 1) {
                const int mid = (hi + lo) / 2;
                if (xs[mid] > x) hi = mid; else lo = mid;
            }
            const double h = xs[hi] - xs[lo];
            const double a = (xs[hi] - x) / h, b = (x - xs[lo]) / h;
            double y = a * ys[lo] + b * ys[hi] + ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6.0;
            // A spline can swing past its knots, so it is limited before both conversions; the
            // level then needs no limit of its own.
            y = std::clamp(y, 0.0, 1.0);
            c.values[i] = Fixed(y * 65536.0 + 0.5);
            c.levels[i] = uint16_t(y * 255.0 + 0.5);
        }
    }
}

// Adds d to the saved curve with a weight that is 1 at the centre, 0 at the width and level at
// both ends; halfway, t = 0.5 gives 0.25 - 0.75 + 1 = 0.5. With a width of 1 the neighbours have
// weight 0 and only the centre moves.
void bend_curve(int channel, const Fixed saved[256], int centre, Fixed d) {
    channel_curve& c = state.curves[channel];
    const int width = std::clamp<int>(state.bend_width, 1, 256);
    const int lo = std::max(0, centre - width), hi = std::min(255, centre + width);
    for (int x = 0; x < 256; ++x) {
        Fixed v = saved[x];
        if (x >= lo && x <= hi) {
            const double t = double(std::abs(x - centre)) / width;
            v += Fixed(d * (2 * t * t * t - 3 * t * t + 1) + 0.5);
        }
        // The value is kept even outside 0 to 0x10000 and only the level is limited. A later bend
        // starts from these values, so a part pushed flat against the top can be pulled down with
        // its shape intact.
        c.values[x] = v;
        c.levels[x] = level_of(v);
    }
}

void set_curve_point(channel_curve& c, int x, int y) {
    x = std::clamp(x, 0, 255);
    y = std::clamp(y, 0, 255);
    c.levels[x] = uint16_t(y);
    c.values[x] = FixRatio(int16_t(y), 255);
}

void set_curve_line(channel_curve& c, int x1, int y1, int x2, int y2) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    x1 = std::clamp(x1, 0, 255);
    x2 = std::clamp(x2, 0, 255);
    // One column has no slope, and the division for the step would be by zero. The second end's
    // level is used.
    if (x1 == x2) {
        set_curve_point(c, x2, y2);
        return;
    }
    // The rounding of the step adds up to less than 0.01 of a level over 255 columns, so the line
    // still ends on y2 after rounding.
    const Fixed step = FixRatio(int16_t(y2 - y1), int16_t(x2 - x1));
    Fixed v = Fixed(y1) << 16;
    for (int x = x1; x <= x2; ++x, v += step) {
        c.levels[x] = uint16_t(std::clamp<int32_t>((v + 0x8000) >> 16, 0, 255));
        // v counts levels in 16.16, and dividing by 255.0 turns it into the fraction that values
        // holds.
        c.values[x] = FixDiv(v, 0xFF0000);
    }
}

// Sends each channel's dark component and all below it to 0, its light component and all above to
// 255, with a straight line between. Dark 20 and light 220 rise by 1.275 a level, so 60 becomes
// 51. Master keeps its curve.
void apply_curve_colors() {
    for (int ch = 0; ch < 3; ++ch) {
        const int shift = 16 - 8 * ch;
        const int a = int((state.dark >> shift) & 0xFF), b = int((state.light >> shift) & 0xFF);
        channel_curve& c = state.curves[ch];
        if (a > 0)
            for (int x = 0; x <= a; ++x) set_curve_point(c, x, 0);
        // When dark is not below light there is no ramp. With light below 255 the white part,
        // written last, wins: dark 200 and light 100 give 0 up to 99 and 255 from 100.
        if (a < b) set_curve_line(c, a, 0, b, 255);
        if (b < 255)
            for (int x = b; x < 256; ++x) set_curve_point(c, x, 255);
    }
}

// Stores the finished tables rather than the curves, so playback needs no dialog state. The order
// red, green, blue, mask is also that of parsing, printing and playback, and the four make up the
// 1024 bytes of the record length.
void record_correct_colors() {
    record_header(correct_colors_command_id, 0, record_length);
    for (uint8_t* t : {preview_red_table, preview_green_table, preview_blue_table, preview_mask_table})
        record_bytes(t, 256, 0);
}

void color_correction_dialog(int16_t) {
    if (!current_picture) return;
    bool rect = false, floating = false;
    get_selection_kind_or_all(current_picture, &rect, &floating);
    reset_all_curves();
    set_preview_identity();
    SetCursor(&kArrowCursor);
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    SetPort(d);
    // Set before any item is installed, because draw_item ignores a dialog that is not the open
    // one.
    open.dialog = d;
    clear_dialog_popups(d);
    open.graph = effect_dialog_user_item(d, item_graph, draw_item);
    for (int16_t item : {int16_t(5), int16_t(6), int16_t(7), int16_t(8), item_dark, item_light})
        effect_dialog_user_item(d, item, draw_item);
    state.mode = 1;
    open.mode_value = 1;
    install_dialog_popup(&open.popup, d, 0, item_mode, kNoPopupItem, mode_menu, nullptr, &open.mode_value, nullptr,
                         true);
    open.width_value = Fixed(state.bend_width) << 16;
    slider_label_width() = 0;
    for (int16_t label : {width_label, contrast_label, brightness_label})
        measure_slider_label(labels_list, label, slider_label_font, slider_label_size);
    open.width = make_slider(d, item_width, 0x10000, 256 << 16, &open.width_value, nullptr, width_label,
                             integer_slider_readout, 0x10000);
    open.contrast_value = open.brightness_value = 0;
    open.contrast = make_slider(d, item_contrast, -0x10000, 0x10000, &open.contrast_value, bc_slider_changed,
                                contrast_label, percent_readout, FixRatio(1, 100));
    open.brightness = make_slider(d, item_brightness, -0x10000, 0x10000, &open.brightness_value, bc_slider_changed,
                                  brightness_label, percent_readout, FixRatio(1, 100));
    open.last = Point{-1, -1};
    state.channel = curve_master;
    // Leaves only mode 1's items showing, to match state.mode; a later switch hides items by that
    // mode alone.
    for (int16_t item = item_width; item <= item_last; ++item)
        if (!item_of_mode(item, 1)) HideDItem(d, item);
    measure_mode_heights(d);
    size_for_mode(d, 1);
    select_curve_channel(d, curve_master);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    // A slider that could not be made keeps the dialog from running and counts as Cancel.
    const bool ok = open.width && open.contrast && open.brightness && run_effect_dialog(d, calls);
    if (!ok) {
        // The curves return to the identity first, then the tables built from them, then the
        // window, so no trace of the preview remains after Cancel.
        reset_all_curves();
        build_curve_tables_all();
        show_tone_preview(true);
        dispose_dialog(d);
        adjust_menus();
        return;
    }
    dispose_dialog(d);
    // The dialog is gone before the pass starts, but the tables still hold the edited curves until
    // finish_apply resets them.
    finish_apply(apply_preview_tables(correct_colors_command_id));
}

bool correct_colors(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("correct_colors", correct_colors);
        register_command(correct_colors_command_id, correct_colors, 2);
        set_command_flags(correct_colors_command_id, 2);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        if (!expect_end_of_line(cursor)) return false;
        static uint8_t tables[4][256];
        char line[256];
        for (auto& t : tables)
            if (!read_hex_data_table(cursor, line, t)) return false;
        // Nothing is emitted until all four tables have been read, so a bad line leaves no partial
        // record in the script.
        emit_header(script, correct_colors_command_id, 0, record_length);
        session_put_bytes(script, tables, sizeof tables, 0);
        return true;
    }
    case op_print: {
        uint8_t tables[4][256];
        if (session_get_bytes(script, tables, sizeof tables, 0)) return false;
        write_script_text_line("correct_colors\n");
        for (const auto& t : tables) print_hex_data_table(t);
        return true;
    }
    case op_play: {
        if (!preview_red_table) return false;
        for (uint8_t* t : {preview_red_table, preview_green_table, preview_blue_table, preview_mask_table})
            if (session_get_bytes(script, t, 256, 0)) {
                // The bytes were read straight into the live tables, and a short read may have
                // replaced some of them already. The identity is restored so that no mixed tables
                // are shown.
                set_preview_identity();
                return false;
            }
        // Set by hand, since the identity test looks at the curves and playback does not change
        // those.
        preview_identity = 0;
        const effect_pass_result result = apply_preview_tables(correct_colors_command_id);
        finish_apply(result);
        // Only a cancelled pass makes playback return false. Whether the command is recorded is
        // decided separately in finish_apply.
        return result != effect_pass_result::cancelled;
    }
    default:
        return true;
    }
}
