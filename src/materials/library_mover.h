#pragma once
// The library mover: the two-library copy, delete and rename dialog. Not built yet: it does
// nothing.
#include <cstdint>

#include "platform/core/types.h"

// kind: 1 brushes, 2 papers, 3 friskets, 4 brush looks, 5 scripts, 6 portfolio, 7 gradations,
// 8 weavings, 9 lighting, 10 patterns, 11 nozzles.
void library_mover_dialog(int16_t kind, OSType resource_type, OSType file_type, int16_t a, int16_t b,
                          int16_t c);
