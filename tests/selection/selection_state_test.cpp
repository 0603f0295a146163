// The selection kept in the picture record: its kinds, the working rectangle, the read-outs
// and the zoom steps.
#include "picture/tiles/undo_engine.h"
#include "selection/selection_fixture.h"
#include "selection/selection_state.h"

namespace {

using namespace selection_test;
using selection_state = TilesTest;

// The return value and both flags of one get_selection_kind call, so that a row can state all
// three in order.
struct kind_answer {
    bool result, is_rect, is_floating;
};

kind_answer kind_of(picture* p) {
    // Both flags go in as true, so a false read back was written by the call. The refusals depend
    // on this: a call that returned early without clearing them would show true here.
    bool r = true, f = true;
    bool any = get_selection_kind(p, &r, &f);
    return {any, r, f};
}

// Each row sets the fields that decide the kind and reads one answer. A selected picture that does
// not float is a plain rectangle; a floating one is a rectangle unless the floater has friskets of
// its own; with nothing selected, friskets in the mask count when the display mode is 2.
TEST_F(selection_state, KindsOverTheFiveRowsAndTheRefusals) {
    picture* doc = make_picture(50, 60);
    picture* floater = make_picture(10, 10);
    group_cruiser* group = new_group_cruiser();
    frisket* outline = rectangle(1, 1, 5, 5);
    struct row {
        const char* what;
        uint8_t selected, floating;
        cruiser* current;
        bool floater_friskets, doc_frisket_in_mask;
        uint8_t display_mode;
        kind_answer want;
    } rows[] = {
        {"rectangle", 1, 0, nullptr, false, false, 0, {true, true, false}},
        {"floater with friskets", 1, 1, &floater->node, true, false, 0, {true, false, true}},
        {"floater without friskets", 1, 1, &floater->node, false, false, 0, {true, true, true}},
        {"floating group", 1, 1, group, false, false, 0, {true, true, true}},
        {"floater gone", 1, 1, nullptr, false, false, 0, {true, true, true}},
        {"friskets as outlines", 0, 0, nullptr, false, true, 2, {true, false, false}},
        {"friskets shown filled", 0, 0, nullptr, false, true, 1, {false, false, false}},
        {"friskets hidden", 0, 0, nullptr, false, true, 0, {false, false, false}},
        {"nothing", 0, 0, nullptr, false, false, 2, {false, false, false}},
    };
    for (const row& c : rows) {
        doc->node.selected = c.selected;
        doc->selection_floating = c.floating;
        doc->current_cruiser = c.current;
        doc->frisket_display_mode = c.display_mode;
        // The lists get copies, because both are emptied after each row while the outline is used
        // again.
        if (c.floater_friskets) append(&floater->frisket_list, copy_frisket(outline));
        if (c.doc_frisket_in_mask) append(&doc->frisket_list, copy_frisket(outline));
        kind_answer got = kind_of(doc);
        EXPECT_EQ(got.result, c.want.result) << c.what;
        EXPECT_EQ(got.is_rect, c.want.is_rect) << c.what;
        EXPECT_EQ(got.is_floating, c.want.is_floating) << c.what;
        dispose_frisket_list(&floater->frisket_list);
        dispose_frisket_list(&doc->frisket_list);
    }
    doc->current_cruiser = nullptr;
    // A null picture and a node that is not an image answer false with both flags cleared.
    kind_answer none = kind_of(nullptr);
    EXPECT_FALSE(none.result || none.is_rect || none.is_floating);
    // Selected is set so that the refusal has to come from the kind of node; with it clear, the
    // answer could be false for want of a selection.
    group->selected = 1;
    kind_answer of_group = kind_of(reinterpret_cast<picture*>(group));
    EXPECT_FALSE(of_group.result || of_group.is_rect || of_group.is_floating);
    dispose_frisket(outline);
    dispose_cruiser(group);
}

TEST_F(selection_state, OrAllWorksOnTheWholePictureWithoutSelectingIt) {
    picture* doc = make_picture(40, 70);
    // Stale bounds show that the call writes the whole rectangle itself: height 40 and width 70
    // give bottom 40 and right 70.
    doc->node.bounds = Rect{3, 4, 5, 6};
    bool r = false, f = true;
    EXPECT_TRUE(get_selection_kind_or_all(doc, &r, &f));
    EXPECT_TRUE(r);
    EXPECT_FALSE(f);
    EXPECT_EQ(doc->node.bounds, (Rect{0, 0, 40, 70}));
    EXPECT_EQ(doc->node.selected, 0);
    // With a selection it is left as it is.
    doc->node.selected = 1;
    doc->node.bounds = Rect{1, 2, 9, 9};
    EXPECT_TRUE(get_selection_kind_or_all(doc, &r, &f));
    EXPECT_EQ(doc->node.bounds, (Rect{1, 2, 9, 9}));
}

TEST_F(selection_state, ZoomStepsAndTheMarqueeThreshold) {
    picture* doc = make_picture(100, 100);
    // The tables are indexed by zoom + 8. Below zero the step grows and the magnification stays 1;
    // above zero it is the other way round. The threshold is the larger of 4 and the
    // magnification, so zoom 3 still has 4 and zoom 4 has 5.
    const int16_t steps[17] = {12, 10, 8, 6, 5, 4, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int16_t magnify[17] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 8, 10, 12};
    const int16_t threshold[17] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 6, 8, 10, 12};
    current_picture = doc;
    for (int16_t z = -8; z <= 8; ++z) {
        doc->zoom = z;
        EXPECT_EQ(zoom_pixel_step(doc), steps[z + 8]) << z;
        EXPECT_EQ(zoom_magnification(doc), magnify[z + 8]) << z;
        const int16_t t = threshold[z + 8];
        // A square of exactly the threshold is too small, and one side a single pixel over it is
        // enough however thin the other: at zoom 8, 12 by 12 fails and 1 by 13 passes.
        doc->selection_window_rect = Rect{0, 0, t, t};
        EXPECT_FALSE(marquee_big_enough()) << z;
        doc->selection_window_rect = Rect{0, 0, 1, int16_t(t + 1)};
        EXPECT_TRUE(marquee_big_enough()) << z;
    }
    // Outside -8 to 8 both give 0, so neither may be used as a divisor for a zoom out of range.
    for (int16_t z : {-9, 9, -1000}) {
        doc->zoom = z;
        EXPECT_EQ(zoom_pixel_step(doc), 0);
        EXPECT_EQ(zoom_magnification(doc), 0);
    }
    // The point is v, h, pinned from 0 to the side less the margin of 12: -5 becomes 0 and 200
    // becomes 100 - 12 = 88.
    Point pt{-5, 200};
    pin_point_to_picture(doc, &pt, 12);
    EXPECT_EQ(pt, (Point{0, 88}));
}

