#pragma once
// Palette windows: each palette lives in a floating window whose window object is of the
// palette kind. The palette is composed off screen in two passes (under-layer, main layer),
// copied to its window, then finished in the window (pass 3); clicks go to its objects from
// the last drawn to the first.
#include <cstdint>

#include "palette/model/palette_records.h"
#include "platform/events/events.h"

struct window_object;

// The palette's window, invisible, at its saved place (or where it was packed), with its
// window object.
void create_palette_window(palette_record* palette);
void dispose_palette_window(palette_record* palette);
// After the build: the saved state, size, title, window-menu check and shown flag.
void place_built_palette(palette_record* palette);
// The states saved torn off become palettes of their own.
void tear_off_saved_states();

// The palette's visible area (0, 0, height, width) in its current state.
Rect palette_visible_area(const palette_record* palette);
// Window size in the current state (closed height when closed and above 0).
void palette_window_size(const palette_record* palette, int16_t* width, int16_t* height);

void redraw_palette_rect(palette_record* palette, const Rect* rect);
void redraw_palette_background(palette_record* palette, const Rect* rect);
void palette_hit_objects(palette_record* palette, EventRecord* event);
void invalidate_palette_rect(palette_record* palette, const Rect* rect);
// Redraws the object at once or invalidates it.
void redraw_palette_object(palette_object* object, bool now);

void snap_palette_window(palette_record* palette);
// Window-menu item of the palette (8, 9, 10, 12, 11 for 1, 2, 3, 5, 6), checked or not; 0 none.
int16_t check_palette_menu_item(palette_record* palette, bool flag);
int16_t palette_menu_item(const palette_record* palette);
palette_record* palette_of_window(WindowPtr window);

// The window methods of the palette kind.
void palette_draw_method(window_object* self, EventRecord* event);
void palette_mouse_down(window_object* self, EventRecord* event);
void palette_set_cursor(window_object* self, EventRecord* event);
void palette_close_box(window_object* self);
void palette_drag(window_object* self, EventRecord* event);
void palette_zoom_box(window_object* self, bool zoom_out);
void install_palette_window_methods();
