#pragma once
// Painting modes toggled by key commands.

// Saved undo tiles get their fourth byte cleared (read by the undo saver and the stroke engine).
extern bool clear_mask_on_save;
