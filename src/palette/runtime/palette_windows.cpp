/*
 * Gives palette records their windows and handles drawing, clicks, dragging, snapping and closing.
 * create_palette_window makes a hidden window with its window object, and place_built_palette then
 * picks the state, the size and whether it is shown. Redraws are composed in an offscreen picture
 * and copied to the window, with a last pass drawn straight on it. Clicks go from
 * palette_mouse_down to palette_hit_objects, which finds the handler in the binding tables. The
 * window methods reach the rest of the program through install_palette_window_methods.
 */
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "palette/runtime/palette_windows.h"
#include "palette/dialog_slider.h"

#include <algorithm>

#include "network/ring_session.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_menu.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/pixel_maps.h"
#include "shell/windows/floating_windows.h"
#include "shell/windows/palette_layout.h"
#include "shell/windows/window_objects.h"

namespace {

constexpr int16_t window_menu_id = 185;
constexpr int16_t ring_refused_message = 521;
constexpr int16_t title_bar = 16;  // the palettes' title bar above the content
constexpr int16_t snap_distance = 16;
constexpr int16_t controls_palette = 5;  // one state per tool

// Rectangles that merely touch do not overlap: a bottom of 10 against a top of 10 gives false. The
// result is written only when there is an overlap, and out may be null.
bool sect(const Rect& a, const Rect& b, Rect* out) {
    Rect r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom), std::min(a.right, b.right)};
    if (r.top >= r.bottom || r.left >= r.right) return false;
    if (out) *out = r;
    return true;
}

// Null means that no state is shown, and then the palette's own objects are the only ones to draw
// or click.
const std::vector<palette_object*>* state_objects(const palette_record* p) {
    return p->current_state != 0 && p->current ? &p->current->objects : nullptr;
}

void draw_pass(palette_record* p, Handle destination, const Rect& update, int pass) {
    palette_binding_tables& t = binding_tables();
    auto run = [&](const std::vector<palette_object*>& objects) {
        for (palette_object* o : objects)
            if (kind_draw_proc draw = table_entry(t.kind_draw, o->kind)) draw(o, destination, &update, pass);
    };
    // The palette's own objects come first in each pass, so those of the shown state land on top
    // where they overlap.
    run(p->objects);
    if (const auto* s = state_objects(p)) run(*s);
}

// q covers just the area r, so the plain fill starts at 0, 0 in q's own coordinates. The tiling
// calls also get r's corner in the window, which lets the pattern keep its place from one redrawn
// area to the next.
void fill_backdrop(Handle q, const Rect& r) {
    backdrop_pattern& b = backdrop(0);
    if (!b.picture) {
        Rect all{0, 0, int16_t(r.bottom - r.top), int16_t(r.right - r.left)};
        quick_pic_fill_rect(q, &all, 0xC0C0C0);
        return;
    }
    if (b.eight_bit)
        quick_pic_tile_gray(q, r.left, r.top, b.picture);
    else
        quick_pic_tile(q, r.left, r.top, b.picture);
}

// Leaves the window as the current port, which the third drawing pass in redraw_band relies on.
void copy_to_window(palette_record* p, Handle q, const Rect& r) {
    SetPort(p->window);
    PixMapHandle map = new_pixmap_32_empty();
    if (!map) return;
    const int16_t rows = int16_t(r.bottom - r.top), columns = int16_t(r.right - r.left);
    // The map merely points at the pixels that follow q's header, so q has to stay alive and in
    // place until CopyBits has finished.
    if (set_pixmap_size_and_base(map, rows, columns, *q + quick_pic_header_bytes)) {
        Rect source{0, 0, rows, columns};
        CopyBits(reinterpret_cast<const BitMap*>(*map), GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(p->window)),
                 &source, &r, ditherCopy, nullptr);
    }
    DisposePixMap(map);
}

