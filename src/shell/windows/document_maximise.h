#pragma once
// A document maximised in the main window: its window fills the desktop, without scroll bars
// or icon strip, until it is restored to the place it had. The main window is the frame the
// documents live in; whether it was zoomed before is remembered in the picture.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/windows/windows.h"

struct document_maximise_state {
    uint8_t maximised = 0;             // a document is maximised
    WindowPtr maximised_child = nullptr;
    uint8_t maximising = 0;            // while the window is being made to fill the desktop
    uint8_t switching = 0;             // while a maximise or restore runs
    uint8_t frame_zoomed = 0;          // the main window fills the screen's work area
    Rect restore_bounds{};             // the maximised window's content before, global
};
document_maximise_state& document_maximise();
void reset_document_maximise();

// Where the picture keeps what was zoomed before it was maximised.
constexpr int kFrameWasZoomedCounter = 2;
constexpr int kChildWasZoomedCounter = 3;

// Maximises the current document; nothing without one or when one is maximised already.
void maximise_document();
// Gives the maximised document its place, scroll bars and icon strip back.
void restore_document();
// True while a document is maximised (Window menu item 15 restores it then).
bool main_window_zoomed();
// True when `window` is the maximised document's window.
bool is_maximised_child(WindowPtr window);
// The Window menu's item: restores a maximised document, else maximises the current one.
void toggle_maximised_document();
// A maximised document given back its place before another window takes over.
void restore_maximised_document();
// The grow box resized `window`: unless a maximise or restore runs, the maximised state ends
// when the main window is no longer zoomed or the resized window is the maximised one.
void note_document_resized(WindowPtr window);
