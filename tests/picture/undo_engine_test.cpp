// Undo and redo exchange saved tiles with the picture.
#include "picture/tiles/undo_commands.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_object_log.h"
#include "selection/frisket.h"
#include "floater/layer_walks.h"
#include "script/handler.h"
#include "tiles_fixture.h"

namespace {

using picture_undo_engine = TilesTest;

// Copies the picture's pixels row by row, row y starting at y x width. All four bytes are kept, so
// comparing two snapshots also finds a change in the mask byte.
std::vector<uint32_t> snapshot(picture* p) {
    std::vector<uint32_t> all(size_t(p->width) * size_t(p->height));
    for (int16_t y = 0; y < p->height; ++y) read_tile_row(&p->canvas, y, 0, p->width, &all[size_t(y) * size_t(p->width)]);
    return all;
}

// A stroke: a begun record, then tiles saved before they are written. Paint keeps the mask
// byte (a canvas record exchanges colours); a mask record's command writes whole pixels.
void stroke(picture* p, int16_t y, int16_t x, int16_t n, uint32_t value, uint8_t option = 0) {
    ASSERT_TRUE(begin_canvas_undo(p, option, 7));
    // Asks once for each pixel, so a tile is usually saved many times over; the first copy stands.
    // All saves must come before the write, or the record would hold the new pixels.
    for (int16_t i = 0; i < n; ++i) undo_save_tile(p, (x + i) / 120, y / 120, true);
    std::vector<uint32_t> line(size_t(n), value);
    if (option)
        write_tile_row(&p->canvas, y, x, n, line.data());
    else
        write_tile_row_rgb(&p->canvas, y, x, n, line.data());
}

TEST_F(picture_undo_engine, UndoRedoUndoRestoresThePicture) {
    picture* p = make_picture(300, 300);
    current_picture = p;
    for (int16_t y = 0; y < 300; ++y) {
        std::vector<uint32_t> line(300);
        for (int16_t x = 0; x < 300; ++x) line[size_t(x)] = pattern(x, y);
        write_tile_row(&p->canvas, y, 0, 300, line.data());
    }
    auto before = snapshot(p);
    // Covers x 100 to 249 in row 125, which is tiles 0 to 2 of tile row 1, so the exchange has to
    // work on several tiles.
    stroke(p, 125, 100, 150, 0x00FF0000);
    auto after = snapshot(p);
    ASSERT_NE(before, after);
    // With false the record is kept and moves to the redo list, which is what lets apply_redo
    // bring the stroke back.
    apply_undo(false);
    EXPECT_EQ(snapshot(p), before);
    EXPECT_EQ(list_count(&p->redo_list), 1);
    apply_redo();
    EXPECT_EQ(snapshot(p), after);
    apply_undo(false);
    EXPECT_EQ(snapshot(p), before);
    EXPECT_EQ(p->modified, 1);
}

TEST_F(picture_undo_engine, MaskRecordRestoresOnlyMaskBytes) {
    picture* p = make_picture(120, 120);
    current_picture = p;
    uint32_t old = 0x11223344;
    write_tile_row(&p->canvas, 3, 3, 1, &old);
    // Option 1 makes a mask record, and the stroke then writes whole pixels. Undo exchanges the
    // top byte alone: 0x99AABBCC gets its 0x11 back and keeps AABBCC.
    stroke(p, 3, 3, 1, 0x99AABBCC, 1);
    apply_undo(false);
    EXPECT_EQ(pixel(&p->canvas, 3, 3), 0x11AABBCCu);  // mask back, colours stay
}

TEST_F(picture_undo_engine, DiscardRollsBackAndFreesTheRecord) {
    picture* p = make_picture(120, 120);
    current_picture = p;
    // Taken before the stroke begins its record, so the same count at the end proves that the
    // record went back to the pool.
    int16_t free_before = undo_free_count();
    stroke(p, 0, 0, 5, 0x00123456);
    // With true the pixels are rolled back but the record is freed, so there is nothing left to
    // redo.
    apply_undo(true);
    EXPECT_EQ(pixel(&p->canvas, 2, 0), 0u);
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    EXPECT_TRUE(list_is_empty(&p->redo_list));
    EXPECT_EQ(undo_free_count(), free_before);
}

TEST_F(picture_undo_engine, PlayedCommandsUndoAndRedo) {
    picture* p = make_picture(120, 120);
    current_picture = p;
    // With nothing to undo or redo, playing changes nothing.
    EXPECT_TRUE(undo_command(op_play, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(redo_command(op_play, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(p->modified, 0);
    stroke(p, 0, 0, 1, 0x00010101);
    EXPECT_TRUE(undo_command(op_play, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(pixel(&p->canvas, 0, 0), 0u);
    EXPECT_TRUE(redo_command(op_play, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(pixel(&p->canvas, 0, 0), 0x00010101u);
}

TEST_F(picture_undo_engine, ParentGroupOfANode) {
    picture* p = make_picture(10, 10);
    group_cruiser* g = new_group_cruiser();
    group_cruiser* inner = new_group_cruiser();
    list_insert(&p->node.children, &g->links);
    list_insert(&g->children, &inner->links);
    // A group directly under the picture's node has no group above it, so the answer is null. The
    // search also has to go down into groups, as inner sits one level deeper.
    EXPECT_EQ(find_parent_group(&p->node, &g->links == nullptr ? nullptr : g), nullptr);
    EXPECT_EQ(find_parent_group(&p->node, inner), g);
    // The group leaves the picture's list before it is disposed, so the list keeps no link to it.
    list_remove(&g->links);
    dispose_cruiser(g);
}

TEST_F(picture_undo_engine, LayerNodeGoesOutAndComesBack) {
    picture* p = make_picture(100, 100);
    current_picture = p;
    group_cruiser* a = new_group_cruiser();
    group_cruiser* b = new_group_cruiser();
    list_insert(&p->node.children, &a->links);
    list_insert(&a->links, &b->links);  // children: a, b
    // Undo has to clear the current layer and its masking along with the node, since b is no
    // longer in the tree. Redo must bring back both and select b.
    p->current_cruiser = b;
    p->item_masking_on = 1;
    // A command added b: undoing takes it out, redoing puts it back after a.
    ASSERT_TRUE(begin_undo(p, 3, 12));
    undo_record* r = newest_undo_record(p);
    // For kind 3 node_link names the node that was added. Undo moves it to saved_node and turns
    // the record into kind 4, and redo turns it back into kind 3.
    r->node_link = b;
    apply_undo(false);
    EXPECT_EQ(list_count(&p->node.children), 1);
    EXPECT_EQ(p->current_cruiser, nullptr);
    EXPECT_EQ(p->item_masking_on, 0);
    EXPECT_EQ(r->kind, 4);
    EXPECT_EQ(r->saved_node, b);
    apply_redo();
    ASSERT_EQ(list_count(&p->node.children), 2);
    EXPECT_EQ(p->node.children.prev, &b->links);
    EXPECT_EQ(p->current_cruiser, b);
    EXPECT_EQ(p->item_masking_on, 1);
    EXPECT_EQ(b->selected, 1);
    EXPECT_EQ(r->kind, 3);

    // Order: b moved in front of a; undoing puts it back after a.
    list_remove(&b->links);
    list_insert(&p->node.children, &b->links);  // children: b, a
    ASSERT_TRUE(begin_undo(p, 5, 13));
    undo_record* order = newest_undo_record(p);
    // For kind 5 saved_node is the node that moved and node_link the one it stood after. Undoing
    // takes b out of b, a and inserts it behind a.
    order->saved_node = b;
    order->node_link = a;
    apply_undo(false);
    EXPECT_EQ(p->node.children.next, &a->links);
    EXPECT_EQ(p->node.children.prev, &b->links);
    apply_redo();
    EXPECT_EQ(p->node.children.next, &b->links);
    // The records hold plain pointers to a and b, so they are freed while both nodes still exist.
    free_picture_undo_records(p);
    list_remove(&a->links);
    list_remove(&b->links);
    dispose_cruiser(a);
    dispose_cruiser(b);
}

// The names of the top-level nodes in order, by their first name byte.
std::string order_of(picture* p) {
    // The list is a ring closed by the head in the picture's node, so the walk ends when it meets
    // the head again. The cast needs links to lie at the start of a cruiser.
    std::string out;
    for (list_node* n = p->node.children.next; n != &p->node.children; n = n->next)
        out += char(reinterpret_cast<cruiser*>(n)->name[1]);
    return out;
}

TEST_F(picture_undo_engine, LoggedObjectChangesUndoAndRedo) {
    picture* p = make_picture(100, 100);
    current_picture = p;
    cruiser* nodes[4];
    for (int i = 0; i < 4; ++i) {
        nodes[i] = new_group_cruiser();
        nodes[i]->name[0] = 1;
        nodes[i]->name[1] = uint8_t('a' + i);
        nodes[i]->bounds = Rect{0, 0, 10, 10};
    }
    // list_insert puts a node after the one given. Inserting after the head's prev therefore
    // appends, while inserting after the head itself, as for c below, puts a node in front.
    for (int i = 0; i < 3; ++i) list_insert(p->node.children.prev, &nodes[i]->links);  // a b c
    ASSERT_TRUE(begin_object_undo(40));
    // This call also takes b out of the list. The other log calls leave the change to the caller:
    // an added node is logged once it is in the list, a position before the node moves.
    EXPECT_NE(undo_log_object_removed(nodes[1]), nullptr);  // b goes
    list_insert(p->node.children.prev, &nodes[3]->links);    // d comes
    EXPECT_NE(undo_log_object_added(nodes[3]), nullptr);
    EXPECT_NE(undo_log_object_position(nodes[2]), nullptr);  // c to the front
    list_remove(&nodes[2]->links);
    list_insert(&p->node.children, &nodes[2]->links);
    EXPECT_NE(undo_log_object_offset(nodes[0], 5, 7), nullptr);
    offset_cruiser_rect(nodes[0], 5, 7);
    // From a b c, removing b gives a c, adding d gives a c d, and moving c to the front gives c a
    // d.
    ASSERT_EQ(order_of(p), "cad");

    // A single undo takes back all four logged changes, as they belong to one record.
    apply_undo(false);
    EXPECT_EQ(order_of(p), "abc");
    EXPECT_EQ(nodes[0]->bounds, (Rect{0, 0, 10, 10}));
    apply_redo();
    EXPECT_EQ(order_of(p), "cad");
    // The offset is 5 across and 7 down, and a Rect lists top before left, so 0, 0 becomes 7, 5.
    EXPECT_EQ(nodes[0]->bounds, (Rect{7, 5, 17, 15}));
    // Left undone on purpose of the cleanup: d is now out of the picture's list, and the record is
    // what holds it.
    apply_undo(false);
    EXPECT_EQ(order_of(p), "abc");

    // Without a record nothing is logged.
    free_picture_undo_records(p);  // frees d, which the undone record held
    EXPECT_EQ(undo_log_object_added(nodes[0]), nullptr);
    for (int i = 0; i < 3; ++i) {
        list_remove(&nodes[i]->links);
        dispose_cruiser(nodes[i]);
    }
}

}  // namespace
