#pragma once
// The script library's commands: the scripts dialog (pick, delete, inspect, import, export,
// switch libraries), the script information dialog, playing a library script by choice, by a
// typed key or when a library file is opened as a document, and the script options.
#include <cstdint>

#include "platform/core/types.h"

struct ListRec;
struct GrafPort;
struct ControlRecord;

// The running scripts dialog, for the palettes and tests (null fields when none runs).
struct scripts_dialog_view {
    GrafPort* dialog = nullptr;
    ListRec* list = nullptr;
    ControlRecord** bar = nullptr;  // the list's scroll bar, owned by the dialog
};
const scripts_dialog_view& scripts_dialog();

// Asks for a library file (message 179; paged 'T4SD' files, and with `plain` resource-file
// 'QVSE' ones) and makes it the current library; a 'T4SD' file of under 1,000 bytes is made
// an empty script file first. False when cancelled or it could not be opened.
bool ask_and_open_script_library(bool plain);
// Dialog 84: the date and time the script was recorded, its artist and its size.
void show_script_info(ConstStr255Param name);
// The modal scripts dialog; the chosen script number, or 0xFFFF. `title_message` -1 gives the
// plain dialog; a message number titles it and puts it in choose mode.
uint16_t script_library_dialog(int16_t title_message);
// Plays a library script as the Script menu does: any playback stopped, the menus disabled,
// the controls showing playing; false (menus adjusted again) when it cannot start.
bool play_library_script(int16_t script);
// Script menu item 2: the scripts dialog, then the chosen script plays.
void play_script_command();
// Plays the library just opened from the desktop: its one script at once, or the one chosen
// in the scripts dialog when it holds more.
void play_opened_script_file();
// Waits up to 120 ticks for a key and plays the first script whose name ends in a backslash
// and that letter; a beep when no key comes or no script matches.
void do_play_script_by_key();
// Dialog 135: the starting state, playback into frames and the frame interval.
void script_options_dialog();
