/*
 * Turns a textual path of member indexes into a floater selection in the current document.
 * select_floater_by_path drops the old selection first, then walk_floater_path parses and descends
 * in one pass, resolving numbers through member_at and handing leaves to select_leaf. That order
 * matters: select_leaf makes a leaf current only while the document has no current node, so the
 * first leaf named becomes the current one.
 */
#include "selection/floater_paths.h"

#include <cstdint>

#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "picture/tiles/picture.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Member `index` of the list: 0 the first, 1 the last, then towards the front.
cruiser* member_at(cruiser* node, uint64_t index) {
    list_node* head = &node->children;
    if (!head->next || list_is_empty(head)) return nullptr;
    if (index == 0) return reinterpret_cast<cruiser*>(head->next);
    // The first member is named by 0 only.
    list_node* n = head->prev;
    // With members A, B and C, index 1 gives C, 2 gives B, and 3 arrives at A and counts as
    // missing. Stopping at the first member also bounds the walk for large indexes.
    for (uint64_t i = 1; i < index && n != head->next; ++i) n = n->prev;
    return n == head->next ? nullptr : reinterpret_cast<cruiser*>(n);
}

void select_leaf(picture* p, cruiser* member) {
    if (!p->current_cruiser) {
        set_current_cruiser(p, member);
        p->node.selected = 1;
        p->selection_floating = 1;
        if (member->type == cruiser_picture) {
            p->item_masking_on = as_picture(member)->item_masking_on;
            p->item_masking_sense = as_picture(member)->item_masking_sense;
        } else {
            p->item_masking_on = p->item_masking_sense = 0;
        }
        p->node.bounds = member->bounds;
        image_rect_to_window(p, &p->node.bounds, &p->selection_window_rect);
        mark_selection_present();
    }
    // Later leaves get only this flag; the document's bounds and masking fields stay those of the
    // first.
    member->selected = 1;
}

}  // namespace

void deselect_floater_tree(cruiser* node) {
    list_node* head = &node->children;
    // A null link means the member list was never set up, unlike an empty list, whose head points
    // at itself.
    if (!head->next) return;
    for (list_node* n = head->prev; n != head; n = n->prev) {
        auto* c = reinterpret_cast<cruiser*>(n);
        c->selected = 0;
        if (c->type == cruiser_group) deselect_floater_tree(c);
    }
}

bool walk_floater_path(cruiser* node, const char* path) {
    picture* p = current_picture;
    if (!p || !node || !path) return false;
    const char* c = path;
    for (;;) {
        // A level begins with a slash.
        if (*c != '/') return false;
        ++c;
        for (;;) {
            if (!is_digit(*c)) return false;
            // Any run of digits: an index past the list is missing at any length.
            uint64_t index = 0;
            bool huge = false;
            while (is_digit(*c)) {
                // Accumulation stops once the index reaches 2^40, so it cannot overflow 64 bits; a
                // further digit marks it as missing.
                if (index < (uint64_t(1) << 40))
                    index = index * 10 + uint64_t(*c - '0');
                else
                    huge = true;
                ++c;
            }
            cruiser* member = huge ? nullptr : member_at(node, index);
            if (!member) {
                message_alert(245);
                return false;
            }
            if (*c == '/') {
                if (member->type != cruiser_group) {
                    message_alert(243);
                    return false;
                }
                // Only the last number of a level is descended into: "/1,3/0" selects member 1,
                // opens group 3 and selects its first member. Leaves selected before a later error
                // stay selected.
                member->open = 1;
                node = member;
                break;  // the next level
            }
            select_leaf(p, member);
            if (*c == ',') {
                ++c;
                continue;
            }
            if (*c == 0) return true;
            message_alert(244);
            return false;
        }
    }
}

bool select_floater_by_path(const char* path) {
    picture* p = current_picture;
    if (!p) return false;
    // The old area is invalidated while the bounds still describe it; the first new leaf
    // overwrites them.
    if (p->current_cruiser) invalidate_image_rect(p, &p->node.bounds);
    p->current_cruiser = nullptr;
    p->selection_floating = 0;
    p->node.selected = 0;
    deselect_floater_tree(&p->node);
    bool result = true;
    if (!path || !*path)
        mark_selection_absent();
    else
        result = walk_floater_path(&p->node, path);
    refresh_floater_controls(0);
    return result;
}
