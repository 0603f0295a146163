/*
 * Builds a group of in-between items for each neighbouring pair of selected items. For each pair
 * one end is copied once per step, and the copy is moved towards the other end. Points and
 * children are paired by position, so the selection must have passed blend_selection_state first;
 * with arc-length matching on, the ends are duplicated and given matching points beforehand. The
 * dialog, the blend and the record share one set of settings, and the menu command and a played
 * record both end in make_blends.
 */
#include "shape/blend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/pixelops/colour_math.h"
#include "picture/tiles/undo_object_log.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "selection/floater_image_forms.h"
#include "shape/bezier_flatten.h"
#include "shape/point_selection.h"
#include "shape/point_tools.h"
#include "shape/selected_walk.h"
#include "shape/shape_hit_test.h"
#include "shape/shape_operation_records.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 303, name_list = 303;
constexpr Fixed one = 0x10000;
blend_settings settings;
// Each document's running blend number, for the names of its blend groups.
std::vector<std::pair<const picture*, int16_t>> blend_numbers;

int16_t next_blend_number(const picture* p) {
    for (auto& [doc, n] : blend_numbers)
        if (doc == p) return ++n;
    blend_numbers.emplace_back(p, int16_t(1));
    return 1;
}

int child_count(const cruiser* c) { return c->children.next ? list_count(&c->children) : 0; }

// Decides whether two items can be paired part by part: same kind, both open or both closed, the
// same number of children, and so on down the tree. Point counts matter only when counts is set,
// as arc-length matching evens them out itself.
bool same_structure(const cruiser* a, const cruiser* b, bool counts) {
    if (a->type == cruiser_shape && b->type == cruiser_shape) {
        const shape_node *s = as_shape(a), *t = as_shape(b);
        if ((s->shape_flags & shape_open) != (t->shape_flags & shape_open)) return false;
        if (counts && s->point_count != t->point_count) return false;
    } else if (!(a->type == cruiser_group && b->type == cruiser_group)) {
        return false;
    }
    if (child_count(a) != child_count(b)) return false;
    const list_node *x = a->children.next, *y = b->children.next;
    for (; x && x != &a->children; x = x->next, y = y->next)
        if (!same_structure(reinterpret_cast<const cruiser*>(x), reinterpret_cast<const cruiser*>(y), counts))
            return false;
    return true;
}

std::vector<cruiser*> blend_list(picture* p) {
    std::vector<cruiser*> items;
    walk_selected_items(&p->node, [&](cruiser* c) { items.push_back(c); }, 0);
    return items;
}

uint16_t lerp_opacity(uint16_t a, uint16_t b, Fixed g) {
    const int64_t v = (int64_t(b) * g >> 16) + (int64_t(a) * (one - g) >> 16);
    return v >= 0x10000 ? 0xFFFF : uint16_t(std::max<int64_t>(v, 0));
}

Fixed lerp(Fixed a, Fixed b, Fixed r) { return FixMul(a, one - r) + FixMul(b, r); }

// Rounds to the nearest step: from 10 to 20 at g 0x8000 the added part is (10 x 32768 + 32768) >>
// 16 = 5, giving 15.
int lerp_byte(int a, int b, Fixed g) { return a + int((int64_t(b - a) * g + 0x8000) >> 16); }

