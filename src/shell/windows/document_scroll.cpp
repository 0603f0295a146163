/*
 * Turns wheel turns, scroll-bar presses and centring requests into pixel moves of a document's
 * view. These paths end in scroll_view_by, which limits the move, shifts the pixels already on
 * screen and invalidates what is uncovered. The wheel and centring paths then set the scroll bars
 * from the new position, while scroll_action sets the bar first and scrolls by the difference. One
 * tracking record carries the pressed part, its last value and the unused remains of wheel turns
 * between calls.
 */
#include "shell/windows/document_scroll.h"

#include <algorithm>
#include <cstdlib>

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/draw/copybits.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "ui/current_document.h"
#include "platform/events/events.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/document_window.h"
#include "shell/windows/document_zoom.h"
#include "shell/windows/rulers.h"
#include "shell/windows/window_objects.h"

namespace {

scroll_tracking_state tracking;

constexpr int16_t arrow_step = 8;
constexpr int16_t least_page_step = 16;
constexpr int32_t wheel_notch_pixels = 48;  // three lines of 16

// Takes whole units of `per` out of `rest` after adding `delta` to it; the sign follows the turn.
int32_t take_whole(int32_t* rest, int32_t delta, int32_t per) {
    *rest += delta;
    // The division cuts towards zero, so the remainder keeps its sign and no part of a slow turn
    // is lost. With per 100, a rest of 80 and a delta of 50 give 1 and leave 30; a rest of 0 and a
    // delta of -250 give -2 and leave -50.
    const int32_t whole = *rest / per;
    *rest -= whole * per;
    return whole;
}

// Zooms the current document by whole notches, keeping the image point under the mouse there.
void wheel_zoom(WindowPtr w, picture* p, Point local, int16_t delta) {
    const int32_t notches = take_whole(&tracking.wheel_zoom_rest, delta, kWheelNotch);
    if (notches == 0) return;
    const int16_t level = int16_t(std::clamp<int32_t>(p->zoom + notches, -8, 8));
    if (level == p->zoom) return;
    FixedPoint under{};
    // The image point is taken before the zoom changes the mapping. Afterwards it is mapped back
    // and its drift is scrolled away: a point that moved from 100 to 120 needs a scroll of 20,
    // within the scroll limits.
    window_pt_to_image_fixed(p, local, &under);
    set_document_zoom(level, nullptr);
    Point now{};
    image_to_window_pt(p, Point{int16_t(under.y >> 16), int16_t(under.x >> 16)}, &now);
    scroll_view_by(w, p, now.h - local.h, now.v - local.v);
    update_window_scroll_bars(w);
}

}  // namespace

scroll_tracking_state& scroll_tracking() { return tracking; }

void reset_scroll_tracking() { tracking = scroll_tracking_state{}; }

void scroll_view_by(WindowPtr window, picture* p, int32_t dh, int32_t dv) {
    document_window_record* r = document_record(window);
    if (!r || !p || r->object.picture != p) return;
    document_view& v = r->view;
    // A move past either end shrinks to what is left: at position 100, -150 becomes -100.
    if (v.v_pos + dv < 0) dv = -v.v_pos;
    if (v.v_end + dv > v.v_extent) dv = v.v_extent - v.v_end;
    if (v.h_pos + dh < 0) dh = -v.h_pos;
    if (v.h_end + dh > v.h_extent) dh = v.h_extent - v.h_end;
    if (dv == 0 && dh == 0) return;
    SetPort(window);
    int32_t cv = 0, ch = 0;
    scroll_origin_in_scroll_space(p, &cv, &ch);
    scroll_space_to_image(p, int64_t(cv + dv) << 16, int64_t(ch + dh) << 16, &p->view.scroll_x, &p->view.scroll_y);
    // The old visible rectangle must be kept before the refresh replaces it: joined with the new
    // one, it covers both where the picture was and where it goes. The refresh does not
    // invalidate, or the shifted pixels would be drawn again.
    Rect area = v.visible_rect;
    refresh_view_geometry_ex(p, false);
    Rect view = p->view.view_rect;
    if (std::abs(dv) < view.bottom - view.top && std::abs(dh) < view.right - view.left) {
        Rect clip = view;
        // The clip keeps the 15-pixel rulers at the top and left from being dragged along with the
        // picture.
        if (rulers_shown(p)) {
            clip.top = int16_t(clip.top + 15);
            clip.left = int16_t(clip.left + 15);
        }
        ClipRect(&clip);
        UnionRect(&area, &v.visible_rect, &area);
        InsetRect(&area, -1, -1);
        RgnHandle uncovered = NewRgn();
        ScrollRect(&area, int16_t(-dh), int16_t(-dv), uncovered);
        if (uncovered) {
            InvalRgn(uncovered);
            DisposeRgn(uncovered);
        } else {
            InvalRect(&view);
        }
        Rect content = window->portRect;
        ClipRect(&content);
    } else {
        InvalRect(&view);
    }
}

