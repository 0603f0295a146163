#pragma once
// Turning a shape into floaters. Shape rasterising is not built yet: the conversion is noted
// and fails, so nothing is changed.
struct cruiser;

// True when the shape became floaters, the first of them selected.
bool convert_shape_to_floater(cruiser* shape);
