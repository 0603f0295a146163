#pragma once
// Numbered frisket names from a string list's format.
#include <cstdint>

struct frisket;

// The name from item 1 of string list `list`, its first "%d" taking the number (no other
// conversion honoured; appended when there is none), cut to 63 characters.
void name_frisket_numbered(frisket* f, int16_t list, int number);
