/*
 * Turns a mouse drag, or a make_shape script command, into a rectangle or oval in the current
 * picture. The drag maps each mouse position to picture coordinates and shows an exclusive-or
 * marquee; on release the marquee is erased and the shape is built. Script playback builds its
 * node from the recorded fields, and both ways meet in add_new_shape, which does the colouring,
 * recording, undo, linking and selection. The marquee on screen is remembered in file-level state,
 * because erasing it means drawing exactly the same thing again.
 */
#include "shape/shape_tool.h"

#include <algorithm>
#include <cstdio>

#include "colour/current_colors.h"
#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/selection_state.h"
#include "shape/control_point_tool.h"
#include "shape/shape_creation.h"
#include "shape/shape_defaults.h"
#include "shape/shape_node.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/rulers.h"
#include "shell/windows/window_objects.h"

namespace {

// What was last drawn and in which picture. An erase uses these values, not the caller's, since
// only an identical second drawing restores the pixels.
struct marquee_state {
    bool shown = false;
    Rect rect{};
    int16_t type = 0;
    picture* owner = nullptr;
};
marquee_state marquee;

// Serves for drawing and erasing alike: in patXor mode the second pass undoes the first. A picture
// without a port is skipped.
void draw_marquee(picture* p, const Rect& r, int16_t type) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    Rect clip = p->view.view_rect;
    ClipRect(&clip);
    PenNormal();
    PenMode(patXor);
    switch (type) {
    // Type 100 skips the mapping the other types go through, so its numbers are used directly as
    // window coordinates.
    case 100:
        FrameRect(&r);
        break;
    case 101: {
        Rect w{};
        image_rect_to_window(p, &r, &w);
        FrameRect(&w);
        break;
    }
    case 102: {
        // A closed polyline of 51 points through the mapped centre, radii half the mapped
        // height and width less one zoom step.
        Rect w{};
        image_rect_to_window(p, &r, &w);
        const int16_t step = p->zoom > 0 ? zoom_factor(p->zoom) : 1;
        // The sum of two edges shifted by 15 is their middle in 16.16: edges 10 and 21 give 31 <<
        // 15, which is 15.5.
        const Fixed cx = (Fixed(w.left) + w.right) << 15, cy = (Fixed(w.top) + w.bottom) << 15;
        // The floor of 0 matters when the mapped rectangle is narrower than the step: width 4 with
        // step 8 would give a negative radius.
        const Fixed rx = std::max<Fixed>(0, ((Fixed(w.right) - w.left - step) << 16) / 2);
        const Fixed ry = std::max<Fixed>(0, ((Fixed(w.bottom) - w.top - step) << 16) / 2);
        for (int i = 0; i <= 50; ++i) {
            // A full turn is about 411775 in 16.16 radians, and a fiftieth of it about 8235, so
            // point 50 comes back to the start and closes the outline.
            const Fixed angle = Fixed(i) * 8235;
            const int16_t x = int16_t((cx + FracMul(rx, FracCos(angle))) >> 16);
            const int16_t y = int16_t((cy + FracMul(ry, FracSin(angle))) >> 16);
            if (i == 0) MoveTo(x, y);
            else LineTo(x, y);
        }
        break;
    }
    case 103: {
        Point a{}, b{};
        // The corners are used unsorted, so a line can slope either way. Point takes the vertical
        // coordinate first.
        image_to_window_pt(p, Point{r.top, r.left}, &a);
        image_to_window_pt(p, Point{r.bottom, r.right}, &b);
        MoveTo(a.h, a.v);
        LineTo(b.h, b.v);
        break;
    }
    default:
        text_alert("shape_xor_marquee got invalid shapeType");
        break;
    }
    PenNormal();
    // The clip is opened to the whole coordinate range; the one the port had before is not
    // restored.
    Rect all{-32768, -32768, 32767, 32767};
    ClipRect(&all);
    SetPort(saved);
}

void record_make_shape(int16_t type, const Rect& r, int16_t flags) {
    record_header(id_make_shape, 0, 20);
    // The field order is the record's layout; the parse and play branches of make_shape depend on
    // the same order.
    const int16_t fields[6] = {type, r.top, r.left, r.bottom, r.right, flags};
    record_bytes(fields, sizeof fields, bo_short);
}

