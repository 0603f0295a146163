#pragma once
// Mask commands that the shell's keys call. The mask commands are not built yet: each entry
// does nothing. from_script 0: from a key, the dialog (where there is one) asks for values.
#include <cstdint>

void clear_mask(int16_t from_script);
void invert_mask(int16_t from_script);
void generate_mask_dialog(int16_t from_script);
void do_super_soften(int16_t from_script);
