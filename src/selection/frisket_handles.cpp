/*
 * Answers every handle hit test with -1, the no-handle result.
 */
#include "selection/frisket_handles.h"

int16_t frisket_handle_at(picture*, Point) { return -1; }
