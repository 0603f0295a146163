/*
 * Bends the current floater, or the selected shapes, so that the unit square of the source lands
 * on four given corners. compute_quad_mapping turns the corners into a forward matrix, used for
 * shape and frisket points, and an inverse one, used to find the source position of each output
 * pixel. apply_distort picks the shape or the image path and swaps the rendered floater into the
 * document. The script handler at the end parses, prints, describes and replays the command;
 * replay works out the mapping again and goes through apply_distort. The mapping has to be
 * computed before distort_forward or compute_edge_midpoints is used.
 */
#include "effects/texture/distort.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/pixelops/sampler.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "selection/frisket_renderer.h"
#include "selection/frisket_services.h"
#include "selection/rotation.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "shape/shape_transforms.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr uint32_t record_length = 418;
constexpr int16_t messages_list = 1, distorting_message = 155, no_memory_message = 249;
constexpr int16_t cannot_distort_message = 599;
constexpr int16_t first_corner_label = 74, first_rect_label = 82, oversampled_label = 86;

// Adding a half before the cut rounds positive values to the nearest 1/65536; 1.5 becomes 98304.
Fixed to_fixed(double v) { return Fixed(std::trunc(v * 65536.0 + 0.5)); }

// A source position in pixels, kept finite and near the source: the sampler clamps to it.
Fixed sample_position(double numerator, double q, double side) {
    // The perspective divide: 300 over a q of 2 is source position 150. A q of 0 or a result that
    // is not finite becomes -1, just outside the source, since clamp cannot deal with NaN and the
    // conversion to Fixed needs a bounded value.
    double at = q != 0 ? numerator / q : -1.0;
    if (!std::isfinite(at)) at = -1.0;
    return to_fixed(std::clamp(at, -1.0, side + 1.0));
}

struct point_map_context {
    const distort_quad* quad;
    double width, height;
    double left, top;  // subtracted from a point (pixels) before it is scaled to the unit square
};

// Takes a point in pixels to the unit square and from there to the quad. With left 10 and width
// 100, x = 60 becomes u = 0.5. The untyped context lets map_frisket_points use it as a callback.
FixedPoint map_fixed_point(FixedPoint p, const void* context) {
    const auto* m = static_cast<const point_map_context*>(context);
    double x = 0, y = 0;
    distort_forward(*m->quad, (p.x / 65536.0 - m->left) / m->width, (p.y / 65536.0 - m->top) / m->height, &x, &y);
    return FixedPoint{to_fixed(x), to_fixed(y)};
}

// The parser accepts corners up to 1e30, so this is where playback turns away values too large for
// the fixed-point work that follows.
bool finite_corners(const distort_quad& q) {
    for (double v : q.quad1)
        if (!std::isfinite(v) || std::fabs(v) > 1e7) return false;
    return true;
}

// The selected shapes, or a group of shapes, moved point by point.
bool distort_shapes(distort_quad* quad) {
    picture* doc = current_picture;
    shape_transform_run run;
    if (!collect_selected_shapes(&run)) return false;
    // Once shapes have been collected the run has to be ended on each way out, this failure
    // included.
    if (!compute_quad_mapping(quad)) {
        end_run(&run);
        message_alert(cannot_distort_message);
        return false;
    }
    // The box around all the collected shapes becomes the unit square, so several shapes bend
    // together as one figure. The sides are held to at least 1 below because map_fixed_point
    // divides by them.
    Rect items = run.pairs.front().shape->node.bounds;
    for (const auto& pr : run.pairs) UnionRect(&items, &pr.shape->node.bounds, &items);
    const point_map_context m{quad, double(std::max(1, items.right - items.left)),
                              double(std::max(1, items.bottom - items.top)), double(items.left), double(items.top)};
    // Saved before map_run, while the shapes still have their old points.
    save_run_for_undo(&run, distort_command_id);
    map_run(&run, [&m](FixedPoint p) { return map_fixed_point(p, &m); });
    end_run(&run);
    doc->modified = 1;
    return true;
}

