/*
 * Draws the strips around a document's view and answers presses in them. A press goes from
 * frame_click to a pop-up, to the tracing, grid or mask toggle, or to the scroll bars, and the
 * same rectangle functions place the icons for drawing and for hit tests. Tracing and grid are
 * display flags shared by the documents, while the mask flag belongs to a picture or its current
 * layer node. Turning on tracing or the grid by its icon clears the other, and turning on the mask
 * clears both; the plain setters do not do this.
 */
#include "shell/windows/document_icons.h"

#include "brush/stores/clone_source.h"
#include "document/movie/frame_stack.h"
#include "effects/colour/preview_tables.h"
#include "network/ring_session.h"
#include "palette/icon_strip_popup.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/menus/menus.h"
#include "selection/frisket_mode_popup.h"
#include "ui/display_flags.h"
#include "shell/commands/menu_enabling.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_maximise.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/document_window.h"
#include "shell/windows/view_mask_command.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t bar = 15;
constexpr int16_t view_menu = 174;
constexpr int16_t tracing_item = 10;
constexpr int16_t view_mask_item = 18;
constexpr int16_t input_refused_message = 521;

bool in_rect(Point p, const Rect& r) { return p.v >= r.top && p.v < r.bottom && p.h >= r.left && p.h < r.right; }

// The layer node whose mask the corner icon shows: the current node, else the picture.
uint8_t* mask_flag_of(picture* p) {
    if (p->current_cruiser) {
        // A current node of another type has no mask flag here. The null makes toggle_view_mask do
        // nothing and the corner icon show 29.
        if (p->current_cruiser->type != cruiser_picture) return nullptr;
        return &as_picture(p->current_cruiser)->mask_view;
    }
    return &p->mask_view;
}

void draw_icon(int16_t id, const Rect& r) {
    if (PicHandle pic = GetPicture(id)) DrawPicture(pic, &r);
}

void check_view_item(int16_t item, bool on) {
    if (MenuHandle m = GetMHandle(view_menu)) CheckItem(m, item, on);
}

void invalidate_visible(picture* p) {
    document_window_record* r = document_record(p->port);
    if (!r) return;
    SetPort(p->port);
    InvalRect(&r->view.visible_rect);
}

void tracing_click(picture* p, WindowPtr) { toggle_tracing_view(p); }

void grid_click(picture* p) {
    const bool on = !display_flags().grid_shown;
    set_grid_shown(on);
    if (on && display_flags().tracing_view) set_tracing_view(false);
    invalidate_visible(p);
}

void view_mask_click(picture* p, WindowPtr) {
    // The ring check is made here and not in toggle_view_mask, so code that calls the toggle
    // directly has to decide this for itself.
    if (!ring_allows_input()) {
        message_alert(input_refused_message);
        return;
    }
    toggle_view_mask(p);
}

}  // namespace

void toggle_view_mask(picture* p) {
    uint8_t* flag = p ? mask_flag_of(p) : nullptr;
    if (!flag) return;
    *flag = *flag ? 0 : 1;
    record_view_mask(*flag);
    check_view_item(view_mask_item, *flag != 0);
    // Only turning the mask on clears the other two; turning it off does not bring them back.
    if (*flag) {
        if (display_flags().tracing_view) set_tracing_view(false);
        if (display_flags().grid_shown) set_grid_shown(false);
    }
    if (p->port) {
        invalidate_visible(p);
        draw_window_icon_strip(p->port);
    }
    adjust_menus();
}

namespace {

void strip_click(int i, EventRecord* event, WindowPtr w) {
    if (i < 2) {
        if (!ring_allows_input()) {
            message_alert(input_refused_message);
            return;
        }
        frisket_mode_popup(int16_t(i));
        SetPort(w);
        Rect content = w->portRect;
        InvalRect(&content);
        draw_window_icon_strip(w);
        adjust_menus();
        return;
    }
    icon_strip_popup(event);
}

}  // namespace

