#pragma once
// The default shape attributes kept in the preferences file: 'SHPF' 1, 56 bytes, eleven 32-bit
// fields from offset 0, 16-bit fields at 44, 46, 48 and 50, a 32-bit field at 52.
#include <cstdint>

constexpr int32_t shape_prefs_size = 56;

// Start-up, right after load_prefs: a stored 'SHPF' 1 of 56 bytes is copied into the current
// default shape attributes. Without one (a record of another size is removed) a fresh one is
// stored; the current attributes then keep their own initial values.
void load_default_shape_attributes();