// Moves the copy c in place towards p, which is only read. r, the ramped value, drives stroke
// widths and points; g, the even one, drives colours and opacities, so a ramp changes the spacing
// but not the fading. Groups and nested paths recurse in step, and bounds are renewed after the
// children.
void interpolate_item(cruiser* c, cruiser* p, Fixed r, Fixed g) {
    if (c->type == cruiser_group) {
        const list_node* y = p->children.next;
        for (list_node* x = c->children.next; x != &c->children && y != &p->children; x = x->next, y = y->next)
            interpolate_item(reinterpret_cast<cruiser*>(x), const_cast<cruiser*>(reinterpret_cast<const cruiser*>(y)), r,
                             g);
        update_group_bounds(c);
        return;
    }
    if (c->type != cruiser_shape || p->type != cruiser_shape) return;
    shape_node *s = as_shape(c), *t = as_shape(p);
    s->fill_colour = lerp_color(s->fill_colour, t->fill_colour, g, settings.colour_space);
    s->stroke_colour = lerp_color(s->stroke_colour, t->stroke_colour, g, settings.colour_space);
    s->stroke_width = lerp(s->stroke_width, t->stroke_width, r);
    s->fill_opacity = lerp_opacity(s->fill_opacity, t->fill_opacity, g);
    s->stroke_opacity = lerp_opacity(s->stroke_opacity, t->stroke_opacity, g);
    control_point* a = shape_points(s);
    const control_point* b = shape_points(t);
    const int16_t n = std::min(s->point_count, t->point_count);
    for (int16_t k = 0; a && b && k < n; ++k) {
        a[k].x = lerp(a[k].x, b[k].x, r);
        a[k].y = lerp(a[k].y, b[k].y, r);
        a[k].c1x = lerp(a[k].c1x, b[k].c1x, r);
        a[k].c1y = lerp(a[k].c1y, b[k].c1y, r);
        a[k].c2x = lerp(a[k].c2x, b[k].c2x, r);
        a[k].c2y = lerp(a[k].c2y, b[k].c2y, r);
    }
    // A closed outline repeats its first point after the last one, and that copy must follow the
    // point just moved.
    if (a) copy_closing_record(s);
    const list_node* y = t->node.children.next;
    for (list_node* x = s->node.children.next; x && x != &s->node.children && y != &t->node.children;
         x = x->next, y = y->next)
        interpolate_item(reinterpret_cast<cruiser*>(x), const_cast<cruiser*>(reinterpret_cast<const cruiser*>(y)), r, g);
    compute_shape_bounds(s);
}

// Puts the number in place of %d, or after the text when it has no %d. The name is a Pascal string
// with its length in byte 0, cut to 32 bytes.
void name_blend_group(picture* p, cruiser* g) {
    Str255 format;
    GetIndString(format, name_list, 1);
    std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
    if (f.empty()) f = "Blend %d";
    const std::string number = std::to_string(next_blend_number(p));
    const size_t at = f.find("%d");
    const std::string name = at == std::string::npos ? f + " " + number : f.substr(0, at) + number + f.substr(at + 2);
    const size_t n = std::min<size_t>(name.size(), 32);
    g->name[0] = uint8_t(n);
    std::memcpy(g->name + 1, name.data(), n);
}

// A missing stroke grows from width 0 and a missing fill fades in from transparent.
struct flag_fix {
    cruiser* item = nullptr;
    uint32_t flag = 0;
};
// Handles stroke and fill separately. The end that lacks one is given the flag and the other end's
// colour, and is noted in set so that blend_pair can take the flag off again.
void even_out(shape_node* a, shape_node* b, std::vector<flag_fix>* set) {
    auto fix = [&](shape_node* plain, shape_node* marked, uint32_t flag) {
        plain->shape_flags |= flag;
        if (flag == shape_stroked) {
            plain->stroke_width = 0;
            plain->stroke_colour = marked->stroke_colour;
        } else {
            plain->fill_opacity = 0;
            plain->fill_colour = marked->fill_colour;
        }
        set->push_back({&plain->node, flag});
    };
    for (uint32_t flag : {uint32_t(shape_stroked), uint32_t(shape_filled)}) {
        const bool in_a = a->shape_flags & flag, in_b = b->shape_flags & flag;
        if (in_a && !in_b) fix(b, a, flag);
        if (in_b && !in_a) fix(a, b, flag);
    }
}

}  // namespace

