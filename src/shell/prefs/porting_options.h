#pragma once
// The porting layer's second option word: bits the program sets at start-up and from the
// preferences. Nothing in the program reads them back but the tests; the word only has to
// hold the values as set.
#include <cstdint>

struct porting_options_state {
    uint32_t second_word = 0;
};
porting_options_state& porting_options();

// The option call (a, b, mask, value): the bits of `mask` in the second option word take the
// values of the same bits of `value`; the first two arguments are always 0.
void porting_option_call(int32_t a, int32_t b, uint32_t mask, uint32_t value);
