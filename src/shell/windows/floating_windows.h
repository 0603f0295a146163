#pragma once
// Floating windows (the interface palettes and the other floating kinds): bringing a window
// forward in both the window order and the object list, hiding and showing them all at once,
// leaving that hidden state, the standard palette layout, and the filter that modal dialogs
// hand the events not meant for them, so that palettes keep working and windows keep
// redrawing while a dialog is up.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"

// BringToFront, and the window's object becomes the second of window_list.
void select_app_window(WindowPtr window);

// Window menu item 1: "Show Palettes" while they are hidden, else "Hide Palettes".
void set_palettes_item_text();

// Every shown floating window is hidden and remembered (show_again); palettes_hidden is set.
void hide_palettes();
// Shows the remembered ones again, walking the list from its end; palettes_hidden is cleared.
void show_palettes();
bool palettes_hidden();
// A floating window shown on its own while all are hidden: torn-off drawers go back, the
// others remembered lose their mark and stay hidden, the frame-stack palette shows.
void cancel_hidden_palettes();
// The standard layout: palettes back to their base state and size (the controls palette keeps
// its tool), torn-off drawers back, every window placed as lay_out_palettes places it; the
// windows that were showing show again, and with them always the tools, brushes, art
// materials, controls and objects palettes and the colour set.
void reset_palettes();

// The shared filter of modal dialogs for events not meant for the dialog; always true.
// `update` (may be null) redraws what the dialog shows in the document window.
using dialog_update_routine = void (*)(EventRecord* event);
bool standard_dialog_filter(EventRecord* event, DialogPtr dialog, int16_t flag,
                            dialog_update_routine update);
// A ModalDialog filter for dialogs that run their own loop: the events that are not the
// dialog's own go to standard_dialog_filter; the dialog's own are left to ModalDialog.
Boolean dialog_background_filter(DialogPtr dialog, EventRecord* event, int16_t* item_hit);
// One pass of a dialog's own event loop (everyEvent): an event taken, none (after a tick's
// wait), or a headless run that waited long enough with none.
enum class dialog_loop_pass { event, none, gave_up };
dialog_loop_pass next_dialog_loop_event(EventRecord* event, int* idle);
// True while standard_dialog_filter passes a click to a window object.
bool in_dialog_click();

void reset_floating_windows();  // tests
