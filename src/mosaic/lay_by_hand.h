#pragma once
// Laying tiles by hand: a press in the document followed with the pen, tiles laid along the
// smoothed drag.
#include "platform/events/events.h"

// Tracks the press until the button is up and every pen sample is taken; the tiles laid make
// one lay_tiles record and one undo step.
void lay_tiles_by_hand(const EventRecord* event);
