/*
 * Fills the main window's Help menu and carries out its items; the numbers handed to the host with
 * the labels are the ones help_menu_command switches on.
 */
#include "shell/startup/help_menu.h"

#include "platform/qt/qt_help.h"
#include "platform/qt/qt_host.h"
#include "shell/startup/entry.h"

void install_help_menu() {
    // Asked once, as the menu is made; the three help items share the answer, while About stays
    // enabled regardless.
    bool have_help = help::available(entry().help_file_path);
    host::set_help_menu("&Help",
                        {{help_item_index, "&Index", have_help},
                         {help_item_keyboard, "&Keyboard", have_help},
                         {help_item_using_help, "Using &Help", have_help},
                         {0, "", true},
                         {help_item_about, "&About Tessaro4...", true}},
                        &help_menu_command);
}

void help_menu_command(int id) {
    const std::string& path = entry().help_file_path;
    switch (id) {
    case help_item_index: help::WinHelp(path, help::kHelpContents, 0); break;
    case help_item_keyboard: help::WinHelp(path, help::kHelpContext, help_keyboard_context); break;
    case help_item_using_help: help::WinHelp(path, help::kHelpOnHelp, 0); break;
    case help_item_about: host::menu_command(0); break;  // the About item of the first menu
    default: break;
    }
}
