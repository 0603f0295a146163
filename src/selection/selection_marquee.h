#pragma once
// The selection marquee: the crawling XOR frame round the selection in the document window.
// It is either not drawn or drawn at a remembered rectangle with a remembered phase; drawing
// the same frame again removes it.
#include <cstdint>

#include "platform/core/types.h"
#include "platform/draw/draw_types.h"

struct cruiser;
struct picture;

struct marquee_state {
    picture* picture_drawn = nullptr;
    bool drawn = false;
    Rect drawn_bounds{};       // picture pixels
    int16_t drawn_phase = 0;
    int16_t phase = 0;         // advanced at every redraw, modulo 8
    uint32_t last_tick = 0;
    bool timer_cleared = true;
};
marquee_state& marquee();
void reset_marquee();

// Removes the old frame; unless erase_only, advances the phase and frames `bounds` of the
// current picture.
void draw_marquee(bool erase_only);
// One step of the animation, at most every 4 ticks; `interruptible` passes to the outline
// drawing of friskets.
void animate_marquee(bool interruptible);
// A dragged floater's XOR feedback: a group's or shape's rectangle, an image floater's
// outline friskets (the rectangle of its mask bounds once they draw slowly, or its own without
// outlines), displaced by its top-left. Drawn again it is removed; a removal (`erase`) that
// takes 16 ticks or more makes the outlines slow.
void draw_floater_marquee(cruiser* node, bool erase);
// Invalidates the window area of the selection rectangle grown by 2.
void erase_marquee();
// The next animation pass runs at once.
void restart_marquee_timer();
// The window of `p` was repainted: whatever marquee it showed is gone.
void marquee_repainted(picture* p);
// The pen pattern of a marquee phase (0 to 7).
Pattern marquee_pattern(int16_t phase);

// Drawing feedback in a document window for as long as it lives: the window's port current,
// clipped to the picture's area, the pen normal; afterwards pen, clip and port as they were.
class picture_area_drawing {
public:
    explicit picture_area_drawing(picture* p);
    ~picture_area_drawing();
    picture_area_drawing(const picture_area_drawing&) = delete;
    picture_area_drawing& operator=(const picture_area_drawing&) = delete;

private:
    GrafPtr saved_port_ = nullptr;
    PenState pen_{};
};
