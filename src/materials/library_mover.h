#pragma once
// The library mover: one modal dialog with two libraries of one kind side by side, to copy,
// delete and rename items, open other library files and make new ones. The caller's library is
// shown on the left and stays open when the dialog ends; the kind's drawer opens afterwards.
// Three back ends: resource files (kinds 1-4, 7-9, and 5 as 'QVSE'), paged script files (kind 5
// as 'T4SD') and block stores (kinds 6, 10, 11).
#include <cstdint>

#include "platform/core/types.h"

struct library_store;
struct script_file;

// kind: 1 brushes, 2 papers, 3 friskets, 4 brush looks, 5 scripts, 6 portfolio, 7 gradations,
// 8 weavings, 9 lighting, 10 patterns, 11 nozzles. A resource kind passes the open file's
// reference (-1 or 0 for none); a store or script kind passes reference 1 with the open store
// or script file.
void library_mover_dialog(int16_t kind, OSType item_type, OSType file_type, int16_t left_reference,
                          int16_t left_volume, library_store* left_store, script_file* left_script = nullptr);
// The mover of a kind with the library the program has open for it on the left (the menu
// entries and Command-Shift-L).
void library_mover_for_kind(int16_t kind);
// The same for a block-store kind (6 portfolio, 10 patterns, 11 nozzles).
void store_library_mover(int16_t kind);