// What a new shape does once made: bounds, record, undo, the layer list, selection.
shape_node* add_new_shape(shape_node* s, const Rect& rect, uint32_t flags) {
    picture* p = current_picture;
    const shape_settings& settings = current_shape_settings();
    // Only the closed-path flags count here. With a flag off, the node keeps the colour
    // make_shape_node gave it.
    if (settings.flags & settings_fill_closed) s->fill_colour = current_colors().current_color;
    if (settings.flags & settings_stroke_closed) s->stroke_colour = current_colors().current_color;
    compute_shape_bounds(s);
    record_make_shape(int16_t(s->shape_type), rect, int16_t(flags));
    begin_object_undo(id_make_shape);
    // The list is a ring closed by p->node.children, so prev is its last item. The cast in the
    // loop below needs the links at the very start of a cruiser.
    list_insert(p->node.children.prev, &s->node.links);
    undo_log_object_added(&s->node);
    // The least of selecting it: it alone is selected and current.
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        reinterpret_cast<cruiser*>(n)->selected = 0;
    // Set after the loop, which also clears the new node because it is already linked.
    s->node.selected = 1;
    set_current_cruiser(p, &s->node);
    p->modified = 1;
    refresh_floater_controls(1);
    invalidate_image_rect(p, &s->node.bounds);
    InitCursor();
    adjust_menus();
    return s;
}

Point picture_point(picture* p, Point local) {
    Point image{};
    window_to_image_pt(p, local, &image);
    // The far edges are allowed, not just the last pixel: in a picture 640 wide, a drag to 700
    // gives 640.
    image.h = int16_t(std::clamp<int>(image.h, 0, p->width));
    image.v = int16_t(std::clamp<int>(image.v, 0, p->height));
    return image;
}

// The mouse snapped to the guides when the picture shows them.
Point snapped_mouse(picture* p, Point m) {
    if (snapping_to_guides(p)) snap_to_guides(p, &m);
    return m;
}

// Key code 56 is byte 56 / 8 = 7, bit 0 of the map. The keyboard is read at each call, so shift
// can change during a drag.
bool shift_held() {
    KeyMap keys;
    GetKeys(keys);
    return (keys[7] & 0x01) != 0;  // key code 56
}

// The read-outs show the rectangle being dragged, the picture's own selection untouched.
void show_dragged_rect(picture* p, const Rect& r) {
    // The read-outs take no rectangle of their own, so it is lent through the picture's node. Both
    // fields must be put back before returning.
    const Rect bounds = p->node.bounds;
    const uint8_t selected = p->node.selected;
    p->node.bounds = r;
    p->node.selected = 1;
    refresh_selection_readouts(1);
    p->node.bounds = bounds;
    p->node.selected = selected;
}

Rect rect_from(Point a, Point b, bool square, int16_t step) {
    if (square) {
        // The longer side wins and the drag's direction is kept: from (10, 10) to (30, 15) the
        // side is 20 and the corner becomes (30, 30).
        const int side = std::max(std::abs(b.h - a.h), std::abs(b.v - a.v));
        b.h = int16_t(a.h + (b.h < a.h ? -side : side));
        b.v = int16_t(a.v + (b.v < a.v ? -side : side));
    }
    Rect r{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
    // Makes the rectangle take in the pixel under the mouse: equal points give a rectangle of step
    // by step, not an empty one.
    r.bottom = int16_t(r.bottom + step);
    r.right = int16_t(r.right + step);
    return r;
}

}  // namespace

void shape_xor_marquee(const Rect& rect, bool erase_only, int16_t type) {
    picture* p = current_picture;
    // The old marquee goes first, in the picture that owns it, even when no picture is current
    // now.
    if (marquee.shown) {
        draw_marquee(marquee.owner, marquee.rect, marquee.type);
        marquee.shown = false;
    }
    if (erase_only || !p) return;
    draw_marquee(p, rect, type);
    marquee = marquee_state{true, rect, type, p};
}

shape_node* create_shape_from_drag(const Rect& rect, uint16_t type) {
    if (!current_picture) return nullptr;
    const int16_t n = (type == shape_type_rectangle || type == shape_type_oval) ? 4 : 0;
    shape_node* s = make_shape_node(&rect, type, n, shape_filled);
    if (!s) {
        message_alert(249);
        return nullptr;
    }
    // The same flags go to the node and to the record, so playing the record builds the same kind
    // of node.
    return add_new_shape(s, rect, shape_filled);
}

