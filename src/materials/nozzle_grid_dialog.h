#pragma once
// Dialog 160: the grid of a picture whose note does not describe one, asked of the user.
#include "materials/image_hose.h"

struct picture;

// Item width and height (starting at the picture's size), dimension count and three counts
// (starting at 1). OK takes them only when the sizes divide the picture, the dimension count
// is 1 to 3, each count is 1 to 1000 and the items fit the cells; otherwise it beeps and the
// dialog stays. False when cancelled, or after alert 11 when the dialog cannot be made.
bool ask_nozzle_grid(const picture* p, nozzle_description* out);
