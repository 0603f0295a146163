#pragma once
// The preferences: the record `prefs` (ui/preferences.h), filled once at start-up from
// 'PTRP' 2 of the preferences file (or made fresh and stored), changed and stored again by the
// preferences dialogs and the colour palette's mode command, and read directly everywhere
// else. At quit save_prefs writes the saved folders, the undo depth and the brush sample; the
// record itself is stored only when it changes.
#include "ui/preferences.h"

// Start-up, after pref_flags bit 5 was set: 'PTRP' 2 when it is 428 bytes of version 4 or
// later without the reject bit; else 'PTRP' 1 of version 4 or later, moved to id 2; else a
// fresh record, stored as 'PTRP' 2. Then the porting layer's option word follows the record
// (skipped when memory ran out for a fresh record).
void load_prefs();

// Quit: the palette locations, the saved folders ('SVSF' 0), the undo depth ('UNPR' 0) and
// the brush sample; then the file is updated and its volume flushed. Stops at the first
// allocation that fails.
void save_prefs();