// Redraws the visible part of the request. When the shared picture is too small or cannot be had,
// the request is cut in half by height and each half is tried again: rows 0 to 100 become 0 to 50
// and 50 to 100. The recursion ends at a single row, which is given up, or at a half outside the
// visible area.
void redraw_band(palette_record* p, const Rect& requested) {
    Rect r;
    if (!sect(requested, palette_visible_area(p), &r)) return;
    const int16_t rows = int16_t(r.bottom - r.top), columns = int16_t(r.right - r.left);
    // Four bytes a pixel plus the header, counted in 64 bits: 300 rows of 200 columns need 240000
    // bytes and the header.
    Handle q = int64_t(rows) * columns * 4 + quick_pic_header_bytes <= shared_quick_pic_bytes
                   ? begin_shared_quick_pic(rows, columns)
                   : nullptr;
    if (!q) {
        if (requested.bottom - requested.top <= 1) return;  // a single row is not split
        const int16_t middle = int16_t((requested.top + requested.bottom) / 2);
        redraw_band(p, Rect{requested.top, requested.left, middle, requested.right});
        redraw_band(p, Rect{middle, requested.left, requested.bottom, requested.right});
        return;
    }
    fill_backdrop(q, r);
    draw_pass(p, q, r, 1);
    draw_pass(p, q, r, 2);
    copy_to_window(p, q, r);
    end_shared_quick_pic();
    // Pass 3 gets no picture, so its handlers draw on the window itself. It must follow the copy,
    // which would otherwise cover what they drew.
    draw_pass(p, nullptr, r, 3);
}

window_object* object_of(palette_record* p) { return p && p->window ? get_window_object(p->window) : nullptr; }

}  // namespace

// The kind is tested before the cast, so a window of another kind gives null, as does a null
// window or one without an object.
palette_record* palette_of_window(WindowPtr w) {
    window_object* o = w ? get_window_object(w) : nullptr;
    return o && is_window_kind(o, kind_palette) ? static_cast<palette_record*>(o->palette) : nullptr;
}

// A closed state uses its closed height only when that is above 0. A state 200 high with a closed
// height of 40 measures 40 when closed; with a closed height of 0 it stays at 200. Without a
// state, height_flag chooses between the record's two heights under the same test.
void palette_window_size(const palette_record* p, int16_t* width, int16_t* height) {
    if (p->current_state != 0 && p->current) {
        const palette_state* s = p->current;
        *width = s->width;
        *height = s->closed && s->closed_height > 0 ? s->closed_height : s->height;
    } else {
        *width = p->width;
        *height = p->height_flag && p->first_height > 0 ? p->first_height : p->second_height;
    }
}

Rect palette_visible_area(const palette_record* p) {
    if (p->current_state == 0 || !p->current) return Rect{0, 0, p->second_height, p->width};
    const palette_state* s = p->current;
    const int16_t h = s->closed_height > 0 && s->closed ? s->closed_height : s->height;
    return Rect{0, 0, h, s->width};
}

// The window is created invisible, and place_built_palette shows it later. Without a saved
// location it starts at 40, 40. If the window cannot be made, the record is left unchanged and no
// window object is created.
void create_palette_window(palette_record* p) {
    Rect at;
    Point origin{40, 40};
    if (lookup_palette_location_rect(p->id, &at)) origin = Point{at.top, at.left};
    Rect bounds{origin.v, origin.h, int16_t(origin.v + p->second_height), int16_t(origin.h + p->width)};
    // Palettes 1 and 5 get the window type with a zoom box, whose clicks end in palette_zoom_box.
    const int16_t proc = (p->id == 1 || p->id == 5) ? floatZoomProc : floatProc;
    WindowPtr w = NewCWindow(nullptr, &bounds, p->title, false, proc, kFirstWindowOfClass, true, 0);
    if (!w) return;
    p->window = w;
    MoveWindow(w, origin.h, origin.v, false);
    // Owned through the window from here on; dispose_palette_window deletes it.
    auto* o = new window_object;
    init_window_object(o, kind_palette);
    o->methods.attach(o, w);
    o->palette = p;
}

void dispose_palette_window(palette_record* p) {
    if (!p || !p->window) return;
    // The object's close method runs while both the object and its window still exist; the window
    // goes last. Clearing the pointer makes a second call return at once.
    if (window_object* o = get_window_object(p->window)) {
        o->methods.close(o);
        delete o;
    }
    DisposeWindow(p->window);
    p->window = nullptr;
}

