#pragma once
// The image hose: the current nozzle (a picture cut into a grid of equal items, its note
// describing the grid), the choice of item for each dab and its compositing into the target,
// the two options, and the making of nozzles from a file or a group of floaters.
// Main thread only.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct cruiser;

struct nozzle_description {
    int16_t item_width = 0, item_height = 0;
    int16_t dimensions = 1;          // 1, 2 or 3
    int16_t counts[3] = {1, 1, 1};   // item choices along each dimension
    int16_t columns = 0, rows = 0;   // of the nozzle's grid
};

struct nozzle_folder_spec {
    int16_t volume = 0;              // 0 = none remembered
    int32_t directory = 0;
};

struct image_hose_state {
    picture* current_nozzle = nullptr;
    picture* library_nozzle = nullptr;  // the nozzle library's; never freed here
    nozzle_description description;
    uint32_t* item_row = nullptr;       // item-width pixels each
    uint32_t* target_row = nullptr;
    uint8_t use_brush_grid = 0;
    uint8_t add_to_mask = 0;
    int16_t sequence_counters[3] = {};
    nozzle_folder_spec nozzle_folder;
    // The dab's values from the brush engine, read by draw_hose_item.
    uint16_t dab_concentration = 0xFFFF, dab_penetration = 0xFFFF;
};

image_hose_state& image_hose();
// Drops the nozzle (not the library's) and its buffers; the options back to off.
void reset_image_hose();
picture* current_nozzle();

// The sequence marker a selector may carry instead of a fraction.
inline constexpr int32_t kSequenceMarker = int32_t(0x80000000u);

// Reads a nozzle's note ("image hose 12 items (height 50, width 40)", with "by" for two or
// three dimensions; keywords in any case) into `out`, checked against the nozzle's size:
// sizes of at least 1, counts of 1 to 1000, at least one column and row and no more items than
// cells. False, `out` unspecified, otherwise.
bool parse_nozzle_description(const unsigned char* note, const picture* nozzle, nozzle_description* out);
// The description text of the note for a grid.
void format_nozzle_description(const nozzle_description& d, unsigned char* note);

// The item for one dab's three selectors (16.16 fractions 0 to 0xFFFF, or the sequence
// marker); with `advance` the sequential dimensions step on first.
int32_t choose_hose_item(const int32_t selectors[3], bool advance);

// The brush engine's values for the next dab (0xFFFF full) and whether the concentration and
// penetration come from expressions.
void set_hose_dab_values(uint16_t concentration, uint16_t penetration);

// Lays the chosen item centred at the 16.16 point (h, v) into the target; the changed area goes
// to *out. False when there is no nozzle, the item lies outside the nozzle (alert 388) or
// wholly outside the target.
bool draw_hose_item(picture* target, Fixed h, Fixed v, int32_t selector_1, int32_t selector_2,
                    int32_t selector_3, Rect* out, bool advance);
void save_hose_item_undo_tiles(picture* target, const Rect& r);

// Makes a picture whose note describes its grid the current nozzle (the old one dropped);
// false, nothing changed, when the note does not parse or memory runs out (alert 11).
bool make_nozzle_current(picture* p);

// Menu 178 item 3, and what a stroke with no nozzle runs: a picture through the open dialog,
// its grid from its note or asked with dialog 160; it becomes the current nozzle and
// load_nozzle is recorded.
void prepare_image_hose();
// Playback of load_nozzle: the named file of the nozzle folder (asked for once). Only a plain
// file name is taken. False after alert 333 (cancelled), 334 (the note does not parse) or a
// name that is refused.
bool load_nozzle_file(ConstStr255Param name);
// Menu 178 item 4: the group's image floaters laid on a grid into a new document whose note
// describes it. Alert 352 when a member is a group.
void make_nozzle_from_floater_group(cruiser* group);
// The grid a group of `members` items is laid on.
void nozzle_grid_for(int32_t members, int32_t* rows, int32_t* columns);

// The script setters: the option, its setting recorded, its check box (8 and 9) set.
void set_use_brush_grid(bool value);
void set_add_to_mask(bool value);
// The check boxes' palette actions: the option, its setting recorded, the brush sample redrawn.
void use_brush_grid_action(bool value);
void add_to_mask_action(bool value);
void record_load_nozzle();
