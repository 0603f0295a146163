#pragma once
// Floating the selection into a floater on top of the layer tree, and putting floaters back
// into the canvas: the script's drop of the floating selection, one floater, the selected
// ones. Every operation keeps recording suspended while it runs and records itself at the end.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct picture;
struct cruiser;

// The script command ids of the selection commands.
enum : uint16_t {
    id_rectangle_selection_command = 25,
    id_deselect_command = 30,
    id_float_selection = 31,
    id_float_move = 32,
    id_delete_floating_selection = 33,
    id_drop_floating_selection = 34,
    id_drop_command = 89,
    id_floating_duplicate_selection = 96,
};

// The selection (a rectangle, or the friskets in the mask with a margin) becomes a new floater
// selected at the top of the list; without leave_copy the hole takes the paper colour. False,
// with alert 249 or 11 and the document as it was, when no floater or undo record can be had.
bool float_selection_pixels(picture* document, bool rectangular, bool leave_copy);
// Before a transform of the selection: floats it (the whole picture when nothing is selected)
// unless a floater is selected already, then redraws and adjusts the menus. False when there
// is nothing to float or it could not be floated.
bool float_selection_for_transform(picture* document);
// The current floater composited into the canvas over `bounds` (masked: through its kernel;
// otherwise its colour over the canvas's mask), with a canvas undo; the floater stays.
void drop_floating_pixels(picture* document, bool masked);
// A node (group members in turn) composited into the canvas, the progress range split.
void composite_floater_into(picture* document, cruiser* node, Fixed progress_from, Fixed progress_to);
// One floater dropped and taken out of the tree (kept by its undo record, else released).
void drop_floater(picture* document, cruiser* floater, Fixed progress_from, Fixed progress_to, bool no_undo);
// Every selected floater dropped in one undo step, then the selection dropped.
void drop_selected_floaters(picture* document);
// Each pixel by its mask byte: 0 takes the colour, 255 is left, between blended.
void fill_by_mask_with_color(picture* p, const Rect& rect, uint32_t color, bool replace_mask, bool with_progress);
// The document's float counter counts on; the floater is named with message 239.
void name_new_floater(picture* document, picture* floater);

void record_float_selection(bool rectangular, bool option);
void record_float_move_delta(int16_t x, int16_t y);
void record_delete_floating_selection();
void record_drop_floating_selection(bool masked);
void record_floating_duplicate_selection();
void record_drop_command();

// The selected items of the document, front-most first.
std::vector<cruiser*> selected_floaters(picture* document);

// Copies every selected item of the document one place above itself, in the object undo record
// begun for command 96: each copy is logged as added and selected in its original's place (the
// current item's copy becomes current). When the undo record runs out of room the partial
// work is undone at once.
enum class duplicate_result { done, copy_failed, undo_full };
duplicate_result duplicate_selected_in_place(picture* document);
