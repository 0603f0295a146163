#pragma once
// The cores the shape operation records play through.
#include "shape/average_points.h"
#include "shape/blend.h"
#include "shape/compound_paths.h"
#include "shape/palette_colour.h"
#include "shape/shape_align.h"
#include "shape/shape_transforms.h"
