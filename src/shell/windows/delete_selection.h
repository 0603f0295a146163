#pragma once
// The delete action (the delete key, the clear command for shapes, the `delete` command):
// the selection's area becomes paper (or, with the mask active, fully masked), undoably, and
// the selection is dropped.
struct picture;

void delete_selection(picture* p);
// A shape or group the shape tools selected: current and marked, without the document's own
// selected mark.
bool shape_item_selected(const picture* p);
// Whether the delete action has something to take.
bool has_deletable_selection(picture* p);
