#pragma once
// The script engine's start-up and quit as the shell calls them: the session library, the work
// buffer, background recording, and playing a script file opened as a document.
#include <cstdint>

#include "platform/core/types.h"

struct script_setup_state {
    int16_t session_library = 0;       // resource file of the session library, 0 when none
    int16_t main_support_file = 0;     // never closed when another library replaces it
    Ptr work_buffer = nullptr;         // 28,800 bytes
    bool background_recording = false;
};
script_setup_state& script_setup();
void reset_script_setup();

// Makes the file the current session library (read-write, else read-only). False after alert
// 117 when it cannot be opened; the previous library then stays. The previous library file is
// closed unless it is the main support file.
bool open_session_library(ConstStr255Param name, int16_t volume);
// False after alert 11 when memory is short (start-up then ends).
bool alloc_script_work_buffer();
// At start-up: expires old background recordings and starts the background recording
// (recording_sessions.h); at quit: ends the recordings and closes every script file.
void start_background_recording();
void end_background_recording();
// Playing a library opened as a document: library_commands.h.
#include "script/library_commands.h"