// With a session the record goes into that script, as when a text line is parsed; with null it
// goes to the recorder. Both branches have to write the same fields in the same order, because
// read_record and describe rely on it: corners, edge midpoints, forward matrix, inverse matrix,
// rectangle, flag.
void write_record(script_session* s, const distort_quad& q, const Rect& rect, bool oversampled) {
    double_block b{};
    std::memcpy(b.values, q.quad1, sizeof q.quad1);
    std::memcpy(b.values + 8, q.quad2, sizeof q.quad2);
    std::memcpy(b.values + 16, q.forward, sizeof q.forward);
    std::memcpy(b.values + 24, q.inverse, sizeof q.inverse);
    const int16_t r[4] = {rect.top, rect.left, rect.bottom, rect.right};
    const uint16_t flag = oversampled ? 1 : 0;
    if (s) {
        emit_header(s, distort_command_id, 0, record_length);
        session_put_bytes(s, &b, sizeof b, bo_double_block);
        session_put_bytes(s, r, sizeof r, bo_short);
        session_put_bytes(s, &flag, 2, bo_short);
    } else {
        record_header(distort_command_id, 0, record_length);
        record_bytes(&b, sizeof b, bo_double_block);
        record_bytes(r, sizeof r, bo_short);
        record_bytes(&flag, 2, bo_short);
    }
}

bool read_record(script_session* s, distort_quad* q, Rect* rect, bool* oversampled) {
    double_block b{};
    int16_t r[4] = {};
    uint16_t flag = 0;
    // A nonzero result from session_get_bytes means failure, so the outputs are filled only when
    // all three parts were read.
    if (session_get_bytes(s, &b, sizeof b, bo_double_block) || session_get_bytes(s, r, sizeof r, bo_short) ||
        session_get_bytes(s, &flag, 2, bo_short))
        return false;
    std::memcpy(q->quad1, b.values, sizeof q->quad1);
    std::memcpy(q->quad2, b.values + 8, sizeof q->quad2);
    std::memcpy(q->forward, b.values + 16, sizeof q->forward);
    std::memcpy(q->inverse, b.values + 24, sizeof q->inverse);
    *rect = Rect{r[0], r[1], r[2], r[3]};
    *oversampled = flag != 0;
    return true;
}

// The eight values must come in the order of the names, and nothing may follow them. A failure
// part way leaves out partly filled.
bool parse_line(char** c, char* line, const char* keyword, const char* const names[8], double* out) {
    if (!expect_keyword_line(c, line, keyword)) return false;
    for (int i = 0; i < 8; ++i)
        if (!read_double_arg(c, names[i], &out[i], -1e30, 1e30)) return false;
    return expect_end_of_line(c);
}

const char* const corner_names[8] = {"p0X", "p0Y", "p1X", "p1Y", "p2X", "p2Y", "p3X", "p3Y"};
const char* const edge_names[8] = {"p01X", "p01Y", "p12X", "p12Y", "p23X", "p23Y", "p30X", "p30Y"};

void print_line(const char* keyword, const char* const names[8], const double* v) {
    char line[320];
    int n = std::snprintf(line, sizeof line, "%s", keyword);
    // snprintf returns the length it wanted, which can pass the buffer's end. The test on n stops
    // the loop then, before the remaining size would wrap around to a huge unsigned number.
    for (int i = 0; i < 8 && n > 0 && n < int(sizeof line); ++i)
        n += std::snprintf(line + n, sizeof line - size_t(n), " %s %8.3f", names[i], v[i]);
    if (n > 0 && n < int(sizeof line) - 1) std::snprintf(line + n, sizeof line - size_t(n), "\n");
    write_script_text_line(line);
}

// Returns false only when the record cannot be read; a distortion that is refused or cannot be
// done still returns true.
bool play(script_session* s) {
    distort_quad q;
    Rect rect{};
    bool oversampled = false;
    if (!read_record(s, &q, &rect, &oversampled)) return false;
    picture* doc = current_picture;
    if (!doc || !finite_corners(q)) return true;  // refused: nothing to distort or no figure
    if (playback_record* r = playback().list; r && r->map) {
        // The rectangle and the corners go through the same playback map, so the shift worked out
        // below compares like with like.
        map_rect(r, &rect);
        for (int i = 0; i < 4; ++i) map_point_float(r, &q.quad1[2 * i], &q.quad1[2 * i + 1]);
    }
    // The figure follows the working rectangle from where it was recorded to where it is.
    const double dx = doc->node.bounds.left - rect.left, dy = doc->node.bounds.top - rect.top;
    // If the working rectangle was recorded at left 10 and now lies at 30, dx is 20 and a corner
    // at 15 moves to 35.
    for (int i = 0; i < 4; ++i) q.quad1[2 * i] += dx, q.quad1[2 * i + 1] += dy;
    q.source = doc->current_cruiser;
    if (!q.source) return true;
    // Replaces the matrices read from the record, which belong to the corners before they were
    // mapped and shifted and to the source of that time.
    if (!compute_quad_mapping(&q)) {
        message_alert(cannot_distort_message);
        return true;
    }
    // Needs the forward matrix just computed, and comes before record_distort so that the new
    // record holds midpoints that match the moved corners.
    compute_edge_midpoints(&q);
    if (apply_distort(&q, oversampled)) record_distort(q, oversampled);
    refresh_floater_controls(0);
    return true;
}

