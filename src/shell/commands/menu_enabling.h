#pragma once
// Menu enabling and checking from the program state.

// Brings every menu's enabling, checks and titles up to date.
void adjust_menus();
// Retitles and enables the Undo and Redo items of the Edit menu.
void adjust_edit_menu();
