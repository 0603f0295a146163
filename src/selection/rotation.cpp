/*
 * Turns the current floater, for a dialog and a script command that share one rotation_state. Each
 * stores degrees there and calls apply_rotation, which sends shapes to another routine and gives
 * an image to rotate_picture. That makes a new picture by running shear_row over rows, columns and
 * rows again, and replace_floater_at then swaps it in for the old floater. Angles in the state run
 * counter-clockwise while rotate_quad turns clockwise, so the dialog negates them for its outline.
 */
#include "selection/rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "base/number_text.h"
#include "effects/texture/distort_services.h"
#include "platform/draw/pens.h"
#include "platform/draw/shapes.h"
#include "platform/draw/ports.h"
#include "selection/floating.h"
#include "selection/frisket.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "ui/menu_requests.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"
#include "shape/shape_transforms.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/number_fields.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr uint16_t id_rotate = 44;
constexpr uint32_t rotate_length = 12;
constexpr int16_t messages_list = 1, rotating_message = 100;
constexpr int16_t no_memory_message = 249;
constexpr double degrees_to_radians = 0.017453292519943295;

rotation_state state;

// The frisket point map of a turn: from the source centre, through the matrix, to the
// result centre (16.16).
struct frisket_turn {
    Fixed source_cx, source_cy, result_cx, result_cy;
    Fixed c, s;
};

// With y growing downward this turns counter-clockwise: for a quarter turn c is 0 and s is 65536,
// so a point 10 to the right of the source centre lands 10 above the result centre.
FixedPoint turn_point(FixedPoint p, const void* context) {
    const auto* t = static_cast<const frisket_turn*>(context);
    const Fixed x = p.x - t->source_cx, y = p.y - t->source_cy;
    return FixedPoint{FixMul(x, t->c) + FixMul(y, t->s) + t->result_cx, FixMul(x, -t->s) + FixMul(y, t->c) + t->result_cy};
}

uint32_t with_mask(uint32_t p, bool outside) { return (p & 0x00FFFFFFu) | (outside ? 0xFF000000u : 0); }

// Pixels uncovered by the shears get mask 255 only when item masking is on with sense 0; with
// masking off they get 0.
bool outside_edge_of(const picture* f) { return f->item_masking_on && !f->item_masking_sense; }

// Frees what rotate_picture made so far.
struct rotate_buffers {
    Ptr a = nullptr, b = nullptr;
    picture *p1 = nullptr, *p2 = nullptr;
    ~rotate_buffers() {
        if (a) DisposePtr(a);
        if (b) DisposePtr(b);
        release_picture(p1);
        release_picture(p2);
    }
};

void copy_floater_attributes(picture* to, const picture* from) {
    to->feather_applied = from->feather_applied;
    to->feather = from->feather;
    to->mask_border = from->mask_border;
    to->mask_border_min = from->mask_border_min;
}

void put(script_session* s, const void* data, uint16_t n, int16_t type) {
    if (s)
        session_put_bytes(s, data, n, type);
    else
        record_bytes(data, n, type);
}
void put_rotate(script_session* s, float angle) {
    if (s)
        emit_header(s, id_rotate, 0, rotate_length);
    else
        record_header(id_rotate, 0, rotate_length);
    put(s, &angle, 4, bo_float);
}

}  // namespace

rotation_state& rotation() { return state; }

