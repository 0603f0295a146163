#pragma once
// Presses in a document window: in the view the press, the drag (from the object's idle while
// the press lasts) and the release go to the current tool (the brush paints a stroke; the
// magnifier, grabber and rotation change the view; with the space bar held the view tools
// come first; the brush first checks what it needs); outside it the frame takes it (icons,
// scroll bars). A press in a document that is not current brings it forward.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/windows/windows.h"

struct picture;
struct window_methods;
struct window_object;

struct document_click_state {
    WindowPtr window = nullptr;  // the window the brush press began in
};
document_click_state& document_clicks();
void reset_document_clicks();

// The part of a document window's content that shows the picture: less the scroll bars (a
// maximised document has none), and with less_rulers less the rulers when they are shown.
Rect document_view_area(const picture* p, WindowPtr w, bool less_rulers);

// True while a drag between events runs (the grabber): the picture is then drawn whole, and
// the event loop holds back the updates of document windows until it ends.
bool drag_in_progress();

// Ends a brush press or grabber drag that began in the object's window (before it closes):
// the stroke is finished and nothing keeps pointing at the window.
void end_document_press(window_object* self);

// Fills the document window's mouse_down, mouse_up and idle slots.
void install_document_click_handlers(window_methods& d);
