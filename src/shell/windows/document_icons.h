#pragma once
// The frame of a document window: the icon strip left of the horizontal scroll bar (frisket
// drawing, frisket display, the strip's menu), the three corner icons above the vertical
// scroll bar (tracing, grid, mask) and the scroll bars themselves.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"

struct picture;
struct window_object;

// Icon i (0..2) of the bottom strip and of the top-right corner, in the window's content.
Rect strip_icon_rect(WindowPtr window, int i);
Rect corner_icon_rect(WindowPtr window, int i);

// The 'PICT' ids the icons show now.
int16_t strip_icon_picture(WindowPtr window, int i);
int16_t corner_icon_picture(WindowPtr window, int i);

// Draws the grow icon, the scroll bars and the icons of a highlighted window; an inactive
// one gets its strips in grey. Nothing while a document is maximised.
void draw_window_icon_strip(WindowPtr window);

// A press (window-local point) outside the view: the strip icons, the corner icons, then the
// scroll bars.
void frame_click(window_object* self, EventRecord* event);

// Whether p may show the tracing view: the clone source is another picture of p's size chosen
// explicitly, or p has a frame stack.
bool tracing_view_allowed(const picture* p);
// The tracing icon's press and View menu item 10: when allowed, the tracing view turns over
// (turning on, the grid goes off), the movie's neighbours follow and p's window is redrawn.
void toggle_tracing_view(picture* p);
// The tracing icon's press on p's window.
void tracing_paper_click(picture* p);
// Turns the tracing view on or off, the View menu's check following.
void set_tracing_view(bool on);
// Turns the mask view of the current layer node (else the picture) over and records it.
void toggle_view_mask(picture* p);
// Turns the grid paper on or off, its menu text following, every document redrawn.
void set_grid_shown(bool on);
// Item 1 of the grid menu says what choosing it does: show or hide the grid.
void set_grid_item_text();
// InvalRect of the content of every document window.
void invalidate_all_documents();
