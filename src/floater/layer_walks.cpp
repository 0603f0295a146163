/*
 * Visits the tree of layers under a document's root node and answers questions about it: an item's
 * row, the group that holds it, what is selected and what area it covers. Callback walkers run
 * from the tail of each list to its head and leave their progress in one shared state, so a lookup
 * resets it, walks, then reads where the walk stopped. A separate iterator keeps a stack of
 * entered lists between calls; ancestors are read off that stack right after a step. Both states
 * are file-wide, so a new lookup discards an earlier position. The for-each and bounds functions
 * recurse without them.
 */
#include "floater/layer_walks.h"

#include <algorithm>
#include <vector>

#include "base/geometry.h"
#include "picture/tiles/picture.h"
#include "platform/core/rects.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "selection/frisket.h"
#include "shape/shape_node.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

floater_walk_state walks;

// The cast holds only while the list links are the first thing in a cruiser, so that both share
// one address.
cruiser* as_node(list_node* n) { return reinterpret_cast<cruiser*>(n); }
bool is_group(const cruiser* c) { return c->type == cruiser_group; }

// One level of the iterator stack: the list, its cursor and the group that owns the list
// (null at level 0).
struct iter_level {
    list_node* head;
    list_node* cursor;
    cruiser* group;
};

// The stack size doubles as the depth: with one level on it, the items being read are top-level
// ones. It always describes the place of the node the last step returned.
struct iterator_state {
    std::vector<iter_level> stack;
    bool return_groups = false;
    cruiser* last_group = nullptr;  // the group the last step returned, pushed
} iter;

// The first walker records where it stopped; the second keeps only its own count and flag.
struct walker {
    uint16_t* count;
    uint8_t* stopped;
    bool all;     // every group, not only open ones
    bool record;  // the container and top-level group
};

// Visits a list from tail to head, each group before its children, and writes the depth into each
// item on the way. The visitor gets the item's zero-based index and stops the walk by returning 0.
// A null visitor just counts.
void walk(cruiser* container, floater_visitor visit, uint16_t depth, const walker& w) {
    list_node* head = &container->children;
    if (!head->next) return;
    for (list_node* n = head->prev; n != head;) {
        // Taken before the visitor runs, so the visitor may unlink the item it is given.
        list_node* prev = n->prev;
        cruiser* m = as_node(n);
        m->depth = depth;
        if (visit && visit(m, *w.count, depth) == 0) {
            *w.stopped = 1;
            if (w.record) walks.container = container;
            return;
        }
        // Not reached for the item that stops the walk, so the count is then that item's own
        // index.
        ++*w.count;
        if (is_group(m) && (w.all || m->open)) {
            walk(m, visit, uint16_t(depth + 1), w);
            // The flag carries a stop up through the outer levels. It must be cleared before a new
            // walk, or that walk would end after the first group it enters.
            if (*w.stopped) {
                // Only the depth 1 frame sets this, so the starting depth has to be 1. If the walk
                // stops on a top-level item, it stays null.
                if (w.record && depth == 1) walks.top_group = m;
                return;
            }
        }
        n = prev;
    }
}

// The lookups' visitors compare against these.
cruiser* sought_item = nullptr;
uint16_t sought_row = 0;
uint16_t stop_at_item(cruiser* item, uint16_t, uint16_t) { return item == sought_item ? 0 : 1; }
uint16_t stop_at_row(cruiser* item, uint16_t index, uint16_t) {
    if (index != sought_row) return 1;
    sought_item = item;
    return 0;
}

// Finds the item among the rows showing; an item inside a closed group is not reached and gives
// false. On success the count, container and top-level group describe the item.
bool walk_to(cruiser* item) {
    if (!current_picture) return false;
    floater_walk_reset();
    sought_item = item;
    walk_floater_tree(&current_picture->node, stop_at_item, 1);
    return walks.stopped != 0;
}

void begin_iteration(cruiser* owner, bool return_groups, bool reverse) {
    iter.stack.clear();
    iter.stack.reserve(16);
    iter.return_groups = return_groups;
    iter.last_group = nullptr;
    list_node* head = &owner->children;
    // A list that was never set up has null links. The step compares the cursor with the head, so
    // a null cursor would be taken for a node and read.
    if (!head->next) list_init(head);
    iter.stack.push_back({head, reverse ? head->prev : head->next, nullptr});
}