// 0 means no menu item. A torn-off palette gives 0, so check_palette_menu_item leaves the menu
// alone for it.
int16_t palette_menu_item(const palette_record* p) {
    if (!p || p->torn_off) return 0;
    return window_item_of_palette_entry(p->id);
}

int16_t check_palette_menu_item(palette_record* p, bool flag) {
    const int16_t item = palette_menu_item(p);
    if (item == 0) return 0;
    if (MenuHandle m = GetMHandle(window_menu_id)) CheckItem(m, item, flag);
    return item;
}

// Applies the saved location to a palette that has just been built. Without one, the palette keeps
// the state in its record and is shown. The state is settled first, because the window's size and
// the controls to show both depend on it.
void place_built_palette(palette_record* p) {
    palette_location e;
    const bool saved = lookup_palette_location(p->id, &e);
    switch (p->id) {
        case 1:
        case 2:
            // Palettes 1 and 2 always stand in state 0, so their saved closed mark goes into
            // height_flag instead of a state.
            p->current_state = 0;
            if (saved) p->height_flag = uint8_t(e.closed != 0);
            break;
        default:
            p->current_state = saved ? e.current_state : p->current_state;
            break;
    }
    // The controls palette shows the current tool's controls, whichever tool the record names.
    if (p->id == controls_palette && p->current_state >= 0 && p->current_state <= tool_count)
        p->current_state = current_tool();
    // Taken before the search below, which may put current_state back to 0.
    const int16_t k = p->current_state;
    if (p->id == 1) {
        select_tool(tool_brush);
        refresh_radio_group(tool_radio_group, false);
    } else if (p->id == 3) {
        // States 6 and 7 both mark choice 1 here; any other state marks the choice of its own
        // number.
        set_radio_group_choice(3, int16_t(k == 6 || k == 7 ? 1 : k), false);
    } else if (p->id == 4) {
        set_radio_group_choice(5, k, false);
    } else if (p->id == 6) {
        set_radio_group_choice(18, k, false);
    } else if (p->id == 7) {
        set_radio_group_choice(32, k, false);
    }
    // The pointer is looked up afresh from the number. A number that matches no state falls back
    // to 0, so afterwards current is null exactly when current_state is 0.
    p->current = nullptr;
    if (p->current_state != 0) {
        for (palette_state* s : p->states)
            if (s->number == p->current_state) p->current = s;
        if (!p->current) p->current_state = 0;
    }
    if (p->window) {
        if (p->current) {
            const palette_state* s = p->current;
            SizeWindow(p->window, s->width, s->closed ? s->closed_height : s->height, false);
            peek(p->window)->spareFlag = true;
            // A kind 21 object can hold a toolbox control with a visibility of its own, so the
            // controls of the state now shown have to be made visible one by one.
            for (palette_object* o : s->objects)
                if (o->kind == 21 && o->control) ShowControl(o->control);
        } else {
            SizeWindow(p->window, p->width, p->height_flag ? p->first_height : p->second_height, false);
            peek(p->window)->spareFlag = false;
        }
        // One that stood on the screen's bottom edge (the controls palette, which now shows
        // another tool) stands there again. The saved rectangle is the content's.
        if (saved) stand_on_bottom_edge(p->window, int16_t(e.rect.bottom + palette_display_origin().v + 1));
        // InvalRect works on the current port, so the port is switched first.
        SetPort(p->window);
        InvalRect(&p->window->portRect);
        set_palette_title(p);
    }
    window_object* o = object_of(p);
    if (!o) return;
    o->window_menu_item = palette_menu_item(p);
    // The menu check, the window's visibility and the object's shown field are set from this one
    // value. palette_close_box clears the same three together.
    const bool shown = saved ? e.shown != 0 : true;
    if (o->window_menu_item) check_palette_menu_item(p, shown);
    if (shown) ShowHide(p->window, true);
    o->shown = shown ? 1 : 0;
}

