#pragma once
// A vector shape in a picture's layer tree: a cruiser of type 2 with its attributes, a block of
// Bezier control points and a list of child shapes (a glyph's counters, a compound path's
// members). Every operation reaches the points through the walker below, driven by a visitor
// of callbacks.
#include <cstdint>

#include "base/geometry.h"
#include "picture/tiles/picture.h"
#include "platform/core/types.h"

enum : uint32_t {
    shape_open = 0x1,
    shape_filled = 0x2,
    shape_stroked = 0x4,
    shape_compound = 0x8,  // children combine by even-odd inclusion
    shape_locked = 0x20,   // the point block is in use and must not be resized
    shape_hidden = 0x40,
};

enum : uint32_t {
    point_segment_mask = 0xF0000,  // 0x10000 in this nibble: a segment leaves the anchor
    point_segment = 0x10000,
    point_corner = 0x100000,
    point_selected = 0x200000,
    point_segment_selected = 0x800000,
};

enum : uint16_t {
    shape_type_path = 100,
    shape_type_rectangle = 101,
    shape_type_oval = 102,
};

// An anchor and the cubic segment that leaves it (ten 32-bit words). A straight segment has
// its first control on its anchor and its second on the next anchor.
struct control_point {
    uint32_t flags;
    Fixed x, y;      // anchor
    Fixed c1x, c1y;  // first control
    Fixed c2x, c2y;  // second control
    uint32_t spare[3];
};

struct shape_node {
    cruiser node;               // type 2; node.children holds the child shapes
    uint32_t shape_flags;       // bits 20-25 fill method, 26-31 stroke method
    uint16_t shape_type;
    uint8_t cap_join;           // low nibble cap, high nibble join
    uint8_t attribute;
    uint32_t fill_colour;       // 0x00RRGGBB
    uint32_t stroke_colour;
    Fixed stroke_width;
    Fixed miter_limit;
    uint16_t flatness;
    int16_t point_count;        // n; the block holds n + 1 records, record n the closing copy
    Handle points;
    Fixed fixed_bounds[4];      // left, top, right, bottom
    uint16_t fill_opacity;
    uint16_t stroke_opacity;
};

inline shape_node* as_shape(cruiser* node) { return reinterpret_cast<shape_node*>(node); }
inline const shape_node* as_shape(const cruiser* node) { return reinterpret_cast<const shape_node*>(node); }
inline control_point* shape_points(const shape_node* s) {
    return s->points ? reinterpret_cast<control_point*>(*s->points) : nullptr;
}
inline bool shape_is_closed(const shape_node* s) { return !(s->shape_flags & shape_open); }
inline shape_node* shape_of_link(list_node* n) { return reinterpret_cast<shape_node*>(n); }

// A point of a flattened segment: x, y and the curve parameter t (0 at the segment's start,
// 1.0 at its end), all 16.16.
struct flat_point {
    Fixed x, y, t;
};

enum : uint16_t {
    visit_stop = 0x1,           // stop at the first non-zero callback and report it
    visit_invert = 0x2,
    visit_per_point = 0x4,
    visit_segments = 0x8,       // flatten each segment; call `first` and `segment`
    visit_picture_coords = 0x10,
    visit_no_children = 0x20,
    visit_close_open = 0x40,    // an open path ends with a segment back to its start
};

struct shape_visitor;
// Every callback gets the visitor first, so that a walk can carry its own state in `context`.
struct shape_visitor {
    uint16_t flags;
    void (*pre)(shape_visitor*, shape_node*);
    void (*after_child)(shape_visitor*, shape_node* child, shape_node* parent);
    int16_t (*points)(shape_visitor*, shape_node*, control_point* first);
    int16_t (*post_points)(shape_visitor*, shape_node*);
    int16_t (*per_point)(shape_visitor*, control_point* point, Fixed* previous_c2, Fixed* anchor, Fixed* c1);
    int16_t (*first)(shape_visitor*, const flat_point*, control_point*);
    int16_t (*segment)(shape_visitor*, const flat_point*, control_point*);
    void (*post)(shape_visitor*, shape_node*);
    Fixed tolerance;
    const picture* view;
    void* context;
};

// What the last walk under visit_stop hit.
struct shape_walk_hit {
    shape_node* node = nullptr;
    uint16_t point = 0xFFFF;
    Fixed t = 0;
};
const shape_walk_hit& last_shape_hit();

void init_shape_visitor(shape_visitor* v, uint16_t flags);
int16_t walk_shape(shape_node* node, shape_visitor* v);
// Children's results combine by inclusion: a hole of a plain shape is outside, a compound
// shape is even-odd over every level.
int16_t walk_shape_nested(shape_node* node, shape_visitor* v);
// The point walk of one node; the low 16 bits are its result.
int32_t visit_shape_points(shape_node* node, shape_visitor* v);

// 1 when this call set the lock, 0 when it was already set.
uint8_t lock_shape(shape_node* node);
void unlock_shape(shape_node* node, uint8_t was_set);

// A zeroed node of cruiser type 2 with an empty child list, or null.
shape_node* shape_node_new(uint16_t type);
// 0, or -1 when the (n + 1) records cannot be had (the count is then 0).
int16_t alloc_control_points(shape_node* node, int16_t n);
// Frees the points, the note, every child (unlinked) and the node.
void shape_node_dispose(shape_node* node);
// A deep copy, or null with nothing left allocated.
shape_node* duplicate_shape(const shape_node* node);
// Moves every point of the node and its children and the fixed bounds by (dx, dy).
void offset_shape(shape_node* node, Fixed dx, Fixed dy);
// The same with the bounds recomputed: align's move and the undo of a shape offset.
void move_shape_points(shape_node* s, Fixed dx, Fixed dy);
// Recomputes the fixed and integer bounds of the node and its children, widened for the
// stroke and its miter tips; returns the right edge.
int16_t compute_shape_bounds(shape_node* node);
// The box (left, top, right, bottom) of a segment's four Bezier points.
void control_point_bounds(const control_point* point, const control_point* next, Fixed box[4]);
// Copies record 0 over record n of a closed path.
int16_t refresh_closing_point(shape_node* node);
