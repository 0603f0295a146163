// Trim and collapse through the floater palette's buttons 17 and 19 and through played records:
// the trimmed rectangle, the blend of a collapsed group, undo, and the cases that change nothing.
#include "floater/trim_collapse.h"

#include "floater/floater_document_fixture.h"
#include "shape/shape_creation.h"
#include "shape/shape_node.h"

namespace {

// The top byte is inverse coverage: 0xFF means nothing there and 0x00 fully covered.
constexpr uint32_t empty = 0xFF000000u;

class trim_collapse_test : public floater_document_fixture {};

TEST_F(trim_collapse_test, TrimKeepsTheCoveredRectangleAndUndoesInOneStep) {
    // The button and the played record must give the same result and the same recorded text. The
    // tree is cleared first so that first_item() finds this round's floater.
    for (const bool played : {false, true}) {
        clear_tree();
        picture* f = add_floater(&doc->node, 30, 40, 20, 12, empty);
        // Row first, then column. With the floater's left at 30 and top at 40, the single covered
        // pixel lies at document row 45, column 37, which is the one-pixel rectangle expected
        // below.
        set_pixel(f, 5, 7, 0x00123456);
        make_current(&f->node);
        start_recording();
        if (played)
            play("trim\n");
        else
            press_button(17);
        EXPECT_EQ(recorded_text(), "trim\n");
        cruiser* now = first_item();
        // Trimming puts a new picture in the floater's place instead of shrinking the old one,
        // which is how undo can bring back the very same node.
        ASSERT_NE(now, &f->node) << played;
        picture* t = as_picture(now);
        EXPECT_EQ(t->height, 1);
        EXPECT_EQ(t->width, 1);
        EXPECT_EQ(now->bounds.top, 45);
        EXPECT_EQ(now->bounds.left, 37);
        EXPECT_EQ(now->bounds.bottom, 46);
        EXPECT_EQ(now->bounds.right, 38);
        EXPECT_EQ(pixel(t, 0, 0), 0x00123456u);
        EXPECT_EQ(doc->current_cruiser, now);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(now->name + 1), now->name[0]), "F");
        apply_undo(false);
        EXPECT_EQ(first_item(), &f->node);
        EXPECT_EQ(f->node.links.next, &doc->node.children);  // the only item again
        EXPECT_EQ(doc->current_cruiser, &f->node);
    }
}

TEST_F(trim_collapse_test, TrimLeavesAnEmptyFloaterAndTrimsEveryMemberOfAGroup) {
    // With no covered pixel there is no rectangle to trim to, so the same node must remain at its
    // full size.
    picture* f = add_floater(&doc->node, 0, 0, 10, 10, empty);
    make_current(&f->node);
    press_button(17);
    EXPECT_EQ(first_item(), &f->node);
    EXPECT_EQ(f->height, 10);

    clear_tree();
    cruiser* g = add_group(&doc->node);
    picture* a = add_floater(g, 0, 0, 10, 10, empty, "A");
    picture* b = add_floater(g, 20, 20, 10, 10, empty, "B");
    // Zero is black with full coverage, so one such pixel is enough to count as covered.
    set_pixel(a, 2, 3, 0);
    set_pixel(b, 9, 9, 0);
    update_group_bounds(g);
    make_current(g);
    press_button(17);
    // The members shrink to single pixels at row 2, column 3 and at row 29, column 29, and the
    // group's bounds become their union. The group node itself stays.
    EXPECT_EQ(g->bounds.top, 2);
    EXPECT_EQ(g->bounds.left, 3);
    EXPECT_EQ(g->bounds.bottom, 30);
    EXPECT_EQ(g->bounds.right, 30);
    apply_undo(false);
    // One undo restores both original members, in their original order.
    EXPECT_EQ(reinterpret_cast<cruiser*>(g->children.next), &a->node);
    EXPECT_EQ(reinterpret_cast<cruiser*>(g->children.prev), &b->node);
}

