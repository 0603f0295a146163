/*
 * Draws the rulers and guides of a picture's window, follows the mouse in them, and snaps points
 * to their divisions and guides. Positions and the origin are kept in picture coordinates as 16.16
 * fixed point and converted to window coordinates for drawing and hit tests. Each picture carries
 * its own ruler and guide records, while one shared state holds the steps of the last rulers drawn
 * and the feedback of the press in progress. Snapping to divisions reads those steps, so the
 * rulers must have been drawn first. Guides live in two circular lists whose order the walks
 * depend on.
 */
#include "shell/windows/rulers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/number_text.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_enabling.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/guide_dialog.h"

namespace {

// Shared by every picture: draw_rulers leaves the step sizes here for snap_to_divisions, and the
// presses leave their time and place for is_double_press.
rulers_state state;

// The zoom tables: the factor of each level and half of it, rounded for the reduced levels.
constexpr int16_t factor[9] = {1, 2, 3, 4, 5, 6, 8, 10, 12};
constexpr int16_t half[9] = {0, 1, 2, 2, 3, 3, 4, 5, 6};

// The major step of each unit, in that unit, and the subdivisions from the finest.
struct unit_scale {
    double step;
    // A zero ends the list early; the first entry must not be zero, because the scale divides by
    // the count chosen.
    int16_t parts[3];
};
constexpr unit_scale scales[6] = {
    {50, {10, 0, 0}},  // (index 0 unused: pixels)
    {50, {10, 0, 0}},  // pixels
    {1, {16, 8, 4}},   // inches
    {2, {10, 5, 0}},   // centimetres
    {36, {12, 6, 3}},  // points
    {6, {12, 6, 3}},   // picas
};

// Anything outside 1 to 5 falls back to pixels, which also keeps the index into the scales in
// range.
int16_t valid_units(int16_t units) { return units >= 1 && units <= 5 ? units : int16_t(1); }

// Positive levels multiply and negative ones divide: 100 pixels become 200 at zoom 1 and (100 + 1)
// / 2 = 50.5 at zoom -1. The fraction is kept for the caller to round. Levels past 8 use the last
// factor.
double to_window(double pixels, int16_t zoom) {
    if (zoom > 0) return pixels * factor[std::min<int16_t>(zoom, 8)];
    if (zoom < 0) {
        int16_t z = std::min<int16_t>(int16_t(-zoom), 8);
        return (pixels + half[z]) / factor[z];
    }
    return pixels;
}

// Null for no picture as well as for a picture without the record, so callers need just one test.
rulers_record* rulers_of(const picture* p) { return p ? static_cast<rulers_record*>(p->rulers) : nullptr; }
guides_record* guides_of(const picture* p) { return p ? static_cast<guides_record*>(p->guides) : nullptr; }

list_node* list_for(guides_record* g, bool vertical) { return vertical ? &g->vertical_guides : &g->horizontal_guides; }

// Largest position first along the next links, so that walks from the last node meet the
// smallest first.
void insert_in_order(guides_record* g, guide* n, bool vertical) {
    // The casts between node and guide need `links` to be the guide's first member. Inserting 20
    // among 30 and 10 passes 30 and stops before 10.
    list_node* head = list_for(g, vertical);
    list_node* at = head;
    while (at->next != head && reinterpret_cast<guide*>(at->next)->position > n->position) at = at->next;
    list_insert(at, &n->links);
}

template <typename F>
void walk_guides(guides_record* g, bool vertical, F&& f) {
    list_node* head = list_for(g, vertical);
    for (list_node* n = head->prev; n != head;) {
        // Read before the call, so the callback may unlink the guide it is given. Returning true
        // from it ends the walk.
        list_node* prev = n->prev;
        if (f(reinterpret_cast<guide*>(n))) return;
        n = prev;
    }
}

Fixed to_fixed(double v) { return Fixed(std::trunc(v * 65536.0 + 0.5)); }

void set_colour(uint32_t c) {
    // Multiplying by 0x101 repeats the byte in both halves of the 16-bit component, so 0x80
    // becomes 0x8080 and 0xFF the full 0xFFFF.
    RGBColor rgb{uint16_t(((c >> 16) & 0xFF) * 0x101), uint16_t(((c >> 8) & 0xFF) * 0x101), uint16_t((c & 0xFF) * 0x101)};
    RGBForeColor(&rgb);
}

Point guide_window_point(const picture* p, const guide* g, bool vertical) {
    // The other coordinate is a filler 0: use only h of the result for a vertical guide and only v
    // for a horizontal one.
    FixedPoint image = vertical ? FixedPoint{g->position, 0} : FixedPoint{0, g->position};
    Point w{};
    image_fixed_to_window_pt(p, image, &w);
    return w;
}

// Shortened at both ends: the near end leaves room for the corner square, and the far end stops
// the same distance short of the port's edge.
Rect horizontal_strip(const Rect& port) {
    return Rect{port.top, int16_t(port.left + ruler_strip), int16_t(port.top + ruler_strip), int16_t(port.right - ruler_strip)};
}
Rect vertical_strip(const Rect& port) {
    return Rect{int16_t(port.top + ruler_strip), port.left, int16_t(port.bottom - ruler_strip), int16_t(port.left + ruler_strip)};
}
Rect corner_of(const Rect& port) {
    return Rect{port.top, port.left, int16_t(port.top + ruler_strip), int16_t(port.left + ruler_strip)};
}

// The view less the ruler strips when the rulers are shown.
Rect guide_clip(const picture* p) {
    Rect c = p->view.view_rect;
    if (rulers_shown(p)) {
        c.top = int16_t(c.top + ruler_strip);
        c.left = int16_t(c.left + ruler_strip);
    }
    return c;
}

int16_t tick_length(int16_t units, int16_t j, int16_t count) {
    switch (units) {
        case kUnitInches:
            // Tested from the longest down, as a half is also a multiple of a quarter. With 16
            // parts, tick 8 is 7 long, ticks 4 and 12 are 5, the other even ones 4 and the odd
            // ones 2.
            if (count >= 2 && j * 2 == count) return 7;
            if (count >= 4 && j % (count / 4) == 0) return 5;
            if (count >= 8 && j % (count / 8) == 0) return 4;
            return 2;
        // With 10 parts the fifth tick is the long one; with 5 parts no inner tick is.
        case kUnitCentimetres: return j % 5 == 0 ? 6 : 4;
        case kUnitPoints:
        case kUnitPicas: return j % 3 == 0 ? 6 : 4;
        default: return 4;
    }
}

void draw_number(double value, bool horizontal, int16_t at, const Rect& strip) {
    char text[32];
    // Numbers carry no sign, so they count upwards on both sides of the zero. The %g format drops
    // trailing zeros, giving 50 rather than 50.000000.
    std::snprintf(text, sizeof text, "%g", std::fabs(value));
    Str255 s;
    s[0] = uint8_t(std::strlen(text));
    std::memcpy(s + 1, text, s[0]);
    TextFont(3);
    TextSize(9);
    if (horizontal)
        MoveTo(int16_t(at + 2), int16_t(strip.bottom - 1 - 6));
    else
        MoveTo(int16_t(strip.left + 2), int16_t(at + 9));
    DrawString(s);
}

// A fraction label at a tick, placed like a number: on one line along the top ruler, stacked
// with a 4-pixel bar in the left one.
void draw_fraction(int numerator, int denominator, bool horizontal, int16_t at, const Rect& strip) {
    // The Str255 parameter is a pointer to the caller's array, so the length byte and the text
    // land there.
    auto text = [](int v, Str255 s) {
        char t[16];
        std::snprintf(t, sizeof t, "%d", v);
        s[0] = uint8_t(std::strlen(t));
        std::memcpy(s + 1, t, s[0]);
    };
    Str255 n, d;
    text(numerator, n);
    text(denominator, d);
    TextFont(3);
    TextSize(7);
    if (horizontal) {
        MoveTo(int16_t(at + 2), int16_t(strip.bottom - 1 - 6));
        DrawString(n);
        DrawChar('/');
        DrawString(d);
    } else {
        const int16_t x = int16_t(strip.left + 2), y = int16_t(at + 9);
        MoveTo(x, y);
        DrawString(n);
        MoveTo(x, int16_t(y + 7));
        LineTo(int16_t(x + 3), int16_t(y + 7));
        MoveTo(x, int16_t(y + 14));
        DrawString(d);
    }
}

// One strip's graduation about the zero at window coordinate `zero` along it.
void draw_graduation(const picture* p, const ruler_scale& sc, int16_t units, bool horizontal, const Rect& strip,
                     double zero) {
    // Leaves the port clipped to this strip; draw_rulers widens the clip again before erasing the
    // next one.
    ClipRect(&strip);
    const double lo = horizontal ? strip.left : strip.top, hi = horizontal ? strip.right : strip.bottom;
    const int16_t inner = horizontal ? int16_t(strip.bottom - 1) : int16_t(strip.right - 1);
    if (sc.step_window <= 0) return;
    // Steps are numbered from the zero, with one spare at either end for ticks reaching in from a
    // step that starts outside. For a strip from 15 with the zero at 115 and a step of 50, the
    // quotient is -2 and the first step -3.
    const int64_t first = int64_t(std::floor((lo - zero) / sc.step_window)) - 1;
    const int64_t last = int64_t(std::ceil((hi - zero) / sc.step_window)) + 1;
    const double minor_window = to_window(sc.minor_pixels, p->zoom);
    // Inches label their half tick while half a step is longer than half the picture shows.
    const bool half_label = units == kUnitInches && sc.subdivisions >= 2 &&
                            sc.step_window / 2 > to_window(horizontal ? p->width : p->height, p->zoom) / 2;
    for (int64_t k = first; k <= last; ++k) {
        // Worked out from k each time rather than added up, so fractional steps do not drift along
        // the ruler.
        double at = zero + double(k) * sc.step_window;
        // Clamped before narrowing, since a distant step could wrap round in 16 bits and appear
        // inside the strip.
        int16_t a = int16_t(std::clamp(std::lround(at), -32000L, 32000L));
        if (horizontal) {
            MoveTo(a, strip.top);
            LineTo(a, inner);
        } else {
            MoveTo(strip.left, a);
            LineTo(inner, a);
        }
        if (at >= lo && at < hi) draw_number(double(k) * sc.step_units, horizontal, a, strip);
        // Below one window pixel the ticks would run together, so only the major lines and their
        // numbers are drawn.
        if (minor_window < 1.0) continue;
        // Ticks 0 and `subdivisions` are the major lines themselves and are left out.
        for (int16_t j = 1; j < sc.subdivisions; ++j) {
            int16_t t = int16_t(std::clamp(std::lround(at + j * minor_window), -32000L, 32000L));
            int16_t len = tick_length(units, j, sc.subdivisions);
            if (half_label && j * 2 == sc.subdivisions && t >= lo && t < hi) draw_fraction(1, 2, horizontal, t, strip);
            if (horizontal) {
                MoveTo(t, inner);
                LineTo(t, int16_t(inner - len));
            } else {
                MoveTo(inner, t);
                LineTo(int16_t(inner - len), t);
            }
        }
    }
}

void fill_triangle(Point a, Point b, Point c) {
    // The lines between OpenPoly and ClosePoly are recorded, not drawn; the polygon is then
    // painted in the current colour and must be freed.
    PolyHandle poly = OpenPoly();
    MoveTo(a.h, a.v);
    LineTo(b.h, b.v);
    LineTo(c.h, c.v);
    LineTo(a.h, a.v);
    ClosePoly();
    if (!poly) return;
    PaintPoly(poly);
    KillPoly(poly);
}

void draw_guide_mark(const picture* p, const guide* g, bool vertical) {
    const Rect port = p->port->portRect;
    Point w = guide_window_point(p, g, vertical);
    set_colour(g->colour);
    // A vertical guide is marked in the top ruler, a horizontal one in the left. The mark is a
    // triangle 8 pixels across, pointing at the picture, with its tip 3 pixels short of the
    // ruler's inner line.
    if (vertical) {
        Rect strip = horizontal_strip(port);
        ClipRect(&strip);
        int16_t b = int16_t(strip.bottom - 1);
        fill_triangle(Point{int16_t(b - 8), int16_t(w.h - 4)}, Point{int16_t(b - 8), int16_t(w.h + 4)}, Point{int16_t(b - 3), w.h});
    } else {
        Rect strip = vertical_strip(port);
        ClipRect(&strip);
        int16_t r = int16_t(strip.right - 1);
        fill_triangle(Point{int16_t(w.v - 4), int16_t(r - 8)}, Point{w.v, int16_t(r - 3)}, Point{int16_t(w.v + 4), int16_t(r - 8)});
    }
    ForeColor(blackColor);
}

// The exclusive-or line and mark of a guide being dragged: drawing twice removes them.
void xor_guide(picture* p, const guide* g, bool vertical) {
    // Clipped to the whole port, so the line crosses the rulers too. Removing it needs the same
    // guide position as drawing it did.
    ClipRect(&p->port->portRect);
    PenNormal();
    PenMode(patXor);
    Point w = guide_window_point(p, g, vertical);
    const Rect port = p->port->portRect;
    if (vertical) {
        MoveTo(w.h, port.top);
        LineTo(w.h, port.bottom);
    } else {
        MoveTo(port.left, w.v);
        LineTo(port.right, w.v);
    }
    PenNormal();
}

// The exclusive-or cross-hair of an origin drag through a window point.
void xor_cross_hair(picture* p, Point at) {
    ClipRect(&p->port->portRect);
    PenNormal();
    PenMode(patXor);
    const Rect port = p->port->portRect;
    MoveTo(at.h, port.top);
    LineTo(at.h, port.bottom);
    MoveTo(port.left, at.v);
    LineTo(port.right, at.v);
    PenNormal();
}

// Right and bottom edges are outside, so neighbouring strips never both claim a point.
bool in_rect(Point p, const Rect& r) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

// The guide position from the mouse: the window point on the axis mapped to the picture and,
// with snap to divisions, to the nearest division.
Fixed position_from_mouse(const picture* p, Point mouse, bool vertical) {
    Point w = vertical ? Point{0, mouse.h} : Point{mouse.v, 0};
    FixedPoint image{};
    window_pt_to_image_fixed(p, w, &image);
    // Both coordinates are snapped, but only the one on the guide's axis is returned. The ruler
    // record must exist; presses arrive here only with the rulers shown.
    if (rulers_of(p)->snap_to_divisions) snap_to_divisions(p, &image.x, &image.y);
    return vertical ? image.x : image.y;
}

// Follows the mouse with a guide while the button is down.
void drag_guide(picture* p, guide* g, bool vertical) {
    // Changes the guide's position freely, so a guide already in a list must be unlinked before
    // this is called.
    Point last{};
    GetMouse(&last);
    xor_guide(p, g, vertical);
    while (StillDown()) {
        Point m{};
        GetMouse(&m);
        // Movement along the guide's own line cannot change its position, and redrawing for it
        // would only flicker.
        if ((vertical ? m.h : m.v) == (vertical ? last.h : last.v)) continue;
        last = m;
        // Erases at the old position, so it has to come before the position is changed.
        xor_guide(p, g, vertical);
        g->position = position_from_mouse(p, m, vertical);
        xor_guide(p, g, vertical);
    }
    xor_guide(p, g, vertical);
    Point m{};
    GetMouse(&m);
    // The button may come up after a last movement the loop did not see; that movement still
    // counts.
    if ((vertical ? m.h : m.v) != (vertical ? last.h : last.v)) g->position = position_from_mouse(p, m, vertical);
}

void invalidate_window(picture* p) {
    if (!p || !p->port) return;
    GrafPtr saved;
    // InvalRect acts on the current port, so the window's port is set for the call and the former
    // one put back.
    GetPort(&saved);
    SetPort(p->port);
    InvalRect(&p->port->portRect);
    SetPort(saved);
}

void mark_changed(picture* p) {
    bool was = p->modified;
    p->modified = 1;
    // Menus are adjusted only on the first change, when the picture goes from unmodified to
    // modified.
    if (!was) adjust_menus();
}

bool is_double_press(const EventRecord* e) {
    // Both a short time and less than 3 pixels of movement on each axis are required. The press is
    // stored whatever the outcome, so a third quick press pairs with the second.
    bool dbl = e->when - state.last_press_time < GetDblTime() && std::abs(e->where.h - state.last_press.h) < 3 &&
               std::abs(e->where.v - state.last_press.v) < 3;
    state.last_press_time = e->when;
    state.last_press = e->where;
    return dbl;
}

void press_in_ruler(picture* p, EventRecord* e, bool vertical_guides, const Rect& strip) {
    guides_record* g = guides_of(p);
    // Asked before the option key is looked at, so that such a press is also remembered as the
    // last one.
    const bool dbl = is_double_press(e);
    if (e->modifiers & optionKey) {
        ruler_units_dialog();
        InvalRect(&p->port->portRect);
        return;
    }
    list_node* head = list_for(g, vertical_guides);
    guide* hit = nullptr;
    // Hidden guides cannot be picked up; a press where one lies starts a new guide instead.
    if (g->guides_shown && !list_is_empty(head)) {
        // Where marks overlap, the guide with the smallest position is taken, because the walk
        // meets it first.
        walk_guides(g, vertical_guides, [&](guide* n) {
            Point w = guide_window_point(p, n, vertical_guides);
            Rect r = vertical_guides
                         ? Rect{int16_t(strip.bottom - 14), int16_t(w.h - 6), int16_t(strip.bottom - 3), int16_t(w.h + 6)}
                         : Rect{int16_t(w.v - 6), int16_t(strip.right - 14), int16_t(w.v + 6), int16_t(strip.right - 3)};
            if (!in_rect(e->where, r)) return false;
            hit = n;
            return true;
        });
    }
    if (hit) {
        if (dbl) {
            if (guide_dialog(p, hit, vertical_guides)) mark_changed(p);
            invalidate_window(p);
            return;
        }
        // A lock prevents dragging only: the double press above still opens the dialog, where the
        // lock can be changed.
        if (hit->locked) return;
        // Unlinked for the drag because its position, and so its rank in the list, will change.
        // place_guide then puts it back in order or, if it was dropped outside the picture, frees
        // it; `hit` must not be used after that.
        list_remove(&hit->links);
        drag_guide(p, hit, vertical_guides);
        place_guide(p, hit, vertical_guides);
        mark_changed(p);
        InitCursor();
        InvalRect(&p->port->portRect);
        return;
    }
    // The first guide of a picture turns the showing of guides on, or the new one would not be
    // seen. With other guides present the setting is left alone.
    if (list_is_empty(&g->vertical_guides) && list_is_empty(&g->horizontal_guides)) g->guides_shown = 1;
    guide* n = static_cast<guide*>(static_cast<void*>(NewPtrClear(sizeof(guide))));
    if (!n) return;
    // The block comes from NewPtrClear and is given back with DisposePtr, so the guide is
    // constructed in place rather than with an ordinary new.
    new (n) guide{};
    n->position = position_from_mouse(p, e->where, vertical_guides);
    drag_guide(p, n, vertical_guides);
    // False means that the guide was dropped outside the picture and is already freed, so it must
    // not be drawn.
    if (place_guide(p, n, vertical_guides)) {
        draw_one_guide(p, n, vertical_guides);
        draw_guide_mark(p, n, vertical_guides);
        mark_changed(p);
    }
    InvalRect(&p->port->portRect);
}

}  // namespace

