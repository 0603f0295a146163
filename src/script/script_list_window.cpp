/*
 * Draws the chosen script's rows into the palette's list pane and turns clicks and scroll bar
 * presses into selecting, opening, editing and scrolling. A full draw takes port and rectangle
 * from the pane, walks the script with a callback for each row, then paints the unused rows grey.
 * One shared state holds what is on show: port, rectangle, top row, scroll values and the last
 * click. Scrolling changes the top row and redraws, and clicks are measured against the same
 * rectangle and top row, so these must match what was last drawn. With no port no row is painted,
 * though the scroll values are still kept.
 */
#include "script/script_list_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/neighbours.h"
#include "script/palette_calls.h"
#include "script/records.h"
#include "script/paged_session.h"
#include "script/script_list.h"
#include "script/script_list_commands.h"
#include "script/session.h"
#include "ui/dialog_drawing.h"
#include "picture/display/pixel_maps.h"

namespace {

script_list_window_state state;

constexpr uint32_t list_grey = 0xC0C0C0, selected_blue = 0xB0B0FF, line_grey = 0x808080;

// Rows are placed relative to the top visible one: with a list top of 100 and first_visible 4, row
// 6 spans 130 to 145. The top visible row starts a pixel lower so that its fill spares the frame
// line around the list.
Rect row_rect(int row) {
    const Rect& l = state.list_rect;
    Rect r{int16_t(l.top + (row - state.first_visible) * list_row_height), l.left,
           int16_t(l.top + (row - state.first_visible + 1) * list_row_height), l.right};
    if (row == state.first_visible) r.top = int16_t(r.top + 1);
    return r;
}

// The upper bound is exclusive: with first_visible 4, rows 4 to 14 pass.
bool visible(int row) { return row >= state.first_visible && row < state.first_visible + list_visible_rows; }

// Leaves the foreground colour black, which the text drawn after it relies on.
void fill(const Rect& r, uint32_t colour) {
    set_fore_color_rgb(colour);
    PaintRect(&r);
    set_fore_color_rgb(0);
}

void line(int16_t h0, int16_t v0, int16_t h1, int16_t v1, uint32_t colour) {
    set_fore_color_rgb(colour);
    MoveTo(h0, v0);
    LineTo(h1, v1);
    set_fore_color_rgb(0);
}

// The value text of a parameter row, read at its address in the script.
std::string value_text(const param_descriptor& d, script_session* s) {
    // Without a session there is no value to read, and the row then shows its label alone.
    if (!s) return {};
    // The reads below move the session's position. The same session may be in the middle of a walk
    // over the rows, so the place is noted here and put back before returning.
    uint32_t stood = session_get_address(s);
    std::string out;
    char text[96] = {0};
    auto at = [&] { return script_session_address(s, int32_t(d.address)); };
    // Seeks, reads the stored form and decodes it into v. The buffer is sized by stored_size, as
    // the stored form need not have the size of the value in memory. If one of the three steps
    // fails, the result is false and the value text stays empty.
    auto raw = [&](void* v, uint16_t n, int16_t type) {
        std::vector<uint8_t> b(stored_size(n, type));
        return at() && script_session_get_bytes(s, b.data(), uint32_t(b.size())) && decode_field(b.data(), n, type, v);
    };
    switch (d.kind) {
    case 1: { uint8_t v = 0; if (raw(&v, 1, bo_raw)) out = v ? " checked" : " unchecked"; break; }
    case 2: { uint16_t v = 0; if (raw(&v, 2, bo_short)) out = v ? " checked" : " unchecked"; break; }
    case 3: {
        uint16_t v = 0;
        if (raw(&v, 2, bo_short)) {
            // The stored value counts from d.first within string list 24: first 5 and value 2 read
            // string 7.
            unsigned char p[256];
            get_ind_string(24, int16_t(d.first + v), p);
            out.assign(reinterpret_cast<const char*>(p + 1), p[0]);
        }
        break;
    }
    case 4: {
        uint16_t v = 0;
        if (raw(&v, 2, bo_short)) {
            // The menu may not be installed and the stored number may not fit it, so the item is
            // fetched only when it lies between 1 and the menu's item count. Otherwise the row
            // shows no value.
            if (MenuHandle m = GetMHandle(int16_t(d.first)); m && v >= 1 && v <= CountMItems(m)) {
                Str255 p;
                GetItem(m, int16_t(v), p);
                out = " " + std::string(reinterpret_cast<const char*>(p + 1), p[0]);
            }
        }
        break;
    }
    case 5: case 8: { int16_t v = 0; if (raw(&v, 2, bo_short)) { std::snprintf(text, sizeof text, " %d", v); out = text; } break; }
    // The value is 16.16 fixed point: a stored 98304 shows as 1.500000.
    case 6: case 10: { int32_t v = 0; if (raw(&v, 4, bo_fixed)) { std::snprintf(text, sizeof text, " %f", v / 65536.0); out = text; } break; }
    case 7: case 14: { double v = 0; if (raw(&v, 8, bo_double)) { std::snprintf(text, sizeof text, " %f", v); out = text; } break; }
    case 9: case 13: { float v = 0; if (raw(&v, 4, bo_float)) { std::snprintf(text, sizeof text, " %f", double(v)); out = text; } break; }
    case 11: { int32_t v = 0; if (raw(&v, 4, bo_long)) { std::snprintf(text, sizeof text, " %ld", long(v)); out = text; } break; }
    // The two divisions together divide by 2 to the 30th, for a 2.30 fraction: 0x40000000 shows as
    // 1.000000.
    case 12: { int32_t v = 0; if (raw(&v, 4, bo_long)) { std::snprintf(text, sizeof text, " %f", v / 65536.0 / 16384.0); out = text; } break; }
    case 15: {
        uint32_t v = 0;
        if (raw(&v, 4, bo_long)) {
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF8000 shows as
            // red 255 green 128 blue 0.
            std::snprintf(text, sizeof text, " red %d green %d blue %d", int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255));
            out = text;
        }
        break;
    }
    case 16: {
        // The field holds a length byte and then the characters, so 256 bytes are the most such a
        // string can fill.
        uint32_t size = std::min<uint32_t>(d.size, 256);
        std::vector<uint8_t> b(size);
        if (size >= 1 && at() && script_session_get_bytes(s, b.data(), size)) {
            // The length byte comes from the script and may exceed the field. It is cut to the
            // bytes really read: a field of 8 bytes with a length of 20 gives 7 characters.
            size_t n = std::min<size_t>(b[0], size - 1);
            out = " \"" + std::string(reinterpret_cast<const char*>(b.data() + 1), n) + "\"";
        }
        break;
    }
    default: break;
    }
    session_address(s, stood);
    return out;
}