// Splits the offset into whole pixels k and a fraction f, places the source k pixels along and
// blends neighbours for f. Left fill, source and right fill are written in that order with pos
// running up to m, so no destination pixel stays unset.
void shear_row(const uint32_t* src, int32_t n, int32_t m, double offset, uint32_t* dst, bool outside_edge) {
    if (m <= 0) return;
    if (n <= 0) {
        std::fill(dst, dst + m, outside_edge ? 0xFF000000u : 0u);
        return;
    }
    // The cast cuts toward zero, so a negative offset needs one less: -0.75 is cast to 0,
    // corrected to k = -1 and leaves f = 0.25.
    int64_t k = int64_t(offset);
    if (double(k) > offset) --k;  // the floor
    const double f = offset - double(k);
    // The destination position after the last source pixel.
    const int64_t end = std::clamp<int64_t>(int64_t(n) + k, 0, m);
    if (k < 0) {
        // When the shift runs past the whole source, one pixel is kept so that src[0] can still be
        // read for the edge colour; end is then 0 and the row is all tail.
        const int64_t skip = std::min<int64_t>(-k, n - 1);  // the last source pixel always stays
        src += skip;
        n -= int32_t(skip);
    }
    const uint32_t edge = with_mask(src[0], outside_edge);
    const uint32_t edge_mask = outside_edge ? 0xFF000000u : 0u;
    int64_t pos = 0;
    if (k > 0) {
        const int64_t fill = std::min<int64_t>(k, m);
        std::fill(dst, dst + fill, edge);
        pos = fill;
    }
    uint32_t last = src[0];
    if (f == 0) {
        for (int32_t i = 0; pos < end && i < n; ++i, ++pos) dst[pos] = last = src[i];
    } else {
        // The weight 1 - f in 65536ths: f = 0.25 gives 49152, for a destination pixel that falls a
        // quarter pixel short of src[i + 1].
        const auto w = uint16_t(int32_t((1.0 - f) * 65536.0));
        if (pos < end) {
            // The colour bits of edge_mask are black, so at both rims only the blended mask byte
            // is used and the colour stays that of the source pixel.
            dst[pos++] = (src[0] & 0x00FFFFFFu) | (blend_argb_dithered(edge_mask, src[0], w) & 0xFF000000u);
            int32_t i = 0;
            for (; pos < end && i + 1 < n; ++i, ++pos) dst[pos] = blend_argb_dithered(src[i], src[i + 1], w);
            last = src[std::min(i + 1, n - 1)];
            if (pos < m) dst[pos++] = (last & 0x00FFFFFFu) | (blend_argb_dithered(last, edge_mask, w) & 0xFF000000u);
        }
    }
    const uint32_t tail = with_mask(last, outside_edge);
    while (pos < m) dst[pos++] = tail;
}

