#pragma once
// In-place sort of fixed-size records by a caller-supplied order. Not stable, not
// re-entrant (an order function must not sort).
#include <cstdint>

// True when element a belongs after element b.
using sort_order = bool (*)(const void* a, const void* b);

// Sorts `count` elements of `element_size` bytes (1 to 256; other sizes sort nothing) into
// ascending order under `order`. Fewer than 2 elements: nothing happens.
void sort_elements(void* base, int16_t count, int16_t element_size, sort_order order);
void sort_elements_long(void* base, int32_t count, int16_t element_size, sort_order order);
// Exchanges two elements of the element size of the sort in progress (or the last one).
void swap_elements(void* a, void* b);

// Back to the start-up state, for tests.
void sort_reset();
