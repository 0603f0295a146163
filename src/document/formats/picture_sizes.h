#pragma once
// What the open dialog's preview and the browser share: a picture file's size by the probe of
// its type, and a stored preview picture drawn into a 120-pixel square in proportion.
#include <cstdint>

#include "platform/core/types.h"

struct FSSpec;

// Rows and row length by the probe of the file's type; false when the file does not open,
// the type has no probe here ('8BIM', 'PYRA') or the probe found no size.
bool probe_picture_size(const FSSpec& spec, OSType type, uint16_t* rows, uint16_t* columns);

// Draws the 'PICT' into the square whose top-left is `area`'s, inset by 1: its longer side
// fills 120 pixels, its shorter side is centred. False when the picture has no frame.
bool draw_picture_in_square(Handle picture, const Rect& area);
