#pragma once
// The two dialogs of the mask commands: the generate source with its inverted flag (dialog
// 118, the sources on pop-up menu 127), the feather amount (dialog 191) and super soften's
// radius and wraps (dialog 192).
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
// Shows the radius with two decimals and the wraps box; OK takes a radius of 0 to 10000, rounded
// to 16.16, else stays. False on cancel (both left as they were).
bool super_soften_choice(Fixed* radius, uint8_t* wraps);
