#pragma once
// The live preview of an effect dialog, as the shared dialog filter drives it. No effect
// dialog shows a preview yet, so the preview is never on and these do nothing.
#include "platform/events/events.h"

bool preview_on();
// The hand cursor over the preview frame, the arrow elsewhere.
void preview_set_cursor(EventRecord* event);
// A press in the preview frame pans the preview while the button is down.
void preview_track_drag(EventRecord* event);
// The frame is drawn again at the next update.
void preview_invalidate();
