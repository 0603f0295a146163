#pragma once
// A row list shown in a palette: it takes the port and rectangle of its quickdraw rect while
// that object's state shows, and its scroll bar shows the list's maximum, value and dimming.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/events/events.h"

struct GrafPort;

struct row_list;
struct palette_object;

// The port and rectangle of quickdraw rect `number` while its palette shows the object's
// state; false otherwise.
bool showing_list_rect(int16_t number, GrafPort** port, Rect* rect);
// `bound` remembers that the palette gave the port, so that a list bound by hand (tests)
// keeps its own while no palette object exists.
void sync_row_list_to_palette(row_list& list, int16_t number, bool& bound);
void show_row_list_scroll_bar(const row_list& list, int16_t number);
// Scroll bar `number` of a palette takes a maximum, a value and its dimming.
void show_palette_scroll_bar(int16_t number, int16_t max, int16_t value, bool dimmed);

// A press on a row list's scroll bar: the arrows call `step` with -1 / +1 and the areas beside
// the thumb with -2 / +2 while the button stays on them; the thumb, once let go, gives its
// value to `thumb`. False when the press missed the bar.
bool track_row_list_scroll_bar(palette_object* bar, EventRecord* event, void (*step)(int16_t part),
                               void (*thumb)(int16_t value));
