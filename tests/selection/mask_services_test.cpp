// The mask kept equal to the friskets in it: re-rendering, rectangle friskets, duplicating,
// deleting with undo and clearing mask rectangles.
#include <cstdlib>
#include <string>

#include "picture/tiles/undo_engine.h"
#include "platform/resources/resources.h"
#include "selection/frisket_services.h"
#include "selection/selection_fixture.h"
#include "selection/selection_state.h"

namespace {

using namespace selection_test;
using selection_mask = TilesTest;

TEST_F(selection_mask, RerenderResetsTheOldRenderingAndRendersTheFriskets) {
    picture* p = make_picture(30, 30);
    current_picture = p;
    fill_canvas(p, 0xFF000000u);
    // A previous rendering left 0 over (0, 0)-(5, 5).
    uint32_t old = 0x00000000u;
    for (int16_t y = 0; y < 5; ++y)
        for (int16_t x = 0; x < 5; ++x) write_tile_row(&p->canvas, y, x, 1, &old);
    // These two fields tell the rerender that an earlier rendering exists and where it lies. No
    // frisket in the list covers that corner, so nothing else points to it.
    p->mask_rendered = 1;
    p->mask_bounds = Rect{0, 0, 5, 5};
    append(&p->frisket_list, rectangle(10, 12, 20, 22));
    rerender_frisket_mask();
    // The old patch goes back to 255, and only the frisket's own area is 0 afterwards.
    EXPECT_EQ(mask_at(p, 2, 2), 255);
    EXPECT_EQ(mask_at(p, 15, 15), 0);
    // The helper takes left, top, right, bottom while Rect is top, left, bottom, right, so (10,
    // 12, 20, 22) becomes {12, 10, 22, 20}.
    EXPECT_EQ(p->mask_bounds, (Rect{12, 10, 22, 20}));
    EXPECT_EQ(p->mask_rendered, 1);
    // After the rerender the mask agrees with the friskets again, so the changed mark is cleared,
    // while the picture itself counts as modified.
    EXPECT_EQ(p->mask_changed, 0);
    EXPECT_EQ(p->modified, 1);
}

TEST_F(selection_mask, APictureGetsItsRectangleFrisket) {
    picture* doc = make_picture(50, 50);
    picture* floater = make_picture(8, 12);
    fill_canvas(floater, 0x00ABCDEFu);
    add_picture_rect_frisket(doc, floater);
    ASSERT_EQ(list_count(&floater->frisket_list), 1);
    frisket* f = as_frisket(floater->frisket_list.next);
    EXPECT_EQ(f->flags, 0x2002);
    EXPECT_EQ(f->point_count, 4);
    // Four corners and the closing point make five points of 8 bytes, 40 in all, although
    // point_count says 4.
    EXPECT_EQ(GetHandleSize(f->points), 40);
    // Point 2 is the corner opposite the origin, so it holds the picture's full width and height.
    EXPECT_EQ(frisket_points(f)[2].x, fx(12));
    EXPECT_EQ(frisket_points(f)[2].y, fx(8));
    for (int16_t y = 0; y < 8; ++y)
        for (int16_t x = 0; x < 12; ++x) ASSERT_EQ(mask_at(floater, x, y), 0) << x << "," << y;
    // Item masking is switched on in the document and not in the floating picture that received
    // the frisket.
    EXPECT_EQ(doc->item_masking_on, 1);
    EXPECT_EQ(doc->item_masking_sense, 0);
    EXPECT_GT(f->name[0], 0);
    // Only once: a picture with friskets is left alone.
    add_picture_rect_frisket(doc, floater);
    EXPECT_EQ(list_count(&floater->frisket_list), 1);
}

TEST_F(selection_mask, ADuplicateGoesBeforeItsOriginalWhichLosesTheSelection) {
    picture* p = make_picture(20, 20);
    frisket* a = rectangle(1, 1, 4, 4, frisket_in_mask | frisket_selected);
    frisket* b = rectangle(5, 5, 8, 8);
    append(&p->frisket_list, a);
    append(&p->frisket_list, b);
    ASSERT_TRUE(duplicate_frisket(a));
    ASSERT_EQ(list_count(&p->frisket_list), 3);
    frisket* copy = as_frisket(p->frisket_list.next);
    // The copy takes the first place in the list, directly before its original, and takes the
    // selection over from it.
    EXPECT_EQ(copy->links.next, &a->links);
    EXPECT_EQ(a->flags & frisket_selected, 0);
    EXPECT_NE(copy->flags & frisket_selected, 0);
}

TEST_F(selection_mask, DeletingSelectedFrisketsIsUndoneWithTheirMask) {
    picture* p = make_picture(30, 30);
    current_picture = p;
    fill_canvas(p, 0xFF000000u);
    append(&p->frisket_list, rectangle(2, 2, 10, 10, frisket_in_mask | frisket_selected));
    frisket* kept = rectangle(15, 15, 20, 20);
    append(&p->frisket_list, kept);
    // The mask must be rendered before the deletion, or there would be no 0 at (5, 5) for the
    // deletion to remove and for undo to bring back.
    rerender_frisket_mask();
    ASSERT_EQ(mask_at(p, 5, 5), 0);
    delete_selected_friskets();
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 251);
    EXPECT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(mask_at(p, 5, 5), 255);
    // The second frisket was not selected, so its part of the mask has to survive the deletion as
    // well as the undo.
    EXPECT_EQ(mask_at(p, 17, 17), 0);
    apply_undo(false);
    EXPECT_EQ(list_count(&p->frisket_list), 2);
    EXPECT_EQ(mask_at(p, 5, 5), 0);
    EXPECT_EQ(mask_at(p, 17, 17), 0);
    apply_redo();
    EXPECT_EQ(list_count(&p->frisket_list), 1);
    EXPECT_EQ(mask_at(p, 5, 5), 255);
}