picture* rotate_picture(picture* f, double angle, uint8_t keep_mask) {
    if (!f || f->node.type == cruiser_shape) {
        text_alert("rotate_picture() called on a shape, OK to continue");
        return nullptr;
    }
    if (f->node.type != cruiser_picture) return nullptr;  // groups are not turned here
    while (angle < -M_PI) angle += 2 * M_PI;
    while (angle > M_PI) angle -= 2 * M_PI;
    const int32_t H = f->height, W = f->width;
    if (H <= 0 || W <= 0) return nullptr;
    // Built before the half turn is taken out of the angle, because the frisket points make the
    // whole turn in one step. W * 32768 is half the width in 16.16: 100 pixels give 3276800, which
    // is 50.0.
    frisket_turn turn{W * 32768, H * 32768, 0, 0, Fixed(std::cos(angle) * 65536 + 0.5), Fixed(std::sin(angle) * 65536 + 0.5)};
    bool half_turn = false;
    // Up to a quarter turn either way tan(angle / 2) is at most 1 in size. Beyond that, reading
    // the rows bottom up and reversed makes a half turn and the shears do the rest: 135 degrees
    // become -45.
    if (angle > M_PI / 2) {
        angle -= M_PI;
        half_turn = true;
    } else if (angle < -M_PI / 2) {
        angle += M_PI;
        half_turn = true;
    }
    const double s = std::sin(angle), t = std::tan(angle / 2), u = std::tan(std::fabs(angle) / 2);
    const double c1 = std::cos(std::fabs(angle)), s1 = std::sin(std::fabs(angle));
    // The size after each pass; the added 1 keeps the cast below from losing a part pixel. W = 100
    // and H = 50 at 30 degrees give 114.4, 94.3 and 112.6, cast to 114, 94 and 112.
    const double w1 = W + H * u + 1, h2 = H * c1 + W * s1 + 1, w2 = W * c1 + H * s1 + 1;
    // A turn whose result passes 32,767 pixels a side is refused.
    if (w1 > 32767 || h2 > 32767 || w2 > 32767) {
        message_alert(no_memory_message);
        return nullptr;
    }
    const int32_t W1 = int32_t(w1), H2 = int32_t(h2), W2 = int32_t(w2);
    turn.result_cx = W2 * 32768;
    turn.result_cy = H2 * 32768;
    rotate_buffers m;
    m.p1 = new_picture(int16_t(H), int16_t(W1));
    m.a = NewPtr(Size(std::max({W, H, W1})) * 4);
    m.b = NewPtr(Size(std::max({W1, H2, W2})) * 4);
    if (!m.p1 || !m.a || !m.b) {
        message_alert(no_memory_message);
        return nullptr;
    }
    auto* a = reinterpret_cast<uint32_t*>(m.a);
    auto* b = reinterpret_cast<uint32_t*>(m.b);
    const bool edge = outside_edge_of(f);
    Str255 text;
    GetIndString(text, messages_list, rotating_message);
    progress_start(text);
    // A negative angle has a negative step t, so it starts high and comes down to about 0 at the
    // last row, which keeps pixels from going off the left side. At -30 degrees H = 50 starts at
    // 13.13.
    double offset = angle < 0 ? (H - 1) * u : 0;
    for (int32_t r = 0; r < H; ++r) {
        if (half_turn) {
            read_tile_row(&f->canvas, int16_t(H - 1 - r), 0, int16_t(W), a);
            std::reverse(a, a + W);
        } else {
            read_tile_row(&f->canvas, int16_t(r), 0, int16_t(W), a);
        }
        shear_row(a, W, W1, offset, b, edge);
        write_tile_row(&m.p1->canvas, int16_t(r), 0, int16_t(W1), b);
        // Each pass has a third of the 0 to 65535 progress range, the later two starting from
        // 21845 and 43690. Only in this pass does a true answer stop the turn.
        if (progress_update(uint16_t(int64_t(r) * 65536 / (3 * H)))) {
            progress_end();
            set_user_abort(0);  // honoured
            return nullptr;
        }
        offset += t;
    }
    m.p2 = new_picture(int16_t(H2), int16_t(W1));
    if (!m.p2) {
        progress_end();
        message_alert(no_memory_message);
        return nullptr;
    }
    // Each column goes up by s more than the one before. At 30 degrees and W = 100 the offset
    // starts at 49.5 and reaches 0 at column 99; the columns beyond it have negative offsets.
    offset = angle >= 0 ? (W - 1) * s : (H - 1) * u * s;
    for (int32_t c = 0; c < W1; ++c) {
        read_tile_column(&m.p1->canvas, 0, int16_t(c), int16_t(H), a);
        shear_row(a, H, H2, offset, b, edge);
        write_tile_column(&m.p2->canvas, 0, int16_t(c), int16_t(H2), b);
        progress_update(uint16_t(int64_t(c) * 65536 / (3 * W1) + 21845));
        offset -= s;
    }
    // Released before p3 is made, so no more than two work pictures exist at once, and cleared so
    // the destructor does not release it again.
    release_picture(m.p1);
    m.p1 = nullptr;
    picture* p3 = new_picture(int16_t(H2), int16_t(W2));
    if (!p3) {
        progress_end();
        message_alert(no_memory_message);
        return nullptr;
    }
    // For a positive angle the offset is 0 at height (W - 1) * s, where the second pass put the
    // source's top left corner, so that corner lands in column 0.
    offset = angle >= 0 ? -(W - 1) * s * t : (H2 - 1) * u - (W - 1) * s * t;
    for (int32_t r = 0; r < H2; ++r) {
        read_tile_row(&m.p2->canvas, int16_t(r), 0, int16_t(W1), a);
        shear_row(a, W1, W2, offset, b, edge);
        write_tile_row(&p3->canvas, int16_t(r), 0, int16_t(W2), b);
        progress_update(uint16_t(std::min<int64_t>(65535, int64_t(r) * 65536 / (3 * H2) + 43690)));
        offset += t;
    }
    progress_end();
    Rect touched{0, 0, int16_t(H2), int16_t(W2)};
    if (!list_is_empty(&f->frisket_list)) {
        // The sheared mask bytes are overwritten when the mask is not kept; settle_rendered_mask
        // below is passed true in just this case.
        if (!keep_mask) fill_mask_rect(p3, Rect{0, 0, int16_t(H2), int16_t(W2)}, false);
        if (copy_frisket_list(&p3->frisket_list, &f->frisket_list)) {
            // The list is circular and ends at its own head. The bounds are computed afterwards
            // because the points move here.
            for (list_node* n = p3->frisket_list.next; n != &p3->frisket_list; n = n->next)
                map_frisket_points(as_frisket(n), turn_point, &turn);
            compute_frisket_list_bounds(&p3->frisket_list);
        }
        copy_floater_attributes(p3, f);
    }
    settle_rendered_mask(p3, !keep_mask && !list_is_empty(&f->frisket_list), touched);
    return p3;
}

