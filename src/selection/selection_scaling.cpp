/*
 * Scales the current floater by two percentages, set in a dialog with a live preview or played
 * from a script. Both routes store the percentages in the shared state, call apply_scaling, which
 * reads them there, then refresh the floater controls and record the command if something was
 * scaled. Shapes go to the shape code; an image is resampled row by row into a new picture that
 * replaces the old floater. The preview is an XOR drawing shared by the dialog loop, the handle
 * drag and the document update routine, so a change must erase the old shape first.
 */
#include "selection/selection_scaling.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/pixelops/resample.h"
#include "picture/pixelops/scale_floaters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/controls/controls.h"
#include "base/number_text.h"
#include "platform/core/fixmath.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/windows/windows.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floating.h"
#include "selection/frisket.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "selection/rotation.h"
#include "selection/selection_state.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "shape/shape_transforms.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/number_fields.h"
#include "ui/current_document.h"

namespace {

constexpr uint16_t id_scale_selection = 78;
constexpr uint32_t scale_length = 16;
constexpr int16_t messages_list = 1, scaling_message = 189;
constexpr int16_t scale_dialog_id = 96, x_item = 3, y_item = 4, keep_item = 5, centre_item = 6;

scaling_state state;
// While the dialog is up this must match what is on the screen, since erasing means drawing the
// same points again.
scale_quad_points preview;

// Point 4 + i lies between corner i and the next one round. This is needed after a corner moves,
// as the midpoints are also the side handles.
void set_midpoints(scale_quad_points* q) {
    for (int i = 0; i < 4; ++i) {
        q->x[4 + i] = (q->x[i] + q->x[(i + 1) % 4]) / 2;
        q->y[4 + i] = (q->y[i] + q->y[(i + 1) % 4]) / 2;
    }
}

// Inverted 5-by-5 squares at the eight points and the outline through the corners, in XOR.
void draw_scale_quad(picture* p, const scale_quad_points& q) {
    rotate_quad_points corners;
    for (int i = 0; i < 4; ++i) corners.x[i] = q.x[i], corners.y[i] = q.y[i];
    draw_quad(p, corners);
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    for (int i = 4; i < 8; ++i) {
        Point w{};
        image_fixed_to_window_pt(p, FixedPoint{X2Fix(q.x[i]), X2Fix(q.y[i])}, &w);
        const Rect square{int16_t(w.v - 2), int16_t(w.h - 2), int16_t(w.v + 3), int16_t(w.h + 3)};
        InvertRect(&square);
    }
    SetPort(saved);
}

// Every corner scaled about the mean of the four by the change of the percentages.
void rescale_quad(scale_quad_points* q, double fx, double fy) {
    // The mean is taken first, so the later writes do not shift it. Corners at x 0 and 100 with fx
    // 1.5 have centre 50 and move to -25 and 125.
    double cx = 0, cy = 0;
    for (int i = 0; i < 4; ++i) cx += q->x[i] / 4, cy += q->y[i] / 4;
    for (int i = 0; i < 4; ++i) {
        q->x[i] = cx + (q->x[i] - cx) * fx;
        q->y[i] = cy + (q->y[i] - cy) * fy;
    }
    set_midpoints(q);
}

// Drags handle `h` of the preview (0 to 3 the corners, 4 to 7 the midpoints of the top, right,
// bottom and left sides) with the mouse; `r` is the outline's width over its height.
void drag_scale_handle(picture* doc, scale_quad_points* q, int h, bool keep, bool centre, double r) {
    double px = 0, py = 0;
    window_point_to_image(doc, document_press_point(), &px, &py);
    double last_x = px, last_y = py;  // the mouse, or the kept-proportion point, at the last step
    double last_g = 0;
    const bool vertical_edge = h == 5 || h == 7;  // dragged across horizontally
    // Expects the quad to be on the screen and leaves it there: the first drawing erases the old
    // shape, the last shows the new. The corners are moved by differences from the previous step.
    auto step = [&](double mx, double my) {
        draw_scale_quad(doc, *q);
        if (h < 4) {
            // x_partner is the corner on the same vertical side, y_partner the one on the same
            // horizontal side: dragging corner 0 carries corner 3 in x and corner 1 in y.
            static const int x_partner[4] = {3, 2, 1, 0}, y_partner[4] = {1, 0, 3, 2};
            double vx = mx, vy = my;
            if (keep) {
                double X = mx - px, Y = my - py;
                // Corners 1 and 3 travel along the rising diagonal, so Y is turned over for the
                // calculation and back afterwards. With r at 2 and a move of 40 to the right,
                // corner 2 goes down 20 and corner 1 goes up 20.
                const bool up_right = h == 1 || h == 3;
                if (up_right) Y = -Y;
                if (r > 1) Y = X / r;
                else X = r * Y;
                if (up_right) Y = -Y;
                vx = px + X;
                vy = py + Y;
            }
            const double dx = vx - last_x, dy = vy - last_y;
            last_x = vx, last_y = vy;
            const int xp = x_partner[h], yp = y_partner[h], o = (h + 2) % 4;
            q->x[h] += dx, q->y[h] += dy;
            q->x[xp] += dx;
            q->y[yp] += dy;
            // The opposite corner mirrors the move, and each partner mirrors it in the direction
            // it did not share, so the middle stays put.
            if (centre) {
                q->x[o] -= dx, q->y[o] -= dy;
                q->x[yp] -= dx;
                q->y[xp] -= dy;
            }
        } else {
            // The dragged side's corners, then the opposite side's in the matching order.
            static const int side[4][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}}, opposite[4][2] = {{3, 2}, {0, 3}, {0, 1}, {1, 2}};
            const int e = h - 4;
            const double d = vertical_edge ? mx - last_x : my - last_y;
            last_x = mx, last_y = my;
            for (int k = 0; k < 2; ++k) {
                (vertical_edge ? q->x[side[e][k]] : q->y[side[e][k]]) += d;
                if (centre) (vertical_edge ? q->x[opposite[e][k]] : q->y[opposite[e][k]]) -= d;
            }
            // The guard keeps o / r from dividing by zero. With r at 2, pulling the right side out
            // by 40 gives 20, halved to 10 each for top and bottom, so the height grows by 20.
            // About the centre the width grows by 80, so top and bottom take the full 20 each.
            if (keep && r > 0) {
                // The outward move since the press, and along the sides the half (or whole) of
                // it that keeps the width to height ratio.
                const double o = h == 4 ? py - my : h == 6 ? my - py : h == 7 ? px - mx : mx - px;
                double g = vertical_edge ? o / r : r * o;
                if (!centre) g /= 2;
                // g counts from the press while the corners already hold the earlier steps, so
                // just the difference is added.
                const double dg = g - last_g;
                last_g = g;
                for (int c = 0; c < 4; ++c) {
                    // Away from the middle of the sides the corners run along.
                    const bool low = vertical_edge ? (c == 0 || c == 1) : (c == 0 || c == 3);
                    (vertical_edge ? q->y[c] : q->x[c]) += low ? -dg : dg;
                }
            }
        }
        set_midpoints(q);
        draw_scale_quad(doc, *q);
    };
    GrafPtr saved;
    GetPort(&saved);
    // GetMouse answers in the current port's coordinates, so the document's port must be current
    // during the drag.
    SetPort(doc->port);
    Point last = document_press_point();
    auto follow = [&](Point m) {
        if (m.h == last.h && m.v == last.v) return;
        last = m;
        double mx = 0, my = 0;
        window_point_to_image(doc, m, &mx, &my);
        step(mx, my);
    };
    while (StillDown()) {
        Point m;
        GetMouse(&m);
        follow(m);
    }
    // One more reading after the button is up picks up movement since the last pass of the loop.
    Point m;
    GetMouse(&m);
    follow(m);
    SetPort(saved);
}

