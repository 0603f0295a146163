#pragma once
// Presses in a document window's view: the press, the drag (from the object's idle while the
// press lasts) and the release go to the current tool. The brush tool paints a stroke.
#include <cstdint>

#include "brush/stroke/stroke_records.h"
#include "platform/core/types.h"
#include "platform/windows/windows.h"

struct window_methods;

struct document_click_state {
    bool brush_press_active = false;  // a brush stroke is being dragged
    WindowPtr window = nullptr;       // the window the press began in
    Point last_mouse{};               // last window-local mouse point given to the stroke
};
document_click_state& document_clicks();
void reset_document_clicks();

// Fills the document window's mouse_down, mouse_up and idle slots.
void install_document_click_handlers(window_methods& d);
