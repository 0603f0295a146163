#include "floater/floater_handles.h"

int16_t transform_handle_at(picture*, Point) { return -1; }
