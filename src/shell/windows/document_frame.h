#pragma once
// The frame of a document window: dragging it by the title bar, the grow box (the view never
// grows beyond the picture) and the zoom box (the standard state fits the picture on the
// screen).
#include "platform/windows/windows.h"

struct window_methods;

// Fills the document window's drag, grow and zoom slots.
void install_document_frame_handlers(window_methods& d);

// Stores the window's standard state: the largest content on the screen that shows most of
// it, shrunk to the picture's size plus the scroll bars.
void fit_zoomed_size(WindowPtr window);

// The window's content rectangle in global coordinates.
Rect global_content(WindowPtr w);