void replace_floater_centred(picture* doc, picture* old_floater, picture* fresh, uint16_t command_id, bool set_masking) {
    const Rect& o = old_floater->node.bounds;
    // The halved difference is cut toward zero: an old height of 50 and a new one of 61 give -5,
    // so the top moves up 5 and the bottom down 6.
    const int16_t top = int16_t(o.top + (old_floater->height - fresh->height) / 2);
    const int16_t left = int16_t(o.left + (old_floater->width - fresh->width) / 2);
    replace_floater_at(doc, old_floater, fresh, Rect{top, left, int16_t(top + fresh->height), int16_t(left + fresh->width)},
                       command_id, set_masking);
}

void replace_floater_at(picture* doc, picture* old_floater, picture* fresh, const Rect& bounds, uint16_t command_id,
                        bool set_masking) {
    const bool recorded = begin_undo(doc, 8, command_id);
    undo_record* r = recorded ? newest_undo_record(doc) : nullptr;
    erase_marquee();
    // The new node goes in beside the old one before the old is taken out, so the floater keeps
    // its place in the layer order.
    list_insert(&old_floater->node.links, &fresh->node.links);
    list_remove(&old_floater->node.links);
    set_current_cruiser(doc, &fresh->node);
    fresh->node.bounds = bounds;
    fresh->item_masking_on = set_masking ? 1 : old_floater->item_masking_on;
    fresh->item_masking_sense = old_floater->item_masking_sense;
    fresh->background_masking_on = 0;
    fresh->background_masking_sense_inverted = 0;
    fresh->composite_method = old_floater->composite_method;
    fresh->opacity = old_floater->opacity;
    fresh->feather_applied = old_floater->feather_applied;
    fresh->feather = old_floater->feather;
    fresh->mask_changed = old_floater->mask_changed;
    fresh->node.visible = old_floater->node.visible;
    std::memcpy(fresh->node.name, old_floater->node.name, sizeof fresh->node.name);
    fresh->node.selected = 1;
    // The undo record takes over the old floater. Without a record nothing here would hold it, so
    // it is disposed of; callers must not use old_floater after this call.
    if (r) {
        r->node_link = &fresh->node;
        r->saved_node = &old_floater->node;
    } else {
        dispose_cruiser(&old_floater->node);
    }
    if (cruiser* g = top_level_ancestor(doc, &fresh->node); g && g != &fresh->node) update_group_bounds(g);
    // The window rectangle is derived from the document's bounds, so these must take the floater's
    // new bounds first.
    doc->node.bounds = fresh->node.bounds;
    image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
    invalidate_floater_area(doc, &fresh->node);
}