void tear_off_saved_states() {
    // Works on copies of the palette list and of each state list, since tearing a state off may
    // change the originals during the loop.
    std::vector<palette_record*> all = palette_list();
    for (palette_record* p : all) {
        if (p->torn_off) continue;
        std::vector<palette_state*> states = p->states;
        for (palette_state* s : states) {
            palette_location e;
            if (!lookup_state_location(p->id, s->number, &e) || !e.torn_off) continue;
            // Looks from the last object back for the kind 2 button of this state. Its choice is
            // one less than the state number, so state 3 belongs to choice 2. Only the first match
            // is changed: it is lowered and bit 0 of in_use is set.
            for (auto it = p->objects.rbegin(); it != p->objects.rend(); ++it) {
                palette_object* b = *it;
                if (b->kind == 2 && b->choice == s->number - 1) {
                    b->raised = 0;
                    b->in_use |= 1;
                    break;
                }
            }
            // The saved rectangle is relative to the display origin: with an origin 100 to the
            // right, a saved left edge of 20 becomes 120.
            Rect r = e.rect;
            const Point origin = palette_display_origin();
            OffsetRect(&r, origin.h, origin.v);
            tear_off_palette_state(p, s->number, &r, e.shown != 0);
        }
    }
}

void redraw_palette_rect(palette_record* p, const Rect* rect) {
    if (!p || !p->window || !peek(p->window)->visible || !rect) return;
    // A state number without its record would give no reliable size or objects, so nothing is
    // drawn.
    if (p->current_state != 0 && !p->current) return;
    GrafPtr saved;
    GetPort(&saved);
    redraw_band(p, *rect);
    SetPort(p->window);
}

// Unlike redraw_palette_rect, this runs pass 1 alone over the backdrop. It uses a picture of its
// own rather than the shared one and disposes of it; if none can be made, the window stays as it
// is.
void redraw_palette_background(palette_record* p, const Rect* rect) {
    if (!p || !p->window || !peek(p->window)->visible || !rect) return;
    if (p->current_state != 0 && !p->current) return;
    Rect r;
    if (!sect(*rect, palette_visible_area(p), &r)) return;
    Handle q = new_quick_pic(int16_t(r.bottom - r.top), int16_t(r.right - r.left));
    if (!q) return;
    fill_backdrop(q, r);
    draw_pass(p, q, r, 1);
    copy_to_window(p, q, r);
    DisposeHandle(q);
}

void invalidate_palette_rect(palette_record* p, const Rect* rect) {
    if (!p || !p->window) return;
    GrafPtr saved;
    GetPort(&saved);
    // InvalRect acts on the current port, so the palette's window is made current just for the
    // call and the caller's port is then put back.
    SetPort(p->window);
    InvalRect(rect);
    SetPort(saved);
}

void redraw_palette_object(palette_object* o, bool now) {
    if (!o || !o->palette) return;
    palette_record* p = o->palette;
    // The numbers must match, so an object of state 2 is left alone while state 3 is shown.
    if (o->state_number != p->current_state) return;
    if (now)
        redraw_palette_rect(p, &o->extent);
    else
        invalidate_palette_rect(p, &o->extent);
}

// Expects the point in the window's own coordinates, as it is compared with the objects'
// rectangles. Each list is searched from its end, so the object drawn last is asked first. A
// handler that returns false lets the click go on to the next object under the point.
void palette_hit_objects(palette_record* p, EventRecord* event) {
    palette_binding_tables& t = binding_tables();
    auto offer = [&](std::vector<palette_object*> objects) {  // a copy: a click may change the list
        for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
            palette_object* o = *it;
            if (!(o->flags & object_clickable) || !PtInRect(event->where, &o->rect)) continue;
            // A handler for the whole kind takes precedence. Without one, five kinds at most are
            // not looked up blindly: kinds 1, 7, 20 and 21 go by instance, so a kind 20 object
            // with instance 3 reaches script_list_pane_click.
            object_click_proc click = table_entry(t.kind_click, o->kind);
            if (!click) {
                switch (o->kind) {
                    case 1: click = table_entry(t.masked_click, o->instance); break;
                    case 7: click = table_entry(t.rect_program_click, o->instance); break;
                    case 20: click = table_entry(t.quickdraw_click, o->instance); break;
                    case 21: click = table_entry(t.scroll_bar_click, o->instance); break;
                    default: break;
                }
            }
            if (click && click(o, event)) return true;
        }
        return false;
    };
    // The palette's own objects are asked before the state's, and a click they use goes no
    // further.
    if (offer(p->objects)) return;
    if (const auto* s = state_objects(p)) offer(*s);
}