void redraw_scale_quad(EventRecord*) { draw_scale_quad(current_picture, preview); }

// Context of the two resampling callbacks. The counters advance by one row a call, so rows must be
// asked for and delivered in order from the top.
struct row_io {
    picture* from;
    picture* to;
    int16_t next_in = 0, next_out = 0;
};

void read_next(void* context, uint32_t* row) {
    auto* io = static_cast<row_io*>(context);
    read_tile_row(&io->from->canvas, io->next_in++, 0, io->from->width, row);
}

uint16_t write_next(void* context, const uint32_t* row) {
    auto* io = static_cast<row_io*>(context);
    write_tile_row(&io->to->canvas, io->next_out++, 0, io->to->width, row);
    // next_out already counts the row just written: after 50 of 200 rows this reports 16384. The
    // last row would give 65536 and is held to 65535; at 32,767 rows the product still fits in 32
    // bits.
    progress_update(uint16_t(std::min<int32_t>(65535, int32_t(io->next_out) * 65536 / io->to->height)));
    return 0;
}

void put_scale(script_session* s, float x, float y) {
    const float v[2] = {x, y};
    if (s) {
        emit_header(s, id_scale_selection, 0, scale_length);
        session_put_bytes(s, v, 8, bo_float);
    } else {
        record_header(id_scale_selection, 0, scale_length);
        record_bytes(v, 8, bo_float);
    }
}