// Passes over the record in the order write_record lays it out, after four raw bytes. The corners
// take labels 74 to 81, the rectangle's sides 82 to 85 and the flag 86.
bool describe(script_session* s) {
    if (session_get_bytes(s, nullptr, 4, bo_raw)) return false;
    for (int16_t i = 0; i < 8; ++i)
        if (!describe_param_wide_k7(int16_t(first_corner_label + i), session_get_address(s), 0, 1.0, 0.0) ||
            session_get_bytes(s, nullptr, 8, bo_double))
            return false;
    // The unlabelled values: 8 for the edge midpoints, 8 for the forward matrix and 9 for the
    // inverse.
    for (int i = 0; i < 25; ++i)
        if (session_get_bytes(s, nullptr, 8, bo_double)) return false;
    for (int16_t i = 0; i < 4; ++i)
        if (!describe_param_int16_range(int16_t(first_rect_label + i), session_get_address(s), 1, 0) ||
            session_get_bytes(s, nullptr, 2, bo_short))
            return false;
    return describe_param_check16(oversampled_label, session_get_address(s)) &&
           session_get_bytes(s, nullptr, 2, bo_short) == 0;
}

}  // namespace

// A picture gives its own width and height, anything else the size of its bounds. Both are at
// least 1, also for a null source, because callers divide by them or scale with them.
void distort_source_size(const cruiser* source, double* width, double* height) {
    *width = *height = 1;
    if (!source) return;
    if (source->type == cruiser_picture) {
        const picture* p = as_picture(const_cast<cruiser*>(source));
        *width = p->width, *height = p->height;
    } else {
        *width = source->bounds.right - source->bounds.left, *height = source->bounds.bottom - source->bounds.top;
    }
    *width = std::max(1.0, *width), *height = std::max(1.0, *height);
}

// Corners 0 to 3 are the images of (0,0), (1,0), (1,1) and (0,1). Returns false when the corners
// allow no usable mapping; the forward matrix may have been overwritten by then, so neither matrix
// should be used after a failure.
bool compute_quad_mapping(distort_quad* quad) {
    const double* p = quad->quad1;
    const double x0 = p[0], y0 = p[1], x1 = p[2], y1 = p[3], x2 = p[4], y2 = p[5], x3 = p[6], y3 = p[7];
    const double px = x0 - x1 + x2 - x3, py = y0 - y1 + y2 - y3;
    double a, b, c, d, e, f, g, h;
    // Both sums are 0 exactly when the quad is a parallelogram. The mapping then has no
    // perspective, so g and h are 0 and no division is needed.
    if (px == 0 && py == 0) {
        a = x1 - x0, b = x2 - x1, c = x0, d = y1 - y0, e = y2 - y1, f = y0, g = h = 0;
    } else {
        const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
        // Zero when corners 1, 2 and 3 lie on one line. For (0,0), (4,0), (3,2), (1,2) it is -4,
        // giving g = 0 and h = 1, so the point (1,1) maps to x = (4 + 2) / 2 = 3 and y = 4 / 2 =
        // 2, which is corner 2.
        const double den = dx1 * dy2 - dx2 * dy1;
        if (den == 0 || !std::isfinite(den)) return false;
        g = (px * dy2 - dx2 * py) / den;
        h = (dx1 * py - px * dy1) / den;
        a = x1 * (1 + g) - x0, b = x3 * (1 + h) - x0, c = x0;
        d = y1 * (1 + g) - y0, e = y3 * (1 + h) - y0, f = y0;
    }
    const double forward[8] = {a, d, g, b, e, h, c, f};
    std::memcpy(quad->forward, forward, sizeof forward);
    // These are the cofactors of the forward matrix, not divided by the determinant: the common
    // factor cancels when the renderer divides u and v by q.
    const double m11 = e - f * h, m12 = f * g - d, m13 = d * h - e * g;
    const double m21 = c * h - b, m22 = a - c * g, m23 = b * g - a * h;
    const double m31 = b * f - c * e, m32 = c * d - a * f, m33 = a * e - b * d;
    const double det = a * m11 + b * m12 + c * m13;
    if (det == 0 || !std::isfinite(det)) return false;
    double width = 1, height = 1;
    distort_source_size(quad->source, &width, &height);
    // Scaling the u terms by the width and the v terms by the height makes the inverse give source
    // pixels instead of unit fractions; the q terms stay unscaled. The result is therefore tied to
    // the size of quad->source, which has to be set before the call.
    const double inverse[9] = {m11 * width, m12 * height, m13, m21 * width, m22 * height, m23,
                               m31 * width, m32 * height, m33};
    std::memcpy(quad->inverse, inverse, sizeof inverse);
    return true;
}

