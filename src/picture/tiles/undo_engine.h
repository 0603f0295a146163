#pragma once
// Undo and redo: applying a record swaps what it saved with the picture's current state, so
// the same record applied again puts the state back.
struct undo_record;
struct cruiser;

// Undoes the newest record of current_picture; with discard the record is freed instead of
// moving to the redo list. Nothing happens when the undo list is empty.
void apply_undo(bool discard);
// Redoes the newest record of current_picture's redo list; nothing when it is empty.
void apply_redo();
void apply_undo_record(undo_record* r);
void swap_saved_friskets(undo_record* r, bool keep_mask);
// The group (or the root) whose child list holds node; null when it lies at the top level.
cruiser* find_parent_group(cruiser* root, cruiser* node);