// The floor lies just under 0.1, so a 0.1 rounded on its way through a float still passes; a NaN
// fails.
bool in_script_range(float v) { return v >= 0.0999f && v <= 1000.0f; }

}  // namespace

scaling_state& scaling() { return state; }
const scale_quad_points& scale_preview_quad() { return preview; }

// Builds a scaled copy of f, which the caller then owns, or returns null. The factors are ratios,
// 1.5 for 150 percent. With keep_mask the resampled mask bytes stay; without it they are cleared
// if f has friskets, to be made from the scaled outlines.
picture* scale_picture(picture* f, double fx, double fy, uint8_t keep_mask) {
    if (!f || f->node.type != cruiser_picture) return nullptr;
    // Rounds to the nearest pixel: 101 wide at 0.5 is 50.5 and becomes 51. The size stays a double
    // until the range test has passed, since the conversion to 16 bits could not hold a larger
    // one.
    const double w = std::trunc(f->width * fx + 0.5), h = std::trunc(f->height * fy + 0.5);
    // A result beyond 32,767 pixels a side, or below one, is refused.
    if (!(w >= 1 && h >= 1 && w <= 32767 && h <= 32767)) {
        message_alert(249);
        return nullptr;
    }
    picture* r = new_picture(int16_t(h), int16_t(w));
    if (!r) {
        message_alert(249);
        return nullptr;
    }
    Str255 text;
    GetIndString(text, messages_list, scaling_message);
    progress_start(text);
    row_io io{f, r};
    const uint16_t result = resample_image(1, f->height, uint16_t(f->width), r->height, uint16_t(r->width), read_next,
                                           &io, write_next, &io, 0);
    progress_end();
    if (result != resample_done) {
        release_picture(r);
        message_alert(11);
        return nullptr;
    }
    Rect touched{0, 0, r->height, r->width};
    if (!list_is_empty(&f->frisket_list)) {
        if (!keep_mask) fill_mask_rect(r, touched, false);
        // The friskets scale about the picture's centre, which moves from the old middle to the
        // new. Width times 32768 is half the width in 16.16 fixed point: 101 gives 50.5.
        if (copy_frisket_list(&r->frisket_list, &f->frisket_list))
            scale_frisket_list(&r->frisket_list, FixedPoint{f->width * 32768, f->height * 32768},
                               Fixed(std::trunc(fx * 65536 + 0.5)), Fixed(std::trunc(fy * 65536 + 0.5)),
                               FixedPoint{r->width * 32768, r->height * 32768});
        r->feather_applied = f->feather_applied;
        r->feather = f->feather;
    }
    settle_rendered_mask(r, !keep_mask && !list_is_empty(&f->frisket_list), touched);
    return r;
}

bool apply_scaling() {
    picture* doc = current_picture;
    if (!doc || !doc->current_cruiser) return false;
    cruiser* c = doc->current_cruiser;
    if (c->type == cruiser_shape || group_holds_only_shapes(c)) {
        const bool scaled = scale_selected_shapes(double(state.x_percent) * 0.01, double(state.y_percent) * 0.01,
                                                  id_scale_selection);
        adjust_menus();
        return scaled;
    }
    if (c->type != cruiser_picture) return false;  // a group of images is not scaled
    picture* f = as_picture(c);
    // Read before a frisket is added below, since the masking sense at the end depends on whether
    // the floater had its own.
    const bool had_friskets = !list_is_empty(&f->frisket_list);
    uint8_t keep_mask = 1;
    // The mask is rebuilt from the outlines only when mask_changed is clear and the friskets are
    // not all flagged; in other cases its bytes are resampled with the pixels, so changes made in
    // it survive.
    if (had_friskets && !f->mask_changed && !all_friskets_flagged(&f->frisket_list)) keep_mask = 0;
    if (!had_friskets) add_picture_rect_frisket(doc, f);
    ensure_selection_tool();
    picture* r = scale_picture(f, double(state.x_percent) * 0.01, double(state.y_percent) * 0.01, keep_mask);
    if (!r) {
        adjust_menus();
        return false;
    }
    const uint8_t old_sense = f->item_masking_sense;
    replace_floater_centred(doc, f, r, id_scale_selection, false);
    // Without friskets keep_mask is still 1, so this comes to 0 for an old sense of 0 and to 1
    // otherwise.
    r->item_masking_sense = had_friskets ? old_sense : (keep_mask && !old_sense) ? 0 : 1;
    doc->modified = 1;
    adjust_menus();
    return true;
}

