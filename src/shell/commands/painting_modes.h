#pragma once
// Painting modes toggled by key commands.

// Strokes are painted as one thick line instead of dabs (Command+Shift+J).
extern bool continuous_stroke_mode;
// The stroke flag of the maintenance key C, read by the stroke engine and the dab stores.
extern bool maintenance_stroke_flag;