cruiser* blend_pair(picture* doc, cruiser* q, cruiser* p) {
    cruiser *qw = q, *pw = p;
    // Matching adds points and may move the start of a path, so it works on duplicates that are
    // disposed of at the end. Without it qw and pw are the document's own items.
    if (settings.arc_length) {
        qw = duplicate_floater(q);
        pw = duplicate_floater(p);
        if (!qw || !pw) {
            if (qw) dispose_cruiser(qw);
            if (pw) dispose_cruiser(pw);
            return nullptr;
        }
        if (settings.align_starts) {
            align_path_starts(qw);
            align_path_starts(pw);
        }
        match_arc_lengths(qw, pw);
    }
    cruiser* g = new_group_cruiser();
    std::vector<flag_fix> set;
    if (g) {
        name_blend_group(doc, g);
        if (qw->type == cruiser_shape) even_out(as_shape(qw), as_shape(pw), &set);
        for (int16_t i = 1; i <= settings.steps; ++i) {
            // Both ends are left out: 3 steps give t 0.25, 0.5 and 0.75, the first of them with gl
            // 0x4000.
            const double t = double(i) / (settings.steps + 1);
            const Fixed gl = Fixed(std::trunc(t * 65536.0 + 0.5));
            cruiser* c = duplicate_floater(qw);
            if (!c) {
                dispose_cruiser(g);
                g = nullptr;
                break;
            }
            c->selected = 0;
            list_insert(g->children.prev, &c->links);
            interpolate_item(c, pw, blend_ramp(t), gl);
        }
    }
    if (settings.arc_length) {
        dispose_cruiser(qw);
        dispose_cruiser(pw);
    } else {
        // Here the flags were set on the document's own items, which must not keep a stroke or
        // fill they did not have.
        for (const flag_fix& f : set) as_shape(f.item)->shape_flags &= ~f.flag;
    }
    return g;
}

namespace {

// Segment lengths in pixels by chords at 1/16 tolerance.
double segment_length(const control_point& a, const control_point& b) {
    flatten_bezier_t({a.x, a.y}, {a.c1x, a.c1y}, {a.c2x, a.c2y}, {b.x, b.y}, 4096);
    const int16_t n = flatten_count();
    const flat_point* f = flatten_output_t();
    double sum = 0;
    for (int16_t k = 1; k < n; ++k) sum += std::hypot((f[k].x - f[k - 1].x) / 65536.0, (f[k].y - f[k - 1].y) / 65536.0);
    end_flatten_segment();
    return sum;
}

// Whether a segment runs from point i to the next record. For the last point of a closed path that
// is the closing record, so i + 1 can still be read.
bool leaves(const shape_node* s, int16_t i) {
    return i < s->point_count && (shape_points(s)[i].flags & point_segment_mask) == point_segment;
}

double path_length(const shape_node* s) {
    double sum = 0;
    const control_point* pts = shape_points(s);
    for (int16_t i = 0; pts && i < s->point_count; ++i)
        if (leaves(s, i)) sum += segment_length(pts[i], pts[i + 1]);
    return sum;
}

// One path's walk along its segments as fractions of its length.
struct segment_walk {
    shape_node* s;
    double total;
    int16_t index = 0;
    double start = 0, end = 0;
    bool last() const { return index + 1 >= s->point_count || !leaves(s, int16_t(index + 1)); }
    void set_end() {
        // The last end is set to exactly 1, so rounding in the summed lengths cannot leave the two
        // walks apart there.
        end = last() ? 1.0 : start + segment_length(shape_points(s)[index], shape_points(s)[index + 1]) / total;
    }
    void next() {
        start = end;
        ++index;
        set_end();
    }
    // Splits the current segment where the fraction `at` falls; the part after becomes current.
    void split_at(double at) {
        // A segment of no length is not split, nor a path whose count would leave 16 bits.
        if (!(end - start > 1e-9) || s->point_count >= 32000) {
            start = at;
            return;
        }
        // The share of the segment's length serves as the curve parameter: with start 0.2, end 0.6
        // and at 0.3, u is 0.25 and fu 0x4000. The clamp keeps the new point off both ends.
        const double u = std::clamp((at - start) / (end - start), 0.0, 1.0);
        const Fixed fu = std::clamp(Fixed(std::trunc(u * 65536.0 + 0.5)), Fixed(0x100), Fixed(0xFF00));
        const double old_end = end;
        if (split_segment(s, index, fu)) ++index;
        start = at;
        end = old_end;
    }
};

// Walks both outlines together and cuts whichever segment ends later at the place where the other
// ends. With a's inner point at 0.5 and b's at 0.3, a is cut at 0.3, then b at 0.5, and both have
// points at 0.3 and 0.5.
void match_shapes(shape_node* a, shape_node* b) {
    if (!shape_points(a) || !shape_points(b) || a->point_count < 2 || b->point_count < 2) return;
    segment_walk wa{a, path_length(a)}, wb{b, path_length(b)};
    if (wa.total <= 0 || wb.total <= 0) return;
    wa.set_end();
    wb.set_end();
    for (int guard = 0; guard < 100000 && (!wa.last() || !wb.last()); ++guard) {
        // Ends within a hundredth of the length count as the same point, so no sliver is cut
        // between them.
        if (!wa.last() && !wb.last() && std::fabs(wb.end - wa.end) <= 0.01) {
            wa.next();
            wb.next();
        } else if (!wa.last() && (wb.last() || wb.end > wa.end)) {
            wb.split_at(wa.end);
            wa.next();
        } else {
            // Reached only while b has a segment left, so wb.next stays within the path.
            wa.split_at(wb.end);
            wb.next();
        }
    }
}

// The place on one path with the largest y, which is lowest as y grows downwards: index is its
// segment and t the position on it.
struct lowest {
    shape_node* node = nullptr;
    Fixed y = 0;
    int16_t index = 0;
    Fixed t = 0;
};

bool straight_horizontal(const shape_node* s, int16_t k) {
    const control_point* p = shape_points(s);
    const control_point &a = p[k], &b = p[k + 1];
    return a.c1x == a.x && a.c1y == a.y && a.c2x == b.x && a.c2y == b.y && a.y == b.y;
}

void start_at_lowest(const lowest& l) {
    shape_node* s = l.node;
    const int16_t n = s->point_count;
    if (n < 2 || !shape_is_closed(s)) return;
    int16_t index = l.index;
    Fixed t = l.t;
    // A flat bottom edge has no single lowest point, so its middle is taken, whether the edge
    // leaves the point or leads into it.
    if (t == 0) {
        if (straight_horizontal(s, index)) {
            t = 0x8000;
        } else {
            const int16_t before = index == 0 ? int16_t(n - 1) : int16_t(index - 1);
            if (straight_horizontal(s, before)) {
                index = before;
                t = 0x8000;
            }
        }
    }
    // Close to either end the existing point is used, as a split there would leave a tiny piece;
    // otherwise the point made by the split follows index.
    if (t >= 0xFF01) {
        ++index;
    } else if (t >= 0x101) {
        if (split_segment(s, index, t)) ++index;
    }
    // Read again, as a split has made it larger. An index equal to the count means the closing
    // record, which is point 0.
    const int16_t count = s->point_count;
    index = int16_t(index % count);
    if (index == 0) return;
    const uint8_t locked = lock_shape(s);
    control_point* pts = shape_points(s);
    // Rotates the records whole, flags and handles included: with 5 points and index 2, 0 1 2 3 4
    // becomes 2 3 4 0 1. The closing record is then made to match the new first point.
    std::vector<control_point> head(pts, pts + index);
    std::memmove(pts, pts + index, size_t(count - index) * sizeof(control_point));
    std::copy(head.begin(), head.end(), pts + (count - index));
    pts[count] = pts[0];
    unlock_shape(s, locked);
}

}  // namespace

