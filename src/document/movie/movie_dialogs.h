#pragma once
// The small modal dialogs of movies: radio groups and numbers typed 1-based.
#include <cstdint>

#include "platform/dialogs/dialogs.h"

// Runs dialog `id` with radio group [first, last] set to `*choice` (its index in the group)
// and the numbers in the edit items (`count` of them from `fields`), each kept within
// [low, high]; `check` refuses an entry the rule of the dialog does not allow (a beep, the
// dialog stays). False when cancelled or when the dialog cannot be built (alert 11).
struct movie_dialog_field {
    int16_t item = 0;
    int32_t value = 0;
    int32_t low = 0, high = 0;
    bool used = true;                    // a field the chosen radio button needs
};
using movie_dialog_check = bool (*)(int16_t choice, const movie_dialog_field* fields, int count, void* context);
// Told the first group's choice when the dialog opens and whenever it changes.
using movie_dialog_chosen = void (*)(DialogPtr dialog, int16_t choice);
bool run_movie_dialog(int16_t id, int16_t radio_first, int16_t radio_last, int16_t* choice,
                      movie_dialog_field* fields, int count, movie_dialog_check check = nullptr,
                      void* context = nullptr, int16_t radio2_first = 0, int16_t radio2_last = 0,
                      int16_t* choice2 = nullptr, movie_dialog_chosen chosen = nullptr);
