// The distort session: dialog 63 (OK, Cancel, oversampling) stays up while the figure's four
// corner and four edge handles are dragged over the document window.
#include <algorithm>
#include <cmath>

#include "effects/effect_frame.h"
#include "effects/texture/distort.h"
#include "effects/texture/distort_services.h"
#include "floater/floater_services.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/time/ticks.h"
#include "selection/floating.h"
#include "selection/selection_state.h"
#include "shape/selected_walk.h"
#include "ui/menu_requests.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"
#include "ui/document_windows.h"

namespace {

constexpr int16_t dialog_id = 63, item_oversample = 3;

// The dialog callbacks and the drag loops all share this one record. A null document tells
// redraw_feedback and document_press that no session is running, and distort_dialog resets the
// whole record before each new one.
struct session {
    distort_quad quad;
    bool oversampled = false;
    picture* document = nullptr;
} run;

Point window_point(picture* p, double x, double y) {
    Point w{};
    image_fixed_to_window_pt(p, FixedPoint{Fixed(x * 65536.0 + 0.5), Fixed(y * 65536.0 + 0.5)}, &w);
    return w;
}

// The 5 by 5 square centred on the handle's window point.
Rect handle_square(picture* p, double x, double y) {
    const Point c = window_point(p, x, y);
    // Right and bottom are exclusive in a Rect, hence +3 against -2: a centre at 100 gives 98 to
    // 103, which covers pixels 98 to 102.
    return Rect{int16_t(c.v - 2), int16_t(c.h - 2), int16_t(c.v + 3), int16_t(c.h + 3)};
}

void invert_handle(picture* p, double x, double y) {
    const Rect r = handle_square(p, x, y);
    InvertRect(&r);
}

void redraw_feedback(EventRecord*) {
    if (run.document) draw_distort_feedback(run.document, &run.quad);
}

// A window point in document pixels (16.16 precision).
void document_point(picture* p, Point local, double* x, double* y) {
    FixedPoint image{};
    window_to_image_fixed(p, FixedPoint{Fixed(local.h) << 16, Fixed(local.v) << 16}, &image);
    *x = image.x / 65536.0, *y = image.y / 65536.0;
}

// The mouse in the document window, in document pixels.
void mouse_in_document(picture* p, double* x, double* y) {
    Point local{};
    GetMouse(&local);
    document_point(p, local, x, y);
}


// Accepts a new place for a corner when it lies beyond the diagonal joining its two neighbours and
// inside both lines through the opposite corner. With corners (0,0), (10,0), (10,10), (0,10),
// moving corner 0 to (2,2) passes the first test as -80 < -20, while (6,6) fails it as -40 < -60.
// The strict comparisons also refuse three corners on one line. The signs rely on the corner order
// that distort_dialog sets up.
bool convex_move(const double* q, int corner, double mx, double my) {
    // Adding 4 before the remainder keeps the index positive: the neighbour before corner 0 is -1,
    // which becomes 3.
    auto at = [q](int i) { return std::pair<double, double>{q[2 * ((i + 4) % 4)], q[2 * ((i + 4) % 4) + 1]}; };
    const auto [px, py] = at(corner - 1);
    const auto [nx, ny] = at(corner + 1);
    const auto [ox, oy] = at(corner + 2);
    return (nx - px) * (my - py) < (ny - py) * (mx - px) && (mx - nx) * (oy - ny) < (my - ny) * (ox - nx) &&
           (ox - px) * (my - py) < (oy - py) * (mx - px);
}

// A drag follows the mouse once a tick.
void pause_a_tick() {
    uint32_t t;
    Delay(1, &t);
}

// Each change is made as erase, change, draw.
template <typename Change>
void change_figure(Change&& change) {
    // XOR erases only what was drawn with identical coordinates, so this call must see the corners
    // exactly as last shown. While the figure is visible, quad1 may therefore change only inside
    // `change`; the midpoints are recomputed by the drawing itself.
    draw_distort_feedback(run.document, &run.quad);
    change();
    draw_distort_feedback(run.document, &run.quad);
}

// Edge e joins corners e and e + 1, so edge 3 moves corners 3 and 0. Both get the mouse's step
// since the last tick, which keeps the edge's length and direction and avoids a jump when the
// press is off the handle's centre.
void drag_edge(int edge, Point press) {
    picture* p = run.document;
    double lx = 0, ly = 0;
    document_point(p, press, &lx, &ly);
    const int a = edge, b = (edge + 1) % 4;
    while (StillDown()) {
        pause_a_tick();
        double x = 0, y = 0;
        mouse_in_document(p, &x, &y);
        // A still mouse skips the erase and redraw, which would otherwise flicker on every tick.
        if (x == lx && y == ly) continue;
        change_figure([&] {
            for (int k : {a, b}) run.quad.quad1[2 * k] += x - lx, run.quad.quad1[2 * k + 1] += y - ly;
        });
        lx = x, ly = y;
    }
}

// Turns the figure about the mean of its corners. The centre is taken once, before the loop,
// because a rotation about it leaves it in place; each tick then applies just the change of angle
// since the previous one.
void drag_rotation(Point press) {
    picture* p = run.document;
    double* q = run.quad.quad1;
    const double cx = (q[0] + q[2] + q[4] + q[6]) / 4, cy = (q[1] + q[3] + q[5] + q[7]) / 4;
    double x = 0, y = 0;
    document_point(p, press, &x, &y);
    double previous = vector_angle(y - cy, x - cx);
    double lx = x, ly = y;
    while (StillDown()) {
        pause_a_tick();
        mouse_in_document(p, &x, &y);
        if (x == lx && y == ly) continue;
        lx = x, ly = y;
        // Where the direction wraps round, the difference jumps by about a full turn, which sine
        // and cosine absorb.
        const double angle = vector_angle(y - cy, x - cx), s = fixed_sin(angle - previous), c = fixed_cos(angle - previous);
        previous = angle;
        change_figure([&] {
            for (int i = 0; i < 4; ++i) {
                const double dx = q[2 * i] - cx, dy = q[2 * i + 1] - cy;
                // With y growing downward a positive angle turns clockwise on screen: a quarter
                // turn takes the offset (10, 0) to (0, 10). Both offsets are read before either
                // coordinate is overwritten.
                q[2 * i] = cx + dx * c - dy * s;
                q[2 * i + 1] = cy + dx * s + dy * c;
            }
        });
    }
}

// Unlike the other drags, this one sets the corner to the whole image pixel under the mouse
// instead of adding steps. A position that would break convexity is skipped, so the corner waits
// at its last accepted place.
void drag_corner(int corner) {
    picture* p = run.document;
    Point last{-32768, -32768};
    while (StillDown()) {
        pause_a_tick();
        Point local{}, image{};
        GetMouse(&local);
        window_to_image_pt(p, local, &image);
        if (image.h == last.h && image.v == last.v) continue;
        // Stored before the convexity test, so a refused pixel is not tested again until the mouse
        // leaves it.
        last = image;
        if (!convex_move(run.quad.quad1, corner, image.h, image.v)) continue;
        change_figure([&] {
            run.quad.quad1[2 * corner] = image.h;
            run.quad.quad1[2 * corner + 1] = image.v;
        });
    }
}

void document_press(const EventRecord& e, Point, void*) {
    picture* p = run.document;
    if (!p || !p->port) return;
    // GlobalToLocal and the GetMouse calls in the drags work in the current port, so the
    // document's port has to be set first.
    SetPort(p->port);
    Point local = e.where;
    GlobalToLocal(&local);
    const double* points[8];
    for (int i = 0; i < 4; ++i) points[i] = &run.quad.quad1[2 * i], points[4 + i] = &run.quad.quad2[2 * i];
    // Corners come before edges, so a corner wins where handles overlap. Only the first handle hit
    // is dragged, and the command key matters for corners alone.
    for (int h = 0; h < 8; ++h) {
        if (!hit_quad_handle(p, points[h][0], points[h][1], local)) continue;
        if (h >= 4)
            drag_edge(h - 4, local);
        else if (e.modifiers & cmdKey)
            drag_rotation(local);
        else
            drag_corner(h);
        return;
    }
}

void item_hit(DialogPtr d, int16_t item, void*) {
    if (item != item_oversample) return;
    // The flag in `run` is what apply_distort receives; the check box is merely set to match it.
    run.oversampled = !run.oversampled;
    if (Handle h = dialog_item_handle(d, item_oversample)) SetCtlValue(reinterpret_cast<ControlHandle>(h), run.oversampled);
}

// The selected items' bounds in document pixels.
Rect selected_bounds(picture* p) {
    Rect r{};
    bool first = true;
    walk_selected_items(&p->node, [&](cruiser* c) {
        // The first item is copied, so the union does not start from the zero rectangle. With no
        // item at all, the document node's own bounds are returned.
        if (first)
            r = c->bounds;
        else
            UnionRect(&r, &c->bounds, &r);
        first = false;
    }, 0);
    return first ? p->node.bounds : r;
}

}  // namespace

