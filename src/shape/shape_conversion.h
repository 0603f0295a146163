#pragma once
// Shapes into pixels and outlines: a shape's fill and stroke rasterised into image floaters
// that take its place in the layer tree (`convert_to_floater`), the other commands' road to a
// shape's pixels (convert_shape_to_floater), and closed shapes turned into friskets that
// become the selection (`convert_to_selection`, the selection tool's ellipse).
#include <cstdint>

struct cruiser;
struct frisket;
struct picture;
struct script_session;
struct script_record_header;
struct shape_node;

constexpr uint16_t id_convert_to_floater = 195;
constexpr uint16_t id_convert_to_selection = 175;

// True when the shape is filled, or stroked with a width of a pixel or more.
bool shape_paints(const shape_node* s);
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

// The shape's fill outline (which 0) as a new frisket: its curve and flattened polygon, its
// children as holes, selected and in the mask; or its stroke outline (1, stroke_to_frisket).
// Null when memory is short, nothing left allocated.
frisket* shape_to_frisket(shape_node* node, int16_t which);
// The shape's fill outline becomes the current picture's selected frisket, the only one in the
// mask, rendered; the shape leaves its list into the undo record (keep_for_undo) or is
// disposed. False when the frisket cannot be made (the shape is then untouched).
bool convert_shape_to_selection(shape_node* node, bool keep_for_undo);
// A shape made for the purpose (the selection tool's ellipse), not in any list.
inline bool convert_shape_to_frisket(shape_node* node) { return convert_shape_to_selection(node, false); }
// True when a selected item of the current picture (groups entered) is a closed shape.
bool selection_has_closed_path();
// The menu command: every selected closed shape becomes a selected frisket in its place, in
// one undo; open paths stay and give alert 541. Records the command.
void do_convert_to_selection();

bool convert_to_selection(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
