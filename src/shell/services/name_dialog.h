#pragma once
// The short-name dialogs (OK 1, Cancel 2, edit text 3): the given name shown all selected, OK
// dimmed while the text is empty, a name of 32 characters or more refused with message 335.
#include <cstdint>

// True with the name in `name` (256 bytes, length-prefixed) on OK; false on Cancel or when
// the dialog cannot be made (message 11).
bool ask_short_name(int16_t dialog_id, const unsigned char* initial, unsigned char* name);
