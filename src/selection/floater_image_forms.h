#pragma once
// Image floaters as whole objects: copied, unlinked from a document's layer tree, deleted,
// their mask emptied and their colour filled. Groups are copied member by member; shapes are
// not copied here (null).
#include <cstdint>

struct cruiser;
struct picture;

// A deep copy of an image floater (every row, its attributes, bounds and name) or of a group
// of image floaters; null when memory is short or a member cannot be copied.
cruiser* duplicate_floater(const cruiser* node);
// Takes a node out of its document's tree, its top-level group's bounds recomputed; when it
// was the current node the document's selection fields are cleared. With into_undo the
// removal is logged into the open object undo record, which then keeps the node; otherwise
// (or when the record is full) the node is freed. An open group stays (its members go one by
// one). False when the node stayed.
bool unlink_floater(picture* document, cruiser* node, bool into_undo = false);
// Unlinks and frees a node, an open group too (no undo record).
void delete_floater(picture* document, cruiser* node);
// Sets the mask byte of every pixel of the document's current image floater to 0xFF; false
// without a row buffer (alert 11).
bool make_floater_opaque(picture* document);
// Gives every pixel of the current image floater the colour's red, green and blue, keeping
// its mask byte; false without a row buffer (alert 11).
bool fill_floater_with_color(picture* document, uint32_t rgb);
