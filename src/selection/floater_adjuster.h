#pragma once
// The floater adjuster (tool 7, and presses inside a selection): hit-testing the layer tree
// through the floaters' masks, selecting, dragging by whole pixels with one undo step and one
// recorded float_move_delta, the rubber band, and the moves the script commands share.
#include <cstdint>

#include "platform/core/types.h"

struct EventRecord;
struct cruiser;
struct picture;

// The press of tool 7; keeps control until the button is released.
int16_t track_floater_tool(EventRecord* event);
void reset_floater_adjuster();

// The topmost shown node under a window point (groups never; their members are tested), or
// null. A mask byte of 255 lets the press fall through.
cruiser* find_floater_at_point(picture* document, Point window_point);
// Selects (or with toggle unselects a selected) node as the current item.
void select_floater(picture* document, cruiser* node, bool switch_palette, bool toggle);
void clear_floater_selection(cruiser* owner);
bool any_floater_selected(cruiser* owner);
// Moves a node by whole pixels, redrawing its old and new area; the floating selection's
// rectangle follows. With record and the node the floating selection, records the step.
void move_floater_by_delta(picture* document, cruiser* node, int16_t dh, int16_t dv, bool record);
// Every selected item moved by the offset (no per-step recording).
void move_selected_floaters(picture* document, int16_t dh, int16_t dv, bool record);
// The window area of the selected items (empty when none).
Rect selected_items_window_area(picture* document);
// Selects (or toggles) every shown node whose bounds overlap the picture rectangle.
void select_items_in_rect(picture* document, const Rect& rect, bool toggle);
// Every floater row selected, the front-most one current.
void do_select_all_floaters();