TEST_F(trim_collapse_test, CollapseBlendsTheMembersAndUndoBringsTheGroupBack) {
    for (const bool played : {false, true}) {
        clear_tree();
        cruiser* g = add_group(&doc->node, "Pair");
        picture* back = add_floater(g, 10, 10, 20, 20, 0x000000FF, "Back");
        picture* front = add_floater(g, 20, 20, 20, 20, 0x00FF0000, "Front");
        // About half of 0xFFFF, the full opacity.
        front->opacity = 0x8000;
        update_group_bounds(g);
        make_current(g);
        start_recording();
        if (played)
            play("collapse\n");
        else
            press_button(19);
        EXPECT_EQ(recorded_text(), "collapse\n");
        cruiser* now = first_item();
        ASSERT_EQ(now->type, cruiser_picture);
        picture* c = as_picture(now);
        // The union of 10 to 30 and 20 to 40 in both directions, so 30 by 30 with its origin at
        // document 10, 10.
        EXPECT_EQ(c->height, 30);
        EXPECT_EQ(c->width, 30);
        EXPECT_EQ(now->bounds.top, 10);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(now->name + 1), now->name[0]), "Pair");
        EXPECT_EQ(doc->current_cruiser, now);
        // Half of the red over blue: about 0x80 red, 0x7F blue, covered.
        const uint32_t mid = pixel(c, 15, 15);
        EXPECT_EQ(mid >> 24, 0u);
        EXPECT_NEAR(int((mid >> 16) & 0xFF), 128, 1);
        EXPECT_NEAR(int(mid & 0xFF), 127, 1);
        EXPECT_EQ(pixel(c, 2, 2), 0x000000FFu);          // the back floater alone
        // Document row 10, column 39: above the front floater and to the right of the back one.
        EXPECT_EQ(pixel(c, 0, 29), empty);               // neither
        // Half coverage is about 0x7F in the inverted top byte, and the colour is not mixed with
        // black.
        EXPECT_NEAR(int(pixel(c, 25, 25) >> 24), 127, 1);  // the front one alone, half covered
        apply_undo(false);
        EXPECT_EQ(first_item(), g);
        EXPECT_EQ(reinterpret_cast<cruiser*>(g->children.next), &back->node);
    }
}

TEST_F(trim_collapse_test, AnEmptyGroupAndAShapeThatPaintsNothing) {
    cruiser* g = add_group(&doc->node, "Empty");
    // Without members the group's bounds are set by hand. They give the result its size, 10 high
    // and 20 wide, and its place.
    g->bounds = Rect{5, 6, 15, 26};
    make_current(g);
    press_button(19);
    picture* c = as_picture(first_item());
    ASSERT_EQ(c->node.type, cruiser_picture);
    EXPECT_EQ(c->height, 10);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->node.bounds.left, 6);
    for (int16_t y : {0, 9})
        for (int16_t x : {0, 19}) EXPECT_EQ(pixel(c, y, x), empty);

    // A shape without fill and with stroke width 0: no step, no pixels, no bounds.
    clear_tree();
    cruiser* h = add_group(&doc->node);
    add_floater(h, 0, 0, 4, 4, 0x00FFFFFF);
    const Rect box{50, 50, 60, 60};
    shape_node* s = make_shape_node(&box, shape_type_rectangle, 4, shape_stroked);
    ASSERT_NE(s, nullptr);
    s->stroke_width = 0;
    // Inserting after the last child puts the shape at the end of the group.
    list_insert(h->children.prev, &s->node.links);
    // The floater alone counts.
    EXPECT_EQ(count_collapse_steps(h), 1);
    // No update_group_bounds call precedes this, so the check relies on the count leaving the
    // bounds up to date.
    EXPECT_GE(h->bounds.bottom, 50);  // its bounds still count
    s->shape_flags |= shape_filled;
    // The fill makes the shape count although its stroke width is still 0; it adds two steps to
    // the floater's one.
    EXPECT_EQ(count_collapse_steps(h), 3);
}

TEST_F(trim_collapse_test, TheRowOperatorCases) {
    struct row {
        uint32_t s, d;
        bool use_mask, sense;
        uint16_t opacity;
        uint32_t want;
    } rows[] = {
        {0x00112233, 0x00445566, true, false, 0xFFFF, 0x00112233},   // opaque source replaces
        {0xFF112233, 0x00445566, true, false, 0xFFFF, 0x00445566},   // empty source: nothing
        {0xFF112233, 0x00445566, true, true, 0xFFFF, 0x00112233},    // sense inverted: covered
        {0xFF112233, 0x00445566, false, false, 0xFFFF, 0x00112233},  // mask off: covered
        {0x00112233, 0xFF445566, true, false, 0x8000, 0x7F112233},   // over empty: colour, half coverage
    };
    for (const row& r : rows) {
        // The operator writes its result over the destination, so it works on a copy and the table
        // stays intact for the failure message.
        uint32_t d = r.d;
        composite_coverage_row(&r.s, &d, 1, r.use_mask, r.sense, r.opacity);
        // In the last row, 0x8000 of 0xFFFF covers about half, leaving 0x7F in the top byte. The
        // source colour is kept whole because an empty destination has no colour to contribute.
        EXPECT_EQ(d, r.want) << std::hex << r.s << " over " << r.d;
    }
}

}  // namespace
