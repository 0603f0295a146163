#pragma once
// Menu command dispatch: a chosen menu item (the packed choice of MenuSelect or MenuKey) becomes
// an operation.
#include <cstdint>

// The two remembered effect commands, newest first; menu -1 marks an empty pair.
struct last_command {
    int16_t menu;
    int16_t item;
};
extern last_command last_commands[2];

// Performs the packed choice (menu in the high half, item in the low half; 0 = nothing).
// `modifiers` is the event's modifier word. Always ends by unhighlighting the menu bar and
// restoring the tile memory reserve.
void do_menu_command(int32_t choice, uint16_t modifiers);

// Remembers an effect command for the two repeat items of the Effects menu.
void remember_effect_command(int16_t menu, int16_t item);
// Retitles the repeat items from last_commands, then adjusts the menus.
void refresh_last_effect_items();

// Empties both remembered pairs and clears the dispatcher's display flags (start-up, tests).
void reset_menu_dispatch();

// How File > Quit quits: the event loop's quit (it returns true when the program may end).
// Until one is set, Quit does nothing.
using quit_handler = bool (*)();
void set_quit_handler(quit_handler handler);

// True when the item runs a command in this build (what adjust_menus leaves enabled).
bool menu_item_has_command(int16_t menu, int16_t item);
