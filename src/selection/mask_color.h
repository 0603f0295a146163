#pragma once
#include <cstdint>

// The colour the mask is shown in, 0x00RRGGBB; red until the user picks another.
uint32_t mask_color();
void store_mask_color(uint32_t rgb);
