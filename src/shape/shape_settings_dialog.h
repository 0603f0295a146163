#pragma once
// The shape settings dialog (Preferences > Shapes): the colouring of newly drawn paths, the
// three marker colours and the marker size, kept in the shape settings record.

#include <cstdint>

#include "platform/draw/draw_types.h"

// True on OK, when the record was written to the preferences file.
bool shape_settings_dialog();

// Shared by the shape dialogs' colour swatches: the 16-bit form of 0x00RRGGBB (each component
// times 0x101), and the system colour picker on a swatch's colour (true, colour changed, when
// the user confirmed).
RGBColor swatch_rgb(uint32_t colour);
bool pick_swatch_colour(uint32_t* colour);
