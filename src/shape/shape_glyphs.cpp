/*
 * Turns a character into closed, filled shapes, using one of two outline sources chosen by the
 * mode. Both feed the path builder contour by contour, and `nest` puts each finished contour in
 * the caller's list or under the contour that holds it. The font, transform, target list and
 * progress sit in one shared state, which the trace callbacks read, so one glyph is traced at a
 * time. Style or font and transform must be set before the outline is asked for.
 */
#include "shape/shape_glyphs.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/core/fixmath.h"
#include "platform/draw/text.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shape/stroke_outline.h"
#include "ui/alerts.h"

namespace {

struct glyph_state {
    Fixed x0 = 0, y0 = 0;
    Fixed a = 65536, b = 0, c = 0, d = -65536;
    int16_t font = 1, size = 12;
    uint8_t style = 0;
    bool started = false;
    bool failed = false;
    uint16_t character = 0;
    list_node* list = nullptr;
    uint8_t windows_mode = 0;
    int16_t windows_font = 0;
};
glyph_state g;

// The trace is given only the four matrix terms, so the translation is added here.
FixedPoint with_origin(Fixed x, Fixed y) { return FixedPoint{x + g.x0, y + g.y0}; }

void start_if_needed() {
    // Each contour gets its node at its first move, line or curve, so a close with nothing drawn
    // makes no shape.
    if (g.started) return;
    g.started = true;
    begin_glyph_path();
}

shape_node* first_of(list_node* n) { return shape_of_link(n); }
FixedPoint first_point(shape_node* s) {
    const control_point* p = shape_points(s);
    return p ? FixedPoint{p[0].x, p[0].y} : FixedPoint{0, 0};
}

// A finished contour joins the list: inside an earlier contour it becomes that one's child;
// otherwise it takes in every earlier contour that lies inside it.
void nest(shape_node* contour) {
    list_node* head = g.list;
    const FixedPoint start = first_point(contour);
    // Only the start point is tested, which settles it as long as contours do not cross. The list
    // may already hold shapes from before this character, and they are tested too.
    for (list_node* n = head->next; n != head; n = n->next) {
        shape_node* earlier = first_of(n);
        if (point_in_shape_fill(start, earlier)) {
            list_insert(earlier->node.children.prev, &contour->node.links);
            return;
        }
    }
    for (list_node* n = head->next; n != head;) {
        // Read before the node moves, because list_insert rewrites its links.
        list_node* next = n->next;
        shape_node* earlier = first_of(n);
        if (point_in_shape_fill(first_point(earlier), contour)) {
            list_remove(n);
            list_insert(contour->node.children.prev, n);
        }
        n = next;
    }
    list_insert(head->prev, &contour->node.links);
}

}  // namespace

void set_text_style(int16_t font, uint8_t style, int16_t size) {
    g.font = font;
    g.style = style;
    g.size = size;
}

int16_t text_style_size() { return g.size; }

void set_glyph_scale(Fixed x0, Fixed y0, Fixed s) { set_glyph_transform(x0, y0, s, -s); }

void set_glyph_transform(Fixed x0, Fixed y0, Fixed sx, Fixed sy) {
    g.x0 = x0, g.y0 = y0;
    g.a = sx, g.d = sy, g.b = g.c = 0;
}

FixedPoint glyph_transform_point(FixedPoint p) {
    const FixedPoint v = glyph_transform_vector(p);
    return FixedPoint{v.x + g.x0, v.y + g.y0};
}

FixedPoint glyph_transform_vector(FixedPoint v) {
    return FixedPoint{FixMul(g.a, v.x) + FixMul(g.b, v.y), FixMul(g.c, v.x) + FixMul(g.d, v.y)};
}

bool text_glyph_outline(uint16_t ch16, list_node* list, FixedPoint* advance_out, FixedPoint* origin_out) {
    if (!list) return false;
    // The two out parameters come in the opposite order there.
    if (g.windows_mode) return glyph_outline_to_shapes(ch16, list, origin_out, advance_out);
    // The outline-font service reads single-byte codes.
    if (ch16 > 255) return false;
    const uint8_t ch = uint8_t(ch16);
    const Fixed adv = glyph_advance(g.font, g.style, g.size, ch);
    if (advance_out) *advance_out = glyph_transform_vector(FixedPoint{adv, 0});
    if (origin_out) *origin_out = FixedPoint{0, 0};
    g.started = false;
    g.failed = false;
    g.character = ch;
    g.list = list;
    const Fixed matrix[4] = {g.a, g.b, g.c, g.d};
    glyph_outline_sink sink{};
    sink.move = [](void*, Fixed x, Fixed y) {
        start_if_needed();
        add_moveto(with_origin(x, y));
    };
    sink.line = [](void*, Fixed x, Fixed y) {
        start_if_needed();
        add_lineto(with_origin(x, y));
    };
    sink.curve = [](void*, Fixed x1, Fixed y1, Fixed x2, Fixed y2, Fixed x, Fixed y) {
        start_if_needed();
        add_curveto(with_origin(x1, y1), with_origin(x2, y2), with_origin(x, y));
    };
    sink.close = [](void*) -> int {
        if (!g.started) return 0;
        g.started = false;
        // Asked first, because end_glyph_path clears the error; alert 11 is shown only for a
        // failure of the builder's memory.
        const bool memory = path_failed();
        shape_node* contour = end_glyph_path(g.character);
        if (!contour) {
            if (memory) message_alert(11);
            g.failed = true;
            return 1;
        }
        nest(contour);
        return 0;
    };
    const int16_t result = trace_glyph_outline(g.font, g.style, g.size, ch, matrix, sink);
    if (g.started) {
        // A trace that stopped mid-contour leaves nothing half built.
        g.started = false;
        abandon_path();
    }
    // After a failure, contours finished earlier stay in the list, so the caller must deal with
    // them.
    return result == 0 && !g.failed;
}

