#pragma once
// Intrusive circular doubly-linked lists with a sentinel head.
//
// A record kept on a list starts with a list_node (its `next`, then its `prev` link); the head
// is a bare list_node. An empty list is a head whose links both point at itself. Nothing is
// allocated or checked: a node is never inserted twice nor removed when not linked.
#include <cstdint>

#include "platform/core/types.h"

struct list_node {
    list_node* next;
    list_node* prev;
};

// Links `node` directly after `where`: after the head it becomes the first element, after
// head->prev the last. Returns `where`.
list_node* list_insert(list_node* where, list_node* node);
// Unlinks `node` from its neighbours; its own links are left as they were.
void list_remove(list_node* node);
void list_init(list_node* head);
bool list_is_empty(const list_node* head);
uint16_t list_count(const list_node* head);

// Handle lists: the head and every element live in relocatable handles whose blocks start
// with a handle_list_node; each link holds the neighbour's handle, reached through its master
// pointer at every access.
struct handle_list_node {
    Handle next;
    Handle prev;
};

Handle list_insert_handle(Handle where, Handle node);
void list_remove_handle(Handle node);
void list_init_handle(Handle head);
