#pragma once
// Layer trees built by hand over a clean tile manager: image floaters with a colour, groups
// and their members.
#include <initializer_list>
#include <vector>

#include "picture/tiles_fixture.h"

namespace layer_test {

// An image floater at (left, top) of the given size, every pixel `colour` (0 in the fourth
// byte: fully covered).
inline picture* floater(int16_t left, int16_t top, int16_t width, int16_t height, uint32_t colour) {
    picture* f = new_picture(height, width);
    if (!f) return nullptr;
    f->node.bounds = Rect{top, left, int16_t(top + height), int16_t(left + width)};
    f->opacity = 0xFFFF;
    std::vector<uint32_t> row(size_t(width), colour);
    for (int16_t y = 0; y < height; ++y) write_tile_row(&f->canvas, y, 0, width, row.data());
    return f;
}

inline void add(cruiser* owner, cruiser* node) { list_insert(owner->children.prev, &node->links); }

inline group_cruiser* group(std::initializer_list<cruiser*> members, bool open = false) {
    group_cruiser* g = new_group_cruiser();
    g->open = open ? 1 : 0;
    for (cruiser* m : members) add(g, m);
    return g;
}

// Frees a document's layer tree at the end of a test (a picture's release leaves it).
struct tree_owner {
    picture* doc;
    ~tree_owner() {
        while (doc && doc->node.children.next && !list_is_empty(&doc->node.children)) {
            list_node* n = doc->node.children.next;
            list_remove(n);
            dispose_cruiser(reinterpret_cast<cruiser*>(n));
        }
    }
};

}  // namespace layer_test
