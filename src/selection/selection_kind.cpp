/*
 * Remembers which pictures have a selection, in one list shared by the program, each entry holding
 * a picture and whether its selection floats. A picture without an entry has none. Both setters go
 * through set, which reuses an existing entry, so a picture has at most one.
 */
#include "selection/selection_kind.h"

#include <vector>

#include "picture/tiles/picture.h"

namespace {

struct selection_entry {
    picture* owner;
    bool floating;
};

struct selection_state {
    std::vector<selection_entry> entries;
};

selection_state& state() {
    static selection_state s;
    return s;
}

// The pointer leads into the vector, so it must not be kept across adding or erasing an entry.
selection_entry* find(picture* p) {
    for (auto& e : state().entries)
        if (e.owner == p) return &e;
    return nullptr;
}

void set(picture* p, const Rect& r, bool floating) {
    if (!p) return;
    p->node.bounds = r;
    if (selection_entry* e = find(p)) {
        e->floating = floating;
        return;
    }
    state().entries.push_back({p, floating});
}

}  // namespace

bool get_selection_kind(picture* p, bool* rect_or_region, bool* floating) {
    selection_entry* e = p ? find(p) : nullptr;
    if (rect_or_region) *rect_or_region = e && !e->floating;
    if (floating) *floating = e && e->floating;
    return e != nullptr;
}

void set_rect_selection(picture* p, const Rect& r) { set(p, r, false); }
void set_floating_selection(picture* p, const Rect& bounds) { set(p, bounds, true); }

void clear_selection(picture* p) {
    forget_selection(p);
    if (p) p->node.bounds = p->whole_rect;
}

// Leaves node.bounds alone, unlike clear_selection, which goes on to reset it to the whole
// picture.
void forget_selection(picture* p) {
    auto& v = state().entries;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i].owner == p) {
            v.erase(v.begin() + long(i));
            return;
        }
}

void reset_selections() { state().entries.clear(); }