bool tracing_view_allowed(const picture* p) {
    if (!p) return false;
    if (p->movie_frames) return true;
    const clone_source_state& c = clone_state();
    const picture* source = c.clone_source;
    // The source must differ from p and match it in both directions: a 640 by 480 source serves a
    // 640 by 480 picture but not a 640 by 400 one.
    return source && c.clone_aligned && source != p && source->width == p->width && source->height == p->height;
}

void toggle_tracing_view(picture* p) {
    if (!tracing_view_allowed(p)) return;
    const bool on = !display_flags().tracing_view;
    set_tracing_view(on);
    if (on && display_flags().grid_shown) set_grid_shown(false);
    frame_stack_reload_frame();
    invalidate_document_window(p);
}

void tracing_paper_click(picture* p) {
    if (p && p->port) tracing_click(p, p->port);
}

Rect strip_icon_rect(WindowPtr window, int i) {
    const Rect& c = window->portRect;
    // The step of 17 is 16 pixels of icon and 1 for the separator, so the icons start 1, 18 and 35
    // pixels from the left edge. The top 14 pixels up leaves one row of the 15-pixel strip for the
    // line above.
    auto left = int16_t(c.left + 1 + 17 * i);
    return Rect{int16_t(c.bottom - 14), left, c.bottom, int16_t(left + 16)};
}

Rect corner_icon_rect(WindowPtr window, int i) {
    const Rect& c = window->portRect;
    // Icons 14 high at steps of 15 leave one row between them for the separator: tops at 0, 15 and
    // 30.
    auto top = int16_t(c.top + 15 * i);
    return Rect{top, int16_t(c.right - 14), int16_t(top + 14), c.right};
}

int16_t strip_icon_picture(WindowPtr window, int i) {
    document_window_record* r = document_record(window);
    const picture* p = r ? r->object.picture : nullptr;
    const uint8_t draw_mode = p ? p->frisket_draw_mode : 0, display_mode = p ? p->frisket_display_mode : 0;
    switch (i) {
    // Without a record or picture both modes count as 0, which gives 20 and 23. A mode not tested
    // for falls to 22 here and to 24 for the display icon.
    case 0: return draw_mode == 0 ? 20 : draw_mode == 1 ? 21 : 22;
    case 1: return display_mode == 0 ? 23 : display_mode == 2 ? 25 : 24;
    default: return 26;
    }
}

int16_t corner_icon_picture(WindowPtr window, int i) {
    if (i == 0) return 27;
    if (i == 1) return 28;
    document_window_record* r = document_record(window);
    picture* p = r ? r->object.picture : nullptr;
    const uint8_t* flag = p ? mask_flag_of(p) : nullptr;
    return flag && *flag ? 30 : 29;
}

