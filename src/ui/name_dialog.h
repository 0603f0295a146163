#pragma once
// The short-name dialogs (OK 1, Cancel 2, edit text 3): the given name shown all selected, OK
// dimmed while the text is empty, a name of 32 characters or more refused with message 335.
#include <cstdint>

#include "platform/dialogs/dialogs.h"

// What a dialog with more than the name adds: called once it is filled, for every other item
// hit, and before it goes.
struct name_dialog_hooks {
    void (*opened)(DialogPtr dialog) = nullptr;
    void (*item_hit)(DialogPtr dialog, int16_t item) = nullptr;
    void (*closing)(DialogPtr dialog) = nullptr;
};

// True with the name in `name` (256 bytes, length-prefixed) on OK; false on Cancel or when
// the dialog cannot be made (message 11).
bool ask_short_name(int16_t dialog_id, const unsigned char* initial, unsigned char* name,
                    const name_dialog_hooks* hooks = nullptr);