blend_settings& blend_state() { return settings; }
void reset_blend() {
    settings = blend_settings{};
    blend_numbers.clear();
}

// Perspective bends t but keeps 0 and 1 in place: at 4, t 1/3 becomes log 2 / log 4 = 0.5, so
// items crowd towards the far end. A perspective of 1 is skipped because log 1 is 0 and would be
// the divisor. The ramp comes after: at t 0.5 kinds 2, 3 and 4 give 0.25, 0.75 and 0.5.
Fixed blend_ramp(double t) {
    const double p = settings.perspective;
    if (p != 1.0 && p > 0) t = std::log(1.0 + (p - 1.0) * t) / std::log(p);
    double r = t;
    switch (settings.ramp_kind) {
    case 2: r = t * t; break;
    case 3: r = 1.0 - (1.0 - t) * (1.0 - t); break;
    case 4: r = (3.0 - 2.0 * t) * t * t; break;
    default: break;
    }
    return Fixed(std::trunc(r * 65536.0 + 0.5));
}

uint32_t lerp_color(uint32_t a, uint32_t b, Fixed g, int16_t space) {
    if (space != 2 && space != 3) {
        uint32_t out = 0;
        for (int shift : {16, 8, 0})
            out |= uint32_t(lerp_byte(int(a >> shift & 0xFF), int(b >> shift & 0xFF), g) & 0xFF) << shift;
        return out;
    }
    // Hue, saturation and lightness in the top three bytes.
    const uint32_t ha = rgb_to_hls(a), hb = rgb_to_hls(b);
    // Hue is a circle of 256 steps, so one end is moved by a full turn to force the direction.
    // Increasing from 200 to 40 runs to 296 and is 248 halfway; decreasing from 40 to 200 runs to
    // -56 and is -8, which wraps to 248, halfway.
    int h0 = int(ha >> 24), h1 = int(hb >> 24);
    if (space == 2 && h1 < h0) h1 += 256;
    if (space == 3 && h0 < h1) h1 -= 256;
    const int h = ((lerp_byte(h0, h1, g) % 256) + 256) % 256;
    const int sat = lerp_byte(int(ha >> 16 & 0xFF), int(hb >> 16 & 0xFF), g);
    const int l = lerp_byte(int(ha >> 8 & 0xFF), int(hb >> 8 & 0xFF), g);
    return hls_to_rgb(uint32_t(h) << 24 | uint32_t(sat & 0xFF) << 16 | uint32_t(l & 0xFF) << 8) & 0xFFFFFF;
}

