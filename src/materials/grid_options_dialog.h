#pragma once
// The grid options dialog: the kind, the two spacings and the line width in their units, the
// line and background colours and, for the view overlay only, the transparent choice.
#include "materials/grid_paper.h"

// Edits `settings` in the dialog; true on OK (the settings stored), false on Cancel (left as
// they were). `overlay` is true for `view_grid`; for `paper_grid` the transparent box is
// dimmed and off.
bool grid_options_dialog(grid_settings& settings, bool overlay);
