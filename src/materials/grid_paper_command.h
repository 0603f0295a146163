#pragma once
// Grid paper painted into the picture or the current floater, its "grid_paper" script
// command, and the grid menu's show and options commands.
#include <cstdint>

#include "materials/grid_paper.h"

struct script_session;
struct script_record_header;

// The painting command: from the menu the options dialog (for `paper_grid`) comes first.
// Undoable (command 74), cancellable with command-period, recorded on success.
void make_grid_paper(bool from_script);
// Writes the 46-byte "grid_paper" record of `settings`.
void record_grid_paper(const grid_settings& settings);
bool grid_paper_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);

// Menu 137: show or hide the overlay (item 1) and its options (item 3).
void toggle_grid_shown_command();
void grid_options_command();
