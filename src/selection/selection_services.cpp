// The least of the selection services until the selections subsystem lands.
#include "selection/selection_services.h"

#include "picture/tiles/picture.h"
#include "platform/core/rects.h"

#include "platform/core/memory.h"
#include "base/lists.h"

void dispose_frisket_list(list_node* head) {
    if (!head) return;
    // The head is a sentinel in a ring. Taking the first node afresh each time means that no link
    // is read from freed memory.
    while (!list_is_empty(head)) {
        list_node* f = head->next;
        list_remove(f);
        DisposePtr(reinterpret_cast<Ptr>(f));
    }
}

void offset_floater(cruiser* node, int16_t dh, int16_t dv) {
    if (!node) return;
    OffsetRect(&node->bounds, dh, dv);
    // A null next means the child list was never linked. Members may be groups too, hence the
    // recursion.
    if (node->type == cruiser_group && node->children.next)
        for (list_node* n = node->children.next; n != &node->children; n = n->next)
            offset_floater(reinterpret_cast<cruiser*>(n), dh, dv);
}
