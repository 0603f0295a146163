// Whether a queued press or key should cut a long redraw short.
#include "picture/display/draw_picture.h"
#include "platform/events/events.h"

bool drawing_interrupted() {
    (void)StillDown();
    for (;;) {
        // 0 end of queue, 1 stop, 2 a space to take out of the queue.
        int found = 0;
        WalkEventQueue([&](const EventRecord& e) {
            if (e.what == mouseDown) {
                found = 1;
                return false;
            }
            if (e.what == keyDown) {
                bool space = (e.message & charCodeMask) == ' ';
                found = !space || display().text_tool_editing ? 1 : 2;
                return false;
            }
            return true;
        });
        if (found != 2) return found == 1;
        EventRecord taken;
        if (!GetNextEvent(keyDownMask, &taken)) return false;
    }
}