// Draws at the pen and leaves the pen after the text, so a second call continues on the same line.
// Text past 255 bytes is dropped to fit the Pascal string, and the rest is shortened to end 5
// pixels before the right edge. With no room left nothing is drawn.
void draw_text_cut(std::string text, int16_t right) {
    Str255 p;
    p[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(p + 1, text.data(), p[0]);
    Point pen{};
    GetPen(&pen);
    int16_t room = int16_t(right - pen.h - 5);
    if (room > 0) {
        truncate_pstr_with_ellipsis(p, room);
        DrawString(p);
    }
}

// Paints one row from its background up. The caller must have made state.port the current port,
// since the drawing calls go to whichever port is current.
void draw_row(int row, const param_descriptor& d, script_session* s) {
    if (!state.port || !visible(row)) return;
    Rect r = row_rect(row);
    fill(r, (d.flags & 2) ? selected_blue : list_grey);
    // Each level indents the text by 16 pixels. The triangle is drawn within the 16 pixels left of
    // x, the same strip that script_list_click tests.
    const int16_t x = int16_t(d.level * 16 + state.list_rect.left), y = int16_t((r.top + r.bottom) / 2 + 1);
    // A closed record of kind 0 gets a triangle only when its size is above 8. Once flag 1 is set
    // the triangle stays whatever the size, and kind 18 has one in both states.
    bool triangle = (d.kind == 0 && (d.size > 8 || (d.flags & 1))) || d.kind == 18;
    if (triangle) {
        // Without flag 1 the triangle points right, for a closed record; with it the triangle
        // points down.
        if (!(d.flags & 1)) {
            line(int16_t(x - 11), int16_t(y - 5), int16_t(x - 6), y, line_grey);
            line(int16_t(x - 6), y, int16_t(x - 11), int16_t(y + 5), 0xE0E0E0);
            line(int16_t(x - 11), int16_t(y + 5), int16_t(x - 11), int16_t(y - 5), 0x404040);
        } else {
            line(int16_t(x - 13), int16_t(y - 2), int16_t(x - 3), int16_t(y - 2), 0x404040);
            line(int16_t(x - 3), int16_t(y - 2), int16_t(x - 8), int16_t(y + 3), 0xE0E0E0);
            line(int16_t(x - 8), int16_t(y + 3), int16_t(x - 13), int16_t(y - 2), line_grey);
        }
    }
    // The text goes over the row's colour, whatever mode the palette's drawing left.
    const int16_t mode = state.port->txMode;
    TextMode(srcOr);
    TextFont(3);
    TextSize(9);
    TextFace((d.flags & 2) ? 1 : 0);
    MoveTo(x, int16_t(r.bottom - 3));
    std::string value = value_text(d, s);
    // Kind 3 shows its string in place of the label.
    if (d.kind != 3) draw_text_cut(std::string(reinterpret_cast<const char*>(d.label + 1), d.label[0]), r.right);
    // The value follows the label directly, which is why the value texts built with a label begin
    // with a space.
    if (!value.empty()) draw_text_cut(value, r.right);
    TextFace(0);
    TextFont(0);
    TextSize(12);
    TextMode(mode);
    // The line separates the row from the one above. The top visible row has the list's frame
    // there instead.
    if (row != state.first_visible) line(int16_t(r.right - 1), r.top, int16_t(r.left + 1), r.top, line_grey);
}

// Answers true for hidden rows too, so that the walk goes on; draw_row does the skipping.
bool row_drawer(const param_descriptor& d, int row, void*) {
    draw_row(row, d, script_list().session);
    return true;
}

// Paints the visible rows from the given row number on. When the rows end above the top visible
// row, painting starts at the top one. The first empty row gets the line that closes off the last
// real row.
void draw_empty_rows(int from) {
    for (int row = std::max(from, int(state.first_visible)); row < state.first_visible + list_visible_rows; ++row) {
        Rect r = row_rect(row);
        fill(r, list_grey);
        if (row == from && row != state.first_visible) line(r.left, r.top, r.right, r.top, line_grey);
    }
}

// Moves the top row by a step, held between 0 and scroll_max. When the target equals last_applied
// nothing is redrawn, as at either end of the list, so a caller must set last_applied first.
void apply_scroll(int32_t step) {
    int32_t target = std::clamp<int32_t>(state.scroll_value + step, 0, state.scroll_max);
    if (target == state.last_applied) return;
    state.last_applied = target;
    state.scroll_value = target;
    state.first_visible = target;
    show_script_list_scroll_bar(state.scroll_max, state.scroll_value, state.scroll_dimmed);
    draw_script_list();
}

}  // namespace

