#pragma once
// What a palette click may change about the current paper, noted before the click and compared
// after it (a dialog's preview is redrawn when it changed), and the pattern preview's flag.
#include <cstdint>

#include "platform/core/types.h"

// The paper's inversion, scale, library name and paper name.
struct paper_state_snapshot {
    uint8_t inverted = 0;
    Fixed scale = 0;
    Str63 library_name{};
    Str63 paper_name{};
};
paper_state_snapshot take_paper_snapshot();
void save_paper_state(paper_state_snapshot* out);
// True when any of the four differs from the snapshot.
bool paper_state_changed(const paper_state_snapshot& before);

struct pattern_preview_state {
    uint8_t changed = 0;  // set when the pattern a dialog previews has changed
};
pattern_preview_state& pattern_preview();