const distort_quad& distort_session_quad() { return run.quad; }

bool hit_quad_handle(picture* p, double x, double y, Point mouse) {
    const Rect r = handle_square(p, x, y);
    return PtInRect(mouse, &r);
}

// Must be called in pairs with an unchanged quad to leave the window as it was. It also refreshes
// the forward and inverse mapping and quad2, so the drags need to write nothing but quad1.
void draw_distort_feedback(picture* p, distort_quad* quad) {
    if (!p || !p->port) return;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(p->port);
    const double* q = quad->quad1;
    for (int i = 0; i < 4; ++i) invert_handle(p, q[2 * i], q[2 * i + 1]);
    // For a degenerate figure quad2 keeps its earlier midpoints, so the edge handles still land on
    // the same pixels in the erasing call.
    if (compute_quad_mapping(quad)) compute_edge_midpoints(quad);
    for (int i = 0; i < 4; ++i) invert_handle(p, quad->quad2[2 * i], quad->quad2[2 * i + 1]);
    PenNormal();
    PenMode(patXor);
    const Point start = window_point(p, q[0], q[1]);
    MoveTo(start.h, start.v);
    for (int i = 1; i <= 4; ++i) {
        const Point w = window_point(p, q[2 * (i % 4)], q[2 * (i % 4) + 1]);
        LineTo(w.h, w.v);
    }
    PenNormal();
    SetPort(saved);
}

