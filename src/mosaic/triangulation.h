#pragma once
// The Delaunay triangulation behind automatic tiling: Guibas and Stolfi's quad-edge structure
// with double-precision points, built incrementally inside a bounding triangle. Point location
// walks from the edge of the last insertion; insertion connects the new point to the corners of
// its face and flips edges until every face passes the in-circle test. Every record comes from
// the edge pool, released whole when the triangulation is dropped.
//
// y grows down the picture, so counter-clockwise, left and right are as seen on the screen.
#include <cstdint>
#include <vector>

#include "base/lists.h"
#include "mosaic/vlr_pool.h"

struct picture;

struct tri_point {
    double x = 0, y = 0;
};

struct quad_edge;

// One directed view of an edge: quarters 0 and 2 are the edge and its reverse, 1 and 3 its dual.
struct quarter_edge {
    uint8_t mark = 0;     // visit mark of the walks, cleared before each
    uint8_t index = 0;    // 0 to 3 within its record
    quarter_edge* onext = nullptr;
    tri_point origin{};   // quarters 0 and 2 only
    quad_edge* owner = nullptr;
};

// The four quarters lie back to back, so rot, sym and inv_rot are index arithmetic.
struct quad_edge {
    list_node links;      // the subdivision's edge list, in creation order
    quarter_edge q[4];
};

struct subdivision {
    quarter_edge* starting_edge = nullptr;  // where point location begins
    list_node edges;
};

// The pool and the triangulation automatic tiling works on.
struct triangulation_state {
    vlr_pool* edge_pool = nullptr;
    subdivision* mosaic_subdivision = nullptr;
};
triangulation_state& triangulation();

// The edge pool's segments: 60,000 bytes of records and 300 holes each.
constexpr int32_t edge_pool_bytes = 60000, edge_pool_holes = 300;

inline quarter_edge* rot(quarter_edge* e) { return e - e->index + ((e->index + 1) & 3); }
inline quarter_edge* inv_rot(quarter_edge* e) { return e - e->index + ((e->index + 3) & 3); }
inline quarter_edge* sym(quarter_edge* e) { return e - e->index + ((e->index + 2) & 3); }
inline quarter_edge* onext(quarter_edge* e) { return e->onext; }
inline quarter_edge* oprev(quarter_edge* e) { return rot(onext(rot(e))); }
inline quarter_edge* dprev(quarter_edge* e) { return inv_rot(onext(inv_rot(e))); }
inline quarter_edge* lnext(quarter_edge* e) { return rot(onext(inv_rot(e))); }
inline quarter_edge* lprev(quarter_edge* e) { return sym(onext(e)); }
inline const tri_point& org(quarter_edge* e) { return e->origin; }
inline const tri_point& dest(quarter_edge* e) { return sym(e)->origin; }
inline quad_edge* as_quad_edge(list_node* n) { return reinterpret_cast<quad_edge*>(n); }

// Topology, on the edge pool. make_edge and connect give null (nothing changed) when the pool
// can't supply a record.
quarter_edge* make_edge(subdivision* s);
void set_end_points(quarter_edge* e, tri_point origin, tri_point destination);
void splice(quarter_edge* a, quarter_edge* b);
void delete_edge(quarter_edge* e);
quarter_edge* connect(subdivision* s, quarter_edge* a, quarter_edge* b);
void swap_edge(quarter_edge* e);
// The triangle a, b, c (counter-clockwise); null when the pool can't hold it.
subdivision* make_subdivision(tri_point a, tri_point b, tri_point c);

// An edge of the triangle holding x (x on it or to its left), or null.
quarter_edge* locate_point(subdivision* s, tri_point x);
// True when x became a new vertex.
bool insert_site(subdivision* s, tri_point x);
// Inserts many sites in the order of a Hilbert curve over their bounding box, so that each
// walk starts beside the last insertion and takes a few steps; returns how many became
// vertices. The points of general position give the triangles of inserting them one by one;
// the edge records and their order follow the curve's order.
int32_t insert_sites(subdivision* s, const tri_point* sites, int32_t count);

double point_distance(tri_point p, tri_point q);
bool points_coincide(tri_point p, tri_point q);
// Twice the signed area, positive when a, b, c turn counter-clockwise on the screen.
double tri_area(tri_point a, tri_point b, tri_point c);
bool ccw(tri_point a, tri_point b, tri_point c);
// d inside the circle through the counter-clockwise triangle a, b, c.
bool in_circle(tri_point a, tri_point b, tri_point c, tri_point d);
bool right_of(tri_point x, quarter_edge* e);
bool on_edge(tri_point x, quarter_edge* e);
tri_point circumcentre(tri_point a, tri_point b, tri_point c);
tri_point centroid(tri_point a, tri_point b, tri_point c);

// The corners of the cell round org(start), one a face in onext order: the faces' circumcentres
// (mode 2) or centroids (mode 3). Every edge walked is marked. False when a face is not a
// proper triangle (the vertex lies on the hull); `corners` then holds the faces before it.
bool walk_cell(quarter_edge* start, int16_t mode, std::vector<tri_point>* corners);

// Clears the marks of every quarter; returns the number of edge records.
int32_t clear_edge_marks(subdivision* s);

// Into the current port (the picture's window): mode 1 the triangles in dark red, 2 the cells
// through the circumcentres and 3 through the centroids in dark blue.
void draw_subdivision(picture* p, subdivision* s, int16_t mode);
