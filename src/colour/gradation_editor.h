#pragma once
// The gradation editor (menu 19 item 3, command-shift B, the gradation page's Edit button):
// dialog 420 over a copy of the current gradation. The ramp (item 3) shows the copy as it is
// edited; below it the stop strip (item 4) marks each stop: a press on a mark chooses that
// stop and a drag moves it, a press between marks adds a stop there in the colour the ramp
// has at that point. Colour (5) asks the colour of the chosen stop, Delete (6) removes it
// while more than two are left; the kind (radio buttons 7 to 10), the angle in degrees (12)
// and the name (14) complete it; Store in Library (15) stores the copy under a name asked
// for. OK makes the copy the current gradation and records its body; Cancel changes nothing
// but what was stored.
//
// Capture gradation (menu 19 item 1, `capture_gradation` 120): the rectangle selection's
// colours along its width, each column's average at up to 64 stops spaced evenly, become the
// current gradation "Captured"; recorded, and played on the target's selection.
#include <cstdint>

#include "colour/gradation.h"
#include "script/handler.h"

void gradation_editor_dialog();

// The gradation of the rectangle of `p`'s canvas (the record's name left empty); false for an
// empty rectangle or without memory.
bool capture_gradation_from(struct picture* p, const Rect& rect, gradation_record* out);
void do_capture_gradation();
bool capture_gradation_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