// Returns the next node, or null once the root list is used up. Groups are entered whether open or
// closed. The root level stays on the stack at the end, so further calls return null again.
cruiser* step(bool reverse, bool images_only = false) {
    iter.last_group = nullptr;
    while (!iter.stack.empty()) {
        iter_level& level = iter.stack.back();
        if (level.cursor != level.head) {
            cruiser* node = as_node(level.cursor);
            // The cursor moves on before anything is pushed: the push may reallocate the stack and
            // invalidate this reference, and after the pop the outer list must resume past the
            // group.
            level.cursor = reverse ? level.cursor->prev : level.cursor->next;
            const auto depth = uint16_t(iter.stack.size());
            if (!is_group(node)) {
                if (!reverse) node->depth = depth;
                if (images_only && node->type != cruiser_picture) continue;
                return node;
            }
            list_node* head = &node->children;
            if (!head->next) list_init(head);
            iter.stack.push_back({head, reverse ? head->prev : head->next, node});
            if (iter.return_groups && !images_only) {
                // The group's own level is already pushed, so one is taken off to give it the
                // depth of its siblings. A top-level group makes the stack 2 high and gets depth
                // 1; a leaf inside it gets 2.
                node->depth = uint16_t(iter.stack.size() - 1);  // the new level
                iter.last_group = node;
                return node;
            }
            continue;
        }
        if (iter.stack.size() == 1) return nullptr;
        iter.stack.pop_back();
    }
    return nullptr;
}

// Levels 1.. of the path to the node last returned, without the node itself.
template <typename F>
void for_path_groups(cruiser* node, F&& visit) {
    for (size_t i = 1; i < iter.stack.size(); ++i) {
        cruiser* g = iter.stack[i].group;
        if (g == node) break;
        if (!visit(g)) return;
    }
}

// Leaves the iterator standing on the node, so the stack then holds its ancestors. Groups are
// returned too, because the node sought may be one.
bool iterate_reverse_to(cruiser* root, cruiser* node) {
    if (!root || !node) return false;
    cruiser_iter_begin_reverse(root, true);
    for (cruiser* c = cruiser_iter_next_reverse(); c; c = cruiser_iter_next_reverse())
        if (c == node) return true;
    return false;
}

bool is_reference(const cruiser* c) {
    return c->type == cruiser_picture && as_picture(const_cast<cruiser*>(c))->reference_kind != 0;
}

// Turns the bounds into window corners in 16.16 and takes the whole-pixel box around them,
// rounding outwards: a left edge at 10.25 becomes 10, a right edge at 10.25 becomes 11. The sum is
// done in 64 bits so that adding 65535 cannot overflow.
void floater_area(picture* document, cruiser* node, Rect* rect) {
    FixedPoint corners[4];
    image_rect_to_window_quad(document, node->bounds, corners);
    int32_t top = INT32_MAX, left = INT32_MAX, bottom = INT32_MIN, right = INT32_MIN;
    for (const FixedPoint& c : corners) {
        top = std::min(top, c.y >> 16);
        left = std::min(left, c.x >> 16);
        bottom = std::max(bottom, int32_t((int64_t(c.y) + 65535) >> 16));
        right = std::max(right, int32_t((int64_t(c.x) + 65535) >> 16));
    }
    const int32_t grow = (is_group(node) || node->type == cruiser_shape || is_reference(node)) ? 4 : 2;
    auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); };
    *rect = Rect{clamp(top - grow), clamp(left - grow), clamp(bottom + grow), clamp(right + grow)};
}

}  // namespace

floater_walk_state& floater_walks() { return walks; }

void floater_walk_reset() {
    walks.count = 0;
    walks.stopped = 0;
    walks.container = nullptr;
    walks.top_group = nullptr;
}

void walk_floater_tree(cruiser* container, floater_visitor visit, uint16_t depth) {
    if (container) walk(container, visit, depth, walker{&walks.count, &walks.stopped, false, true});
}
void walk_floater_tree_all(cruiser* container, floater_visitor visit, uint16_t depth) {
    if (container) walk(container, visit, depth, walker{&walks.count, &walks.stopped, true, true});
}
uint16_t floater_walk_count() { return walks.count; }
cruiser* floater_walk_container() { return walks.container; }
cruiser* floater_walk_top_group() { return walks.top_group; }

