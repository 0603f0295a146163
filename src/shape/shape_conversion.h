#pragma once
// Shapes into pixels: a shape's fill and stroke rasterised into image floaters that take its
// place in the layer tree (`convert_to_floater`), and the other commands' road to a shape's
// pixels (convert_shape_to_floater).
#include <cstdint>

struct cruiser;
struct picture;
struct script_session;
struct script_record_header;
struct shape_node;

constexpr uint16_t id_convert_to_floater = 195;
constexpr uint16_t id_convert_to_selection = 175;

// Renders the node's fill (which 0, fill colour) or stroke (1) into every tile of the
// floater's canvas; the floater's bounds place it in the shape's picture.
void tile_render_shape(shape_node* node, picture* floater, int16_t which);
// New floaters for the fill and the stroke (each null when the shape has none), larger than
// the shape's bounds by the floater margin on every side. False when the shape is neither
// filled nor stroked or a picture cannot be made.
bool rasterize_shape(shape_node* node, picture** fill_out, picture** stroke_out);
// True when the shape became floaters in its place (the stroke above the fill), undoable, the
// first of them current when the shape was.
bool convert_shape_to_floater(cruiser* shape);
// The menu command: every selected shape (groups entered) that is filled or stroked.
void do_convert_to_floater();
// True when a shape is selected and only shapes are (groups entered).
bool only_shapes_selected(picture* p);
// True when the current picture has selected items and a current item.
bool can_convert_to_floater();

bool convert_to_floater(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
