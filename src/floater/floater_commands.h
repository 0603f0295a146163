#pragma once
// Floater commands that the shell's keys call, and the values the floater palette's controls
// show (refresh_floater_controls loads them from the current item).
#include <cstdint>

#include "platform/core/types.h"

struct cruiser;
struct picture;

struct floater_commands_state {
    uint8_t show_selection_marquee = 1;
    Fixed floater_opacity = 0x10000;  // the value of slider 19
    uint8_t drop_with_mask_value = 0;  // check box 15: a drop unites the floater's mask with the canvas's
    Fixed floater_feather = 0;         // slider 20
    Fixed previous_feather = 0;
    Fixed shape_linewidth = 0;         // slider 53
    int16_t composite_method_choice = 1;  // pop-up 3: method + 1
    int16_t shape_method_choice = 0;      // pop-up 22
    int16_t item_masking_choice = 1;      // radio group 23
    int16_t background_masking_choice = 1;  // radio group 24
    uint8_t shape_fill_value = 0;         // check box 20
    uint8_t refresh_lock = 0;             // set while the floater list deselects
    uint64_t enabled_buttons = 0;         // bit n: push button n of the floater palette enabled
};
floater_commands_state& floater_commands();
inline bool floater_button_enabled(int n) { return (floater_commands().enabled_buttons >> n) & 1; }
void reset_floater_commands();

// True for a group whose members, through nested groups, are all shapes.
bool group_holds_only_shapes(const cruiser* group);

// Drops the selected floaters of the current picture (when it has a floating selection) and
// records drop_command.
void do_drop_floaters();
void do_ungroup_floaters();
// Drops every floater of the current document (push button 16) and records drop_all.
void do_drop_all_floaters();
// Check box 15: records setting 66.
void set_drop_with_mask(int16_t which, uint8_t value);
// Dialog 66: the numeric transform of the current transformed floater (key X, menu 168 item 8),
// one undo step (183) and a set_transform record; Cancel changes nothing.
void transform_dialog();
// Sets the show-selection-marquee flag (`which` 14), invalidates every selected item's area
// when there is a current item and records setting 65.
void set_show_selection_marquee(int16_t which, uint8_t flag);
// The options dialog of a floater (dialog 128): true when confirmed, with the name
// (length-prefixed, 32 characters), note (256 bytes), method and position change (dv, dh as
// v, h) filled in.
bool floater_options_dialog(cruiser* item, unsigned char* name, unsigned char* note, int16_t* method,
                            Point* position);
// Renames the item, moves it by the change and gives an image floater the method.
void set_floater_name_and_options(cruiser* item, const unsigned char* name, Point position, int16_t method);
void record_floating_name_and_options(const unsigned char* name, Point position, int16_t method);
// The whole options step of enter, menu 186 item 12 and the list's double click: the dialog,
// one undo step (kind 17), the change and its record. False when cancelled.
bool edit_floater_options(cruiser* item);
// Menu 186 item 12: the options of the front-most selected item, or without selected items
// the document's info (dialog 1002).
void floater_info_command();
// The document's note and its flag 0x800 (dialog 1002); true on OK.
bool document_info_dialog(picture* document);
// Applies floater_opacity to the selected items with undo and records it.
void apply_floating_opacity();