void palette_draw_method(window_object* self, EventRecord*) {
    palette_record* p = static_cast<palette_record*>(self->palette);
    if (!p || !p->window) return;
    SetPort(p->window);
    // Between BeginUpdate and EndUpdate the visible region is cut down to what needs drawing. Its
    // bounding box can take in more than that, but it keeps the redraw to one rectangle.
    Rect r = (**peek(p->window)->port.visRgn).rgnBBox;
    redraw_palette_rect(p, &r);
}

namespace {

// The object has to be in this palette and in the state now shown; one in a hidden state does not
// count.
bool shows_quickdraw_rect_5(const palette_record* p) {
    palette_object* o = registered_object(20, 5);
    return o && o->palette == p && o->state_number == p->current_state;
}

// While the ring session holds the input, the tools, brushes and controls palettes refuse
// clicks; the others take clicks in their top 50 pixels, or everywhere when they show the
// network pane.
bool ring_accepts(const palette_record* p, Point local) {
    if (ring_allows_input()) return true;
    for (int n : {1, 2, 5})
        if (palette_table_entry(n) == p) return false;
    // The point must be local to the window. Row 50 is still accepted and row 51 is not, and a
    // torn-off palette has no such strip.
    return shows_quickdraw_rect_5(p) || (!p->torn_off && local.v <= 50);
}

}  // namespace

void palette_mouse_down(window_object* self, EventRecord* event) {
    palette_record* p = static_cast<palette_record*>(self->palette);
    if (!p || !event) return;
    // The refusal comes before the window is selected, so a refused click changes neither the port
    // nor the window order.
    if (!ring_accepts(p, event->where)) {
        message_alert(ring_refused_message);
        return;
    }
    if ((p->id == 1 || p->id == 6) && in_dialog_click()) return;
    SetPort(p->window);
    select_app_window(p->window);
    mark_covered_sliders();
    palette_hit_objects(p, event);
}

void palette_set_cursor(window_object* self, EventRecord* event) {
    palette_record* p = static_cast<palette_record*>(self->palette);
    if (ring_allows_input() || !p || !event) {
        SetCursor(&kArrowCursor);
        return;
    }
    // The point arrives here in global coordinates, unlike in palette_mouse_down, and ring_accepts
    // needs a local one. GlobalToLocal uses the current port, hence the brief switch.
    Point local = event->where;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->window);
    GlobalToLocal(&local);
    SetPort(saved);
    if (ring_accepts(p, local)) {
        SetCursor(&kArrowCursor);
    } else if (CursHandle c = GetCursor(154)) {
        SetCursor(*c);
    }
}

void palette_close_box(window_object* self) {
    SetCursor(&kArrowCursor);
    palette_record* p = static_cast<palette_record*>(self->palette);
    if (!p) return;
    // A torn-off palette goes back to where it came from instead of being hidden. Neither self nor
    // p is used after that call.
    if (p->torn_off) {
        reattach_drawer(p);
        return;
    }
    // The window is only hidden, so its record and state survive until it is shown again.
    ShowHide(p->window, false);
    self->shown = 0;
    check_palette_menu_item(p, false);
    save_palette_places();
}

void palette_drag(window_object* self, EventRecord* event) {
    SetCursor(&kArrowCursor);
    palette_record* p = static_cast<palette_record*>(self->palette);
    if (!p || !event) return;
    const Rect bounds = desktop_bounds();
    DragWindow(p->window, event->where, &bounds);
    if (window_list && window_list->next != self) {
        self->methods.unlink(self, self);
        self->methods.insert(self, window_list, self);
    }
    // Snapping comes before saving, so the position stored is the one the window finally takes.
    snap_palette_window(p);
    mark_covered_sliders();
    save_palette_places();
}