void floater_walk2_reset() {
    walks.count2 = 0;
    walks.stopped2 = 0;
}
// Has its own count and stop flag, so it can run inside a visitor of the first walker without
// disturbing it. It enters closed groups as well.
void walk_floater_tree2(cruiser* container, floater_visitor visit, uint16_t depth) {
    if (container) walk(container, visit, depth, walker{&walks.count2, &walks.stopped2, true, false});
}
uint16_t floater_walk2_count() { return walks.count2; }

uint16_t floater_row_count() {
    if (!current_picture) return 0;
    floater_walk_reset();
    walk_floater_tree(&current_picture->node, nullptr, 1);
    return walks.count;
}

// Rows count from 0 through the open groups. A row past the end never stops the walk and gives
// null.
cruiser* floater_at_row(uint16_t row) {
    if (!current_picture) return nullptr;
    floater_walk_reset();
    sought_row = row;
    sought_item = nullptr;
    walk_floater_tree(&current_picture->node, stop_at_row, 1);
    return walks.stopped ? sought_item : nullptr;
}

// With a document open, an item that is not among the rows gives the total number of rows, since
// the walk then runs to its end.
uint16_t floater_row_of(cruiser* item) {
    walk_to(item);
    return walks.count;
}

// For a top-level item this is the document's root node, not null. Null, with an alert, means the
// item was not reached, as when it lies in a closed group.
cruiser* containing_group_of(cruiser* item) {
    if (walk_to(item)) return walks.container;
    text_alert("containing_group_of: returns NULL");
    return nullptr;
}

cruiser* top_level_group_of(cruiser* item) { return walk_to(item) ? walks.top_group : nullptr; }

void cruiser_iter_begin(cruiser* list_owner, bool return_groups) { begin_iteration(list_owner, return_groups, false); }
cruiser* cruiser_iter_next() { return step(false); }
void cruiser_iter_begin_reverse(cruiser* list_owner, bool return_groups) {
    begin_iteration(list_owner, return_groups, true);
}
cruiser* cruiser_iter_next_reverse() { return step(true); }
cruiser* cruiser_iter_next_image_reverse() { return step(true, true); }

// Gives the closed group that hides the node, or the node itself when every group above it is
// open. Valid only for the node the last step returned.
cruiser* iter_outermost_closed_group(cruiser* node) {
    cruiser* found = node;
    for_path_groups(node, [&found](cruiser* g) {
        if (g->open) return true;
        found = g;
        return false;
    });
    return found;
}

// A top-level group just returned sits at level 1 itself, so it is its own ancestor, as is a
// top-level leaf.
cruiser* iter_top_level_ancestor(cruiser* node) {
    return iter.stack.size() > 1 ? iter.stack[1].group : node;
}

cruiser* top_level_ancestor(cruiser* root, cruiser* node) {
    return iterate_reverse_to(root, node) ? iter_top_level_ancestor(node) : nullptr;
}

cruiser* find_cruiser_parent(cruiser* root, cruiser* node) {
    if (!iterate_reverse_to(root, node)) return nullptr;
    // A returned group has its own level pushed.
    size_t level = iter.stack.size() - (iter.last_group == node ? 2 : 1);
    cruiser* g = iter.stack[level].group;
    return g ? g : root;
}

cruiser* top_level_ancestor(picture* document, cruiser* node) {
    return document ? top_level_ancestor(&document->node, node) : nullptr;
}

cruiser* find_cruiser_parent(picture* document, cruiser* node) {
    return document ? find_cruiser_parent(&document->node, node) : nullptr;
}

// An open group is entered and its own selected flag ignored; a closed one is handled as a single
// item, and selections inside it are passed over.
void for_each_selected_in(cruiser* node, cruiser_routine routine) {
    list_node* head = &node->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head;) {
        // Saved first so that the routine may unlink the item it is given.
        list_node* next = n->next;
        cruiser* m = as_node(n);
        if (is_group(m) && m->open)
            for_each_selected_in(m, routine);
        else if (m->selected)
            routine(m);
        n = next;
    }
}

void for_each_selected_item(cruiser_routine routine) {
    if (current_picture) for_each_selected_in(&current_picture->node, routine);
}

// Differs from the plain selection walk at this level only: closed groups are entered too, and a
// group here is not itself passed to the routine. Below that, the open-group rule applies again.
void for_each_selected_in_groups(cruiser* node, cruiser_routine routine) {
    list_node* head = &node->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head;) {
        list_node* next = n->next;
        cruiser* m = as_node(n);
        if (is_group(m))
            for_each_selected_in(m, routine);
        else if (m->selected)
            routine(m);
        n = next;
    }
}

