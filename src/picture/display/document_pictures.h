#pragma once
// Document pictures: made, reset and released for document windows, filled, and read one
// pixel at a time.
#include <cstdint>

#include "platform/core/types.h"
#include "base/lists.h"

struct picture;

// The file a new document's picture comes from.
struct document_file_record {
    uint32_t volume = 0;
    uint32_t directory = 0;
    Str255 name{};  // length-prefixed
};

// The rulers and guides records a document picture owns; the first byte is the shown flag.
struct rulers_record {
    uint8_t rulers_shown = 0;
    int16_t ruler_units = 2;          // 1 pixels, 2 inches, 3 centimetres, 4 points, 5 picas
    Fixed origin_x = 0, origin_y = 0; // the ruler zero point, 16.16 picture pixels
    uint8_t snap_to_divisions = 0;
};
struct guides_record {
    uint8_t guides_shown = 0;
    uint8_t snap_to_guides = 0;
    list_node horizontal_guides{};    // ordered by position, the largest first
    list_node vertical_guides{};
};
struct guide {
    list_node links{};
    Fixed position = 0;               // x of a vertical guide, y of a horizontal one
    uint32_t colour = 0;              // 0x00RRGGBB
    uint8_t locked = 0;
};
// Frees every guide of both lists.
void dispose_guides(guides_record* g);

struct document_pictures_state {
    uint8_t read_wet_pixels = 0;      // get_picture_pixel reads the wet layer while set
    uint16_t display_default = 2;     // the preferences' display default (a unit code)
};
document_pictures_state& document_pictures();
void reset_document_pictures();

// The picture of a new document window, or null (nothing left allocated); rows_follow as for
// new_picture.
picture* new_document_picture(int16_t height, int16_t width, const document_file_record* file,
                              bool rows_follow = false);
// Prepares current_picture for a picture file read into it; null when the new canvas cannot
// be had (alert 73; the picture keeps its old canvas and size).
picture* reset_current_picture(int16_t height, int16_t width, bool force);
// Releases one use of a picture; at the last frees everything it holds. Null is ignored.
void free_picture_record(picture* p);
// Fills rect with colour (whole_pixel) or with its low 24 bits, keeping each mask byte.
int16_t fill_picture_rect(picture* p, const Rect* rect, uint32_t colour, bool whole_pixel, bool show_progress);
// One pixel, wrapped as the picture's pattern wrap says or clamped to the picture; from the
// wet layer while read_wet_pixels is set (0xFFFFFFFF where it holds no paint).
uint32_t get_picture_pixel(picture* p, int16_t x, int16_t y);
// The clamped pixel as the newest undo record saved it (0 where it saved nothing).
uint32_t get_undo_pixel_clamped(picture* p, int16_t x, int16_t y);
// The same clamped to `sized` (a floater whose tiles p's newest record saved).
uint32_t get_undo_pixel_clamped(picture* p, const picture* sized, int16_t x, int16_t y);
