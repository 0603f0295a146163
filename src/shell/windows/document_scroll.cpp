#include "shell/windows/document_scroll.h"

#include <algorithm>
#include <cstdlib>

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/draw/copybits.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/rulers.h"

namespace {

scroll_tracking_state tracking;

constexpr int16_t arrow_step = 8;
constexpr int16_t least_page_step = 16;

}  // namespace

scroll_tracking_state& scroll_tracking() { return tracking; }

void reset_scroll_tracking() { tracking = scroll_tracking_state{}; }

void scroll_view_by(WindowPtr window, picture* p, int32_t dh, int32_t dv) {
    document_window_record* r = document_record(window);
    if (!r || !p || r->object.picture != p) return;
    document_view& v = r->view;
    if (v.v_pos + dv < 0) dv = -v.v_pos;
    if (v.v_end + dv > v.v_extent) dv = v.v_extent - v.v_end;
    if (v.h_pos + dh < 0) dh = -v.h_pos;
    if (v.h_end + dh > v.h_extent) dh = v.h_extent - v.h_end;
    if (dv == 0 && dh == 0) return;
    SetPort(window);
    int32_t cv = 0, ch = 0;
    scroll_origin_in_scroll_space(p, &cv, &ch);
    scroll_space_to_image(p, int64_t(cv + dv) << 16, int64_t(ch + dh) << 16, &p->view.scroll_x, &p->view.scroll_y);
    Rect area = v.visible_rect;
    refresh_view_geometry_ex(p, false);
    Rect view = p->view.view_rect;
    if (std::abs(dv) < view.bottom - view.top && std::abs(dh) < view.right - view.left) {
        Rect clip = view;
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
    case inPageUp: step = int16_t(std::min<int32_t>(-(size / 2), -least_page_step)); break;
    case inPageDown: step = int16_t(std::max<int32_t>(size / 2, least_page_step)); break;
    default: break;
    }
    tracking.part = part;
    tracking.step = step;
    tracking.last_value = GetCtlValue(c);
    tracking.control = c;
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
    int32_t pixels = (value - tracking.last_value) * r->view.scroll_divisor;
    if (GetCRefCon(control) == 0)
        scroll_view_by(w, r->object.picture, 0, pixels);
    else
        scroll_view_by(w, r->object.picture, pixels, 0);
    tracking.last_value = GetCtlValue(control);
    draw_document_update_now(w);
}