bool apply_rotation() {
    picture* doc = current_picture;
    if (!doc || !doc->current_cruiser) return false;
    cruiser* c = doc->current_cruiser;
    if (c->type == cruiser_shape || group_holds_only_shapes(c)) {
        const bool turned = turn_selected_shapes(double(state.angle) * degrees_to_radians, id_rotate);
        adjust_menus();
        return turned;
    }
    if (c->type != cruiser_picture) return false;  // a group of images is not turned
    picture* f = as_picture(c);
    // Marks the old area for redraw while the floater still has its old bounds; replace_floater_at
    // does the same for the new area.
    invalidate_floater_area(doc, c);
    uint8_t keep_mask = 0;
    const bool had_friskets = !list_is_empty(&f->frisket_list);
    // With friskets, mask_changed or all of them being flagged keeps the mask bytes; without
    // friskets, item masking being on does.
    keep_mask = had_friskets ? f->mask_changed : f->item_masking_on;
    if (!keep_mask && had_friskets && all_friskets_flagged(&f->frisket_list)) keep_mask = 1;
    // Gives rotate_picture a frisket to turn, so a plain rectangle also gets an outline at the new
    // angle.
    if (!had_friskets) add_picture_rect_frisket(doc, f);
    ensure_selection_tool();
    picture* turned = rotate_picture(f, double(state.angle) * degrees_to_radians, keep_mask);
    if (!turned) {
        adjust_menus();
        return false;
    }
    // Read now, because f may be disposed of in the replacement.
    const uint8_t old_sense = f->item_masking_sense;
    replace_floater_centred(doc, f, turned, id_rotate, true);
    // Overrides the sense replace_floater_at copied. Without friskets it is 0 only if masking was
    // on with sense 0, the case in which the uncovered corners got mask 255; otherwise it is 1.
    turned->item_masking_sense = had_friskets ? old_sense : (keep_mask && !old_sense) ? 0 : 1;
    doc->modified = 1;
    adjust_menus();
    return true;
}

void record_rotate() { put_rotate(nullptr, state.angle); }

// Parsing writes a header and a float into the session; print, play and describe each read that
// float back with the same size and type.
bool rotate_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    float angle = 0;
    switch (op) {
    case op_register:
        register_keyword("rotate", rotate_command);
        register_command(id_rotate, rotate_command, 10);
        return true;
    case op_parse: {
        double v = 0;
        char** c = handler_cursor(arg);
        if (!read_double_arg(c, nullptr, &v, -360.0, 360.0) || !expect_end_of_line(c)) return false;
        put_rotate(s, float(v));
        return true;
    }
    case op_print: {
        if (session_get_bytes(s, &angle, 4, bo_float)) return false;
        char line[64];
        std::snprintf(line, sizeof line, "rotate %6.2f\n", double(angle));
        write_script_text_line(line);
        return true;
    }
    case op_play:
        if (session_get_bytes(s, &angle, 4, bo_float)) return false;
        // Written as a negated <= so that a NaN is turned away as well. The record still counts as
        // handled.
        if (!(std::fabs(angle) <= 360.0f)) return true;  // held to the text's range
        state.angle = angle;
        refresh_floater_controls(0);
        if (apply_rotation()) record_rotate();
        return true;
    case op_describe:
        return describe_param_float_range(251, session_get_address(s), 5, 1.0, 0.0) &&
               session_get_bytes(s, &angle, 4, bo_float) == 0;
    default:
        return true;
    }
}

namespace {

constexpr int16_t rotate_dialog_id = 42, angle_item = 3;
// The outline now on the screen. XOR erases only when the same points are drawn again, so every
// change draws the old quad, replaces it and draws the new one.
rotate_quad_points preview;

Point quad_window_point(picture* p, double x, double y) {
    Point w{};
    image_fixed_to_window_pt(p, FixedPoint{X2Fix(x), X2Fix(y)}, &w);
    return w;
}

// An angle typed beyond a half turn is the same turn the other way.
float within_half_turn(double degrees) {
    while (degrees > 180.0) degrees -= 360.0;
    while (degrees < -180.0) degrees += 360.0;
    // So 270 becomes -90, while 180 and -180 stay as they are.
    return float(degrees);
}

}  // namespace