void distort_forward(const distort_quad& q, double u, double v, double* x, double* y) {
    const double* m = q.forward;  // a, d, g, b, e, h, c, f
    const double w = m[2] * u + m[5] * v + 1;
    *x = (m[0] * u + m[3] * v + m[6]) / w;
    *y = (m[1] * u + m[4] * v + m[7]) / w;
}

// These are the images of the edge middles, not the halfway points between corners. For the quad
// (0,0), (4,0), (3,2), (1,2) the edge from corner 3 to corner 0 gives about (0.67, 1.33), where
// the halfway point would be (0.5, 1).
void compute_edge_midpoints(distort_quad* quad) {
    const double at[4][2] = {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}};
    for (int i = 0; i < 4; ++i) distort_forward(*quad, at[i][0], at[i][1], &quad->quad2[2 * i], &quad->quad2[2 * i + 1]);
}

void distort_frisket(frisket* f, const distort_quad& quad, double width, double height) {
    const point_map_context m{&quad, width, height, 0, 0};
    map_frisket_points(f, map_fixed_point, &m);
}

// The quad's corners must be in dest's own pixels. With keep_mask the mask byte is resampled along
// with the colour; without it the mask is cleared and made anew from the bent friskets. When this
// returns false, dest may be partly filled and the caller has to release it.
bool render_distorted_floater(distort_quad* quad, picture* dest, bool oversampled, bool keep_mask) {
    if (!quad->source || quad->source->type != cruiser_picture || !compute_quad_mapping(quad)) return false;
    picture* source = as_picture(quad->source);
    double width = 1, height = 1;
    distort_source_size(quad->source, &width, &height);
    const Rect whole{0, 0, dest->height, dest->width};
    if (!keep_mask) fill_mask_rect(dest, whole, false);
    const bool had_friskets = !list_is_empty(&source->frisket_list);
    // The copies are bent in dest's list, so the source's friskets keep their shape. Their bounds
    // have to be computed again once the points have moved.
    if (had_friskets && copy_frisket_list(&dest->frisket_list, &source->frisket_list)) {
        for (list_node* n = dest->frisket_list.next; n != &dest->frisket_list; n = n->next)
            distort_frisket(as_frisket(n), *quad, width, height);
        compute_frisket_list_bounds(&dest->frisket_list);
        dest->frisket_display_mode = source->frisket_display_mode;
    }
    dest->mask_rendered = source->mask_rendered;
    settle_rendered_mask(dest, had_friskets && !keep_mask, whole);

    const int16_t w = dest->width;
    Ptr block = NewPtr(Size(w) * 4);
    // Leaves before progress_start, so there is no open progress display to end.
    if (!block) return false;
    auto* row = reinterpret_cast<uint32_t*>(block);
    Str255 text;
    GetIndString(text, messages_list, distorting_message);
    progress_start(text);
    const double* m = quad->inverse;
    constexpr double third = 1.0 / 3.0;
    for (int16_t y = 0; y < dest->height; ++y) {
        // Reads what dest already holds because, without keep_mask, the mask rendered there has to
        // survive the write of the new colours.
        read_tile_row(&dest->canvas, y, 0, w, row);
        // u, v and q are linear in x and y, so each row starts from its y terms and each pixel
        // adds one step; only the division by q is done per sample.
        double u = m[3] * y + m[6], v = m[4] * y + m[7], q = m[5] * y + m[8];
        for (int16_t x = 0; x < w; ++x, u += m[0], v += m[1], q += m[2]) {
            uint32_t pixel = 0;
            if (!oversampled) {
                pixel = sample_picture_clamped(source, sample_position(u, q, width), sample_position(v, q, height));
            } else {
                // Nine samples of at most 255 add up to 2295, well within 16 bits.
                uint16_t sum[4] = {};
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i) {
                        // Moves the sample by a third of an output pixel in x and y. q has to move
                        // as well, or the nine points would not follow the perspective.
                        const double su = u + (i * m[0] + j * m[3]) * third, sv = v + (i * m[1] + j * m[4]) * third;
                        const double sq = q + (i * m[2] + j * m[5]) * third;
                        const uint32_t s = sample_picture_clamped(source, sample_position(su, sq, width),
                                                                  sample_position(sv, sq, height));
                        for (int k = 0; k < 4; ++k) sum[k] = uint16_t(sum[k] + ((s >> (8 * k)) & 0xFF));
                    }
                // Adding 4 before dividing by 9 rounds to the nearest: a sum of 1004 gives 112
                // where plain division would give 111.
                for (int k = 0; k < 4; ++k) pixel |= uint32_t((sum[k] + 4) / 9) << (8 * k);
            }
            row[x] = keep_mask ? pixel : (row[x] & 0xFF000000u) | (pixel & 0x00FFFFFFu);
        }
        write_tile_row(&dest->canvas, y, 0, w, row);
        progress_update(uint16_t(std::min<int32_t>(65535, FixRatio(y, dest->height))));
    }
    progress_end();
    set_user_abort(0);  // the resampling always runs to its end
    DisposePtr(block);
    return true;
}

