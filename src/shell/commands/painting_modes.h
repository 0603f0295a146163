#pragma once
// Painting modes toggled by key commands.

// Strokes are painted as one thick line instead of dabs (Command+Shift+J).
extern bool continuous_stroke_mode;
// While set (maintenance key C), the dab store gets each stroke point's pressure times 10.0
// as its store_pressure.
extern bool stroke_pressure_store;