rotate_quad_points rect_to_quad(const Rect& r) {
    rotate_quad_points q;
    // Right and bottom are one past the last pixel: left 10 and right 20 give corners at 10 and
    // 19.
    const double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    q.x[0] = l, q.y[0] = t;
    q.x[1] = rr, q.y[1] = t;
    q.x[2] = rr, q.y[2] = b;
    q.x[3] = l, q.y[3] = b;
    return q;
}

void rotate_quad(rotate_quad_points* q, double radians, double cx, double cy) {
    const double s = fixed_sin(radians), c = fixed_cos(radians);
    for (int i = 0; i < 4; ++i) {
        // Copies, because the line for y still needs the old x. Positive radians turn clockwise on
        // the screen, as y grows downward.
        const double x = q->x[i], y = q->y[i];
        q->x[i] = (x - cx) * c - (y - cy) * s + cx;
        q->y[i] = cy + c * (y - cy) + s * (x - cx);
    }
}

void draw_quad(picture* p, const rotate_quad_points& q) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    Point w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = quad_window_point(p, q.x[i], q.y[i]);
        const Rect square{int16_t(w[i].v - 2), int16_t(w[i].h - 2), int16_t(w[i].v + 3), int16_t(w[i].h + 3)};
        InvertRect(&square);
    }
    PenMode(patXor);
    MoveTo(w[0].h, w[0].v);
    for (int i = 1; i <= 4; ++i) LineTo(w[i % 4].h, w[i % 4].v);
    PenNormal();
    SetPort(saved);
}

const rotate_quad_points& rotate_preview_quad() { return preview; }

namespace {
Point press_local{};
dialog_update_routine document_update = nullptr;

void redraw_rotate_quad(EventRecord*) { draw_quad(current_picture, preview); }
}  // namespace

void set_document_update_routine(void (*redraw)(EventRecord* event)) { document_update = redraw; }

// Called by ModalDialog for each event. False leaves the event to ModalDialog, while true ends its
// call with the item set here, which is how a press outside the dialog reaches the dialog's loop.
Boolean document_press_filter(DialogPtr d, EventRecord* e, int16_t* hit) {
    picture* p = current_picture;
    if (e->what == updateEvt) {
        if (document_update && p && p->port && EventWindow(*e) == reinterpret_cast<WindowPtr>(p->port))
            standard_dialog_filter(e, d, 0, document_update);
        return false;
    }
    if (e->what != mouseDown) return false;
    WindowPtr w = nullptr;
    // Presses elsewhere reach the palettes as in every dialog.
    if (!p || !p->port || FindWindow(e->where, &w) != inContent || w != reinterpret_cast<WindowPtr>(p->port))
        return dialog_background_filter(d, e, hit);
    GrafPtr saved;
    GetPort(&saved);
    // GlobalToLocal converts for the current port, so the document's port has to be set first.
    SetPort(p->port);
    press_local = e->where;
    GlobalToLocal(&press_local);
    SetPort(saved);
    *hit = document_press_item;
    return true;
}

Point document_press_point() { return press_local; }

bool quad_corner_hit(picture* p, double x, double y, Point mouse) {
    const Point w = quad_window_point(p, x, y);
    return mouse.h >= w.h - 2 && mouse.h <= w.h + 3 && mouse.v >= w.v - 2 && mouse.v <= w.v + 3;
}

void window_point_to_image(picture* p, Point window, double* x, double* y) {
    FixedPoint image{};
    window_to_image_fixed(p, FixedPoint{Fixed(window.h) << 16, Fixed(window.v) << 16}, &image);
    *x = Fix2X(image.x);
    *y = Fix2X(image.y);
}