TEST_F(selection_mask, FillMaskRectShowsItsProgressAndWithoutALineBufferChangesNothing) {
    // The progress text comes from the application's messages.
    const char* env = std::getenv("TESSARO_RESOURCE_DIR");
    // The resource file is opened for this one call and the manager is reset again afterwards, so
    // other tests do not see it.
    ResetResourceManager();
    ASSERT_GT(OpenResFileAtPath(std::string(env ? env : TESSARO_BUILD_DIR) + "/TESSARO4.RSR", fsRdPerm), 0);
    picture* p = make_picture(20, 30000);
    fill_canvas(p, 0x00111111u);
    // The rectangle starts above the picture and is clipped to rows 0 to 3. Its right and bottom
    // sides are exclusive: column 39 and row 3 are filled, column 40 and row 4 are not.
    fill_mask_rect(p, Rect{-5, 10, 4, 40}, true);
    ResetResourceManager();
    EXPECT_EQ(progress_state().message, "Clearing the mask");
    EXPECT_EQ(mask_at(p, 10, 0), 255);
    EXPECT_EQ(mask_at(p, 39, 3), 255);
    EXPECT_EQ(mask_at(p, 40, 3), 0);
    EXPECT_EQ(mask_at(p, 10, 4), 0);
    // 30,000 pixels a row need 120,000 bytes.
    release_tile_memory(INT32_MAX);
    // Only 50,000 bytes are allowed beyond what is in use, too few for the 120,000-byte line.
    // Releasing the tile memory first keeps it from being given up later to make the room.
    SetMemoryBudget(MemoryInUse() + 50000);
    fill_mask_rect(p, Rect{10, 0, 20, 30000}, false);
    SetMemoryBudget(budget);
    // Row 15 lies inside the rectangle just passed, so its 0 shows that the fill gave up without
    // writing there.
    EXPECT_EQ(mask_at(p, 100, 15), 0);
}

TEST_F(selection_mask, PointMapsMoveAndScaleEveryPointAndKeepTheBounds) {
    list_node list;
    list_init(&list);
    frisket* f = rectangle(2, 4, 6, 10, frisket_in_mask | frisket_traced);
    add_child(f, rectangle(3, 5, 4, 6));
    compute_frisket_bounds(f);
    append(&list, f);
    // From (2, 4) to (100, 50), x doubled, y halved.
    scale_frisket_list(&list, FixedPoint{fx(2), fx(4)}, fx(2), fx(0.5), FixedPoint{fx(100), fx(50)});
    // The right side goes from 6 to 100 + (6 - 2) * 2 = 108, and the bottom from 10 to 50 + (10 -
    // 4) / 2 = 53.
    EXPECT_EQ(f->bounds.left, fx(100));
    EXPECT_EQ(f->bounds.right, fx(108));
    EXPECT_EQ(f->bounds.top, fx(50));
    EXPECT_EQ(f->bounds.bottom, fx(53));
    // Children are mapped with their parent: x = 3 goes to 100 + (3 - 2) * 2 = 102.
    EXPECT_EQ(frisket_points(as_frisket(f->children.next))[0].x, fx(102));
    // Scaling also clears the traced mark that the frisket was made with.
    EXPECT_EQ(f->flags & frisket_traced, 0);
    offset_marked_friskets(&list, FixedPoint{fx(-100), fx(1)});
    EXPECT_EQ(f->bounds.left, 0);
    EXPECT_EQ(f->bounds.top, fx(51));
    // The list is a local variable that no picture owns, so the test has to dispose of its
    // friskets itself.
    dispose_frisket_list(&list);
}

}  // namespace