void center_view_on_picture() {
    picture* p = current_picture;
    WindowPtr w = document_windows().current_document_window;
    document_window_record* r = document_record(w);
    if (!p || !r || r->object.picture != p) return;
    int64_t pv = 0, ph = 0;
    image_to_scroll_space(p, Fixed((int32_t(p->width) << 16) / 2), Fixed((int32_t(p->height) << 16) / 2), &pv, &ph);
    int32_t sv = 0, sh = 0;
    scroll_origin_in_scroll_space(p, &sv, &sh);
    auto round = [](int64_t x) { return int32_t((x + 0x8000) >> 16); };
    SetPort(w);
    InvalRect(&r->view.visible_rect);
    scroll_view_by(w, p, round(ph) - sh, round(pv) - sv);
    update_window_scroll_bars(w);
}

bool document_wheel(const EventRecord* event) {
    if (!event || event->what != osEvt || (event->message >> 24) != mouseWheelMessage) return false;
    WindowPtr w = nullptr;
    if (FindWindow(event->where, &w) != inContent || !w) return false;
    window_object* o = get_window_object(w);
    picture* p = o && is_window_kind(o, kind_document) ? o->picture : nullptr;
    if (!p) return false;
    SetPort(w);
    Point local = event->where;
    GlobalToLocal(&local);
    const int16_t delta = wheel_delta(event->message);
    if (event->modifiers & cmdKey) {
        if (p == current_picture && w == document_windows().current_document_window) wheel_zoom(w, p, local, delta);
        return true;
    }
    // Turning away from the user shows what lies above: the view moves up, or left.
    const bool across = wheel_horizontal(event->message) || (event->modifiers & shiftKey);
    // The turn is scaled to pixels before dividing, so half a notch already scrolls 24 pixels;
    // each direction has its own rest.
    const int32_t pixels = take_whole(&tracking.wheel_rest[across ? 1 : 0], -int32_t(delta) * wheel_notch_pixels,
                                      kWheelNotch);
    if (pixels == 0) return true;
    scroll_view_by(w, p, across ? pixels : 0, across ? 0 : pixels);
    update_window_scroll_bars(w);
    if (rulers_shown(p)) draw_rulers(p);
    return true;
}

bool document_scroll_click(WindowPtr window, Point local) {
    document_window_record* r = document_record(window);
    if (!r || !r->object.picture) return false;
    ControlHandle c = nullptr;
    int16_t part = FindControl(local, window, &c);
    if (!part || !c || (c != r->v_bar && c != r->h_bar)) return false;
    const Rect& view = r->object.picture->view.view_rect;
    int16_t size = int16_t(c == r->v_bar ? view.bottom - view.top : view.right - view.left);
    int16_t step = 0;
    switch (part) {
    case inUpButton: step = -arrow_step; break;
    case inDownButton: step = arrow_step; break;
    // Steps are scroll-bar units: half the view's pixel count for a page, but at least 16. A view
    // of 600 gives 300, one of 20 gives 16.
    case inPageUp: step = int16_t(std::min<int32_t>(-(size / 2), -least_page_step)); break;
    case inPageDown: step = int16_t(std::max<int32_t>(size / 2, least_page_step)); break;
    default: break;
    }
    tracking.part = part;
    tracking.step = step;
    tracking.last_value = GetCtlValue(c);
    tracking.control = c;
    // The thumb is followed without an action; one call at the end finds the new value in the
    // control, and step 0 leaves it as it is.
    if (part == inThumb) {
        TrackControl(c, local, nullptr);
        tracking.step = 0;
        scroll_action(c, part);
    } else {
        TrackControl(c, local, scroll_action);
    }
    tracking.control = nullptr;
    return true;
}

void scroll_action(ControlHandle control, int16_t part) {
    if (!control || part != tracking.part) return;
    WindowPtr w = (**control).contrlOwner;
    document_window_record* r = document_record(w);
    if (!r || !r->object.picture) return;
    int32_t value = std::clamp<int32_t>(int32_t(GetCtlValue(control)) + tracking.step, GetCtlMin(control),
                                        GetCtlMax(control));
    if (value == tracking.last_value) return;
    SetCtlValue(control, int16_t(value));
    // One unit stands for scroll_divisor pixels: going from 40 to 48 with a divisor of 3 scrolls
    // 24 pixels. The control's reference value is 0 for the vertical bar and 1 for the horizontal,
    // as set at opening.
    int32_t pixels = (value - tracking.last_value) * r->view.scroll_divisor;
    if (GetCRefCon(control) == 0)
        scroll_view_by(w, r->object.picture, 0, pixels);
    else
        scroll_view_by(w, r->object.picture, pixels, 0);
    tracking.last_value = GetCtlValue(control);
    // TrackControl holds the event loop during a press, so the scrolled view has to be drawn here.
    draw_document_update_now(w);
}
