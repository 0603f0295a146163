/*
 * Holds one shared option word whose masked bits callers replace, leaving its other bits
 * unchanged.
 */
#include "shell/prefs/porting_options.h"

porting_options_state& porting_options() {
    static porting_options_state state;
    return state;
}

void porting_option_call(int32_t, int32_t, uint32_t mask, uint32_t value) {
    uint32_t& w = porting_options().second_word;
    w = (w & ~mask) | (value & mask);
}
