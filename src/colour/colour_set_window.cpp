/*
 * Shows the colour set as a grid of swatches in a floating dialog and turns presses on it into a
 * choice or a store. The window and its object sit in state, null until create_colour_set_window
 * succeeds; redraws and toggles before that do nothing. The colours stay in color_set(), so code
 * that changes the set calls colour_set_window_changed to bring title and swatches up to date.
 * Drawing and hit testing share the same grid constants and must change together.
 */
#include "colour/colour_set_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/colour_editing.h"
#include "colour/colour_set.h"
#include "colour/colour_set_commands.h"
#include "palette/model/palette_locations.h"
#include "palette/runtime/palette_tables.h"
#include "platform/core/memory.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "script/color_command.h"
#include "shell/windows/window_objects.h"

namespace {

// 16 by 16 swatches of 10 pixels, one pixel apart, inside a margin of 2.
constexpr int columns = 16, cell = 11, swatch = 10, margin = 2;
// 2 * 2 + 16 * 11 - 1 = 179: the last swatch has no gap after it.
constexpr int16_t side = int16_t(2 * margin + columns * cell - 1);
constexpr int16_t swatch_item = 1;
constexpr int16_t show_toggle = 6, add_button = 11;

struct colour_set_window_state {
    WindowPtr window = nullptr;
    window_object* object = nullptr;
};
colour_set_window_state state;

// Multiplying by 257 repeats the byte in both halves, so 0x80 becomes 0x8080 and 0xFF reaches the
// full 0xFFFF.
RGBColor rgb16(uint32_t c) {
    return RGBColor{uint16_t(((c >> 16) & 0xFF) * 257), uint16_t(((c >> 8) & 0xFF) * 257), uint16_t((c & 0xFF) * 257)};
}

void draw_swatches(DialogPtr, int16_t) {
    const color_set_state& set = color_set();
    const Rect all{0, 0, side, side};
    // Unused places get only an outline, so without the erase the colour of an entry that is gone
    // would still show inside it.
    EraseRect(&all);
    const RGBColor grey = rgb16(0x808080), black = rgb16(0);
    for (int n = 0; n < color_set_capacity; ++n) {
        Rect r = colour_set_swatch_rect(n);
        if (n < int(set.entries.size())) {
            const RGBColor c = rgb16(set.entries[size_t(n)].rgb);
            RGBForeColor(&c);
            PaintRect(&r);
        } else {
            RGBForeColor(&grey);
            FrameRect(&r);
        }
    }
    // Leaves the port with black again, so that later drawing in it does not pick up the last
    // swatch's colour.
    RGBForeColor(&black);
}

// Draws at once instead of waiting for an update, and puts the caller's port back afterwards.
void redraw_now() {
    if (!state.window) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(state.window);
    draw_swatches(state.window, swatch_item);
    SetPort(saved);
}

void set_title() {
    if (state.window) SetWTitle(state.window, color_set().file_name);
}

// The one user item of the swatches, as a stored item list.
Handle swatch_items() {
    // 16 bytes: 2 for the count less one, 4 for the placeholder, 8 for the box, then the type and
    // the data length. The box goes in byte by byte, high byte first, so 179 is stored as 00 B3.
    Handle h = NewHandleClear(16);
    if (!h) return nullptr;
    uint8_t* b = reinterpret_cast<uint8_t*>(*h);
    const int16_t box[4] = {0, 0, side, side};
    for (int i = 0; i < 4; ++i) {
        b[6 + 2 * i] = uint8_t(uint16_t(box[i]) >> 8);
        b[7 + 2 * i] = uint8_t(box[i]);
    }
    b[14] = uint8_t(userItem);  // count less one, placeholder and the empty data stay 0
    return h;
}

// A press takes the swatch's colour; with shift the swatch (or the first empty one) takes the
// colour being edited instead.
void swatch_hit(window_object*, int16_t item, EventRecord* event) {
    if (item != swatch_item || !event) return;
    const int n = colour_set_swatch_at(event->where);
    if (n < 0) return;
    if (!(event->modifiers & shiftKey)) {
        choose_color_set_entry(n);
        return;
    }
    // With 10 entries, a shift-press on swatch 200 stores at 10, so the set never gets a hole.
    const int at = std::min(n, int(color_set().entries.size()));
    const uint32_t rgb = edited_colour_value();
    if (!store_color_set_entry(at, rgb, nullptr)) return;
    redraw_now();
    // The name is read back from the set because the store was given none, while a played record
    // stores the name it carries.
    record_color_set_square_store(int16_t(at), rgb, color_set().entries[size_t(at)].name);
}

// The button actions take no argument, so each button gets its own instance; button numbers start
// at 1 and entries at 0.
template <int N>
void choose_button() {
    choose_color_set_entry(N - 1);
}
template <int... N>
void bind_choices(std::integer_sequence<int, N...>) {
    ((binding_tables().kind17_action[N + 1] = choose_button<N + 1>), ...);
}

void show_toggled(int16_t, uint8_t on) {
    window_object* o = state.object;
    if (!o || !o->window) return;
    const bool visible = peek(o->window)->visible;
    // The method only flips the state, so it is called just when the wanted state differs from the
    // present one.
    if ((on != 0) != visible && o->methods.toggle) o->methods.toggle(o);
}

}  // namespace