// The direction of the zoom is ignored: each click switches between open and closed.
void palette_zoom_box(window_object* self, bool) {
    auto* p = static_cast<palette_record*>(self->palette);
    if (!p) return;
    toggle_palette_closed(p);
    save_palette_places();
}

namespace {

struct palette_corners {
    Point top_left, bottom_left, top_right, bottom_right;
};

// Returns the corners in global coordinates, measured round the frame: 16 above the content for
// the title bar and 4 beyond its right edge. Content 100 wide and 200 high gives local corners
// from -16 to 200 down and from 0 to 104 across. The port is left on p's window, so the caller has
// to restore it.
palette_corners corners_of(palette_record* p) {
    SetPort(p->window);
    const Rect r = p->window->portRect;
    Point tl{int16_t(r.top - title_bar), r.left}, bl{r.bottom, r.left};
    Point tr{int16_t(r.top - title_bar), int16_t(r.right + 4)}, br{r.bottom, int16_t(r.right + 4)};
    LocalToGlobal(&tl);
    LocalToGlobal(&bl);
    LocalToGlobal(&tr);
    LocalToGlobal(&br);
    return {tl, bl, tr, br};
}

// Both distances must be under 16: corners 15 apart each way are near, while 16 in either
// direction is too far.
bool near(Point a, Point b) {
    const int dv = a.v - b.v, dh = a.h - b.h;
    return dv > -snap_distance && dv < snap_distance && dh > -snap_distance && dh < snap_distance;
}

}  // namespace

void snap_palette_window(palette_record* p) {
    if (!p || !p->window) return;
    GrafPtr saved;
    GetPort(&saved);
    const palette_corners me = corners_of(p);
    const Rect port = p->window->portRect;
    const int16_t bottom = port.bottom, right = int16_t(port.right + 4);
    struct pair {
        Point palette_corners::*mine;
        Point palette_corners::*theirs;
        bool top, is_right;
    };
    // Each row names a corner of the moved palette and the corner of another that it may meet. The
    // first four rows stack the two palettes and the last four set them side by side. Rows are
    // tried in order against all the palettes, so a stacked fit wins over a side by side one, and
    // the first match ends the search.
    const pair pairs[8] = {
        {&palette_corners::top_left, &palette_corners::bottom_left, true, false},
        {&palette_corners::bottom_left, &palette_corners::top_left, false, false},
        {&palette_corners::top_right, &palette_corners::bottom_right, true, true},
        {&palette_corners::bottom_right, &palette_corners::top_right, false, true},
        {&palette_corners::top_right, &palette_corners::top_left, true, true},
        {&palette_corners::bottom_right, &palette_corners::bottom_left, false, true},
        {&palette_corners::top_left, &palette_corners::top_right, true, false},
        {&palette_corners::bottom_left, &palette_corners::bottom_right, false, false},
    };
    for (const pair& c : pairs) {
        for (palette_record* other : palette_list()) {
            if (other == p || !other->window) continue;
            const palette_corners them = corners_of(other);
            const Point target = them.*(c.theirs);
            if (!near(me.*(c.mine), target)) continue;
            // MoveWindow wants the content's top left corner, so the frame's extra is taken out
            // again. For a top right corner meeting a target at 84 down and 500 across, with
            // content 100 wide, v is 84 + 16 = 100 and h is 500 - 104 = 396.
            const int16_t v = int16_t(c.top ? target.v + title_bar : target.v - bottom);
            const int16_t h = int16_t(c.is_right ? target.h - right : target.h);
            MoveWindow(p->window, h, v, false);
            SetPort(saved);
            return;
        }
    }
    SetPort(saved);
}

// Writes into the handlers shared by the whole palette kind, not into those of one window.
// build_palette_tables calls it along with the other bindings.
void install_palette_window_methods() {
    window_methods& m = kind_handlers().palette;
    m.draw = palette_draw_method;
    m.mouse_down = palette_mouse_down;
    m.adjust_cursor = palette_set_cursor;
    m.go_away = palette_close_box;
    m.drag = palette_drag;
    m.zoom = palette_zoom_box;
}
