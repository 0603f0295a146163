#pragma once
// The display and recording flags that the menu commands toggle and the menus show.
#include <cstdint>

struct display_flags_state {
    uint8_t grid_shown = 0;
    uint8_t grid_snap = 1;  // snapping starts on; it acts only while the grid is shown
    uint8_t tracing_view = 0;
    uint8_t annotations_shown = 0;
    uint8_t palettes_hidden = 0;
    uint8_t stroke_recording = 0;
    uint8_t stroke_playing = 0;
    uint8_t script_recording = 0;
    uint16_t modal_dialog_up = 0;  // 1 while a dispatcher dialog waits in ModalDialog
};

display_flags_state& display_flags();
void reset_display_flags();
