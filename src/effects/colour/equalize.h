#pragma once
// Equalize: the working area's levels stretched between a black point and a white point
// found from its luminance histogram, with a gamma that picks the level shown as middle grey.
// Dialog 67 shows the histogram with its two markers and the gamma slider; the result shows
// in the document window through the preview tables. One table serves every channel.
#include <cstdint>

#include "effects/effect_frame.h"
#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t equalize_command_id = 50;

struct equalize_settings {
    int16_t black_point = 0;
    int16_t white_point = 255;
    Fixed gamma_value = 32768;  // the slider's 16.16 value, 0 .. 1.0
    int16_t gamma = 0;          // the thumb's position along the bar, in pixels
    int16_t gamma_width = 178;  // the bar's width in pixels
    bool gather = true;         // the next opening counts the histogram again
};
equalize_settings& equalize_state();
// The 256 bins of the last count (null before the first use).
const uint32_t* equalize_histogram();
void reset_equalize();

// Counts the luminance (the mask byte in mask view) of every pixel of the rectangle and sets
// the black and white points from the bins: a hundredth of the pixels is clipped at each end.
void gather_luminance_histogram(picture* target, const Rect* rect);
// t[i] from the black and white points and the gamma position along its width.
void build_equalize_table(uint8_t table[256]);
// Fills the tables from the settings and shows them in the document window.
void update_equalize_preview();
// Applies the table over the working area (the whole picture with entire_image and a plain
// rectangle) with undo 50.
effect_pass_result equalize_apply(bool entire_image);

// Menu 169 item 5; with the option key the last histogram and points are used again.
void equalize_command(uint16_t modifiers);
void equalize_item_proc(DialogPtr dialog, int16_t item);
// "  9.5%", " 45.0%", "100.0%" from tenths of a percent.
void format_tenths_percent(int32_t tenths, unsigned char* text);
void equalize_gamma_readout(Fixed value, unsigned char* text);
void record_equalize(bool entire_image);
bool equalize(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