// Sets quad->source itself, so callers need only supply the corners, in document pixels. The
// result tells whether the document changed, and playback records the command only then.
bool apply_distort(distort_quad* quad, bool oversampled) {
    picture* doc = current_picture;
    if (!doc || !doc->current_cruiser) return false;
    cruiser* c = doc->current_cruiser;
    quad->source = c;
    bool changed = false;
    if (c->type == cruiser_shape || group_holds_only_shapes(c)) {
        changed = distort_shapes(quad);
    } else if (c->type == cruiser_picture) {  // a group holding images is not distorted
        picture* f = as_picture(c);
        if (!compute_quad_mapping(quad)) {
            message_alert(cannot_distort_message);
            return false;
        }
        // Decided before a rectangle frisket is added to a floater that has none; asked later, the
        // list would no longer be empty and the floater's own mask might be given up.
        const bool had_friskets = !list_is_empty(&f->frisket_list);
        const bool keep_mask =
            !had_friskets || all_friskets_flagged(&f->frisket_list) || f->mask_rendered || f->mask_changed;
        // Floored and ceiled to whole pixels, a pixel of margin each side.
        int64_t lo_x = INT64_MAX, lo_y = INT64_MAX, hi_x = INT64_MIN, hi_y = INT64_MIN;
        for (int i = 0; i < 4; ++i) {
            const int64_t x = int64_t(std::trunc(quad->quad1[2 * i] * 65536.0 + 0.5));
            const int64_t y = int64_t(std::trunc(quad->quad1[2 * i + 1] * 65536.0 + 0.5));
            lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x), lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
        }
        // Clearing the low 16 bits floors, for negative values too; adding 0xFFFF first rounds up.
        // Corners from 10.25 to 50.5 give left 10 - 1 = 9 and right 51 + 1 = 52, a box 43 wide.
        const int64_t left = (lo_x & ~int64_t(0xFFFF)) - 0x10000, top = (lo_y & ~int64_t(0xFFFF)) - 0x10000;
        const int64_t right = ((hi_x + 0xFFFF) & ~int64_t(0xFFFF)) + 0x10000;
        const int64_t bottom = ((hi_y + 0xFFFF) & ~int64_t(0xFFFF)) + 0x10000;
        const int64_t box_w = (right - left) >> 16, box_h = (bottom - top) >> 16;
        // The new picture's size and the Rect's sides are 16-bit, so a box that does not fit is
        // refused here, before the document is touched.
        if (box_w > 32767 || box_h > 32767 || left >> 16 < -32767 || top >> 16 < -32767 || right >> 16 > 32767 ||
            bottom >> 16 > 32767) {
            message_alert(cannot_distort_message);
            return false;
        }
        invalidate_floater_area(doc, c);
        if (!had_friskets) add_picture_rect_frisket(doc, f);
        ensure_selection_tool();
        picture* fresh = new_picture(int16_t(box_h), int16_t(box_w));
        if (!fresh) {
            message_alert(no_memory_message);
            return false;
        }
        // The copy is shifted so that the box's corner is the origin: with left 9, a corner at
        // 10.25 becomes 1.25. The caller's quad keeps document positions, which are what
        // record_distort writes.
        distort_quad local = *quad;
        for (int i = 0; i < 4; ++i) local.quad1[2 * i] -= double(left) / 65536.0, local.quad1[2 * i + 1] -= double(top) / 65536.0;
        // Without its row buffer the new floater would have no pixels: the old one stays.
        if (!render_distorted_floater(&local, fresh, oversampled, keep_mask)) {
            release_picture(fresh);
            message_alert(no_memory_message);
            return false;
        }
        erase_marquee();
        // If another floater has become current by now, the rendered picture is dropped instead of
        // replacing the wrong one.
        if (doc->current_cruiser != c) {
            release_picture(fresh);
            return false;
        }
        replace_floater_at(doc, f, fresh,
                           Rect{int16_t(top >> 16), int16_t(left >> 16), int16_t(bottom >> 16), int16_t(right >> 16)},
                           distort_command_id, false);
        // Points the caller's quad at the floater now in the document instead of the replaced one.
        quad->source = &fresh->node;
        changed = true;
    }
    if (changed) doc->modified = 1;
    // Also reached when nothing changed, as for a group that holds images; the refusals above
    // return earlier and skip it.
    adjust_menus();
    DrawMenuBar();
    return changed;
}

