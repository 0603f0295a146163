#pragma once
// Commands on the layer tree of the current document: group and ungroup, the stacking moves,
// item and background masking, restore frisket, feather, opacity, compositing method, name
// and options, moving an item in the list and its list attributes. Each change is one undo
// step; the do_ forms (menus, keys, palette controls) record themselves, the set_ forms are
// what playback calls.
#include <cstdint>

#include "platform/core/types.h"

struct cruiser;
struct picture;
struct undo_record;

// Group and ungroup the selected items (through open groups); false when nothing changed.
bool group_selected_items();
bool ungroup_selected_items();
void do_group_floaters();
// (do_ungroup_floaters is declared with the shell's floater commands.)

enum class stacking_move : uint8_t { to_front, to_back, forward_one, backward_one };
// The move on the current item within its own list; false without a current item.
bool stack_current_item(stacking_move move);
void do_stacking_move(stacking_move move);

// Choices 1..3 stand for (on, sense): (0, 0), (1, 1), (1, 0).
int16_t masking_choice_of(uint8_t on, uint8_t sense);
void set_item_masking(picture* floater, int16_t choice);
void set_background_masking(picture* floater, int16_t choice);
// Radio groups 23 and 24: choice index 0..2, with undo, recorded.
void do_item_masking(int16_t index);
void do_background_masking(int16_t index);

// Restores the floater's mask from its selected untraced friskets (message 359 without one).
bool restore_floater_frisket(picture* floater);
void do_restore_frisket();

// Feathers the floater's friskets into its mask; false when refused.
bool set_floater_feather(picture* floater, Fixed value, bool with_undo);
// Slider 20's change.
void floater_feather_changed();

// Opacity of the target items as one undo step (kind 19, command 98).
void set_target_opacity(Fixed value);
// Compositing method of the current item (pop-up 3's change); choice = method + 1.
bool apply_composite_method(int16_t choice, bool record);
// Line width of the target shapes (slider 53) with undo.
void set_target_linewidth(Fixed value);
// Slider 53's change: the line width of the target shapes, recorded.
void apply_shape_linewidth();
// Pop-up 22's change: the method of the current shape or shape-only group (an image floater
// takes it as its compositing method), recorded as setting 74.
void apply_shape_method();
// Check box 20: the fill flag of the selected shapes with undo, recorded.
void do_shape_fill(int16_t value);

// Undo kind 17 with the item's name, note and offset, then the change; the note (length
// prefixed) given when not empty.
bool begin_options_undo(picture* doc, cruiser* item);
void set_item_note(cruiser* item, const unsigned char* note);

// Moves item after anchor (a node or a list owner whose first place it takes).
void move_floater_after(cruiser* item, cruiser* anchor_or_owner, bool anchor_is_owner);
void apply_floater_list_attributes(cruiser* item, uint8_t open, uint8_t visible);

// The apply steps of undo kinds 12, 13 and 17 to 21.
bool apply_floater_undo_kind(undo_record* r);
// Frees what those kinds hold (the group of a kind-12 record).
void free_floater_undo_kind(undo_record* r);

constexpr uint8_t node_hidden_flag = 0x40;