void for_each_target_item(cruiser_routine routine) {
    if (!current_picture) return;
    if (current_tool() == 10)
        for_each_selected_in_groups(&current_picture->node, routine);
    else
        for_each_selected_item(routine);
}

void for_each_item_under(cruiser* node, cruiser_routine routine, bool include_groups) {
    list_node* head = &node->children;
    if (!head->next) return;
    for (list_node* n = head->next; n != head;) {
        list_node* next = n->next;
        cruiser* m = as_node(n);
        if (is_group(m)) {
            // The group goes to the routine before its children are walked, so the routine must
            // leave the group alive.
            if (include_groups) routine(m);
            for_each_item_under(m, routine, include_groups);
        } else {
            routine(m);
        }
        n = next;
    }
}

void for_each_leaf_item(cruiser* node, cruiser_routine routine) { for_each_item_under(node, routine, false); }
void for_each_item(cruiser* node, cruiser_routine routine) { for_each_item_under(node, routine, true); }

// For a group this also writes fresh bounds into it and its nested groups. A floater with friskets
// gives the box of those in its mask, widened by the feather; other items give their stored
// rectangle.
Rect get_cruiser_bounds(cruiser* node, Rect* out) {
    Rect r{};
    if (!node) {
        if (out) *out = r;
        return r;
    }
    if (is_group(node)) {
        update_group_bounds(node);
        r = node->bounds;
    } else if (node->type != cruiser_picture || list_is_empty(&as_picture(node)->frisket_list)) {
        r = node->bounds;
    } else {
        picture* f = as_picture(node);
        LongRect acc;
        lrect_set_empty(acc);
        bool whole = false;
        for (list_node* n = f->frisket_list.next; n != &f->frisket_list; n = n->next) {
            const frisket* k = as_frisket(n);
            if (k->flags & frisket_traced) {
                whole = true;
                break;
            }
            if ((k->flags & frisket_in_mask) && k->bounds.left <= k->bounds.right) lrect_union_into(k->bounds, acc);
        }
        if (whole || acc.left > acc.right) {
            // Nothing in the mask bounds it: the floater's own rectangle holds what shows.
            r = node->bounds;
        } else {
            // Frisket bounds are 16.16 and relative to the floater's corner. With a left edge of
            // 10.5, a feather of 2 and the floater at 100, 8.5 rounds down to 8 and gives 108; a
            // right edge of 20.25 gives 22.25, rounded up to 23, so 123.
            const int64_t feather = f->mask_border_min;
            auto px = [](int64_t v, bool up) { return int32_t(up ? (v + 65535) >> 16 : v >> 16); };
            auto clamp = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, -32767, 32767)); };
            r = Rect{clamp(px(acc.top - feather, false) + node->bounds.top),
                     clamp(px(acc.left - feather, false) + node->bounds.left),
                     clamp(px(acc.bottom + feather, true) + node->bounds.top),
                     clamp(px(acc.right + feather, true) + node->bounds.left)};
        }
    }
    if (out) *out = r;
    return r;
}

// Nested groups are refreshed first, through the bounds call on each child. A group without
// children keeps the rectangle it had.
void update_group_bounds(cruiser* group) {
    if (!group || !is_group(group) || !group->children.next) return;
    bool first = true;
    Rect r{};
    for (list_node* n = group->children.next; n != &group->children; n = n->next) {
        Rect b = get_cruiser_bounds(as_node(n));
        // The first child seeds the result, so the zero rectangle at the origin does not enter the
        // union.
        if (first) {
            r = b;
            first = false;
        } else {
            UnionRect(&r, &b, &r);
        }
    }
    if (!first) group->bounds = r;
}

void offset_cruiser_rect(cruiser* node, int16_t dh, int16_t dv) {
    if (!node) return;
    OffsetRect(&node->bounds, dh, dv);
    if (is_group(node) && node->children.next)
        for (list_node* n = node->children.next; n != &node->children; n = n->next)
            offset_cruiser_rect(as_node(n), dh, dv);
    // A shape is drawn and hit through its points, a transformed floater rendered from its
    // destination: both go with the rectangle, or the next redraw or commit puts them back.
    if (node->type == cruiser_shape) {
        // Whole pixels become 16.16 by multiplying, which also suits negative offsets: -3 gives
        // -196608. The bounds are recomputed after the points have moved, since they derive from
        // them.
        offset_shape(as_shape(node), Fixed(dh) * 65536, Fixed(dv) * 65536);
        compute_shape_bounds(as_shape(node));
    } else if (node->type == cruiser_picture && as_picture(node)->reference_kind != 0) {
        floater_transform& t = as_picture(node)->transform;
        t.dest_x += Fixed(dh) * 65536;
        t.dest_y += Fixed(dv) * 65536;
    }
}

