#pragma once
// The brush shape's reaction to a change: the dab set rebuilt at once when that is quick, else
// the Build button offered; and the shape read-outs. Main thread only.
#include <cstdint>

#include "platform/core/types.h"

// Whether the dab set can be built without the user asking: single-pixel dabs, or one size
// without an angle range (a captured dab type only with an image to sample).
bool can_build_at_once();
// Every shape change: Build dimmed when the dabs match the shape; else built now when quick
// (recorded as `build`), else Build enabled. Then the brush sample is redrawn.
void brush_shape_changed();
// Whether the Build button (push button 1 of the brush palette) is enabled.
bool build_button_enabled();
void reset_shape_controls();

// The percent text of n: length-prefixed, right-aligned in three characters for 0 to 999
// (four with a sign or a thousands digit), ending in "%": "  0%", " -5%", "100%".
void percent_text(int32_t n, Str255 out);

// The shape preview (program objects 8 and 9): the size range as a schematic, or the real dab,
// at the current document's zoom, into a 32-bit pixel area; two-state button 9 switches.
void draw_shape_preview(Handle pixels, const Rect* rect);
uint8_t& shape_preview_shows_dab();
void toggle_shape_preview();
// Redraws the preview (by invalidation).
void redraw_shape_preview();
// The preview's scale at zoom level L (-8 to 8), 16.16: 1/12 .. 12; 0 outside.
Fixed shape_preview_zoom(int16_t level);

// The angle knob (masked object 4): a press on its picture sets the base angle from the
// press's direction from the knob's centre, and follows the mouse until release; nothing is
// recorded (the base-angle slider records). False when the press misses the knob.
struct palette_object;
struct EventRecord;
bool track_angle_knob(palette_object* knob, EventRecord* event);
// Places the knob's marker 11 pixels inside its edge at the base angle.
void angle_knob_marker(palette_object* knob);
// Text object 7: the base angle in whole degrees (format 372 of STR# 1).
void format_angle_text(unsigned char* label);

// After the pen block was replaced: the size values and the angle's cosine and sine taken
// from it, the preview, the shape's radio groups, the knob and the read-out redrawn, Build
// dimmed.
void sync_shape_controls();

// Inverts the 2-pixel band around the outside of `r` in the current port; a second call puts
// the pixels back.
void invert_thick_frame(const Rect& r);
