/*
 * Links and unlinks records in circular lists, once with plain pointers and once with handles. The
 * head closes the circle, so a linked node has two neighbours and neither end needs its own case.
 */
#include "base/lists.h"

list_node* list_insert(list_node* where, list_node* node) {
    // Read before where->next changes. In an empty list this is the head itself, so both of the
    // node's links end up pointing at it.
    list_node* after = where->next;
    node->next = after;
    node->prev = where;
    where->next = node;
    after->prev = node;
    return where;
}

void list_remove(list_node* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

void list_init(list_node* head) { head->next = head->prev = head; }

bool list_is_empty(const list_node* head) { return head->next == head; }

uint16_t list_count(const list_node* head) {
    // Walks the whole list; the count wraps to 0 at 65,536 elements.
    uint16_t n = 0;
    for (const list_node* p = head->next; p != head; p = p->next) ++n;
    return n;
}

namespace {

handle_list_node* links(Handle h) { return reinterpret_cast<handle_list_node*>(*h); }

}  // namespace

Handle list_insert_handle(Handle where, Handle node) {
    Handle after = links(where)->next;
    links(node)->next = after;
    links(node)->prev = where;
    links(where)->next = node;
    links(after)->prev = node;
    return where;
}

void list_remove_handle(Handle node) {
    Handle prev = links(node)->prev;
    Handle next = links(node)->next;
    links(prev)->next = next;
    links(next)->prev = prev;
}

void list_init_handle(Handle head) { links(head)->next = links(head)->prev = head; }
