/*
 * Builds shape nodes in two ways: whole rectangles and ovals from the prototype, and paths grown
 * point by point. Paths share one state, so one is built at a time: a begin call sets the node,
 * the add calls append to it, and an end call clears the state and hands the node back. A segment
 * is stored, with both its control points, in the record of the point it leaves. A closed shape
 * keeps one extra record past its count, a copy of the first point.
 */
#include "shape/shape_creation.h"

#include <cstdio>
#include <cstring>

#include "colour/current_colors.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/text/strings.h"
#include "shape/shape_defaults.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

struct path_state {
    shape_node* node = nullptr;
    bool error = false;
};
path_state path;

// The name is a length byte and then the characters, with no terminator; text past 31 bytes is
// cut.
void set_name(shape_node* node, const char* text) {
    size_t n = std::strlen(text);
    if (n > 31) n = 31;
    node->node.name[0] = uint8_t(n);
    std::memcpy(node->node.name + 1, text, n);
}

int16_t name_index(uint16_t type) {
    switch (type) {
    case 100: return 1;
    case 101: return 2;
    case 102: return 3;
    case 103: return 4;
    case 104:
    case 105: return 6;
    default: return 0;
    }
}

// Appends one record; the lock is lifted for the resize and put back.
control_point* append_point(const char* call) {
    shape_node* s = path.node;
    const uint32_t lock = s->shape_flags & shape_locked;
    const uint8_t was = lock_shape(s);
    s->shape_flags &= ~uint32_t(shape_locked);
    if (!s->points) {
        // A node without a handle must have a count of zero, since this makes room for two records
        // only: the new point and a spare.
        s->points = NewHandleClear(2 * Size(sizeof(control_point)));
        if (!s->points) path.error = true;
    } else {
        // Room for the old points, the new one and the spare that closepath fills: with 3 points,
        // 5 records.
        SetHandleSize(s->points, Size(s->point_count + 2) * Size(sizeof(control_point)));
        if (MemError()) path.error = true;
    }
    s->shape_flags |= lock;
    if (!lock) s->shape_flags |= shape_locked;
    s->shape_flags |= shape_open;
    control_point* out = nullptr;
    if (!path.error) {
        // This pointer goes stale at the next resize, so callers finish with it before appending
        // again.
        out = &shape_points(s)[s->point_count];
        std::memset(static_cast<void*>(out), 0, 2 * sizeof(control_point));
        ++s->point_count;
    }
    unlock_shape(s, was);
    if (s->shape_flags & shape_locked) {
        char text[64];
        std::snprintf(text, sizeof text, "control points locked after %s", call);
        text_alert(text);
    }
    return out;
}

void set_anchor(control_point* c, FixedPoint p) {
    c->x = c->c1x = c->c2x = p.x;
    c->y = c->c1y = c->c2y = p.y;
}

}  // namespace

void make_shape_name(shape_node* node, uint16_t type) {
    int16_t index = name_index(type);
    if (!index) {
        text_alert("make_shape_name got invalid shapeType");
        index = 1;
    }
    int number = 1;
    // The number is used up even if the node is later disposed or renamed, as glyph contours are,
    // so numbering can have gaps.
    if (current_picture) number = ++current_picture->shape_counter;
    Str255 format;
    GetIndString(format, shape_name_list, index);
    char fmt[256];
    std::memcpy(fmt, format + 1, format[0]);
    fmt[format[0]] = 0;
    // The format holds one number; anything else in it is shown as it stands.
    char text[300];
    const char* pct = std::strstr(fmt, "%d");
    // The string serves as a format only when its one percent sign starts %d, so snprintf never
    // looks for an argument that was not passed. With number 7, "Oval %d" and a plain "Oval" both
    // give "Oval 7".
    if (pct && !std::strchr(pct + 2, '%') && std::strchr(fmt, '%') == pct) {
        std::snprintf(text, sizeof text, fmt, number);
    } else {
        std::snprintf(text, sizeof text, "%s %d", fmt, number);
    }
    set_name(node, text);
}

