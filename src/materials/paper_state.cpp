/*
 * Copies the current paper's four settings into a snapshot and later compares a fresh one with it.
 * It also holds the flag for the pattern preview.
 */
#include "materials/paper_state.h"

#include <cstring>

#include "materials/paper_texture.h"

namespace {

// Compares the length byte first and then only the bytes in use, so leftovers behind a shorter
// name do not count; upper and lower case differ.
bool same_name(const unsigned char* a, const unsigned char* b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

}  // namespace

paper_state_snapshot take_paper_snapshot() {
    const current_paper_state& p = current_paper();
    paper_state_snapshot s;
    s.inverted = p.inverted;
    s.scale = p.scale;
    std::memcpy(s.library_name, p.library_name, sizeof s.library_name);
    std::memcpy(s.paper_name, p.paper_name, sizeof s.paper_name);
    return s;
}

void save_paper_state(paper_state_snapshot* out) { *out = take_paper_snapshot(); }

bool paper_state_changed(const paper_state_snapshot& before) {
    paper_state_snapshot now = take_paper_snapshot();
    return now.inverted != before.inverted || now.scale != before.scale ||
           !same_name(now.library_name, before.library_name) || !same_name(now.paper_name, before.paper_name);
}

pattern_preview_state& pattern_preview() {
    static pattern_preview_state s;
    return s;
}
