#include "shape/shape_glyphs.h"

#include "platform/core/fixmath.h"
#include "platform/draw/text.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"
#include "shape/stroke_outline.h"
#include "shell/services/alerts.h"

namespace {

struct glyph_state {
    Fixed x0 = 0, y0 = 0;
    Fixed a = 65536, b = 0, c = 0, d = -65536;
    int16_t font = 1, size = 12;
    uint8_t style = 0;
    bool started = false;
    bool failed = false;
    uint8_t character = 0;
    list_node* list = nullptr;
};
glyph_state g;

FixedPoint with_origin(Fixed x, Fixed y) { return FixedPoint{x + g.x0, y + g.y0}; }

void start_if_needed() {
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
    for (list_node* n = head->next; n != head; n = n->next) {
        shape_node* earlier = first_of(n);
        if (point_in_shape_fill(start, earlier)) {
            list_insert(earlier->node.children.prev, &contour->node.links);
            return;
        }
    }
    for (list_node* n = head->next; n != head;) {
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

bool text_glyph_outline(uint8_t ch, list_node* list, FixedPoint* advance_out) {
    if (!list) return false;
    const Fixed adv = glyph_advance(g.font, g.style, g.size, ch);
    if (advance_out) *advance_out = glyph_transform_vector(FixedPoint{adv, 0});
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
    return result == 0 && !g.failed;
}