// Finds the lowest place of each visited path in one walk over flattened points: pre opens an
// entry, first gives it a starting y, and segment replaces it when a larger y turns up. On equal y
// the earlier place stays.
void align_path_starts(cruiser* item) {
    if (!item) return;
    if (item->type == cruiser_group) {
        for (list_node* n = item->children.next; n != &item->children; n = n->next)
            align_path_starts(reinterpret_cast<cruiser*>(n));
        return;
    }
    if (item->type != cruiser_shape || !shape_is_closed(as_shape(item))) return;
    std::vector<lowest> found;
    shape_visitor v;
    init_shape_visitor(&v, visit_segments | visit_picture_coords);
    v.tolerance = 4096;
    v.context = &found;
    v.pre = [](shape_visitor* w, shape_node* s) {
        auto* f = static_cast<std::vector<lowest>*>(w->context);
        f->push_back({s});
    };
    v.first = [](shape_visitor* w, const flat_point* p, control_point*) -> int16_t {
        auto& l = static_cast<std::vector<lowest>*>(w->context)->back();
        l.y = p->y;
        return 0;
    };
    v.segment = [](shape_visitor* w, const flat_point* p, control_point* c) -> int16_t {
        auto& l = static_cast<std::vector<lowest>*>(w->context)->back();
        if (p->y > l.y) {
            l.y = p->y;
            l.index = int16_t(c - shape_points(l.node));
            l.t = p->t;
        }
        return 0;
    };
    walk_shape(as_shape(item), &v);
    // Done after the walk, because a new start splits and reorders the very points the visitor
    // reads.
    for (const lowest& l : found) start_at_lowest(l);
}

void match_arc_lengths(cruiser* a, cruiser* b) {
    if (!a || !b) return;
    if (a->type == cruiser_shape && b->type == cruiser_shape) match_shapes(as_shape(a), as_shape(b));
    else if (a->type != cruiser_group || b->type != cruiser_group) return;
    list_node *x = a->children.next, *y = b->children.next;
    for (; x && y && x != &a->children && y != &b->children; x = x->next, y = y->next)
        match_arc_lengths(reinterpret_cast<cruiser*>(x), reinterpret_cast<cruiser*>(y));
}

int16_t blend_selection_state() {
    picture* p = current_picture;
    int16_t count = 0;
    if (!p || !get_selected_items_rect(nullptr, &count, nullptr) || count < 2) return 1;
    const std::vector<cruiser*> items = blend_list(p);
    if (items.size() < 2) return 1;
    if (items[0]->type != cruiser_shape && items[0]->type != cruiser_group) return 2;
    for (size_t i = 1; i < items.size(); ++i)
        if (items[i]->depth != items[i - 1]->depth || !same_structure(items[i], items[i - 1], !settings.arc_length))
            return 2;
    return 0;
}

bool make_blends() {
    picture* p = current_picture;
    if (!p) return false;
    // Taken once, before any group is made: the new groups are selected too and must not become
    // ends of further pairs.
    const std::vector<cruiser*> items = blend_list(p);
    if (items.size() < 2) return false;
    begin_object_undo(id_blend);
    bool made = false;
    // Three items give two groups. When one fails, the groups made so far stay and the result is
    // still true.
    for (size_t i = 0; i + 1 < items.size(); ++i) {
        cruiser *pp = items[i], *q = items[i + 1];
        invalidate_item(p, pp);
        cruiser* g = blend_pair(p, q, pp);
        if (!g) {
            message_alert(11);
            break;
        }
        list_insert(pp->links.prev, &g->links);
        undo_log_object_added(g);
        g->selected = 1;
        update_group_bounds(g);
        invalidate_item(p, g);
        made = true;
    }
    invalidate_item(p, items.back());
    p->modified = 1;
    refresh_floater_controls(1);
    adjust_menus();
    return made;
}

