#pragma once
// The interface preferences dialog (dialog 12): the shadow and emphasis settings, the two
// backdrop patterns made from the paper or the clone source, the highlight and desktop colours,
// interface files (.IFC, 'QVIZ') loaded and saved, and the defaults. The application's resource
// file is read-only, so the settings and patterns go to the preferences file, which the
// loaders search first.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/files/file_paths.h"

void interface_preferences_dialog();
// The user items 32 to 40 (even) are group boxes.
void draw_interface_dialog_item(DialogPtr dialog, int16_t item);

// Items 3, 6, 9, 12, 15, 18 read into the settings, field by field; false (alert 13 shown)
// at the first one outside its range. A width of 0 is stored as 1.
bool store_interface_fields(DialogPtr dialog);
// Loads an interface file into the settings and patterns; false (after a message) when it
// cannot be opened. Without both patterns the patterns stay as they were.
bool load_interface_file(const FSSpec& spec);
// Saves the settings and both patterns as an interface file of type 'QVIZ', creator 'QVX3'.
bool save_interface_file(const FSSpec& spec);
