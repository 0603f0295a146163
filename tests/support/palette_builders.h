#pragma once
// Palette records for tests that switch a palette's states without building the interface.
#include <memory>
#include <vector>

#include "palette/model/palette_records.h"

namespace test_support {

// Gives the palette states first..last (numbered, named after nothing); the states live until
// the test program ends.
inline void give_states(palette_record& p, int16_t first, int16_t last) {
    static std::vector<std::unique_ptr<palette_state>> owned;
    p.states.clear();
    for (int16_t n = first; n <= last; ++n) {
        owned.push_back(std::make_unique<palette_state>());
        owned.back()->number = n;
        owned.back()->palette = &p;
        p.states.push_back(owned.back().get());
    }
}

}  // namespace test_support
