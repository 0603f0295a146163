#pragma once
// Resize image: the current document and everything in it (floaters, groups, shapes, friskets,
// annotations, the zoom centre) scaled by one factor, the canvases resampled with cubic
// interpolation, as one undoable step (kind 25) recorded as `resize_image`. A change of the
// resolution alone is an undo step of kind 26.
#include <cstdint>

#include "base/lists.h"
#include "picture/tiles/tile_map.h"
#include "platform/core/types.h"

struct cruiser;
struct picture;
struct undo_record;
struct script_session;
struct script_record_header;

constexpr uint16_t resize_image_command = 79;
constexpr uint32_t resize_image_record_length = 20;  // header and a 12-byte extended scale

// One per resized picture (the document first, then its floaters in walk order), or one per
// scaled shape: what undo exchanges with the live one.
struct resize_undo_entry {
    list_node links{};
    picture* target = nullptr;     // null for a shape entry
    int16_t height = 0, width = 0; // the new size at first, after the swap the old one
    tile_map canvas{};
    list_node annotations{};
    list_node friskets{};
    list_node tiles{};                // the mosaic's tile and style lists before the resize
    list_node styles{};
    bool mosaic_kept = false;         // the lists above hold the mosaic (undo swaps them)
    Rect bounds{};
    Rect mask_bounds{};            // what the mask selects, before the change
    Fixed zoom_centre[2] = {};     // only for a picture shown in a window
    bool shown = false;
    cruiser* shape = nullptr;      // a shape entry: its points and bounds before the change
    Handle points = nullptr;
    int16_t point_count = 0;
    Fixed fixed_bounds[4] = {};
};

// Scale16 of a scale: the integer part of 65536 x scale + 0.5.
Fixed resize_scale16(double scale);
// The new side of an old one: the integer part of side x scale + 0.5.
int32_t resized_side(int16_t side, double scale);

// Resizes the current document; true when done. A side above 32,767 gets alert 20 and
// nothing changes; any failure on the way puts the document back as it was.
bool resize_current_picture(double scale);
// Resizes one node and everything below it into the current document's newest undo record;
// false at the first failure (what was done stays in the record).
bool resize_cruiser(cruiser* node, double scale);
void record_resize_image(double scale);

// Undo kinds 25 and 26.
void apply_resize_undo(undo_record* r);
void apply_resolution_undo(undo_record* r);
// Frees the entries of a record's layer list.
void free_resize_entries(list_node* head);

// Pixel size kept: the resolution change alone as an undo step of kind 26.
bool begin_resolution_undo(picture* p, double old_resolution);

// The `resize_image` script command.
bool resize_image(int16_t op, script_session* script, script_record_header* header, void* arg, uint8_t variant);
