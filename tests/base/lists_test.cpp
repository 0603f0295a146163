/*
 * Checks the circular doubly linked lists, in a pointer form and a handle form. In both, the head
 * is no element and links to itself when the list is empty. Inserting places a node right after a
 * given one, so passing the head adds at the front and passing the head's prev adds at the end.
 * The order is read along next and along prev, so that a link broken in one direction shows.
 */
#include "base/lists.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/memory.h"

namespace {

// links must stay the first member, because the walkers cast a list_node pointer straight to item.
struct item {
    list_node links;
    int value;
};

// Stops on coming back to head, so the list must be initialised and its ring closed.
std::vector<int> forward(const list_node* head) {
    std::vector<int> out;
    for (const list_node* p = head->next; p != head; p = p->next)
        out.push_back(reinterpret_cast<const item*>(p)->value);
    return out;
}

std::vector<int> backward(const list_node* head) {
    std::vector<int> out;
    for (const list_node* p = head->prev; p != head; p = p->prev)
        out.push_back(reinterpret_cast<const item*>(p)->value);
    return out;
}

TEST(base_lists, InitInsertCountAndEmpty) {
    list_node head;
    list_init(&head);
    EXPECT_TRUE(list_is_empty(&head));
    EXPECT_EQ(list_count(&head), 0);
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);

    item a{{}, 1};
    EXPECT_EQ(list_insert(&head, &a.links), &head);
    EXPECT_FALSE(list_is_empty(&head));
    EXPECT_EQ(list_count(&head), 1);
    EXPECT_EQ(a.links.next, &head);
    EXPECT_EQ(a.links.prev, &head);
}

TEST(base_lists, InsertAtTheFrontAndAtTheEnd) {
    list_node head;
    item a{{}, 1}, b{{}, 2}, c{{}, 3};

    list_init(&head);
    list_insert(&head, &a.links);
    list_insert(&head, &b.links);
    EXPECT_EQ(forward(&head), (std::vector<int>{2, 1}));

    // Initialising the head drops the old list without touching a and b; their stale links are
    // overwritten when they are inserted again.
    list_init(&head);
    list_insert(head.prev, &a.links);
    list_insert(head.prev, &b.links);
    list_insert(head.prev, &c.links);
    EXPECT_EQ(forward(&head), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(backward(&head), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(list_count(&head), 3);

    // Inserting after a middle element.
    item d{{}, 4};
    list_insert(&a.links, &d.links);
    EXPECT_EQ(forward(&head), (std::vector<int>{1, 4, 2, 3}));
    EXPECT_EQ(backward(&head), (std::vector<int>{3, 2, 4, 1}));
}

TEST(base_lists, RemoveKeepsTheNodesOwnLinks) {
    list_node head;
    item a{{}, 1}, b{{}, 2}, c{{}, 3};
    list_init(&head);
    list_insert(head.prev, &a.links);
    list_insert(head.prev, &b.links);
    list_insert(head.prev, &c.links);

    // Removal takes no head: the neighbours are reached through b's own links. Those still point
    // at a and c afterwards, so they cannot tell whether b is in a list.
    list_remove(&b.links);
    EXPECT_EQ(forward(&head), (std::vector<int>{1, 3}));
    EXPECT_EQ(backward(&head), (std::vector<int>{3, 1}));
    EXPECT_EQ(b.links.next, &c.links);  // left as it was
    EXPECT_EQ(b.links.prev, &a.links);

    list_remove(&a.links);
    list_remove(&c.links);
    EXPECT_TRUE(list_is_empty(&head));
    EXPECT_EQ(head.next, &head);
    EXPECT_EQ(head.prev, &head);
}

// Handle lists: links hold handles and are reached through the master pointers, so the
// list survives the blocks moving.
TEST(base_lists, HandleListsFollowMovedBlocks) {
    auto make = [](int value) {
        Handle h = NewHandleClear(sizeof(handle_list_node) + sizeof(int));
        *reinterpret_cast<int*>(*h + sizeof(handle_list_node)) = value;
        return h;
    };
    // Dereferences the handle afresh on each call; a pointer kept across SetHandleSize could point
    // at the block's old place.
    auto node = [](Handle h) { return reinterpret_cast<handle_list_node*>(*h); };
    auto value = [](Handle h) { return *reinterpret_cast<int*>(*h + sizeof(handle_list_node)); };

    Handle head = make(0), a = make(1), b = make(2), c = make(3);
    ASSERT_TRUE(head && a && b && c);
    list_init_handle(head);
    EXPECT_EQ(node(head)->next, head);
    EXPECT_EQ(node(head)->prev, head);

    EXPECT_EQ(list_insert_handle(head, a), head);          // front
    list_insert_handle(node(head)->prev, b);               // end
    // The order is now c, a, b, which gives the values 3, 1, 2 below.
    list_insert_handle(head, c);                           // front
    // Grow every block so that it may move.
    for (Handle h : {head, a, b, c}) SetHandleSize(h, 4096);

    std::vector<int> order;
    for (Handle h = node(head)->next; h != head; h = node(h)->next) order.push_back(value(h));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));

    list_remove_handle(a);
    order.clear();
    for (Handle h = node(head)->prev; h != head; h = node(h)->prev) order.push_back(value(h));
    EXPECT_EQ(order, (std::vector<int>{2, 3}));

    // Removal only unlinked a, so its block is still disposed of here.
    for (Handle h : {head, a, b, c}) DisposeHandle(h);
}

}  // namespace
