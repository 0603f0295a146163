/*
 * Refuses each request for a new frame stack, changing no state.
 */
#include "document/frame_stack.h"

bool new_frame_stack(int16_t, int16_t, double, int16_t, int16_t, int16_t, uint32_t, int16_t) { return false; }