TEST_F(selection_state, ReadoutsComeFromBoundsOrMaskBounds) {
    picture* doc = make_picture(80, 90);
    current_picture = doc;
    doc->node.bounds = Rect{10, 20, 30, 60};
    doc->mask_bounds = Rect{1, 2, 3, 7};
    auto values = [] {
        std::vector<int32_t> v;
        for (int i = readout_width; i <= readout_right; ++i) v.push_back(selection_readout_value(selection_readout(i)));
        return v;
    };
    EXPECT_EQ(selection_readout_kind(), 0);
    EXPECT_EQ(values(), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    doc->node.selected = 1;
    EXPECT_EQ(selection_readout_kind(), 1);
    EXPECT_EQ(values(), (std::vector<int32_t>{40, 20, 10, 20, 30, 60}));
    // Kind 2 is reached with no rectangle selected, a frisket in the list and display mode 2. The
    // frisket's box differs from mask_bounds, so width 7 - 2 = 5 and height 3 - 1 = 2 show which
    // one is read.
    doc->node.selected = 0;
    doc->frisket_display_mode = 2;
    append(&doc->frisket_list, rectangle(0, 0, 4, 4));
    EXPECT_EQ(selection_readout_kind(), 2);
    EXPECT_EQ(values(), (std::vector<int32_t>{5, 2, 1, 2, 3, 7}));
    current_picture = nullptr;
    EXPECT_EQ(selection_readout_kind(), 0);
}

TEST_F(selection_state, NothingIsKeptOutsideTheRecord) {
    picture* first = new_picture(20, 20);
    ASSERT_NE(first, nullptr);
    first->node.selected = 1;
    first->node.bounds = Rect{1, 1, 5, 5};
    release_picture(first);
    picture* second = make_picture(20, 20);
    EXPECT_FALSE(get_selection_kind(second, nullptr, nullptr));
}

TEST_F(selection_state, UndoAndRedoOfALayerNodeChangeTheKind) {
    picture* doc = make_picture(50, 50);
    current_picture = doc;
    picture* floater = new_picture(10, 10);
    ASSERT_NE(floater, nullptr);
    append(&floater->frisket_list, rectangle(0, 0, 10, 10));
    list_insert(doc->node.children.prev, &floater->node.links);
    doc->node.selected = 1;
    doc->selection_floating = 1;
    doc->current_cruiser = &floater->node;
    ASSERT_TRUE(begin_undo(doc, 3, 31));
    newest_undo_record(doc)->node_link = &floater->node;
    kind_answer floating = kind_of(doc);
    EXPECT_TRUE(floating.result && !floating.is_rect && floating.is_floating);
    apply_undo(false);
    EXPECT_FALSE(kind_of(doc).is_floating);
    apply_redo();
    kind_answer again = kind_of(doc);
    EXPECT_TRUE(again.result && !again.is_rect && again.is_floating);
    // The undo records go first because one of them still links to the floater; then the node
    // leaves the list before it is released.
    free_picture_undo_records(doc);
    list_remove(&floater->node.links);
    release_picture(floater);
}

TEST_F(selection_state, AFiltersResultShowsOnlyWhereTheMaskSelects) {
    picture* p = make_picture(10, 20);
    std::vector<uint32_t> row(20);
    // The top byte of a pixel is the mask, where 0 selects and 255 does not: columns 0 to 9 are
    // selected and 10 to 19 are not.
    for (int16_t x = 0; x < 20; ++x) row[size_t(x)] = (x < 10 ? 0x00000000u : 0xFF000000u) | 0x102030u;
    for (int16_t y = 0; y < 10; ++y) write_tile_row(&p->canvas, y, 0, 20, row.data());
    Rect all{0, 0, 10, 20};
    // The undo copy has to be taken before the rows turn red, since the blend puts the old colours
    // back from it.
    ASSERT_TRUE(begin_canvas_undo_rect(p, &all, 7));
    std::vector<uint32_t> red(20, 0x00FF0000u);
    for (int16_t y = 0; y < 10; ++y) write_tile_row_rgb(&p->canvas, y, 0, 20, red.data());
    blend_with_undo_copy(p, Rect{-5, -5, 50, 50});
    uint32_t inside = 0, outside = 0;
    read_tile_row(&p->canvas, 4, 3, 1, &inside);
    read_tile_row(&p->canvas, 4, 15, 1, &outside);
    // The blend dithers: within 1 of the new colour where the mask selects.
    EXPECT_GE((inside >> 16) & 0xFF, 0xFEu);
    EXPECT_LE(inside & 0xFFFF, 0x0101u);
    EXPECT_EQ(inside >> 24, 0u);
    EXPECT_EQ(outside, 0xFF102030u);
}

}  // namespace
