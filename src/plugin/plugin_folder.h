#pragma once
// The plug-in folder the user chose (Preferences > Plug-ins...), kept in the preferences file
// as 'PGIN' 0: the folder's full path, its bytes alone (1 to 1,023 of them, no zero byte).
#include <cstdint>
#include <string>

// The chosen folder, or the default one when none was chosen or the stored path is unusable.
std::string chosen_plugin_folder();
// Stores the choice; false when it could not be stored (or is not a full path).
bool store_plugin_folder(const std::string& path);
// The menu command: a folder dialog, then the choice stored and scanned at once.
void choose_plugin_folder(int16_t item);
