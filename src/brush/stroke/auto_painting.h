#pragma once
// Painting an area without a hand on the brush: auto playback (the kept stroke played, centred,
// at random points), auto clone (random dabs of the current brush until a click or a count)
// and automatic painting (dabs on a spread pattern turned along the clone source's contours).
// Each run is one undo step. Main thread only.
#include <cstdint>

#include "platform/core/types.h"
#include "script/handler.h"

struct picture;

constexpr uint16_t id_auto_mardel = 106;

struct auto_painting_state {
    uint8_t auto_clone_running = 0;
    int16_t split_rows = 0, split_columns = 0;  // the cells of the last split run
};
auto_painting_state& auto_painting();

// A clone source exists and the variant takes colour from it or clones (methods 11 to 14).
bool uses_clone_source();
// A mouse-down waits in the event queue; then every pending mouse and key event is dropped.
bool mouse_click_pending();
// Whether the tiles the dabs of `rect` can touch (grown by the dab extent and one pixel, and
// their clone source tiles) fit the tile pool less 10; `grown` receives the grown rectangle.
bool dabs_fit_in_tiles(const Rect& rect, Rect* grown);

// Plays the kept stroke centred at random points of `rect` of `target` (the document or its
// current floater): `count` times when counted, else until a click. Returns the strokes
// played; `area_out` receives what can have been painted.
uint32_t scatter_dabs_in_rect(picture* document, picture* target, const Rect& rect, Rect* area_out,
                              bool counted, int32_t count);
// Random dabs in `rect` until a click, or `count` of them when limited. Returns the dabs laid.
uint32_t do_auto_clone(const Rect& rect, Rect* changed, bool limited, int32_t count);

// Automatic painting of the selection (or the whole picture): false when the document is a
// group or the run was cancelled. Records command 106 otherwise.
bool do_auto_mardel();
// The painting itself; `changed` receives the union of the dabs laid (empty when none).
// False when cancelled (the picture is then as before).
bool auto_paint_area(float coverage, float blur_radius, int16_t blur_passes, Rect* changed);
// Each pass replaces the top byte of every pixel of r by the rounded mean of the top bytes in a
// disc about it (radius 4: half-widths 0, 2, 3, 3, 4, 3, 3, 2, 0), reading the picture clamped
// at its edges; the colour bytes stay. False when cancelled.
bool blur_top_byte_disc(picture* p, const Rect& r, double radius, int16_t passes);
// The direction of a dab at (fx, fy) of r (fractions), 0..1 of a half turn: across the first
// contrast of the brightness channel (top bytes) found at distances 2, 3, ... below
// min(width / 2, 119); 0 when none is.
double auto_dab_direction(picture* p, const Rect& r, double fx, double fy);
bool auto_mardel(int16_t op, script_session* script, script_record_header* header, void* arg,
                 uint8_t variant);

// Esoterics menu item 3.
void auto_mardel_item(int16_t item, uint16_t modifiers);
