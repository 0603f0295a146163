#pragma once
// Inside the Qt layer: the native menu bar that mirrors the menu model.
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_host.h"

class QMenuBar;

namespace host::menubar {

void attach(QMenuBar* bar);  // null detaches
void rebuild();              // now, from the model
bool choose(short menuID, short item);
void set_help(const std::string& title, const std::vector<host::HelpItem>& items,
              std::function<void(int)> chosen);
bool choose_help(int id);
int help_menu_count();  // Help menus the bar holds (tests)
std::vector<std::string> palettes_menu_titles();  // the Palettes menu's submenus (tests)

}  // namespace host::menubar
