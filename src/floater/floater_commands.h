#pragma once
// Floater commands that the shell's keys call. The layer tree's commands are not built yet:
// the dialogs are never confirmed, and the commands on selected items do nothing. The show-marquee setting and the floater opacity
// value are kept here.
#include <cstdint>

#include "platform/core/types.h"

struct cruiser;

struct floater_commands_state {
    uint8_t show_selection_marquee = 1;
    Fixed floater_opacity = 0x10000;  // the value of slider 19
    uint8_t drop_with_mask_value = 0;  // check box 15: a drop unites the floater's mask with the canvas's
};
floater_commands_state& floater_commands();
void reset_floater_commands();

// True for a group whose members, through nested groups, are all shapes.
bool group_holds_only_shapes(const cruiser* group);

// Drops the selected floaters of the current picture (when it has a floating selection) and
// records drop_command.
void do_drop_floaters();
void do_ungroup_floaters();
void transform_dialog();
// Sets the show-selection-marquee flag (`which` 14), invalidates every selected item's area
// when there is a current item and records setting 65.
void set_show_selection_marquee(int16_t which, uint8_t flag);
// The options dialog of a floater: true when confirmed, with the name (length-prefixed, 32
// characters), note, method and position change filled in.
bool floater_options_dialog(cruiser* item, unsigned char* name, unsigned char* note, int16_t* method,
                            Point* position);
// Applies a confirmed options dialog to the item.
void set_floater_name_and_options(cruiser* item, const unsigned char* name, Point position, int16_t method);
void record_floating_name_and_options(const unsigned char* name, Point position, int16_t method);
// Applies floater_opacity to the selected items with undo and records it.
void apply_floating_opacity();