bool distort_dialog() {
    picture* doc = current_picture;
    if (!doc) return false;
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    // Clears the corners and the oversampling choice of the previous session, to agree with the
    // check box being set to 0.
    run = session{};
    run.document = doc;
    if (Handle h = dialog_item_handle(d, item_oversample)) SetCtlValue(reinterpret_cast<ControlHandle>(h), 0);
    const Rect b = selected_bounds(doc);
    // The corners are the outermost pixels, not the exclusive Rect edges: bounds from 0 to 10 give
    // corners at 0 and 9.
    const double l = b.left, t = b.top, r = b.right - 1, btm = b.bottom - 1;
    const double corners[8] = {l, t, r, t, r, btm, l, btm};
    std::copy(corners, corners + 8, run.quad.quad1);
    // The mapping depends on the source's size, so the source is set before the first
    // compute_quad_mapping.
    run.quad.source = doc->current_cruiser;
    if (compute_quad_mapping(&run.quad)) compute_edge_midpoints(&run.quad);
    draw_distort_feedback(doc, &run.quad);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.document_press = document_press;
    calls.update = redraw_feedback;
    const bool ok = run_effect_dialog(d, calls);
    if (!ok) {
        // The figure is still on screen after Cancel, and this second XOR pass removes it.
        draw_distort_feedback(doc, &run.quad);
        DisposeDialog(d);
        if (doc->port) SetPort(doc->port);
        adjust_menus();
        DrawMenuBar();
        run.document = nullptr;
        return false;
    }
    DisposeDialog(d);
    draw_distort_feedback(doc, &run.quad);
    // Cleared once the outline is erased and before the distortion is applied, so an update
    // handled from here on cannot draw the figure again.
    run.document = nullptr;
    run.quad.source = doc->current_cruiser;
    const bool applied = apply_distort(&run.quad, run.oversampled);
    // Recorded only after success, so a script gets no step for a distortion that changed nothing.
    if (applied) record_distort(run.quad, run.oversampled);
    refresh_floater_controls(0);
    return applied;
}

void distort_menu_command() {
    picture* p = current_picture;
    if (!p) return;
    if (!float_selection_for_transform(p)) return;
    distort_dialog();
}
