#pragma once
// The edit menu's selection items: select all, deselect and reselect friskets, by the
// current tool; and whether each can run.
struct picture;

void select_all_command();
void deselect_command();
void reselect_friskets_command();
// Edit > Float: the selection floats (keep_copy: the option key leaves the pixels).
void float_command(bool keep_copy);
// The selection into the mask: the selected friskets switched into it (or out, when all are
// in), or a rectangle selection made a selected frisket in the mask that limits the paint.
void selection_into_mask();
bool selection_into_mask_usable(picture* p);

// A picture with friskets that is not holding their rendering unchanged.
bool frisket_display_usable(const picture* p);
// Whether select all and deselect do something with the current tool (the tools whose
// selections are not built leave them disabled).
bool select_all_usable(picture* p);
bool deselect_usable(picture* p);
