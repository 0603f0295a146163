#pragma once
// The layer's own pop-up control in a dialog item: a box showing the text of the current menu
// item with a triangle at its right; a press pops the menu up over the box (PopUpMenuSelect)
// and the item chosen becomes the value. The menu must be in the menu list.
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"

// Makes (or remakes) the control of the item; false when the item does not exist.
bool NewPopUpControl(DialogPtr dialog, int16_t item, MenuHandle menu, int16_t value);
void DisposePopUpControl(DialogPtr dialog, int16_t item);
bool HasPopUpControl(DialogPtr dialog, int16_t item);
void SetPopUpControlValue(DialogPtr dialog, int16_t item, int16_t value);
int16_t GetPopUpControlValue(DialogPtr dialog, int16_t item);  // 0 without a control
// Enabled controls draw in black, disabled ones in grey and do not track.
void SetPopUpControlEnabled(DialogPtr dialog, int16_t item, bool enabled);
// Draws the box in the dialog's port at the item's rectangle.
void DrawPopUpControl(DialogPtr dialog, int16_t item);
// Pops the menu up at the box's top-left (global) with the value marked; the chosen item,
// stored as the value and drawn, or 0.
int16_t TrackPopUpControl(DialogPtr dialog, int16_t item);

namespace popup_controls {
void reset();
}
