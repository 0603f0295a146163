#pragma once
#include "platform/core/types.h"

// Canvas > Resize and command-shift R: dialog 62 sets the new width, height and resolution in
// any unit, with the pixel size kept or not, and a read-out of the memory the new image needs;
// OK resizes the current document (or changes its resolution alone) as one undoable step.
void resize_image_dialog();
// The remembered keep-pixel-size box set again (tests).
void reset_resize_image_dialog();
// The read-out for a size in pixels: the kilobytes or megabytes its pixels take ("40K").
void resize_memory_text(double width, double height, Str255 out);
