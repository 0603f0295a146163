#pragma once
// The Help menu of the main window: the help document's index, its keyboard page and its page
// on using help open in the desktop's browser; About is the program's own About item.
#include <cstdint>

enum : int16_t {
    help_item_about = 128,
    help_item_index = 129,
    help_item_keyboard = 132,
    help_item_using_help = 136,
};
constexpr uint32_t help_keyboard_context = 600;

// Puts the Help menu last in the menu bar. Its help items are disabled when the help document
// is missing or the desktop cannot open it.
void install_help_menu();
// A Help menu item chosen.
void help_menu_command(int id);
