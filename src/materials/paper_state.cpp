#include "materials/paper_state.h"

#include "materials/library_openers.h"

paper_state_snapshot take_paper_snapshot() {
    const library_openers_state& l = library_openers();
    return paper_state_snapshot{l.paper_library, l.paper_type};
}

bool paper_state_changed(const paper_state_snapshot& before) {
    paper_state_snapshot now = take_paper_snapshot();
    return now.library != before.library || now.type != before.type;
}

pattern_preview_state& pattern_preview() {
    static pattern_preview_state s;
    return s;
}