void draw_window_icon_strip(WindowPtr window) {
    document_window_record* r = document_record(window);
    if (!r || main_window_zoomed()) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(window);
    const Rect c = window->portRect;
    // What is drawn here stays out of the view.
    RgnHandle old_clip = NewRgn(), frame = NewRgn(), view = NewRgn();
    if (!old_clip || !frame || !view) {
        if (old_clip) DisposeRgn(old_clip);
        if (frame) DisposeRgn(frame);
        if (view) DisposeRgn(view);
        SetPort(saved);
        return;
    }
    GetClip(old_clip);
    RectRgn(frame, &c);
    Rect view_rect{c.top, c.left, int16_t(c.bottom - bar), int16_t(c.right - bar)};
    RectRgn(view, &view_rect);
    // Leaves an L-shaped region, the content less the view. For a content of 200 by 200 the view
    // taken out is 185 by 185.
    DiffRgn(frame, view, frame);
    SetClip(frame);
    PenNormal();
    if (peek(window)->hilited) {
        // DrawGrowIcon also draws the lines that bound the scroll bar strips, so the icons are
        // drawn after it.
        DrawGrowIcon(window);
        DrawControls(window);
        for (int i = 0; i < 3; ++i) {
            Rect icon = strip_icon_rect(window, i);
            draw_icon(strip_icon_picture(window, i), icon);
            // The pen hangs right of and below its point, so a line at icon.right lies just
            // outside the icon. LineTo includes its end point, hence the bottom less 1.
            MoveTo(icon.right, icon.top);
            LineTo(icon.right, int16_t(icon.bottom - 1));
        }
        for (int i = 0; i < 3; ++i) {
            Rect icon = corner_icon_rect(window, i);
            draw_icon(corner_icon_picture(window, i), icon);
            MoveTo(icon.left, icon.bottom);
            LineTo(int16_t(icon.right - 1), icon.bottom);
        }
        // The edge between the view and the corner icons.
        MoveTo(int16_t(c.right - bar), c.top);
        // The 44 is the bottom of the third corner icon, 15 * 2 + 14, and the 51 below is the
        // right edge of the third strip icon, 1 + 17 * 2 + 16. Both must follow a change to the
        // icon rectangles.
        LineTo(int16_t(c.right - bar), int16_t(c.top + 44));
        MoveTo(c.left, int16_t(c.bottom - bar));
        LineTo(int16_t(c.left + 51), int16_t(c.bottom - bar));
    } else {
        Rect bottom{int16_t(c.bottom - bar), c.left, c.bottom, c.right};
        Rect right{c.top, int16_t(c.right - bar), c.bottom, c.right};
        FillRect(&bottom, &qd.gray);
        FillRect(&right, &qd.gray);
        DrawGrowIcon(window);
    }
    SetClip(old_clip);
    DisposeRgn(old_clip);
    DisposeRgn(frame);
    DisposeRgn(view);
    SetPort(saved);
}

void frame_click(window_object* self, EventRecord* event) {
    WindowPtr w = self ? self->window : nullptr;
    picture* p = self ? self->picture : nullptr;
    if (!w || !p) return;
    const Point at = event->where;
    // The icons are not drawn on a maximised window, so a press where they would be goes straight
    // to the scroll handler.
    if (!is_maximised_child(w)) {
        for (int i = 0; i < 3; ++i) {
            if (in_rect(at, strip_icon_rect(w, i))) {
                strip_click(i, event, w);
                return;
            }
        }
        for (int i = 0; i < 3; ++i) {
            if (!in_rect(at, corner_icon_rect(w, i))) continue;
            if (i == 0)
                tracing_click(p, w);
            else if (i == 1)
                grid_click(p);
            else
                view_mask_click(p, w);
            return;
        }
    }
    document_scroll_click(w, at);
}

void set_tracing_view(bool on) {
    // The state is held in two places, which must change together. Nothing is redrawn here; that
    // is left to the caller.
    display_flags().tracing_view = on ? 1 : 0;
    display().tracing_view_on = on;
    check_view_item(tracing_item, on);
}

void set_grid_item_text() {
    MenuHandle m = GetMHandle(137);
    if (!m) return;
    // The leading byte is the length, nine characters in both texts, and must change with the
    // wording. A hex escape also swallows hex digits that follow it, so a text starting with A to
    // F would need its string split.
    static const unsigned char show[] = "\x09Show Grid", hide[] = "\x09Hide Grid";
    SetItem(m, 1, display_flags().grid_shown ? hide : show);
}

void set_grid_shown(bool on) {
    display_flags().grid_shown = on ? 1 : 0;
    set_grid_item_text();
    // The grid flag is not kept per picture, so redrawing just the current window would leave the
    // others out of date.
    invalidate_all_documents();
}

void invalidate_all_documents() {
    GrafPtr saved;
    GetPort(&saved);
    for (picture* p : document_windows().open_documents) {
        if (!p || !p->port) continue;
        SetPort(p->port);
        Rect content = p->port->portRect;
        InvalRect(&content);
    }
    SetPort(saved);
}
