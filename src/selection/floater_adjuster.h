#pragma once
// The floater adjuster's tracker (tool 7, and presses inside a selection). Not built yet: a
// press returns at once and changes nothing.
#include <cstdint>

struct EventRecord;

int16_t track_floater_tool(EventRecord* event);
