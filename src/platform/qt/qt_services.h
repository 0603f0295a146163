#pragma once
// Inside the Qt layer: the native file and colour dialogs, the clipboard, the cursor and the
// application's activation, installed by the host.
#include <cstdint>
#include <string>
#include <vector>

class QWidget;
namespace stdfile {
struct open_dialog_hook;
}

namespace host::services {

void install(QWidget* screen);
void remove();

// Tests: the hooked open dialog as the program shows it, in `start`, with `typed` in its name
// field and Open pressed. True when that ended it with a file (in *chosen); false when it
// stayed, showing *folder.
bool press_open_with_name(const std::string& start, const std::string& typed, stdfile::open_dialog_hook& hook,
                          std::string* folder, std::string* chosen);

// The system clipboard's image, 0x00RRGGBB rows from the top (tests).
void set_clipboard_image(int width, int height, const std::vector<uint32_t>& pixels);
bool clipboard_image(int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace host::services