script_list_window_state& script_list_window() { return state; }

void reset_script_list_window() { state = script_list_window_state{}; }

// A port taken from the pane is dropped when the pane goes, which stops further drawing. The
// pane_bound mark is what tells such a port from one set by hand.
void sync_script_list_pane() {
    GrafPort* port = nullptr;
    Rect rect{};
    if (script_list_pane_rect(&port, &rect)) {
        state.port = port;
        state.list_rect = rect;
        state.pane_bound = true;
    } else if (state.pane_bound) {
        // The palette left the list's state: nothing to draw into until it shows again.
        state.port = nullptr;
        state.pane_bound = false;
    }
}

void draw_script_list() {
    ++state.draws;
    sync_script_list_pane();
    GrafPtr saved = nullptr;
    GetPort(&saved);
    if (state.port) {
        SetPort(state.port);
        fill(state.list_rect, list_grey);
        FrameRect(&state.list_rect);
    }
    int made = 0;
    if (script_list().chosen_script != no_chosen_script) {
        count_script_list_rows();
        int32_t n = walk_script_list(int16_t(script_list().chosen_script), row_drawer, nullptr, 1, false);
        // A stopped walk counts as no rows, so the grey fill below covers whatever it had drawn.
        made = n == list_walk_stopped ? 0 : n;
    }
    if (state.port) {
        draw_empty_rows(made);
        SetPort(saved);
    }
}

