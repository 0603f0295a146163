#pragma once
// Inside the Qt layer: the native file and colour dialogs, the clipboard, the cursor and the
// application's activation, installed by the host.
class QWidget;

namespace host::services {

void install(QWidget* screen);
void remove();

}  // namespace host::services
