#pragma once
// Events for a dialog whose items live in a window object (a palette, the colour set): the
// window object hands them here instead of running the modal dialog machinery.
#include <cstdint>

#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"

// Handles one event for the dialog. True when it hit an item, whose number goes to *item.
// A mouse-down's point is local to the dialog (as the event loop hands it to the object).
bool dialog_item_event(EventRecord* event, DialogPtr dialog, int16_t* item);
