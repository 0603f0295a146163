#pragma once
// The two dialogs of the mask commands: the generate source with its inverted flag (dialog
// 118, the sources on pop-up menu 127) and the feather amount (dialog 191).
#include <cstdint>

#include "platform/core/types.h"

// What the clone source offers the generate dialog: items 2 and 5 need a clone source, item 3
// one whose mask holds something (friskets in the mask or a changed mask).
struct generate_sources_offered {
    bool clone_source = false;
    bool clone_mask = false;
};

// Shows the source and the flag and lets the user change them; false on cancel (both left as
// they were).
bool generate_mask_choice(uint16_t* source, uint8_t* inverted, generate_sources_offered offered);
// Shows the feather with two decimals; OK takes 0 to 127 as numbers go, refuses more than 50
// with alert 403 and stays; the result rounded to 16.16. False on cancel.
bool feather_mask_choice(Fixed* feather);
