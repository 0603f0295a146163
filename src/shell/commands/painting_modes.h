#pragma once
// Painting modes toggled by key commands.

// Saved undo tiles get their fourth byte cleared (read by the undo saver and the stroke engine).
extern bool clear_mask_on_save;
// The stroke flag of the maintenance key C, read by the stroke engine and the dab stores.
extern bool maintenance_stroke_flag;
