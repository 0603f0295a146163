#pragma once
// A pyramid file opened as a new document at a chosen resolution: dialog 91 asks for it and for
// how fine a level to sample, then every pixel is sampled from the pyramid's levels.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"

struct picture;
struct pyramid_image;

struct pyramid_open_choice {
    double resolution = 75.0;  // in `unit`
    uint16_t unit = 1;         // 1 per inch, 2 per centimetre
    Fixed bias = -0x8000;      // added to the level; 0.5 - percent / 100
};

// Dialog 91; false on Cancel. The size shown and the one taken keep each side at most 32,767.
bool pyramid_open_dialog(pyramid_image* pyramid, pyramid_open_choice* choice);
// The document for the choice, sampled from the pyramid; null when it cannot be made.
picture* render_pyramid_document(pyramid_image* pyramid, const pyramid_open_choice& choice);
// The open dispatcher's entry for 'PYRA': the file read, the dialog, the document (not yet in
// a window); null when cancelled or unreadable.
picture* open_pyramid_document(const FSSpec& spec);
