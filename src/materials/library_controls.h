#pragma once
// The library palette's controls for patterns and nozzles: the slots of the current items, the
// scale and offset sliders, the wrap-mode choice, the pattern preview and the read-outs. Bound
// at start-up by bind_library_controls.
#include <cstdint>

#include "platform/core/types.h"

// Wrap mode choice + 1 for the library pattern (choice 0 clears the fraction), the preview and
// the offset slider redrawn, `pattern_options` recorded.
void choose_pattern_wrap_mode(int16_t choice);

void bind_library_controls();

// A height or width read-out: the value in the format of message 374 (height) or 375 (width).
void side_text(unsigned char* label, bool height, int value);
