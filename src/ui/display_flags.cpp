/*
 * Keeps one shared flag record, built at first use.
 */
#include "ui/display_flags.h"

display_flags_state& display_flags() {
    static display_flags_state s;
    return s;
}

void reset_display_flags() { display_flags() = display_flags_state{}; }
