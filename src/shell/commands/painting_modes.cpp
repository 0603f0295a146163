/*
 * Defines the two painting mode flags, both off at start.
 */
#include "shell/commands/painting_modes.h"

bool continuous_stroke_mode = false;
bool stroke_pressure_store = false;