void record_scale(float x, float y) { put_scale(nullptr, x, y); }

// Parsing stores two floats, x first; printing, playing and describing read them back in that
// order. A read that returns nonzero has failed and ends the operation with false.
bool scale_selection_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    float v[2] = {};
    switch (op) {
    case op_register:
        register_keyword("scale_selection", scale_selection_command);
        register_command(id_scale_selection, scale_selection_command, 10);
        return true;
    case op_parse: {
        double x = 0, y = 0;
        char** c = handler_cursor(arg);
        if (!read_double_arg(c, "xfactor", &x, 0.0999, 1000.0) || !read_double_arg(c, "yfactor", &y, 0.0999, 1000.0) ||
            !expect_end_of_line(c))
            return false;
        put_scale(s, float(x), float(y));
        return true;
    }
    case op_print: {
        if (session_get_bytes(s, v, 8, bo_float)) return false;
        char line[96];
        std::snprintf(line, sizeof line, "scale_selection xfactor %7.2f yfactor %7.2f\n", double(v[0]), double(v[1]));
        write_script_text_line(line);
        return true;
    }
    case op_play:
        if (session_get_bytes(s, v, 8, bo_float)) return false;
        // An out-of-range command is skipped but still counts as handled; the shared percentages
        // are left alone.
        if (!in_script_range(v[0]) || !in_script_range(v[1])) return true;  // held to the text's range
        state.x_percent = v[0];
        state.y_percent = v[1];
        {
            const bool scaled = apply_scaling();
            refresh_floater_controls(0);
            if (scaled) record_scale(v[0], v[1]);
        }
        return true;
    case op_describe: {
        const uint32_t at = session_get_address(s);
        return describe_param_float_range(252, at, 0, 0.01, 1000.0) && session_get_bytes(s, v, 4, bo_float) == 0 &&
               describe_param_float_range(253, at + 4, 0, 0.01, 1000.0) && session_get_bytes(s, v + 1, 4, bo_float) == 0;
    }
    default:
        return true;
    }
}

