#include "shape/shape_tracking.h"

#include "materials/grid_paper.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/rulers.h"

FixedPoint picture_position(const picture* p, Point window) {
    FixedPoint at{};
    window_pt_to_image_fixed(p, window, &at);
    return at;
}

FixedPoint snapped_position(picture* p, Point window) {
    if (grid_snapping()) {
        // Onto the grid, then back to the window pixel it shows at, like a guide's snap.
        FixedPoint at = picture_position(p, window);
        snap_to_grid(&at.x, &at.y);
        image_fixed_to_window_pt(p, at, &window);
    } else if (guides_shown(p)) {
        snap_to_guides(p, &window);
    }
    return picture_position(p, window);
}
