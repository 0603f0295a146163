#pragma once
// The open dialog of File > Open: the platform's file dialog with a preview of the selected
// file, its size, memory and frame lines, the numbered-files mode and the Browse button.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/draw_types.h"
#include "platform/files/file_paths.h"

struct open_dialog_choice {
    FSSpec file{};               // the file chosen (the last one in numbered mode)
    bool browse = false;         // Browse was pressed with a file selected
    bool numbered = false;       // the numbered-files mode was used
    unsigned char first[64]{};   // numbered mode: the first file's name, at most 63 bytes
};

struct open_dialog_state {
    SFReply reply{};             // the selected file
    SFReply previewed{};         // the file last previewed
    bool done = false, browse_chosen = false, numbered_mode = false, numbered_allowed = false, name_pending = false;
    unsigned char first[64]{};
    int32_t previews_drawn = 0;  // previews drawn for a new file (tests)
};
open_dialog_state& open_dialog_module();

// Runs the dialog, opening in the folder of `start` (its volume and directory; the default
// directory without one); false when cancelled.
bool run_open_dialog(bool native_only, bool allow_pyramid, bool ask_only, open_dialog_choice* out,
                     const FSSpec* start = nullptr);

// The current port drawing into a 32-bit map while it lives; the port before comes back after.
class map_port {
public:
    explicit map_port(PixMapHandle map);
    ~map_port();
    map_port(const map_port&) = delete;
    map_port& operator=(const map_port&) = delete;

private:
    CGrafPort port{};
    GrafPtr saved = nullptr;
};

// Draws the preview of the file in the reply into rect of the current port and sets the three
// lines, unless it is the file last previewed.
void draw_open_preview(stdfile::open_dialog& dialog, const Rect& rect);
