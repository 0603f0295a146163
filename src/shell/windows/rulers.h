#pragma once
// Rulers along a document window's top and left edges and guides over its picture: drawing,
// the ruler scale, snapping, the presses in the strips, the stored sections and the menu
// toggles.
#include <cstdint>

#include "platform/core/types.h"

struct picture;
struct guide;
struct EventRecord;

constexpr int16_t ruler_strip = 15;  // the rulers' width in window pixels

// The graduation of a ruler: the major step in the unit and in window pixels, and the
// subdivision of each step.
struct ruler_scale {
    double step_units = 0;     // the major step in the ruler unit
    double step_pixels = 0;    // in picture pixels
    double step_window = 0;    // in window pixels
    int16_t subdivisions = 0;
    double minor_pixels = 0;   // one subdivision in picture pixels
};
// The scale of a picture's ruler at its resolution and zoom level. Units outside 1 to 5 are
// taken as pixels.
ruler_scale compute_ruler_scale(int16_t units, double resolution, int16_t zoom);

struct rulers_state {
    double major_step = 0;      // the last drawn ruler's major step in picture pixels
    double minor_division = 0;  // and its subdivision in picture pixels
    int16_t subdivisions = 0;
    uint32_t last_press_time = 0;
    Point last_press{};
    bool guide_feedback = false;
    bool origin_feedback = false;
};
rulers_state& rulers();
void reset_rulers();

bool rulers_shown(const picture* p);
bool guides_shown(const picture* p);

void draw_rulers(picture* p);
void draw_guides(picture* p);
void draw_one_guide(picture* p, const guide* g, bool vertical);

// The press handler of the ruler strips and the corner (window-local point).
void rulers_mouse_down(EventRecord* event);
// Dialog 149: the ruler units of the current picture.
void ruler_units_dialog();

// Snaps a window point to the nearest guide within 6 window pixels, each axis on its own.
void snap_to_guides(picture* p, Point* point);
// Snaps a dragged rectangle (picture pixels) by its left or right edge or the point itself;
// dh and dv are the point's offset from the rectangle's left and top.
void snap_rect_to_guides(picture* p, Point* point, const Rect& rect, int16_t dh, int16_t dv);
// The ruler divisions nearest a 16.16 picture point, as the last drawn ruler gives them.
void snap_to_divisions(const picture* p, Fixed* x, Fixed* y);

// A dragged guide dropped at its position: kept (re-sorted into its list) when it lies on
// the picture, from 0 to the width or height, else freed. True when kept.
bool place_guide(picture* p, guide* g, bool vertical);
// Makes a guide at a position (black, unlocked) and inserts it in order; null without memory.
guide* add_guide(picture* p, Fixed position, bool vertical);

// The picture file's 'RULR' (14 bytes) and 'GUID' (10 bytes a guide) sections; short or
// damaged data is refused or read in whole records only. False when nothing was taken.
bool load_rulers_section(picture* p, const uint8_t* data, int32_t size);
bool load_guides_section(picture* p, const uint8_t* data, int32_t size);

void delete_all_guides(picture* p);
void set_all_guide_colours(picture* p, uint32_t colour);

// Menu 139 items 1 and 2 and menu 138 items 1 and 2: the shown and snap flags.
void set_rulers_item_text();
void set_guides_item_text();
void toggle_rulers_shown();
void toggle_snap_to_divisions();
void toggle_guides_shown();
void toggle_snap_to_guides();
