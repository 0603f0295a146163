#pragma once
// The shape attributes dialog: dialog 305 edits the target shapes of the current document
// (the selected items, inside open groups), 316 the default attributes of new shapes. Every
// change applies at once; OK records it, Cancel puts every target back.
#include <cstdint>

// True on OK. `defaults` true edits the defaults.
bool shape_attributes_dialog(bool defaults);
// Shapes > Attributes and the Enter key: for the selection when the document's current item is
// a shape or a group of shapes, else for the defaults.
void open_shape_attributes();
