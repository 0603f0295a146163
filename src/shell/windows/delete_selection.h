#pragma once
// The delete action (the delete key, the clear command for shapes, the `delete` command):
// the selection's area becomes paper (or, with the mask active, fully masked), undoably, and
// the selection is dropped.
struct picture;

void delete_selection(picture* p);