rulers_state& rulers() { return state; }
void reset_rulers() { state = rulers_state{}; }

bool rulers_shown(const picture* p) {
    const rulers_record* r = rulers_of(p);
    return r && r->rulers_shown;
}
bool guides_shown(const picture* p) {
    const guides_record* g = guides_of(p);
    return g && g->guides_shown;
}

ruler_scale compute_ruler_scale(int16_t units, double resolution, int16_t zoom) {
    units = valid_units(units);
    // Keeps the zoom within the nine entries of the factor table, which is indexed directly below.
    zoom = int16_t(std::clamp<int16_t>(zoom, -8, 8));
    const unit_scale& u = scales[units];
    ruler_scale s;
    s.step_units = u.step;
    s.step_pixels = units_to_pixels(s.step_units, units, resolution, 0);
    s.step_window = to_window(s.step_pixels, zoom);
    // Zoomed, the step grows by the level's factor until it spans 24 window pixels; the
    // bound keeps a degenerate resolution from looping.
    for (int i = 0; i < 64 && s.step_window < 24.0 && zoom != 0 && s.step_pixels > 0; ++i) {
        // With pixels as the unit at zoom -3, whose factor is 4, a step of 50 spans (50 + 2) / 4 =
        // 13. It grows to 200, which spans 50.5 and is enough.
        s.step_units *= factor[std::abs(zoom)];
        s.step_pixels = units_to_pixels(s.step_units, units, resolution, 0);
        s.step_window = to_window(s.step_pixels, zoom);
    }
    s.subdivisions = 0;
    // Takes the finest division whose ticks lie at least 3 window pixels apart, or the coarsest if
    // none does. An inch of 72 pixels takes 16 parts at full size (4.5 apart); at zoom -1 those
    // would be 2.75 apart, so it takes 8.
    for (int16_t parts : u.parts) {
        if (!parts) break;
        s.subdivisions = parts;
        if (to_window(s.step_pixels / parts, zoom) >= 3.0) break;
    }
    s.minor_pixels = units_to_pixels(s.step_units / s.subdivisions, units, resolution, 0);
    return s;
}

