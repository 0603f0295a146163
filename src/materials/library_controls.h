#pragma once
// The library palette's controls for patterns and nozzles: the slots of the current items, the
// scale and offset sliders, the wrap-mode choice, the pattern preview and the read-outs. Bound
// at start-up by bind_library_controls; the setters also serve the pattern options command.
#include <cstdint>

#include "platform/core/types.h"

// The pattern offset fraction (16.16) set, the offset recomputed for the wrap mode.
void set_pattern_offset_fraction(Fixed fraction);
// Wrap mode choice + 1 for the library pattern (choice 0 clears the fraction).
void choose_pattern_wrap_mode(int16_t choice);

void bind_library_controls();
