#pragma once
// Edit > Preferences > Memory (dialog 53): the half tile pool and three memory options of the
// preferences record, stored on OK.
void memory_preferences_dialog();
