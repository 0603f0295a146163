/*
 * Reports the preview as off and ignores its cursor, drag and redraw calls.
 */
#include "shell/services/effect_preview.h"

bool preview_on() { return false; }

void preview_set_cursor(EventRecord*) {}

void preview_track_drag(EventRecord*) {}

void preview_invalidate() {}