void build_rectangle_points(control_point* p, Fixed left, Fixed top, Fixed right, Fixed bottom) {
    const FixedPoint corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    for (int i = 0; i < 4; ++i) {
        control_point& c = p[i];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.flags = point_corner | point_segment;
        // The first handle sits on its own corner and the second on the next one, which makes the
        // side straight; `& 3` wraps the last corner to the first.
        c.x = c.c1x = corners[i].x;
        c.y = c.c1y = corners[i].y;
        c.c2x = corners[(i + 1) & 3].x;
        c.c2y = corners[(i + 1) & 3].y;
    }
    p[4] = p[0];
}

void build_oval_points(control_point* p, Fixed left, Fixed top, Fixed right, Fixed bottom) {
    // k is about 0.552, the usual factor for a quarter circle as one cubic. With left 0 and right
    // 200, cx is 100 and between(right, cx) about 155.2.
    const Fixed k = 36162, kk = 29374;  // k + k' = 1.0
    // Summed in 64 bits, because 20000 + 20000 in 16.16 overflows 32.
    const Fixed cx = Fixed((int64_t(left) + right) / 2), cy = Fixed((int64_t(top) + bottom) / 2);
    auto between = [&](Fixed corner, Fixed anchor) { return FixMul(k, corner) + FixMul(kk, anchor); };
    const Fixed pts[4][6] = {
        {cx, bottom, between(right, cx), bottom, right, between(bottom, cy)},
        {right, cy, right, between(top, cy), between(right, cx), top},
        {cx, top, between(left, cx), top, left, between(top, cy)},
        {left, cy, left, between(bottom, cy), between(left, cx), bottom},
    };
    for (int i = 0; i < 4; ++i) {
        control_point& c = p[i];
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.flags = point_segment;
        c.x = pts[i][0], c.y = pts[i][1];
        c.c1x = pts[i][2], c.c1y = pts[i][3];
        c.c2x = pts[i][4], c.c2y = pts[i][5];
    }
    p[4] = p[0];
}

shape_node* make_shape_node(const Rect* rect, uint16_t type, int16_t n, uint32_t flags) {
    shape_node* s = shape_node_new(cruiser_shape);
    if (!s) return nullptr;
    std::memcpy(static_cast<void*>(s), &prototype_shape(), sizeof(*s));
    // The copy brought the prototype's links, note and points along; they are cleared so the node
    // shares none of them, and before a failure below can dispose it.
    s->node.links = list_node{nullptr, nullptr};
    s->node.note = nullptr;
    s->points = nullptr;
    s->point_count = 0;
    list_init(&s->node.children);
    make_shape_name(s, type);
    s->shape_type = type;
    s->shape_flags = flags | (prototype_shape().shape_flags & (shape_filled | shape_stroked | shape_compound));
    if (alloc_control_points(s, n) != 0) {
        shape_node_dispose(s);
        return nullptr;
    }
    const Rect r = rect ? *rect : Rect{0, 0, 0, 0};
    const Fixed left = Fixed(r.left) << 16, top = Fixed(r.top) << 16;
    const Fixed right = Fixed(r.right) << 16, bottom = Fixed(r.bottom) << 16;
    if (n == 4 && type == shape_type_rectangle) build_rectangle_points(shape_points(s), left, top, right, bottom);
    if (n == 4 && type == shape_type_oval) build_oval_points(shape_points(s), left, top, right, bottom);
    return s;
}

// The node stays the caller's, since a failed end_path does not dispose it. New points go after
// those it already has.
void begin_path(shape_node* node) {
    path = path_state{};
    path.node = node;
}

