#pragma once
// The variants of the open brush-variant library: the current brush, its variants in
// ascending id order with the current one, and taking a stored variant over as the current
// brush (its blocks, the values the controls keep, the kernels and the dab set). Main thread
// only.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

struct variant_library_state {
    Str63 current_brush_name{};        // the brush whose variants are listed
    std::vector<int16_t> variant_ids;  // its 'QVVG' ids, ascending
    int16_t current_variant_item = 0;  // 1-based; 0 = none
    Str63 current_variant_name{};      // the current item's record name
    bool variant_taken = false;        // a stored variant has been made current
};
variant_library_state& variant_library();
void reset_variant_library();

// Lists the variants of the current brush in the library `file`: their ids ascending; the last
// one whose marker bit 0 is set is current, else the first.
void list_variants(int16_t file);

// Makes the current item's stored record current (the first item when none is current). False,
// and the brush stays as it was, when there is no variant or its record is damaged (a text
// alert then names the brush).
bool take_stored_variant(int16_t file);

// What opening a library does: keeps the current brush when `file` has variants of it, else
// takes the brush the drawer shows first (that of the first 'QVBI', else of the first 'QVVG'
// in file order), lists its variants and takes the current one over.
bool take_first_variant(int16_t file);

// The new form of a library name: STR# 3 items 1 and 30 become items 2 and 31. The reverse
// (the form scripts carry) with `to_old`.
void map_library_name(ConstStr255Param name, Str255 out, bool to_old);
// The file a library name from a script names on the volume: its new form with the library
// extension added when it has none, or the bare new form where only that file exists (the
// default library keeps its name without one).
void library_file_name(ConstStr255Param library, int16_t volume, Str255 out);

// Chooses a variant named by a script or a saved tool choice: opens the library when it is
// another one (else message 198), finds the brush (else message 199 and the first brush) and
// the variant (the old variant names mapped, else message 344 and the brush's first), takes it
// over and records `variant` when both were found. Messages only with `show_alerts`. True when
// the brush and the variant were found.
bool select_variant_by_names(ConstStr255Param library, int16_t volume, ConstStr255Param brush,
                             ConstStr255Param variant, bool show_alerts);

// The open library's file, 0 when none.
int16_t open_variant_library_file();

// Stores the built form of the current variant as the current item's 'PBDF' (asking with
// caution alert 3 first when the dabs are stale).
void save_built_variant();
// Makes the current item's 'PBDF' current; one stored without dabs is replaced by a new build.
// None: message 11 and the built sizes cleared.
void load_built_variant();
// Makes the current item current: from its 'PBDF' when there is one, else from its record
// (then stored as 'PBDF').
void load_current_variant();
// Saves the current blocks as a variant of the current brush named `name`, replacing one of
// that name after caution alert 28; a new record gets the first free id of 1024 or above and
// becomes the current one. False when declined or it cannot be written.
bool save_variant(ConstStr255Param name);
// Deletes the current variant after caution alert 31; the first remaining variant becomes
// current. False when declined.
bool delete_variant(ConstStr255Param name);

// Whether the library `library` (on `volume`) holds the variant `variant` of `brush`. Unless
// `check_only`, a missing variant is added from `record` (kStoredVariantSize bytes, host
// order) under the first free id of 1024 or above, the library made when there is none. A
// record of another size, or whose name runs past it, and a library name that is not a plain
// file name install nothing. A brush new to the library gets a blank icon (`brush_added`).
bool find_or_install_variant(bool check_only, ConstStr255Param library, int16_t volume,
                             ConstStr255Param brush, ConstStr255Param variant,
                             const uint8_t* record, size_t record_size, bool* brush_added = nullptr);

// The record name of variant `item` (1-based) of the current brush; false when it has none.
bool variant_item_name(int16_t item, Str255 name);
// Moves marker bit 0 from item `previous` (none when 0) to the current item, both written.
void mark_current_variant(int16_t previous);

// The current item's stored record (kStoredVariantSize bytes, host order); false without one.
bool current_variant_record(uint8_t* record);