// The rectangle stored is the working picture's bounds at this moment, and play measures its shift
// from it. Without a current picture it is all zeros.
void record_distort(const distort_quad& quad, bool oversampled) {
    const Rect rect = current_picture ? current_picture->node.bounds : Rect{};
    write_record(nullptr, quad, rect, oversampled);
}

bool distort(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("distort", distort);
        register_command(distort_command_id, distort, 10);
        set_command_flags(distort_command_id, 2);
        return true;
    case op_parse: {
        char** c = handler_cursor(arg);
        int16_t r[4] = {};
        const char* sides[4] = {"top", "left", "bottom", "right"};
        // The sides must come in this order, each from -32767 to 32767. The oversampled word may
        // follow on the same line, and the two quad lines come after it.
        for (int i = 0; i < 4; ++i)
            if (!read_short_arg(c, sides[i], &r[i], -32767, 32767)) return false;
        const bool oversampled = match_keyword(c, "oversampled");
        if (!expect_end_of_line(c)) return false;
        distort_quad q;
        char line[256];
        if (!parse_line(c, line, "quad1", corner_names, q.quad1) || !parse_line(c, line, "quad2", edge_names, q.quad2))
            return false;
        write_record(s, q, Rect{r[0], r[1], r[2], r[3]}, oversampled);
        return true;
    }
    case op_print: {
        distort_quad q;
        Rect r{};
        bool oversampled = false;
        if (!read_record(s, &q, &r, &oversampled)) return false;
        char line[128];
        // Written in the order op_parse reads. The quad lines carry three decimals, so finer
        // fractions of a corner are lost in the text.
        std::snprintf(line, sizeof line, "distort top %d left %d bottom %d right %d%s\n", r.top, r.left, r.bottom,
                      r.right, oversampled ? " oversampled" : "");
        write_script_text_line(line);
        print_line("quad1", corner_names, q.quad1);
        print_line("quad2", edge_names, q.quad2);
        return true;
    }
    case op_play: return play(s);
    case op_describe: return describe(s);
    default: return true;
    }
}
