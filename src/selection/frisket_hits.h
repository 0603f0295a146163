#pragma once
// Point tests against friskets. Outline hit tests are not built yet: no point is found inside
// any frisket.
#include <cstdint>

#include "base/geometry.h"

struct frisket;
struct list_node;

// The first frisket of the list carrying every bit of `flags` whose outline holds the 16.16
// point; null when none does.
frisket* find_frisket_at_point(list_node* list, FixedPoint at, uint16_t flags);
