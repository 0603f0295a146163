#pragma once
// Small drawing services of modal dialogs: the default-button outline, etched group boxes
// with their titles, and shortening a text to a width.
#include <cstdint>

#include "platform/dialogs/dialogs.h"

// The ellipsis in the text layer's Windows-1252 bytes.
constexpr uint8_t kEllipsisChar = 0x85;
// The etched frame's greys (0x00RRGGBB).
constexpr uint32_t kButtonShadowColour = 0x808080;
constexpr uint32_t kButtonHighlightColour = 0xFFFFFF;

// The dialog made centred, shown with the arrow cursor and its default button outlined;
// null when it cannot be made.
// An item's rectangle and handle, as GetDItem gives them.
Rect dialog_item_box(DialogPtr dialog, int16_t item);
Handle dialog_item_handle(DialogPtr dialog, int16_t item);
// The text of an item (empty when the item has no handle).
void set_item_text(DialogPtr dialog, int16_t item, ConstStr255Param text);
void get_item_text(DialogPtr dialog, int16_t item, Str255 text);
// An item's text as a whole number, and read back within [min, max] (the number alerts when
// it is not).
void set_item_number(DialogPtr dialog, int16_t item, int32_t value);
bool get_item_short(DialogPtr dialog, int16_t item, int16_t* value, int16_t min, int16_t max);

// An item's text as a number printed with a printf format, and read back (false, without a
// message, when the text is not a number).
void set_item_double(DialogPtr dialog, int16_t item, const char* format, double value);
bool get_item_double(DialogPtr dialog, int16_t item, double* value);
// A control item's value (check boxes, radio buttons).
void set_item_control(DialogPtr dialog, int16_t item, int16_t value);
// Makes the items user items drawn as group boxes (titled by the item after each, which is
// hidden).
void frame_group_items(DialogPtr dialog, const int16_t* items, int count);

// A modal dialog made hidden shown with the arrow cursor and its default button outlined; and
// its next item hit, the modal-dialog flag up while ModalDialog runs.
void present_modal_dialog(DialogPtr dialog);
int16_t next_modal_hit();

DialogPtr show_new_dialog(int16_t dialog_id, void* storage, WindowPtr behind);
// A 3 by 3 rounded frame round item 1 grown by 4, when item 1 is an enabled button.
void outline_default_button(DialogPtr dialog);
// Frames `box` etched and writes the text of item `item + 1` over a gap in its top edge.
void draw_group_box(DialogPtr dialog, const Rect* box, int16_t item);
// When `text` is wider than `width` in the current port, cuts it to fit with the ellipsis
// (never below one character before it) and returns true; otherwise false, unchanged.
bool truncate_pstr_with_ellipsis(unsigned char* text, int16_t width);