namespace {

void show_angle(DialogPtr d, double degrees) {
    char t[32];
    const int n = std::snprintf(t, sizeof t, "%.2f", degrees);
    Str255 text;
    text[0] = uint8_t(n);
    std::memcpy(text + 1, t, size_t(n));
    set_item_text(d, angle_item, text);
    SelIText(d, angle_item, 0, 32767);
}

// A press on a corner of the preview turns it with the mouse about the centre; false when the
// press missed the corners. `radians` is the angle shown, changed by the drag.
bool drag_rotate_corner(picture* doc, const rotate_quad_points& start, double cx, double cy, double* radians) {
    const Point at = document_press_point();
    bool on_corner = false;
    for (int i = 0; i < 4 && !on_corner; ++i) on_corner = quad_corner_hit(doc, preview.x[i], preview.y[i], at);
    if (!on_corner) return false;
    double px = 0, py = 0;
    window_point_to_image(doc, at, &px, &py);
    // Later moves are measured against the mouse's direction and the shown angle at the press, so
    // grabbing a corner does not make the outline jump.
    const double a0 = vector_angle(py - cy, px - cx), at_press = *radians;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(doc->port);
    auto follow = [&](Point m) {
        double mx = 0, my = 0;
        window_point_to_image(doc, m, &mx, &my);
        *radians = at_press - (vector_angle(my - cy, mx - cx) - a0);
        draw_quad(doc, preview);
        // Starts again from the unturned quad, so rounding errors do not add up over a long drag.
        preview = start;
        rotate_quad(&preview, -*radians, cx, cy);
        draw_quad(doc, preview);
    };
    Point last = at;
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        if (m.h != last.h || m.v != last.v) follow(m);
        last = m;
    }
    Point m;
    // Catches a last move made between the loop's final reading and the release.
    GetMouse(&m);
    if (m.h != last.h || m.v != last.v) follow(m);
    SetPort(saved);
    return true;
}

}  // namespace

bool rotate_dialog() {
    DialogPtr d = get_new_dialog_centered(rotate_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    state.angle = 0;
    picture* doc = current_picture;
    // The outline of the selection, turned by minus the angle about its centre, follows the
    // typed angle.
    const rotate_quad_points start = rect_to_quad(doc ? doc->node.bounds : Rect{});
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) cx += start.x[i] / 4, cy += start.y[i] / 4;
    preview = start;
    draw_quad(doc, preview);
    // The literal is in two parts because \x would otherwise take the first 0 as another hex
    // digit; the 3 is the Pascal length byte.
    set_item_text(d, angle_item, reinterpret_cast<const unsigned char*>("\x03" "0.0"));
    SelIText(d, angle_item, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    double degrees = 0, shown_radians = 0;
    bool ok = false;
    // Taken off again after the loop, or window updates would go on drawing the outline.
    set_document_update_routine(redraw_rotate_quad);
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(document_press_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == 1) {
            Str255 text;
            get_item_text(d, angle_item, text);
            // Text that is no number in range keeps the dialog open.
            if (parse_double_in_range(text, &degrees, -360.0, 360.0)) {
                ok = true;
                break;
            }
        } else if (hit == 2 || hit <= 0) {
            break;
        } else if (hit == angle_item) {
            Str255 text;
            get_item_text(d, angle_item, text);
            double typed = 0;
            if (read_double_in_range(text, &typed, -360.0, 360.0) == number_read::ok) {
                shown_radians = within_half_turn(typed) * degrees_to_radians;
                draw_quad(doc, preview);
                preview = start;
                rotate_quad(&preview, -shown_radians, cx, cy);
                draw_quad(doc, preview);
            }
        } else if (hit == document_press_item && doc && doc->port) {
            // The dragged angle goes into the field with two decimals and item 1 reads it back
            // from there, so the turn uses the rounded value.
            if (drag_rotate_corner(doc, start, cx, cy, &shown_radians))
                show_angle(d, shown_radians * 57.29577951308232);
        }
    }
    set_document_update_routine(nullptr);
    draw_quad(doc, preview);  // erased
    DisposeDialog(d);
    if (!ok) {
        adjust_menus();
        return false;
    }
    state.angle = within_half_turn(degrees);
    const bool turned = apply_rotation();
    refresh_floater_controls(0);
    // Recorded only after something turned, as in the play case of rotate_command.
    if (turned) record_rotate();
    return turned;
}

void do_rotate() {
    picture* p = current_picture;
    if (!p) return;
    if (!float_selection_for_transform(p)) return;
    rotate_dialog();
}