void track_shape_tool(window_object* self, EventRecord* event, int16_t) {
    picture* p = self->picture;
    if (!p || !self->window) return;
    if (event->modifiers & cmdKey) {
        control_point_tool_mouse_down(event);
        return;
    }
    if (CursHandle cross = GetCursor(crossCursor)) {
        SetCursor(*cross);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(cross));
    }
    const uint16_t type = tool11_variant() == 1 ? shape_type_oval : shape_type_rectangle;
    // Zoomed out, one window pixel covers several picture pixels, and the rectangle grows by that
    // many.
    const int16_t step = p->zoom < 0 ? zoom_factor(p->zoom) : 1;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(self->window);
    const Point start = picture_point(p, snapped_mouse(p, event->where));
    Point last = start;
    Rect r = rect_from(start, start, false, step);
    bool moved = false;
    while (StillDown()) {
        Point m{};
        GetMouse(&m);
        const Point at = picture_point(p, snapped_mouse(p, m));
        // The test on moved lets the first pass draw a marquee even if the mouse has not left the
        // starting point.
        if (at == last && moved) continue;
        last = at;
        moved = true;
        r = rect_from(start, at, shift_held(), step);
        shape_xor_marquee(r, false, int16_t(type));
        show_dragged_rect(p, r);
    }
    // The mouse may have moved between the last pass of the loop and the release.
    Point m{};
    GetMouse(&m);
    last = picture_point(p, snapped_mouse(p, m));
    // The shape made is the one the marquee showed: a square while shift is held.
    r = rect_from(start, last, shift_held(), step);
    // Erased before deselecting and adding the shape, since exclusive-or over repainted pixels
    // would leave marks.
    shape_xor_marquee(r, true, int16_t(type));
    SetPort(saved);
    // The step is taken off so that the size test sees the distance dragged, and added again
    // below. A plain click measures 0 by 0 and makes nothing; a drag of 2 by 0 is enough.
    r.bottom = int16_t(r.bottom - step);
    r.right = int16_t(r.right - step);
    const bool big_enough = r.bottom - r.top >= 2 || r.right - r.left >= 2;
    // Done whatever the size, so a plain click with the tool just drops the selection.
    if (get_selection_kind(p, nullptr, nullptr)) deselect_picture(p);
    if (big_enough) {
        r.bottom = int16_t(r.bottom + step);
        r.right = int16_t(r.right + step);
        create_shape_from_drag(r, type);
    }
    refresh_selection_readouts(0);
}

bool make_shape(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("make_shape", make_shape);
        register_command(id_make_shape, make_shape, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t f[6];
        // The arguments must come in this order. The chain stops at the first failure, and nothing
        // is emitted until the whole line has been read.
        if (!read_short_arg(c, "type", &f[0], 101, 102) || !read_short_arg(c, "top", &f[1], 1, 0) ||
            !read_short_arg(c, "left", &f[2], 1, 0) || !read_short_arg(c, "bottom", &f[3], 1, 0) ||
            !read_short_arg(c, "right", &f[4], 1, 0) || !read_short_arg(c, "flags", &f[5], 1, 0) ||
            !expect_end_of_line(c))
            return false;
        emit_header(s, id_make_shape, 0, 20);
        session_put_bytes(s, f, sizeof f, bo_short);
        return true;
    }
    case op_print:
    case op_play:
    case op_describe: {
        // Taken before the fields are read, as describe finds each field from it: bottom, index 3,
        // is at address + 6.
        const uint32_t address = session_get_address(s);
        int16_t f[6];
        if (session_get_bytes(s, f, sizeof f, bo_short)) return false;
        if (op == op_print) {
            char line[128];
            // Writes the keywords in the order the parse branch reads them, so a printed line can
            // be parsed again.
            std::snprintf(line, sizeof line, "make_shape type %d top %d left %d bottom %d right %d flags %d\n", f[0],
                          f[1], f[2], f[3], f[4], f[5]);
            write_script_text_line(line);
            return true;
        }
        if (op == op_describe) {
            const int16_t labels[6] = {351, 82, 83, 84, 85, 95};
            for (int i = 0; i < 6; ++i)
                if (!describe_param_int16(labels[i], address + uint32_t(2 * i), 0)) return false;
            return true;
        }
        // Only rectangles and ovals are made; anything else in a script is refused.
        if ((f[0] != shape_type_rectangle && f[0] != shape_type_oval) || !current_picture) return false;
        const Rect r{f[1], f[2], f[3], f[4]};
        // Going through uint16_t stops sign extension: a stored -32768 becomes 0x8000, not
        // 0xFFFF8000.
        shape_node* shape = make_shape_node(&r, uint16_t(f[0]), 4, uint32_t(uint16_t(f[5])));
        if (!shape) {
            message_alert(249);
            return false;
        }
        // The record holds no colours, so a played shape takes those of the settings and current
        // colour at that moment.
        add_new_shape(shape, r, uint32_t(uint16_t(f[5])));
        return true;
    }
    default:
        return true;
    }
}
