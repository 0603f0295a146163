/*
 * Animates the frame round the current selection by drawing it in XOR and drawing it again to take
 * it away. One shared marquee_state records the picture, rectangle and phase last drawn, and
 * remove_drawn runs before a new frame so that the two drawings cancel exactly. animate_marquee,
 * called repeatedly, picks between the rectangular frame and frisket outlines. A repaint of the
 * window wipes the pixels, so marquee_repainted clears the record instead of drawing.
 */
#include "selection/selection_marquee.h"

#include "floater/floater_commands.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "selection/frisket_services.h"
#include "selection/selection_state.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/startup.h"
#include "ui/current_document.h"

namespace {

marquee_state state;

constexpr int16_t marquee_patterns = 1;  // 'PAT#' 1, entries 1 to 8
constexpr uint32_t animation_ticks = 4;
constexpr uint32_t slow_erase_ticks = 16;

}  // namespace

// The startup bytes lie eight to a phase: phase 3 takes bytes 24 to 31. Resource entries count
// from 1, hence phase + 1; the pattern starts solid in case the lookup leaves it unset.
Pattern marquee_pattern(int16_t phase) {
    Pattern pat{};
    for (uint8_t& b : pat.pat) b = 0xFF;
    if (const uint8_t* first = startup().first_pattern)
        for (int i = 0; i < 8; ++i) pat.pat[i] = first[phase * 8 + i];
    else
        GetIndPattern(&pat, marquee_patterns, int16_t(phase + 1));
    return pat;
}

// p and its port must not be null. Pen and clip belong to the port, so they are read and set after
// SetPort; the destructor deals with both before it goes back to the saved port.
picture_area_drawing::picture_area_drawing(picture* p) {
    GetPort(&saved_port_);
    SetPort(p->port);
    GetPenState(&pen_);
    Rect clip{};
    image_rect_to_window(p, nullptr, &clip);
    ClipRect(&clip);
    PenNormal();
}

picture_area_drawing::~picture_area_drawing() {
    SetPenState(&pen_);
    Rect open = startup().wide_open_rect;
    // An empty startup rectangle would clip away later drawing, so nearly the full coordinate
    // range stands in for it.
    if (EmptyRect(&open)) open = Rect{-32767, -32767, 32767, 32767};
    ClipRect(&open);
    SetPort(saved_port_);
}

namespace {

// Draws the XOR frame of a picture rectangle in the picture's window: on the outermost
// pixels of the rectangle, one window pixel (s picture units) in from right and bottom.
void xor_frame(picture* p, const Rect& b, int16_t phase) {
    if (!p || !p->port) return;
    picture_area_drawing drawing(p);
    PenMode(patXor);
    const Fixed s = view_image_scale(p);
    const Fixed left = Fixed(uint32_t(b.left) << 16), top = Fixed(uint32_t(b.top) << 16);
    // With s at 2.0 (two picture units to a window pixel) a right edge of 100 becomes 98, the
    // start of the last window pixel inside.
    const Fixed right = Fixed(uint32_t(b.right) << 16) - s, bottom = Fixed(uint32_t(b.bottom) << 16) - s;
    if (p->view_rotated) {
        // The pattern stays solid: four lines through the turned corners, white on black in
        // even phases and black on white in odd ones; black and the old background after.
        RGBColor saved_back;
        GetBackColor(&saved_back);
        const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
        RGBForeColor(phase % 2 ? &black : &white);
        RGBBackColor(phase % 2 ? &white : &black);
        FixedPoint corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
        Point w[4];
        for (int i = 0; i < 4; ++i) image_fixed_to_window_pt(p, corners[i], &w[i]);
        MoveTo(w[0].h, w[0].v);
        for (int i = 1; i <= 4; ++i) LineTo(w[i % 4].h, w[i % 4].v);
        RGBForeColor(&black);
        RGBBackColor(&saved_back);
    } else {
        Pattern pat = marquee_pattern(phase);
        PenPat(&pat);
        Point a, c;
        image_fixed_to_window_pt(p, FixedPoint{left, top}, &a);
        image_fixed_to_window_pt(p, FixedPoint{right, bottom}, &c);
        // Framing the rectangle that ends one pixel past c covers each frame pixel once.
        Rect f{a.v, a.h, int16_t(c.v + 1), int16_t(c.h + 1)};
        FrameRect(&f);
    }
}

void remove_drawn() {
    if (!state.drawn) return;
    // The remembered bounds and phase are used, not the picture's present ones, since XOR cancels
    // only an identical drawing.
    xor_frame(state.picture_drawn, state.drawn_bounds, state.drawn_phase);
    state.drawn = false;
}

}  // namespace

marquee_state& marquee() { return state; }
void reset_marquee() { state = marquee_state{}; }

