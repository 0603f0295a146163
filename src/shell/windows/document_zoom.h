#pragma once
// Zoom levels of the current document: -8 to 8, level 0 one picture pixel per window pixel.
// Zooming keeps the picture point under the given window point at the view's centre.
#include <cstdint>

#include "platform/events/events.h"

// Zooms the current document to `level` about the event's point (window-local), or about the
// view's centre when there is no event. Levels outside -8..8 are refused.
void set_document_zoom(int16_t level, const EventRecord* event);
// The menu commands: one level in or out (nothing at 8 or -8, or without a document).
void zoom_in_command();
void zoom_out_command();
// The largest level at which the whole picture fits the screen, the window sized to it.
void fit_to_screen();

// The zoom read-out: level + 9 (1..17), 9 without a document.
int16_t zoom_readout_value();
void zoom_readout_changed();
// The zoom pop-up set the read-out to `value`: the current document takes level value - 9
// when its zoom differs (values outside 1 to 17 are ignored).
void zoom_popup_changed(int16_t value);
void reset_zoom_readout();