bool scale_dialog() {
    DialogPtr d = get_new_dialog_centered(scale_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    uint8_t keep = state.keep_proportions, centre = state.about_centre;
    // The percentages start at 100 and stay local until the dialog is accepted, so cancelling
    // scales nothing.
    float x = 100, y = 100;
    auto show = [&](int16_t item, float v) {
        char t[32];
        const int n = std::snprintf(t, sizeof t, "%.1f", double(v));
        Str255 p;
        p[0] = uint8_t(n);
        std::memcpy(p + 1, t, size_t(n));
        set_item_text(d, item, p);
    };
    auto set_box = [&](int16_t item, uint8_t on) {
        int16_t kind = 0;
        Handle h = nullptr;
        Rect box;
        GetDItem(d, item, &kind, &h, &box);
        if (h) SetCtlValue(reinterpret_cast<ControlHandle>(h), on);
    };
    show(x_item, x);
    show(y_item, y);
    set_box(keep_item, keep);
    set_box(centre_item, centre);
    picture* doc = current_picture;
    {
        const rotate_quad_points q = rect_to_quad(doc ? doc->node.bounds : Rect{});
        for (int i = 0; i < 4; ++i) preview.x[i] = q.x[i], preview.y[i] = q.y[i];
        set_midpoints(&preview);
    }
    // Width over height of the untouched outline, 2 for 200 by 100, taken once so that repeated
    // drags keep the first proportion; a height of 0 falls back to 1.
    const double ratio = preview.y[3] != preview.y[0] ? (preview.x[1] - preview.x[0]) / (preview.y[3] - preview.y[0]) : 1.0;
    draw_scale_quad(doc, preview);
    SelIText(d, x_item, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    bool ok = false;
    set_document_update_routine(redraw_scale_quad);
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(document_press_filter, &hit);
        display_flags().modal_dialog_up = 0;
        Str255 text;
        double v = 0;
        // One field that parses is enough to accept; the other then keeps its last good value.
        if (hit == 1) {
            get_item_text(d, x_item, text);
            if (parse_double_in_range(text, &v, 0.1, 1000.0)) {
                x = float(v);
                ok = true;
            }
            get_item_text(d, y_item, text);
            if (parse_double_in_range(text, &v, 0.1, 1000.0)) {
                y = float(v);
                ok = true;
            }
            if (ok) break;
            state.keep_proportions = keep;
            state.about_centre = centre;
        } else if (hit == 2 || hit <= 0) {
            break;
        } else if (hit == x_item || hit == y_item) {
            get_item_text(d, hit, text);
            if (read_double_in_range(text, &v, 0.1, 1000.0) == number_read::ok) {
                const float old_x = x, old_y = y;
                (hit == x_item ? x : y) = float(v);
                // Equal percentages keep the proportions, so the typed value goes into both.
                if (keep) {
                    (hit == x_item ? y : x) = float(v);
                    show(hit == x_item ? y_item : x_item, float(v));
                }
                // The outline changes by new over old, 1.5 for 100 to 150, about its own centre,
                // so a preview already dragged elsewhere stays there.
                draw_scale_quad(doc, preview);
                rescale_quad(&preview, double(x) / double(old_x), double(y) / double(old_y));
                draw_scale_quad(doc, preview);
            }
        } else if (hit == keep_item || hit == centre_item) {
            uint8_t& b = hit == keep_item ? keep : centre;
            b = b ? 0 : 1;
            set_box(hit, b);
        } else if (hit == 7 || hit == 9 || hit == 8 || hit == 10) {
            SelIText(d, hit == 7 || hit == 9 ? x_item : y_item, 0, 32767);
        } else if (hit == document_press_item && doc && doc->port) {
            // The corners first, then the top, bottom, right and left midpoints.
            static const int order[8] = {0, 1, 2, 3, 4, 6, 5, 7};
            int handle = -1;
            // The first match wins, so where handles overlap on a small outline a corner is taken
            // before a side.
            for (int k : order)
                if (handle < 0 && quad_corner_hit(doc, preview.x[k], preview.y[k], document_press_point())) handle = k;
            if (handle < 0) continue;
            // The sizes before the drag turn the change into percentages: 100 percent at width 200
            // becomes 130 at 260. A side of zero length leaves its percentage alone.
            const double w0 = preview.x[1] - preview.x[0], h0 = preview.y[3] - preview.y[0];
            drag_scale_handle(doc, &preview, handle, keep != 0, centre != 0, ratio);
            if (w0 != 0) x = float(double(x) * (preview.x[1] - preview.x[0]) / w0);
            if (h0 != 0) y = float(double(y) * (preview.y[3] - preview.y[0]) / h0);
            show(x_item, x);
            show(y_item, y);
            SelIText(d, x_item, 0, 32767);
        }
    }
    // Taken out before the last drawing erases the preview, so that a later repaint does not draw
    // it again.
    set_document_update_routine(nullptr);
    draw_scale_quad(doc, preview);  // erased
    DisposeDialog(d);
    if (!ok) {
        adjust_menus();
        return false;
    }
    state.x_percent = x;
    state.y_percent = y;
    const bool scaled = apply_scaling();
    refresh_floater_controls(0);
    if (scaled) record_scale(x, y);
    return scaled;
}

// Groups have their own dialog. Other selections must first become a floater, since apply_scaling
// works on the current one; if that fails no dialog opens.
void do_scale_selection() {
    picture* p = current_picture;
    if (!p) return;
    if (p->current_cruiser && p->current_cruiser->type == cruiser_group) {
        scale_floaters_dialog(p->current_cruiser);
        return;
    }
    if (!float_selection_for_transform(p)) return;
    scale_dialog();
}