// Uses the list's open session when there is one. Otherwise it opens the chosen script for this
// row alone and closes it again; a session of the list must not be closed here, as its user still
// needs it.
void redraw_script_list_row(int row, int, const param_descriptor& d) {
    if (!state.port || !visible(row)) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(state.port);
    script_session* s = script_list().session;
    bool own = !s;
    if (own) s = open_chosen_script(false);
    draw_row(row, d, s);
    if (own) close_list_session(s);
    SetPort(saved);
}

// Rows at or past row_count have no record behind them and are painted as empty list space.
void draw_script_list_row(int row, int row_count) {
    if (!state.port || !visible(row)) return;
    if (row < row_count) {
        param_descriptor d;
        if (get_script_list_row(row, &d)) redraw_script_list_row(row, row_count, d);
        return;
    }
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(state.port);
    Rect r = row_rect(row);
    fill(r, list_grey);
    if (row == row_count && row != state.first_visible) line(r.left, r.top, r.right, r.top, line_grey);
    SetPort(saved);
}

void update_script_list_scroll_bar() {
    int32_t count = count_script_list_rows();
    if (count == list_walk_stopped) count = 0;
    if (count <= list_visible_rows) {
        state.scroll_max = 0;
        state.scroll_dimmed = true;
    } else {
        // The highest top row that still fills the list: 30 rows give 19, which shows rows 19 to
        // 29.
        state.scroll_max = count - list_visible_rows;
        state.scroll_dimmed = false;
    }
    state.scroll_value = state.first_visible;
    show_script_list_scroll_bar(state.scroll_max, state.scroll_value, state.scroll_dimmed);
    if (state.port) draw_script_list();
}

// Pulls the top row back after the list has become shorter, so that no empty space shows below
// while rows are hidden above. With 15 rows and a top row of 8, 8 + 11 is past 15 and the top row
// becomes 4. Drawing happens only when the top row changed.
void clamp_script_list_scroll() {
    int32_t before = state.first_visible;
    if (script_list().chosen_script == no_chosen_script) {
        state.first_visible = 0;
    } else {
        int32_t count = count_script_list_rows();
        if (count == list_walk_stopped) count = 0;
        if (state.first_visible + list_visible_rows > count && state.first_visible > 0)
            state.first_visible = std::max<int32_t>(count - list_visible_rows, 0);
    }
    if (state.first_visible != before) {
        draw_script_list();
        update_script_list_scroll_bar();
    }
}

// The clamp comes first, so that the draw and the scroll bar work from a top row that exists.
void refresh_script_list_view() {
    clamp_script_list_scroll();
    draw_script_list();
    update_script_list_scroll_bar();
}

void script_list_scroll_click(int16_t part, int32_t thumb_value) {
    // Records the position on show, against which apply_scroll decides whether there is anything
    // to redraw.
    state.last_applied = state.scroll_value;
    switch (part) {
    case 20: apply_scroll(-1); break;
    case 21: apply_scroll(1); break;
    // A page moves by 10 rows, not 11, so one row of the old page stays in sight.
    case 22: apply_scroll(1 - list_visible_rows); break;
    case 23: apply_scroll(list_visible_rows - 1); break;
    case 129:
        // The value is set before a step of 0 is applied. As last_applied still holds the old
        // position, a thumb let go where it started causes no redraw.
        state.scroll_value = std::clamp<int32_t>(thumb_value, 0, state.scroll_max);
        apply_scroll(0);
        break;
    default: break;
    }
}