void use_windows_font(int16_t font) {
    // The text style's font is left alone, so use_atm_font_mode returns to it.
    g.windows_mode = 1;
    g.windows_font = font;
}
void use_atm_font_mode() { g.windows_mode = 0; }
bool windows_glyph_mode() { return g.windows_mode != 0; }

namespace {

Fixed read_fixed(const uint8_t* at) {
    int32_t v;
    // Copied byte by byte, so the position in the buffer need not be aligned.
    std::memcpy(&v, at, 4);
    return v;
}
uint16_t read_u16(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}
FixedPoint read_point(const uint8_t* at) { return FixedPoint{read_fixed(at), read_fixed(at + 4)}; }
// Halves toward zero, as the outline's midpoints are taken.
Fixed half(int64_t v) { return Fixed(v / 2); }
FixedPoint mid(FixedPoint a, FixedPoint b) { return FixedPoint{half(int64_t(a.x) + b.x), half(int64_t(a.y) + b.y)}; }

// One contour of the native outline through the path builder; false when memory failed.
bool native_contour_to_shape(const uint8_t* at, uint32_t bytes) {
    begin_glyph_path();
    // The contour starts with a 16-byte header holding the start point at offset 8. Records
    // follow, each a type, a point count and that many 8-byte points.
    const FixedPoint start = read_point(at + 8);
    add_moveto(glyph_transform_point(start));
    FixedPoint last = start;
    uint32_t k = 16;
    while (k + 4 <= bytes) {
        const uint16_t type = read_u16(at + k), c = read_u16(at + k + 2);
        k += 4;
        // A record's points must lie inside the contour.
        if (uint64_t(c) * 8 > bytes - k) break;
        const uint8_t* pts = at + k;
        k += uint32_t(c) * 8;
        if (c == 0) continue;
        if (type == 1) {
            for (uint16_t i = 0; i < c; ++i) add_lineto(glyph_transform_point(read_point(pts + 8 * i)));
        } else {
            // Each control B with its neighbours' midpoints is one quadratic S-B-E, as a cubic.
            for (int i = 0; i + 1 < c; ++i) {
                const FixedPoint b = read_point(pts + 8 * i);
                // Between two controls the curve passes through their midpoint. A record B0, B1, E
                // after point L gives two curves: L to mid(B0, B1), then from there to E.
                const FixedPoint s = i == 0 ? last : mid(read_point(pts + 8 * (i - 1)), b);
                const FixedPoint next = read_point(pts + 8 * (i + 1));
                const FixedPoint e = i + 1 == c - 1 ? next : mid(b, next);
                // The cubic's controls are S + 2/3 (B - S) and that plus 1/3 (E - S). With S 0, B
                // 30 and E 60 they are 20 and 40.
                const FixedPoint p1{Fixed(s.x + (2 * (int64_t(b.x) - s.x)) / 3), Fixed(s.y + (2 * (int64_t(b.y) - s.y)) / 3)};
                const FixedPoint p2{Fixed(p1.x + (int64_t(e.x) - s.x) / 3), Fixed(p1.y + (int64_t(e.y) - s.y) / 3)};
                add_curveto(glyph_transform_point(p1), glyph_transform_point(p2), glyph_transform_point(e));
            }
        }
        last = read_point(pts + 8 * (c - 1));
    }
    // Ends the path on its first point; closepath then drops the repeat and the segment before it
    // closes the shape.
    add_lineto(glyph_transform_point(start));
    const bool memory = path_failed();
    shape_node* contour = end_glyph_path(g.character);
    if (!contour) {
        if (memory) message_alert(11);
        return false;
    }
    nest(contour);
    return true;
}

}  // namespace

bool glyph_outline_to_shapes(uint16_t ch, list_node* list, FixedPoint* origin_out, FixedPoint* advance_out) {
    if (!list) return false;
    static const Fixed identity[4] = {65536, 0, 0, 65536};
    glyph_metrics m{};
    // With no buffer the call returns the size needed. A blank character such as a space gives 0,
    // which still yields its metrics and succeeds with no contours.
    const int32_t size = GetGlyphOutline(g.windows_font, 0, windows_outline_size, ch, glyph_format_native, &m, 0,
                                         nullptr, identity);
    if (size < 0) return false;
    std::vector<uint8_t> buffer;
    if (size > 0) {
        try {
            buffer.resize(size_t(size));
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (GetGlyphOutline(g.windows_font, 0, windows_outline_size, ch, glyph_format_native, &m, uint32_t(size),
                            buffer.data(), identity) < 0)
            return false;
    }
    if (origin_out) *origin_out = glyph_transform_vector(FixedPoint{Fixed(m.origin_x) << 16, 0});
    if (advance_out)
        *advance_out = glyph_transform_vector(FixedPoint{Fixed(m.cell_inc_x) << 16, Fixed(m.cell_inc_y) << 16});
    g.character = ch;
    g.list = list;
    uint32_t at = 0;
    const uint32_t total = uint32_t(buffer.size());
    while (at + 16 <= total) {
        uint32_t bytes;
        std::memcpy(&bytes, buffer.data() + at, 4);
        // The length includes the 16-byte header. One that is too short, runs past the buffer or
        // has no records ends the walk, and the contours made so far count as success.
        if (bytes < 16 || bytes > total - at || bytes - 16 == 0) break;
        // A contour of fewer than 20 bytes of curves has no area.
        if (bytes - 16 >= 20 && !native_contour_to_shape(buffer.data() + at, bytes)) return false;
        at += bytes;
    }
    return true;
}
