#pragma once
// Make Paper: a paper generated from a spacing, an angle and one of eight profiles, named into
// the paper library. Not recorded.
#include <cstdint>

#include "platform/core/types.h"

struct paper_make_state {
    float size = 5.0f;
    float angle = 0.0f;  // radians
    uint16_t type = 1;
};
paper_make_state& paper_make();
void reset_paper_make();

// Dialog 108: the name (3), the size (4) and angle (5) sliders, the type pop-up (7) and the
// tiled preview (8). True on OK with the values.
bool make_paper_dialog(unsigned char* name, float* size, float* angle, uint16_t* type);

// Menu 18 item 2: the generated paper stored in the paper library, not selected.
void do_make_paper();

// The angle slider's read-out: whole degrees in the form of message 373.
void paper_angle_readout(Fixed radians, unsigned char* text);