void script_list_click(Point where, uint16_t modifiers, uint32_t when) {
    if (script_list().chosen_script == no_chosen_script) return;
    const Rect& l = state.list_rect;
    // The bottom and right edges are outside. This test also keeps the division below from a
    // negative distance.
    if (where.v < l.top || where.v >= l.bottom || where.h < l.left || where.h >= l.right) return;
    // A click 47 pixels below the top with first_visible 4 falls on row 4 + 3 = 7.
    int row = int(state.first_visible) + (where.v - l.top) / list_row_height;
    int count = count_script_list_rows();
    if (count == list_walk_stopped) return;
    param_descriptor d;
    bool on_row = row < count && get_script_list_row(row, &d);
    int selected = 0, first = -1;
    uint32_t first_address = 0;
    get_script_list_selection(&selected, &first, &first_address);
    // A click below the last row clears the selection.
    if (!on_row) {
        if (selected) {
            deselect_script_list_rows(count);
            update_script_controls(true);
        }
        return;
    }
    bool record_row = d.kind == 0 || d.kind == 18;
    int16_t x = int16_t(d.level * 16 + l.left);
    // The strip is the 16 pixels left of the text: at level 1 with a list left of 0, x is 16 and
    // positions 0 to 15 count.
    bool in_triangle = record_row && where.h >= x - 16 && where.h < x;
    if (in_triangle) toggle_script_list_row(d);
    int last = first;
    if (selected) {
        // The last selected row: the first plus the run.
        last = first + selected - 1;
    }
    if ((modifiers & shiftKey) && selected) {
        // With rows 3 to 5 selected, a shift-click on row 9 selects from 3 to 9, while one on the
        // adjoining row 6 or 2 needs just that row added.
        if (row != last + 1 && row != first - 1) {
            select_script_list_rows(std::min(row, first), std::max(row, first));
            update_script_controls(true);
        } else {
            select_script_list_row(d);
            draw_script_list_row(row, count);
        }
    } else {
        // A click on the one row already selected changes nothing in the selection, but still goes
        // on to the double-click test.
        if (!(selected == 1 && first == row)) {
            // Deselecting is only half of the change. The controls are held back so that they are
            // not updated for the moment in which nothing is selected.
            script_list_commands().held_back = true;
            deselect_script_list_rows(count);
            script_list_commands().held_back = false;
            select_script_list_row(d);
            draw_script_list_row(row, count);
        }
        // A double click needs an earlier click within the system's double-click time, less than 3
        // pixels away both ways and on the same row. The time is an unsigned difference, so it
        // stays right when the tick count wraps; the largest value marks that there was no click
        // yet.
        bool twice = state.last_click_time != uint32_t(-1) && when - state.last_click_time <= GetDblTime() &&
                     std::abs(where.h - state.last_click.h) < 3 && std::abs(where.v - state.last_click.v) < 3 &&
                     row == state.last_click_row;
        state.last_click_time = when;
        state.last_click = where;
        state.last_click_row = row;
        if (twice) {
            if (!in_triangle) {
                // The row is read again because d was fetched before the selection changed.
                param_descriptor now;
                if (get_script_list_row(row, &now)) edit_script_list_row(row, now);
            } else {
                update_script_controls(true);
            }
        }
    }
    if (in_triangle) update_script_controls(true);
    if (get_script_list_selection(nullptr, nullptr, nullptr)) update_script_controls(false);
}

// Stored one higher than given, so the initial 0 reads back as -1, and a state of 2 is kept as 3.
void set_script_palette_state(int16_t n) { state.palette_state = int16_t(n + 1); }
int16_t get_script_palette_state() { return int16_t(state.palette_state - 1); }