void draw_rulers(picture* p) {
    rulers_record* r = rulers_of(p);
    if (!r || !r->rulers_shown || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    const Rect port = p->port->portRect;
    const int16_t units = valid_units(r->ruler_units);
    // A picture without a usable resolution is measured at 72 pixels to the inch.
    ruler_scale sc = compute_ruler_scale(units, p->resolution > 0 ? p->resolution : 72.0, p->zoom);
    // Stored for snap_to_divisions, which therefore follows the units and zoom of the rulers last
    // drawn.
    state.major_step = sc.step_pixels;
    state.minor_division = sc.minor_pixels;
    state.subdivisions = sc.subdivisions;
    FixedPoint zero{};
    image_to_window_fixed(p, FixedPoint{r->origin_x, r->origin_y}, &zero);
    PenNormal();
    ForeColor(blackColor);
    Rect h = horizontal_strip(port), v = vertical_strip(port), c = corner_of(port);
    ClipRect(&port);
    EraseRect(&c);
    if (PicHandle pic = GetPicture(149)) DrawPicture(pic, &c);
    for (int i = 0; i < 2; ++i) {
        const bool horizontal = i == 0;
        const Rect& strip = horizontal ? h : v;
        // The previous pass left the clip on its own strip, so it is opened again before this one
        // is erased.
        ClipRect(&port);
        EraseRect(&strip);
        if (horizontal) {
            MoveTo(strip.left, int16_t(strip.bottom - 1));
            LineTo(int16_t(strip.right - 1), int16_t(strip.bottom - 1));
        } else {
            MoveTo(int16_t(strip.right - 1), strip.top);
            LineTo(int16_t(strip.right - 1), int16_t(strip.bottom - 1));
        }
        draw_graduation(p, sc, units, horizontal, strip, horizontal ? zero.x / 65536.0 : zero.y / 65536.0);
    }
    if (guides_record* g = guides_of(p); g && g->guides_shown) {
        // Marks come after both strips, since erasing a strip would remove them.
        walk_guides(g, true, [&](guide* n) { draw_guide_mark(p, n, true); return false; });
        walk_guides(g, false, [&](guide* n) { draw_guide_mark(p, n, false); return false; });
    }
    ClipRect(&port);
    SetPort(saved);
}

void draw_one_guide(picture* p, const guide* g, bool vertical) {
    // Draws in the current port, which the caller must have set to the picture's. The foreground
    // colour is restored, but the clip is left at the whole port.
    if (!p->rulers || !p->port || !g) return;
    RGBColor saved{};
    GetForeColor(&saved);
    Rect clip = guide_clip(p);
    ClipRect(&clip);
    set_colour(g->colour);
    FixedPoint a = vertical ? FixedPoint{g->position, 0} : FixedPoint{0, g->position};
    // The line spans the picture, not the window: it runs from 0 to the picture's height or width,
    // shifted into 16.16 form, and the clip cuts off the rest.
    FixedPoint b = vertical ? FixedPoint{g->position, Fixed(int32_t(p->height) << 16)}
                            : FixedPoint{Fixed(int32_t(p->width) << 16), g->position};
    Point wa{}, wb{};
    image_fixed_to_window_pt(p, a, &wa);
    image_fixed_to_window_pt(p, b, &wb);
    MoveTo(wa.h, wa.v);
    LineTo(wb.h, wb.v);
    ClipRect(&p->port->portRect);
    RGBForeColor(&saved);
}

void draw_guides(picture* p) {
    guides_record* g = guides_of(p);
    if (!g || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    // Keeps the lines out of the ruler strips; draw_one_guide sets the same clip for each guide.
    Rect clip = guide_clip(p);
    ClipRect(&clip);
    if (g->guides_shown) {
        walk_guides(g, true, [&](guide* n) { draw_one_guide(p, n, true); return false; });
        walk_guides(g, false, [&](guide* n) { draw_one_guide(p, n, false); return false; });
    }
    ClipRect(&p->port->portRect);
    SetPort(saved);
}

void rulers_mouse_down(EventRecord* event) {
    picture* p = current_picture;
    if (!p || !rulers_shown(p) || !p->guides || !p->port) return;
    // The event's point is compared with the port's rectangle directly, so it must already be in
    // window coordinates.
    const Rect port = p->port->portRect;
    const Rect h = horizontal_strip(port), v = vertical_strip(port), c = corner_of(port);
    // The top ruler creates and moves vertical guides, the left one horizontal guides.
    if (in_rect(event->where, h)) {
        press_in_ruler(p, event, true, h);
    } else if (in_rect(event->where, v)) {
        press_in_ruler(p, event, false, v);
    } else if (in_rect(event->where, c)) {
        rulers_record* r = rulers_of(p);
        if (is_double_press(event)) {
            // A double press in the corner puts the zero back at the picture's top-left.
            r->origin_x = r->origin_y = 0;
            InvalRect(&p->port->portRect);
            return;
        }
        const uint32_t start = TickCount();
        // The origin moves only after the button has been held for half a second.
        uint32_t now = start;
        while (StillDown() && now - start < 30) Delay(1, &now);
        bool moved = false;
        Point shown{};
        if (StillDown())
            if (CursHandle cross = GetCursor(crossCursor)) SetCursor(*cross);
        while (StillDown()) {
            Point m{};
            GetMouse(&m);
            // The first pass goes through even if the mouse is still, so holding the button is
            // enough to move the origin to the mouse.
            if (moved && m.h == shown.h && m.v == shown.v) continue;
            // The flag tells whether a cross-hair is on the screen; it is erased at `shown`, its
            // old place, before another is drawn.
            if (state.origin_feedback) xor_cross_hair(p, shown);
            FixedPoint image{};
            window_pt_to_image_fixed(p, m, &image);
            r->origin_x = image.x;
            r->origin_y = image.y;
            xor_cross_hair(p, m);
            state.origin_feedback = true;
            shown = m;
            moved = true;
        }
        if (state.origin_feedback) xor_cross_hair(p, shown);
        state.origin_feedback = false;
        InitCursor();
        // Without a move the origin is unchanged and nothing needs drawing again.
        if (moved) InvalRect(&p->port->portRect);
    }
}

void snap_to_divisions(const picture* p, Fixed* x, Fixed* y) {
    const rulers_record* r = rulers_of(p);
    // Until rulers have been drawn there are no steps to divide by, and the point is left as it
    // is.
    if (!r || state.major_step <= 0 || state.minor_division <= 0 || state.subdivisions <= 0) return;
    const double sub = state.major_step / state.subdivisions;
    const double ox = std::round(r->origin_x / 65536.0);
    const double dx = *x / 65536.0 - ox;
    const double n = std::trunc(dx / state.major_step);
    const double m = std::trunc((dx - n * state.major_step) / sub);
    *x = to_fixed(ox + n * state.major_step + m * sub);
    const double oy = r->origin_y / 65536.0;
    // Counts minor divisions from the origin and goes to the nearest, halves away from zero: 2.6
    // gives 3 and -2.6 gives -3.
    const double q = (*y / 65536.0 - oy) / state.minor_division;
    double count = std::trunc(q);
    if (q - count >= 0.5) count += 1;
    else if (q - count <= -0.5) count -= 1;
    *y = to_fixed(oy + count * state.minor_division);
}

void snap_to_guides(picture* p, Point* point) {
    guides_record* g = guides_of(p);
    if (!g || !point) return;
    FixedPoint image{};
    window_pt_to_image_fixed(p, *point, &image);
    // The two axes snap independently, so a point near a crossing takes both guides. An axis with
    // no guide near keeps its converted position.
    walk_guides(g, true, [&](guide* n) {
        Point w = guide_window_point(p, n, true);
        // The distance is in window pixels, so the reach feels the same at any zoom: a guide at
        // 100 catches points from 95 to 105.
        if (w.h - 6 < point->h && point->h < w.h + 6) {
            image.x = n->position;
            return true;
        }
        return false;
    });
    walk_guides(g, false, [&](guide* n) {
        Point w = guide_window_point(p, n, false);
        if (w.v - 6 < point->v && point->v < w.v + 6) {
            image.y = n->position;
            return true;
        }
        return false;
    });
    image_fixed_to_window_pt(p, image, point);
}

void snap_rect_to_guides(picture* p, Point* point, const Rect& rect, int16_t dh, int16_t dv) {
    guides_record* g = guides_of(p);
    if (!g || !point) return;
    Point image{};
    // Works in whole picture pixels, unlike snap_to_guides, so the reach of 6 covers more of the
    // window when zoomed in.
    window_to_image_pt(p, *point, &image);
    const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    auto snap_axis = [&](bool vertical, int16_t* at, int16_t d, int32_t size) {
        walk_guides(g, vertical, [&](guide* n) {
            // Adding 0x8000, half a pixel in 16.16, rounds the guide to the nearest whole pixel.
            const int32_t gp = (n->position + 0x8000) >> 16;
            const int32_t lead = *at - d, trail = *at - d + size;
            // `d` is how far the point lies inside the rectangle. The leading edge is tried first,
            // then the point, then the trailing edge. With d = 10 and the point at 103, the edge
            // is at 93; a guide at 90 moves the point to 100.
            if (std::abs(gp - lead) < 6) *at = int16_t(gp + d);
            else if (std::abs(gp - *at) < 6) *at = int16_t(gp);
            else if (std::abs(gp - trail) < 6) *at = int16_t(gp - size + d);
            else return false;
            return true;
        });
    };
    snap_axis(true, &image.h, dh, width);
    snap_axis(false, &image.v, dv, height);
    image_to_window_pt(p, image, point);
}

bool place_guide(picture* p, guide* g, bool vertical) {
    guides_record* gr = guides_of(p);
    if (!gr || !g) return false;
    const Fixed limit = Fixed(int32_t(vertical ? p->width : p->height) << 16);
    // Takes over the guide: one outside the picture is freed here, and the caller must drop its
    // pointer on false. Positions exactly on either edge are kept.
    if (g->position < 0 || g->position > limit) {
        DisposePtr(reinterpret_cast<Ptr>(g));
        return false;
    }
    insert_in_order(gr, g, vertical);
    return true;
}

guide* add_guide(picture* p, Fixed position, bool vertical) {
    guides_record* gr = guides_of(p);
    if (!gr) return nullptr;
    auto* n = static_cast<guide*>(static_cast<void*>(NewPtrClear(sizeof(guide))));
    if (!n) return nullptr;
    new (n) guide{};
    n->position = position;
    // The position is not checked against the picture here, as it is in place_guide; the caller
    // answers for it.
    insert_in_order(gr, n, vertical);
    return n;
}

bool load_rulers_section(picture* p, const uint8_t* data, int32_t size) {
    rulers_record* r = rulers_of(p);
    guides_record* g = guides_of(p);
    if (!r || !g || !data || size < 14) return false;
    // Size and units are checked before anything is stored, so a refused section leaves both
    // records unchanged. Numbers are big-endian.
    const int16_t units = int16_t(be::get16(data + 2));
    if (units < 1 || units > 5) return false;
    r->rulers_shown = data[0];
    r->snap_to_divisions = data[1];
    r->ruler_units = units;
    r->origin_x = Fixed(be::get32(data + 4));
    r->origin_y = Fixed(be::get32(data + 8));
    g->guides_shown = data[12];
    g->snap_to_guides = data[13];
    return true;
}

bool load_guides_section(picture* p, const uint8_t* data, int32_t size) {
    guides_record* g = guides_of(p);
    if (!g || !data || size < 10) return false;
    // Entries are 10 bytes: direction (1 for vertical), position, colour and lock. A partial entry
    // at the end is ignored, so 25 bytes give two guides.
    for (int32_t i = 0; i + 10 <= size; i += 10) {
        const uint8_t* d = data + i;
        auto* n = static_cast<guide*>(static_cast<void*>(NewPtrClear(sizeof(guide))));
        if (!n) break;
        new (n) guide{};
        n->position = Fixed(be::get32(d + 1));
        n->colour = be::get32(d + 5) & 0xFFFFFF;
        n->locked = d[9];
        list_node* head = list_for(g, d[0] == 1);
        // Appended in the section's own order without sorting, so the walks meet the smallest
        // first only if the section lists the largest first.
        list_insert(head->prev, &n->links);
    }
    return true;
}

void delete_all_guides(picture* p) { dispose_guides(guides_of(p)); }

void set_all_guide_colours(picture* p, uint32_t colour) {
    guides_record* g = guides_of(p);
    if (!g) return;
    for (bool vertical : {true, false})
        walk_guides(g, vertical, [&](guide* n) { n->colour = colour & 0xFFFFFF; return false; });
}

namespace {

constexpr int16_t units_dialog_id = 149;
constexpr int16_t units_popup_item = 3;
constexpr int16_t units_menu_id = 136;

}  // namespace

void ruler_units_dialog() {
    picture* p = current_picture;
    rulers_record* r = rulers_of(p);
    if (!r) return;
    DialogPtr d = get_new_dialog_centered(units_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    // Kept for cancelling, because choices in the popup are applied to the picture at once.
    const int16_t opening = r->ruler_units;
    uint16_t value = uint16_t(valid_units(r->ruler_units));
    dialog_popup popup;
    clear_dialog_popups(d);
    install_dialog_popup(&popup, d, 0, units_popup_item, kNoPopupItem, units_menu_id, nullptr, &value, nullptr, true);
    ShowWindow(d);
    outline_default_button(d);
    int16_t hit = 0;
    for (;;) {
        display_flags().modal_dialog_up = 1;
        ModalDialog(dialog_background_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == ok || hit == cancel) break;
        if (hit == units_popup_item && track_dialog_popup(&popup) > 0) {
            // The popup writes its choice into `value`; copying it over and invalidating the
            // window previews the new unit behind the dialog.
            r->ruler_units = int16_t(value);
            invalidate_window(p);
        }
    }
    if (hit == ok) {
        mark_changed(p);
    } else {
        // The picture is marked as changed only on OK; cancelling restores the unit and redraws.
        r->ruler_units = opening;
        invalidate_window(p);
    }
    // The popups were installed in this dialog, so they go before it does.
    dispose_dialog_popups(d);
    DisposeDialog(d);
}

namespace {
// The flag must belong to the current picture's records, as that is the picture redrawn and
// marked. The menu texts are set after the flip because they are read from the new state.
void toggle_and_redraw(uint8_t* flag) {
    *flag = *flag ? 0 : 1;
    invalidate_window(current_picture);
    if (current_picture) current_picture->modified = 1;
    set_rulers_item_text();
    set_guides_item_text();
    adjust_menus();
}
}  // namespace

void set_rulers_item_text() {
    MenuHandle m = GetMHandle(139);
    if (!m) return;
    // Pascal strings: the leading \x0b is the length, 11, and must change with the text.
    static const unsigned char show[] = "\x0bShow Rulers", hide[] = "\x0bHide Rulers";
    SetItem(m, 1, rulers_shown(current_picture) ? hide : show);
}

void set_guides_item_text() {
    MenuHandle m = GetMHandle(138);
    if (!m) return;
    static const unsigned char show[] = "\x0bShow Guides", hide[] = "\x0bHide Guides";
    SetItem(m, 1, guides_shown(current_picture) ? hide : show);
}

void toggle_rulers_shown() {
    // A picture without the record, or no picture at all, leaves the menus and the window
    // untouched.
    if (rulers_record* r = rulers_of(current_picture)) toggle_and_redraw(&r->rulers_shown);
}
void toggle_snap_to_divisions() {
    if (rulers_record* r = rulers_of(current_picture)) toggle_and_redraw(&r->snap_to_divisions);
}
void toggle_guides_shown() {
    if (guides_record* g = guides_of(current_picture)) toggle_and_redraw(&g->guides_shown);
}
void toggle_snap_to_guides() {
    if (guides_record* g = guides_of(current_picture)) toggle_and_redraw(&g->snap_to_guides);
}
