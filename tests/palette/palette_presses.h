#pragma once
// Presses on the palettes of the running program, queued through the platform's test
// interface and dispatched by the event loop, and the global points they aim at.
#include <gtest/gtest.h>

#include <cstring>

#include "brush/library/variant_library.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_windows.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "shell/startup/startup.h"
#include "platform/draw/ports.h"
#include "platform/testing/test_interface.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"

namespace palette_test {

inline Point global_centre(const palette_object* o) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(o->palette->window);
    Point at{int16_t((o->rect.top + o->rect.bottom) / 2), int16_t((o->rect.left + o->rect.right) / 2)};
    LocalToGlobal(&at);
    SetPort(saved);
    return at;
}

// Palette n shown and in front, its left edge at `left`, 60 down, in the state asked; null
// when there is no such palette or state.
inline palette_record* show_palette_page(int n, int16_t state, int16_t left = 700) {
    palette_record* p = palette_table_entry(n);
    if (!p) return nullptr;
    ShowWindow(p->window);
    MoveWindow(p->window, left, 60, true);
    SelectWindow(p->window);
    set_palette_state(p, state, true);
    for (int i = 0; i < 3; ++i) event_loop_pass();
    return p->current_state == state ? p : nullptr;
}

inline void press(const palette_object* o) {
    const Point at = global_centre(o);
    ui_test::press(at);
    ui_test::release(at);
    for (int i = 0; i < 5; ++i) event_loop_pass();
}

// Palette `entry` shown in state `state`, clear of the documents and in front; its drawer `n`
// (null when that state does not hold it).
inline drawer_record* show_state_drawer(int entry, int16_t state, int16_t n) {
    palette_record* p = palette_table_entry(entry);
    if (!p) return nullptr;
    set_palette_state(p, state, true);
    ShowWindow(p->window);
    MoveWindow(p->window, 700, 60, true);
    SelectWindow(p->window);
    palette_record* holder = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(n, &holder, &s);
    return holder == p && s && s->number == state ? d : nullptr;
}

// The item of drawer n whose name is `name`, wherever a palette holds the drawer; null when
// there is none.
inline drawer_item* drawer_item_named(int16_t n, const char* name) {
    palette_record* holder = nullptr;
    palette_state* state = nullptr;
    drawer_record* d = find_drawer(n, &holder, &state);
    if (!d) return nullptr;
    const size_t length = std::strlen(name);
    for (drawer_item* i : d->items)
        if (i->text[0] == length && std::memcmp(i->text + 1, name, length) == 0) return i;
    return nullptr;
}

// The global point of a picture pixel in its window.
inline Point global_pixel(const picture* p, int16_t x, int16_t y) {
    Point w;
    image_to_window_pt(p, Point{y, x}, &w);
    SetPort(p->port);
    LocalToGlobal(&w);
    return w;
}

// A drag out of a palette button: the press, the move to `onto`, and the release there once
// the button's loop has polled the mouse a few times.
inline void drag_button_to(const palette_object* o, Point onto) {
    ui_test::press(global_centre(o));
    ui_test::move(onto);
    ui_test::release_after_polls(onto, 3);
    for (int i = 0; i < 10; ++i) event_loop_pass();
}

}  // namespace palette_test
