#pragma once
// New papers from the Paper menu: a seamless grain captured from a rectangle of the picture,
// named into the paper library. Neither command is recorded; the later paper choice is.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct picture;

struct paper_capture_state {
    int16_t blend_width = 16;  // capture: pixels faded across the seam
};
paper_capture_state& paper_capture();
void reset_paper_capture();

// The rectangle's greys, its last `blend` columns and rows faded into its first ones, cut to
// (W - blend) x (H - blend): a host-order paper record, null when memory runs out. The blend
// is cut to half of each side.
Handle capture_paper_from_picture(picture* p, const Rect& r, int16_t blend);

// Dialog 98: the name (item 3) and the blend slider (item 4). True on OK.
bool capture_paper_dialog(unsigned char* name, int16_t* blend);

// Menu 18 item 1: a rectangle of the current picture (all of it when nothing is selected) into
// the paper library; the new paper is selected in the paper drawer.
void do_capture_paper();

// Selects the paper drawer's item of that name (message 299 when there is none).
void select_captured_paper(ConstStr255Param name);
