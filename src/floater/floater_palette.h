#pragma once
// The floater palette's controls in the binding tables: the list and its scroll bar, the
// opacity, feather and line-width sliders, the method pop-ups, the masking radio groups and
// the marquee, drop-with-mask and fill check boxes.
#include <cstdint>

// Menu 132 names the compositing methods the two pop-ups offer.
constexpr int16_t method_menu = 132;

void bind_floater_palette();
// True while the frisket tool (tool 7, sub-tool 1) is chosen: slider 20 then feathers the
// selected friskets instead of the current floater.
bool frisket_tool_mode();
// Slider 20 let go: the frisket feather under the frisket tool, else the current floater's.
void floater_feather_released();
// Push button 18: with a floater selection, the canvas size of the current floater (the
// margins asked in the canvas-size dialog).
void do_floater_canvas_size();
// A method pop-up pressed: menu 132 over the pop-up, the choice applied; false when none was made.
bool choose_floater_method(int16_t popup);