// Looks through groups at every depth, open or closed, but does not test the node itself.
bool tree_holds_shape(cruiser* node) {
    if (!node || !node->children.next) return false;
    for (list_node* n = node->children.next; n != &node->children; n = n->next) {
        cruiser* m = as_node(n);
        if (m->type == cruiser_shape || (is_group(m) && tree_holds_shape(m))) return true;
    }
    return false;
}

// A null or childless group counts as true, so true does not promise that there is a picture
// inside.
bool group_holds_only_pictures(const cruiser* group) {
    if (!group || !group->children.next) return true;
    for (const list_node* n = group->children.next; n != &group->children; n = n->next) {
        const cruiser* m = reinterpret_cast<const cruiser*>(n);
        if (is_group(m) ? !group_holds_only_pictures(m) : m->type != cruiser_picture) return false;
    }
    return true;
}

// Fails on a selected shape, or on a selected closed group with anything but pictures in it.
// Nothing selected gives true, so a caller that needs a selection must check for one separately.
bool selection_is_transformable(cruiser* node) {
    if (!node || !node->children.next) return true;
    for (list_node* n = node->children.next; n != &node->children; n = n->next) {
        cruiser* m = as_node(n);
        if (is_group(m) && m->open) {
            if (!selection_is_transformable(m)) return false;
        } else if (m->selected) {
            if (m->type == cruiser_shape) return false;
            if (is_group(m) && !group_holds_only_pictures(m)) return false;
        }
    }
    return true;
}

bool has_selected_top_level_group() {
    picture* p = current_picture;
    if (!p || !p->node.children.next) return false;
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        if (is_group(as_node(n)) && as_node(n)->selected) return true;
    return false;
}

bool selection_has_group() { return get_selected_items_rect(nullptr, nullptr, nullptr) && has_selected_top_level_group(); }

// Each selected row counts, so a selected open group and a selected item inside it make two.
bool selection_has_several_items() {
    int16_t count = 0;
    get_selected_items_rect(nullptr, &count, nullptr);
    return count >= 2;
}

void floater_window_rect(picture* document, cruiser* node, Rect* rect) {
    if (!rect) return;
    *rect = Rect{};
    if (document && node) floater_area(document, node, rect);
}

void invalidate_floater_area(picture* document, cruiser* node) {
    if (!document || !node || !document->port) return;
    Rect r;
    floater_window_rect(document, node, &r);
    GrafPtr saved;
    GetPort(&saved);
    // InvalRect works on the current port, so the document's port is set for the call and the
    // caller's put back afterwards.
    SetPort(document->port);
    InvalRect(&r);
    SetPort(saved);
}

namespace {

struct selected_rows {
    Rect rect{};
    int16_t count = 0;
    cruiser* first = nullptr;
} rows_found;

// Returns 1 in each case, because the whole tree has to be seen for the union and the count.
uint16_t note_selected_row(cruiser* item, uint16_t, uint16_t) {
    if (!item->selected) return 1;
    Rect r;
    floater_window_rect(current_picture, item, &r);
    if (rows_found.count == 0) {
        rows_found.rect = r;
        rows_found.first = item;  // the walk runs front to back
    } else {
        UnionRect(&rows_found.rect, &r, &rows_found.rect);
    }
    if (rows_found.count < INT16_MAX) ++rows_found.count;
    return 1;
}

}  // namespace

// Each output may be null. With nothing selected the rectangle is zero, the count 0 and the first
// item null. It uses the first walker, so results of an earlier lookup must be read before calling
// it.
bool get_selected_items_rect(Rect* rect, int16_t* count, cruiser** first) {
    rows_found = selected_rows{};
    if (current_picture) {
        floater_walk_reset();
        walk_floater_tree(&current_picture->node, note_selected_row, 1);
    }
    if (rect) *rect = rows_found.rect;
    if (count) *count = rows_found.count;
    if (first) *first = rows_found.first;
    return rows_found.count > 0;
}
