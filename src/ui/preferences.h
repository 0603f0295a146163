#pragma once
// The preferences record `prefs`, read directly everywhere, and storing it again after a
// change. The shell fills it at start-up (shell/prefs/preferences.h) and its dialogs change it.
#include "ui/prefs_record.h"

struct prefs_state {
    prefs_record record;
};
prefs_state& prefs_module();
// The record every module reads.
inline prefs_record& prefs() { return prefs_module().record; }
// Back to the zero start (tests).
void reset_prefs();

// Stores `prefs` as 'PTRP' 2. False when memory ran out (the record in memory stays changed).
bool store_prefs();
