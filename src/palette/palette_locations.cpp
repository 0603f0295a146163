/*
 * An empty body: calling it leaves the settings file unchanged.
 */
#include "palette/palette_locations.h"

void save_palette_locations() {}
