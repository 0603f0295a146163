#pragma once
// The undo depth kept in the preferences file: 'UNPR' 0, "Undo Max Level", one byte, the low
// byte of the undo levels.
#include <cstdint>

constexpr int16_t default_undo_levels = 5;

// Start-up: the undo levels from 'UNPR' 0 of the preferences file (its byte sign-extended,
// kept within 1..32), else 5; given to the undo pool and returned.
int16_t load_undo_levels();

// One step of save_prefs, with the preferences file current: writes the levels into 'UNPR' 0
// (adding it when missing). False when memory ran out.
bool write_undo_depth();