void draw_marquee(bool erase_only) {
    remove_drawn();
    picture* p = current_picture;
    if (erase_only || !p || !p->port) return;
    state.phase = int16_t((state.phase + 1) % 8);
    xor_frame(p, p->node.bounds, state.phase);
    state.picture_drawn = p;
    state.drawn = true;
    state.drawn_bounds = p->node.bounds;
    state.drawn_phase = state.phase;
}

void animate_marquee(bool interruptible) {
    const uint32_t now = TickCount();
    // Unsigned subtraction keeps the interval right when the tick count wraps.
    if (!state.timer_cleared && now - state.last_tick < animation_ticks) return;
    state.timer_cleared = false;
    state.last_tick = now;
    picture* p = current_picture;
    bool is_rect = false, is_floating = false;
    if (!p || !p->port || !get_selection_kind(p, &is_rect, &is_floating) ||
        (is_floating && !floater_commands().show_selection_marquee)) {
        remove_drawn();
        return;
    }
    cruiser* c = p->current_cruiser;
    picture* floater = is_floating && c && c->type == cruiser_picture ? as_picture(c) : nullptr;
    // The plain frame serves rectangles and image floaters that are unmasked or slow to outline;
    // other selections get frisket outlines, an image floater's own being shifted by its top-left.
    if (is_rect || (floater && (!floater->item_masking_on || floater->outline_slow))) {
        draw_marquee(false);
        return;
    }
    remove_drawn();
    state.phase = int16_t((state.phase + 1) % 8);
    if (floater)
        draw_frisket_outlines(floater, floater->node.bounds.left, floater->node.bounds.top, interruptible);
    else
        draw_frisket_outlines(p, 0, 0, interruptible);
}

void draw_floater_marquee(cruiser* node, bool erase) {
    if (!node) return;
    const Fixed dx = Fixed(uint32_t(node->bounds.left) << 16), dy = Fixed(uint32_t(node->bounds.top) << 16);
    if (node->type != cruiser_picture) {
        // These bounds are already in document coordinates. An image's own rectangle starts at 0,
        // 0 and is displaced instead, so a width of 100 at left 40 spans 40 to 140.
        draw_moved_rect_outline(node->bounds, 0, 0);
        return;
    }
    picture* f = as_picture(node);
    const bool outlines = f->item_masking_on && f->frisket_list.next && !list_is_empty(&f->frisket_list);
    if (!outlines || f->outline_slow) {
        const Rect own = outlines ? f->mask_bounds : Rect{0, 0, f->height, f->width};
        draw_moved_rect_outline(own, dx, dy);
        return;
    }
    const uint32_t start = TickCount();
    draw_frisket_list_outlines(&f->frisket_list, dx, dy);
    // Switching after a removal, not after a drawing, keeps each pair in one form: what went up as
    // outlines has just been taken down as outlines.
    if (erase && TickCount() - start >= slow_erase_ticks) {
        // From now on the marquee is the rectangle round what the outlines cover.
        f->outline_slow = 1;
        Rect b = get_cruiser_bounds(node);
        // Made relative to the floater, because the drawing above adds its top-left again.
        OffsetRect(&b, int16_t(-node->bounds.left), int16_t(-node->bounds.top));
        f->mask_bounds = b;
    }
}

void erase_marquee() {
    picture* p = current_picture;
    if (!p || !p->port) return;
    Rect r = p->selection_window_rect;
    InsetRect(&r, -2, -2);
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    InvalRect(&r);
    SetPort(saved);
}

void restart_marquee_timer() { state.timer_cleared = true; }

void marquee_repainted(picture* p) {
    if (!state.drawn || state.picture_drawn != p) return;
    // The drawing may have covered only part of the frame: the four sides are repainted
    // next, so that none keeps an old phase.
    Rect r{};
    image_rect_to_window(p, &state.drawn_bounds, &r);
    // Cleared without drawing: an XOR over freshly painted pixels would put a frame back instead
    // of removing one.
    state.drawn = false;
    if (!p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    // The strips are five pixels wide and centred on the frame: top 10 gives rows 8 to 12, bottom
    // 50 gives rows 47 to 51, round the frame's last row 49.
    const Rect sides[4] = {{int16_t(r.top - 2), int16_t(r.left - 2), int16_t(r.top + 3), int16_t(r.right + 2)},
                           {int16_t(r.bottom - 3), int16_t(r.left - 2), int16_t(r.bottom + 2), int16_t(r.right + 2)},
                           {int16_t(r.top - 2), int16_t(r.left - 2), int16_t(r.bottom + 2), int16_t(r.left + 3)},
                           {int16_t(r.top - 2), int16_t(r.right - 3), int16_t(r.bottom + 2), int16_t(r.right + 2)}};
    for (const Rect& side : sides) InvalRect(&side);
    SetPort(saved);
}
