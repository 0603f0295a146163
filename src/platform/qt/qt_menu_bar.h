#pragma once
// Inside the Qt layer: the native menu bar that mirrors the menu model.
class QMenuBar;

namespace host::menubar {

void attach(QMenuBar* bar);  // null detaches
void rebuild();              // now, from the model
bool choose(short menuID, short item);
void popup_native();         // installs the native pop-up menu handler

}  // namespace host::menubar