// Swatch 17 lies in row 1, column 1, which gives top and left 13, bottom and right 23.
Rect colour_set_swatch_rect(int n) {
    const int16_t top = int16_t(margin + (n / columns) * cell), left = int16_t(margin + (n % columns) * cell);
    return Rect{top, left, int16_t(top + swatch), int16_t(left + swatch)};
}

int colour_set_swatch_at(Point p) {
    const int x = p.h - margin, y = p.v - margin;
    // Negative values are tested first because division rounds toward zero and would put x = -1 in
    // column 0. A remainder of 10 is the gap: h = 12 misses, h = 13 hits column 1.
    if (x < 0 || y < 0 || x % cell >= swatch || y % cell >= swatch) return -1;
    const int column = x / cell, row = y / cell;
    if (column >= columns || row >= color_set_capacity / columns) return -1;
    return row * columns + column;
}

void choose_color_set_entry(int n) {
    const color_set_state& set = color_set();
    // Buttons and presses can name a place that holds no entry yet; those do nothing.
    if (n < 0 || n >= int(set.entries.size())) return;
    const uint32_t rgb = set.entries[size_t(n)].rgb;
    set_edited_colour(rgb);
    record_color(nullptr, colour_editing().which == edited_colour::current ? 1 : 0, rgb);
}

void create_colour_set_window() {
    if (state.window) {
        set_title();
        redraw_now();
        return;
    }
    kind_handlers().colour_set_item_hit = swatch_hit;
    Rect saved{0, 0, 0, 0};
    int16_t shown = 0;
    get_saved_color_set_rect(&saved, &shown);
    Point at{300, 4};
    // Only the corner of the saved rectangle is used, as the size is fixed; an empty one keeps the
    // default place.
    if (saved.right > saved.left && saved.bottom > saved.top) at = Point{saved.top, saved.left};
    const Rect bounds{at.v, at.h, int16_t(at.v + side), int16_t(at.h + side)};
    Handle items = swatch_items();
    if (!items) return;
    WindowPtr w = NewDialog(nullptr, &bounds, color_set().file_name, false, floatProc, kFirstWindowOfClass, true, 0, items);
    DisposeHandle(items);
    if (!w) return;
    int16_t type = 0;
    Handle handle = nullptr;
    Rect box{};
    GetDItem(w, swatch_item, &type, &handle, &box);
    // A user item carries its drawing procedure in the handle's place. The box is fetched first so
    // that it can be passed back unchanged.
    SetDItem(w, swatch_item, userItem, reinterpret_cast<Handle>(&draw_swatches), &box);
    auto* o = new window_object;
    init_window_object(o, kind_colour_set);
    o->methods.attach(o, w);
    o->window_menu_item = colour_set_window_item;
    state.window = w;
    state.object = o;
    // The dialog was created hidden, so one toggle shows it.
    if (shown && o->methods.toggle) o->methods.toggle(o);
}

void dispose_colour_set_window() {
    if (state.object) {
        state.object->methods.close(state.object);
        delete state.object;
    }
    if (state.window) DisposeDialog(state.window);
    // Cleared pointers make a second dispose do nothing and let create_colour_set_window build a
    // new window.
    state = colour_set_window_state{};
}

WindowPtr colour_set_window() { return state.window; }
window_object* colour_set_object() { return state.object; }

void colour_set_window_changed() {
    set_title();
    redraw_now();
}

void toggle_colour_set_window() {
    if (state.object && state.object->methods.toggle) state.object->methods.toggle(state.object);
}

void bind_colour_set_controls() {
    palette_binding_tables& t = binding_tables();
    bind_choices(std::make_integer_sequence<int, 16>{});
    t.two_state_toggle[show_toggle] = show_toggled;
    t.push_button_action[add_button] = add_color_to_set;
    bind_colour_set_buttons();
}
