#pragma once
// What a palette click may change about the current paper, noted before the click and compared
// after it (a dialog's preview is redrawn when it changed), and the pattern preview's flag.
#include <cstdint>

#include "platform/core/types.h"

struct paper_state_snapshot {
    int16_t library = 0;
    OSType type = 0;
};
paper_state_snapshot take_paper_snapshot();
bool paper_state_changed(const paper_state_snapshot& before);

struct pattern_preview_state {
    uint8_t changed = 0;  // set when the pattern a dialog previews has changed
};
pattern_preview_state& pattern_preview();