void begin_glyph_path() {
    // Also frees a node given to begin_path, so such a path must be ended before a glyph path
    // starts.
    if (path.node) shape_node_dispose(path.node);
    path = path_state{};
    shape_node* s = make_shape_node(nullptr, shape_type_path, 0, 0);
    if (!s) {
        path.error = true;
        return;
    }
    if (s->points) DisposeHandle(s->points);
    s->points = nullptr;
    s->point_count = 0;
    s->node.type = cruiser_shape;
    s->node.depth = 1;
    // Replaces the flags merged from the prototype, so a glyph contour is filled and not stroked
    // whatever the defaults say.
    s->shape_flags = shape_open | shape_filled;
    s->fill_colour = current_colors().current_color;
    path.node = s;
}

void add_moveto(FixedPoint p) {
    if (!path.node || path.error) return;
    if (control_point* c = append_point("add_moveto")) set_anchor(c, p);
}

void add_lineto(FixedPoint p) {
    if (!path.node || path.error || path.node->point_count == 0) return;
    if (control_point* c = append_point("add_lineto")) {
        control_point& prev = c[-1];
        prev.flags = (prev.flags & ~uint32_t(0xE0000)) | point_segment;
        // The first handle still sits on the previous anchor, so this makes the segment straight:
        // from (0, 0) to (10, 0) the handles are (0, 0) and (10, 0).
        prev.c2x = p.x, prev.c2y = p.y;
        set_anchor(c, p);
    }
}

void add_curveto(FixedPoint c1, FixedPoint c2, FixedPoint p) {
    if (!path.node || path.error || path.node->point_count == 0) return;
    if (control_point* c = append_point("add_curveto")) {
        control_point& prev = c[-1];
        prev.flags = (prev.flags & ~uint32_t(0xE0000)) | point_segment;
        prev.c1x = c1.x, prev.c1y = c1.y;
        prev.c2x = c2.x, prev.c2y = c2.y;
        set_anchor(c, p);
    }
}

void closepath(shape_node* s) {
    if (!s || !(s->shape_flags & shape_open) || !s->points || s->point_count <= 0) return;
    s->shape_flags &= ~uint32_t(shape_open);
    control_point* p = shape_points(s);
    const int n = s->point_count;
    control_point& last = p[n - 1];
    if (n > 1 && last.x == p[0].x && last.y == p[0].y) {
        // The last point repeats the first: it goes, and the segment before it closes.
        if (!(s->shape_flags & shape_locked)) {
            // n records hold the n - 1 remaining points and the closing copy. The resize may move
            // the block, so p is read again and `last` must not be used afterwards.
            SetHandleSize(s->points, Size(n) * Size(sizeof(control_point)));
            p = shape_points(s);
        }
        s->point_count = int16_t(n - 1);
    } else {
        last.flags = (last.flags & ~uint32_t(0xE0000)) | point_segment;
        last.c2x = p[0].x, last.c2y = p[0].y;
    }
    // A rectangle traced as 5 points, the last on the first, ends with count 4 and record 4 equal
    // to record 0.
    p[s->point_count] = p[0];
}

bool path_failed() { return path.error; }

void abandon_path() {
    if (path.node) shape_node_dispose(path.node);
    path = path_state{};
}

shape_node* end_path() {
    shape_node* s = path.node;
    const bool failed = path.error;
    // This clears the error too, so path_failed has to be asked before the path is ended.
    path = path_state{};
    if (!s || failed) return nullptr;
    closepath(s);
    if (s->shape_flags & shape_locked) {
        text_alert("control points locked after closepath");
        return nullptr;
    }
    s->node.selected = 1;
    compute_shape_bounds(s);
    return s;
}

shape_node* end_glyph_path(uint16_t character) {
    // Kept because end_path empties the state, and a failed node could not be disposed without it.
    shape_node* owned = path.node;
    shape_node* s = end_path();
    if (!s) {
        if (owned) shape_node_dispose(owned);
        return nullptr;
    }
    if (character < 256) {
        s->node.name[0] = 1;
        s->node.name[1] = uint8_t(character);
    } else {
        // High byte first: 0x3042 gives length 2, then 0x30 and 0x42.
        s->node.name[0] = 2;
        s->node.name[1] = uint8_t(character >> 8);
        s->node.name[2] = uint8_t(character);
    }
    return s;
}
