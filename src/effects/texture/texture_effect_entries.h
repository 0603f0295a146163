#pragma once
// Entry points of the texture and distortion effects that the shell's keys call. The effects
// are not built yet: each entry does nothing (quick warp is in quick_warp.h).
#include <cstdint>

// The expression editor (key k).
void expression_editor();
