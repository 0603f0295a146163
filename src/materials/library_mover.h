#pragma once
// The library mover: one modal dialog with two libraries of one kind side by side, to copy,
// delete and rename items, open other library files and make new ones. The caller's library is
// shown on the left and stays open when the dialog ends; the kind's drawer opens afterwards.
// Block-store kinds (portfolio, patterns, nozzles) are built; the resource-file and script-file
// kinds are not yet and do nothing.
#include <cstdint>

#include "platform/core/types.h"

struct library_store;

// kind: 1 brushes, 2 papers, 3 friskets, 4 brush looks, 5 scripts, 6 portfolio, 7 gradations,
// 8 weavings, 9 lighting, 10 patterns, 11 nozzles. A store kind passes reference 1, the
// volume and its open store.
void library_mover_dialog(int16_t kind, OSType item_type, OSType file_type, int16_t left_reference,
                          int16_t left_volume, library_store* left_store);
// The mover of a block-store kind (6 portfolio, 10 patterns, 11 nozzles) with the store the
// program has open for it on the left.
void store_library_mover(int16_t kind);
