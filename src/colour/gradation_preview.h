#pragma once
// The gradation preview's flag: set when the gradation a dialog previews has changed.
#include <cstdint>

struct gradation_preview_state {
    uint8_t changed = 0;
};
gradation_preview_state& gradation_preview();
