#pragma once
// The picture record and the layer-tree node.
//
// Every image is a `picture`: a document, an image floater, the nozzle, a command's scratch
// image. A picture is a `cruiser` of type 0 and the root of its own layer tree; groups (type 1)
// and shape nodes (type 2) hang below it. Pictures are reference counted.
#include <cstdint>

#include "picture/tiles/tile_map.h"
#include "platform/core/types.h"
#include "base/lists.h"

enum : uint16_t {
    cruiser_picture = 0,
    cruiser_group = 1,
    cruiser_shape = 2,
};

struct cruiser {
    list_node links{};          // the list the node sits in
    uint16_t type = 0;
    uint16_t depth = 0;
    uint8_t flags = 0;
    uint8_t selected = 0;
    Rect bounds{};              // for a picture: the working rectangle of commands
    Str32 name{};               // at most 32 characters
    unsigned char* note = nullptr;  // null or a 256-byte block holding a length-prefixed string
    uint8_t open = 0;
    uint8_t visible = 0;
    list_node children{};       // members of a group or of a picture's tree
    uint32_t node_flags = 0;    // options of the item: 0x400 a role, 0x800, 0x1000, 0x2000 which
};

using group_cruiser = cruiser;

struct Fixed2x2 {
    Fixed a = 0, b = 0, c = 0, d = 0;
};

// Origin, zoom centre and matrices of a document's view (see picture/display/view_geometry.h).
struct view_mapping {
    Fixed offset_x = 0, offset_y = 0;  // where picture coordinate 0 lands in the window
    Fixed scroll_x = 0, scroll_y = 0;  // the picture point shown at the offset
    Fixed centre_x = 0, centre_y = 0;
    Fixed2x2 forward{};
    Fixed2x2 inverse{};
    int32_t view_height = 0, view_width = 0;
    Rect view_rect{};                  // the view in window coordinates
    Rect dirty_rect{};                 // the changed area, clamped by clamp_dirty_rect
};

// An affine map from a source picture's pixels to the document's, twelve 16.16 words in
// their stored order; words 6-9 are always the inverse of words 2-5.
struct floater_transform {
    Fixed source_x = 0, source_y = 0;
    Fixed forwards_xx = 0, forwards_xy = 0, forwards_yx = 0, forwards_yy = 0;
    Fixed backwards_xx = 0, backwards_xy = 0, backwards_yx = 0, backwards_yy = 0;
    Fixed dest_x = 0, dest_y = 0;
};
static_assert(sizeof(floater_transform) == 48);

struct window_object;
struct GrafPort;

struct picture {
    cruiser node{};
    Rect selection_window_rect{};   // bounds in window coordinates
    cruiser* current_cruiser = nullptr;
    int16_t composite_method = 0;
    uint16_t composite_setting = 0;
    uint16_t opacity = 0;
    uint8_t item_masking_sense = 0;
    uint8_t selection_floating = 0;  // the selection is the floater in current_cruiser
    uint8_t item_masking_on = 0;
    window_object* window = nullptr;
    uint8_t modified = 0;
    uint8_t no_undo = 0;
    int16_t height = 0;
    int16_t width = 0;
    int16_t width_unit = 0, height_unit = 0, resolution_unit = 0;
    tile_map canvas{};
    tile_map wet_layer{};
    tile_map third_layer{};
    list_node undo_list{};
    list_node redo_list{};
    GrafPort* port = nullptr;
    int16_t zoom = 0;
    view_mapping view{};
    float resolution = 0;
    uint8_t wet_paint_on = 0;
    uint8_t wet_holds_paint = 0;
    int8_t reference_kind = 0;        // 0 own pixels, 1 transformed source, 2 pyramid image
    Fixed mask_border = 0;
    uint8_t mask_rendered = 0, mask_changed = 0, background_masking_sense_inverted = 0,
            background_masking_on = 0;
    uint8_t frisket_draw_mode = 0;
    uint8_t frisket_display_mode = 0;  // 0 hidden, 1 shown filled, 2 outlines
    uint8_t transparent_mask = 0;      // the mask overlay drawn at half strength
    int16_t first_frisket_row = 0;     // the frisket list's first visible row
    uint8_t view_rotated = 0;
    uint8_t third_layer_present = 0;
    uint8_t mask_view = 0;
    uint8_t mask_traced = 0;
    Rect mask_bounds{};             // holds every pixel the mask selects
    uint8_t outline_slow = 0;       // a floater's outlines draw too slowly: its marquee is a rectangle
    Rect whole_rect{};
    list_node frisket_list{};
    Fixed mask_border_min = 0;
    uint32_t paper_colour = 0;
    void* movie_frames = nullptr;
    list_node annotation_list{};
    uint8_t wrap = 0;                 // the picture repeats as a pattern
    int16_t wrap_mode = 0;            // 1 pattern, 2 brick across, 3 brick down
    int16_t wrap_offset = 0;
    picture* source_picture = nullptr;  // reference kind 1: the picture shown, counted once
    void* source_pyramid = nullptr;     // reference kind 2: the pyramid image shown
    floater_transform transform{};
    uint8_t retain_mask = 0;          // the source's fourth byte and friskets are carried over
    int16_t ref_count = 0;
    uint16_t interpolation = 0;       // 0 nearest pixel, 1 bilinear
    list_node tile_list{};            // mosaic tiles in laying order
    list_node style_list{};           // the tile styles they were laid with
    uint32_t grout_color = 0;         // 0x00RRGGBB between the tiles
    tile_map coverage_map{};          // the tile scan converter's coverage, in the top byte
    uint8_t coverage_present = 0;
    void* rulers = nullptr;
    void* guides = nullptr;
    int16_t counters[4] = {};
    // The file a document was read from, and how it was stored.
    int16_t file_volume = 0;
    int32_t file_directory = 0;
    Str63 file_name{};
    uint8_t has_file = 0;             // read from a file: revert may read it again
    int16_t picture_kind = 0;         // the reader that made the picture (1 native)
    uint8_t uncoded_rows = 0;
    int16_t colours = 0;              // levels of a one-byte channel
    int16_t pixel_type = 0;
    uint32_t colour_value = 0;
    Rect wet_rect{};                  // where the wet paint read from the file lies
    uint16_t view_settings[3] = {};
    int16_t shape_counter = 0;        // numbers the names of new shapes
    uint8_t feather_applied = 0;      // a floater's friskets all had its feather when it floated
    Fixed feather = 0;                // the frisket feather, recorded with the frisket selection
    int16_t float_counter = 0;        // a document's floaters made, for their names
    int16_t group_counter = 0;        // a document's groups made, for their names; only grows
    int16_t first_floater_row = 0;    // the floater list's first visible row
};

inline picture* as_picture(cruiser* node) { return reinterpret_cast<picture*>(node); }

// A new picture; rows_follow: its canvas is about to be filled row by row through a
// tile_row_writer, so its tiles are bound as they are filled (mode 3), not cleared first.
picture* new_picture(int16_t height, int16_t width, bool rows_follow = false);
void release_picture(picture* p);
// One more holder of the picture: a count of 0 or 1 both mean one holder, so the count
// becomes at least 2.
void add_picture_use(picture* p);
// Drops a transformed floater's use of its source; the floater then holds its own pixels.
void release_picture_source(picture* p);
void dispose_annotation_list(picture* p);
void set_current_cruiser(picture* p, cruiser* node);
void allocate_note_text(cruiser* node);
void free_note_text(cruiser* node);
group_cruiser* new_group_cruiser();
void dispose_cruiser(cruiser* node);