namespace {

void record_blend() {
    const shape_record_value v[6] = {{0, float(settings.perspective)}, {settings.steps}, {settings.ramp_kind},
                                     {settings.colour_space}, {settings.arc_length ? 1 : 0},
                                     {settings.align_starts ? 1 : 0}};
    record_shape_operation(id_blend, v);
}

void show(DialogPtr d, const blend_settings& s) {
    for (int16_t i = 0; i < 4; ++i) set_item_control(d, int16_t(7 + i), s.ramp_kind == i + 1);
    for (int16_t i = 0; i < 3; ++i) set_item_control(d, int16_t(11 + i), s.colour_space == i + 1);
    set_item_control(d, 14, s.arc_length);
    set_item_control(d, 15, s.align_starts);
}

}  // namespace

bool blend_dialog() {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    const int16_t frames[2] = {16, 18};
    frame_group_items(d, frames, 2);
    // Edits go to a copy, so Cancel leaves the settings alone.
    blend_settings s = settings;
    set_item_number(d, 4, s.steps);
    set_item_double(d, 6, "%.1f", s.perspective);
    show(d, s);
    SelIText(d, 4, 0, 32767);
    present_modal_dialog(d);
    bool ok = false;
    for (;;) {
        const int16_t hit = next_modal_hit();
        if (hit == 1) {
            double steps = 0, perspective = 0;
            // Steps must be a whole number: 2.5 is refused just as 0 or 101 is.
            if (get_item_double(d, 4, &steps) && steps >= 1 && steps <= 100 && steps == std::floor(steps) &&
                get_item_double(d, 6, &perspective) && perspective >= 0.01 && perspective <= 100.0) {
                s.steps = int16_t(steps);
                s.perspective = perspective;
                ok = true;
                break;
            }
            SysBeep(1);  // out of range: the dialog stays
        } else if (hit == 2 || hit <= 0) {
            break;
        } else if (hit == 3 || hit == 5) {
            SelIText(d, int16_t(hit + 1), 0, 32767);
        } else if (hit >= 7 && hit <= 10) {
            s.ramp_kind = int16_t(hit - 6);
        } else if (hit >= 11 && hit <= 13) {
            s.colour_space = int16_t(hit - 10);
        } else if (hit == 14) {
            s.arc_length = !s.arc_length;
        } else if (hit == 15) {
            s.align_starts = !s.align_starts;
        }
        show(d, s);
    }
    DisposeDialog(d);
    if (ok) settings = s;
    return ok;
}

void blend_command() {
    // This check uses the arc-length setting from before the dialog; OK may have switched it off,
    // so the selection is checked again afterwards.
    if (blend_selection_state() != 0 || !blend_dialog()) return;
    // Without arc-length matching the point counts must agree as well.
    if (blend_selection_state() != 0) {
        SysBeep(1);
        return;
    }
    if (make_blends()) record_blend();
}

void play_blend_record(const shape_record_value* v) {
    // A record from a file is checked as its text would be.
    const double perspective = double(v[0].f);
    // The negated range refuses a NaN perspective too, and the whole numbers are tested before
    // they are narrowed to 16 bits.
    if (!(perspective >= 0.01 && perspective <= 100.0) || v[1].i < 1 || v[1].i > 100 || v[2].i < 1 || v[2].i > 4 ||
        v[3].i < 1 || v[3].i > 3)
        return;
    // These stay in force even if the selection is then refused, and the next dialog opens with
    // them.
    settings.perspective = double(v[0].f);
    settings.steps = int16_t(v[1].i);
    settings.ramp_kind = int16_t(v[2].i);
    settings.colour_space = int16_t(v[3].i);
    settings.arc_length = v[4].i != 0;
    settings.align_starts = v[5].i != 0;
    // Played records are checked as the menu checks them.
    if (blend_selection_state() != 0) return;
    if (make_blends()) record_blend();
}
