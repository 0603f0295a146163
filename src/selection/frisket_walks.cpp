/*
 * Walks the frisket tree from the back of each list to its front, and answers row questions by
 * stopping such a walk at the wanted element. A walk leaves its counters in file-wide state, one
 * set for open-group walks and one for whole-tree walks. An answer must therefore be read before
 * the next walk of that kind, and a callback must not start one.
 */
#include "selection/frisket_walks.h"

#include "picture/tiles/picture.h"
#include "selection/frisket.h"
#include "ui/current_document.h"

namespace {

struct walk_state {
    int16_t index = 0;
    bool stopped = false;
    frisket* stop_group = nullptr;
};
walk_state rows, all_rows;

// One list from its last element to its first; `top` is the top-level group being walked in.
bool walk_list(list_node* head, frisket_walk_proc visit, int16_t depth, void* context, walk_state& w,
               bool every_group, frisket* top) {
    // A head whose next link is null counts as an empty list.
    if (!head->next) return true;
    for (list_node* n = head->prev; n != head;) {
        // The previous link is fetched before the visit, so the callback may unlink this element
        // but not free it: its group fields are read afterwards.
        list_node* before = n->prev;
        frisket* f = as_frisket(n);
        f->depth = uint16_t(depth);
        if (visit && !visit(f, w.index, depth, context)) {
            w.stopped = true;
            w.stop_group = top;
            return false;
        }
        // Counted after the visit, so stopping at the third row leaves 2, while a full walk of
        // three rows leaves 3.
        ++w.index;
        if (f->is_group && (every_group || f->group_open))
            if (!walk_list(&f->children, visit, int16_t(depth + 1), context, w, every_group, top ? top : f))
                return false;
        n = before;
    }
    return true;
}

struct row_search {
    int16_t row;
    frisket* found;
};

}  // namespace

void reset_frisket_walk() { rows = walk_state{}; }
int16_t frisket_walk_index() { return rows.index; }
frisket* frisket_walk_stop_group() { return rows.stop_group; }
int16_t all_frisket_walk_count() { return all_rows.index; }

bool walk_frisket_list(picture* p, frisket_walk_proc visit, int16_t depth, void* context) {
    reset_frisket_walk();
    if (!p) return true;
    return walk_list(&p->frisket_list, visit, depth, context, rows, false, nullptr);
}

bool walk_all_friskets(picture* p, frisket_walk_proc visit, int16_t depth, void* context) {
    all_rows = walk_state{};
    if (!p) return true;
    return walk_list(&p->frisket_list, visit, depth, context, all_rows, true, nullptr);
}

int16_t frisket_row_count() {
    if (!current_picture) return 0;
    walk_frisket_list(current_picture, nullptr, 1);
    return frisket_walk_index();
}

frisket* frisket_at_row(int16_t row) {
    if (!current_picture || row < 0) return nullptr;
    row_search s{row, nullptr};
    walk_frisket_list(
        current_picture,
        [](frisket* f, int16_t index, int16_t, void* c) {
            auto* s = static_cast<row_search*>(c);
            if (index != s->row) return true;
            s->found = f;
            return false;
        },
        1, &s);
    return s.found;
}

int16_t frisket_row_of(const frisket* f) {
    if (!current_picture || !f) return -1;
    const frisket* target = f;
    // A match ends the walk early, so false means found; a frisket inside a closed group is not
    // visited and gives -1.
    const bool found = !walk_frisket_list(
        current_picture, [](frisket* g, int16_t, int16_t, void* c) { return g != *static_cast<const frisket**>(c); },
        1, &target);
    return found ? frisket_walk_index() : int16_t(-1);
}

bool first_selected_frisket_row(int16_t* count, frisket** first) {
    frisket* found = nullptr;
    walk_frisket_list(
        current_picture,
        [](frisket* f, int16_t, int16_t, void* c) {
            auto** found = static_cast<frisket**>(c);
            // The walk goes on after the first match so that the index ends as the full row count.
            if (!*found && (f->flags & frisket_selected)) *found = f;
            return true;
        },
        1, &found);
    if (count) *count = frisket_walk_index();
    if (first) *first = found;
    return found != nullptr;
}

frisket* frisket_parent_group(const frisket* f) {
    if (!current_picture || !f) return nullptr;
    const frisket* target = f;
    // A top-level match stops with a null group, so the answer is null; a member of group B inside
    // group A gives A, not B.
    if (walk_all_friskets(
            current_picture, [](frisket* g, int16_t, int16_t, void* c) { return g != *static_cast<const frisket**>(c); },
            1, &target))
        return nullptr;
    return all_rows.stop_group;
}

void update_frisket_group_bounds(frisket* group) {
    if (!group || !group->is_group) return;
    compute_frisket_bounds(group);
}
