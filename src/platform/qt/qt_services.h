#pragma once
// Inside the Qt layer: the native file and colour dialogs, the clipboard, the cursor and the
// application's activation, installed by the host.
#include <cstdint>
#include <vector>

class QWidget;

namespace host::services {

void install(QWidget* screen);
void remove();

// The system clipboard's image, 0x00RRGGBB rows from the top (tests).
void set_clipboard_image(int width, int height, const std::vector<uint32_t>& pixels);
bool clipboard_image(int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace host::services
