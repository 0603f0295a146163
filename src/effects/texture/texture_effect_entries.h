#pragma once
// Entry points of the texture and distortion effects that the shell's keys call. The effects
// are not built yet: each entry does nothing.
#include <cstdint>

// from_script 0: from a key, the dialog asks for the values.
void apply_quick_warp(int16_t from_script);
// The expression editor (key k).
void expression_editor();
