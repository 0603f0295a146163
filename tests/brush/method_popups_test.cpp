// The two-level method pop-up: the category of a method, and choosing a category or an entry.
#include <gtest/gtest.h>

#include "brush/commands/method_popups.h"
#include "brush/variant/brush_variant.h"
#include "commands_fixture.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "ui/current_document.h"

namespace {

// Clears the pop-ups' category and place after each test, before the base fixture tears down, so
// that one test's choice does not carry into the next.
class brush_method_popups : public brush_script_fixture {
protected:
    void TearDown() override {
        reset_method_popups();
        brush_script_fixture::TearDown();
    }
};

TEST_F(brush_method_popups, EachMethodHasItsPlaceAndOthersFallToCategoryEight) {
    // Places count from 1. Methods 35 and 0 give the same pair, category 8 and place 4, so that
    // pair alone does not tell which method was looked up.
    const struct {
        int16_t method, category, place;
    } rows[] = {{3, 1, 1}, {10, 1, 5}, {8, 2, 6}, {34, 3, 5}, {27, 4, 4}, {33, 5, 6}, {18, 6, 5}, {23, 7, 3},
                {35, 8, 4}, {0, 8, 4}};
    for (const auto& r : rows) {
        find_method_category(r.method);
        EXPECT_EQ(method_popups().category, r.category) << r.method;
        EXPECT_EQ(method_popups().in_category, r.place) << r.method;
    }
    // The `method` command finds its category too.
    ASSERT_TRUE(play_text("method 21\n"));
    EXPECT_EQ(method_popups().category, 1);
    EXPECT_EQ(method_popups().in_category, 3);
}

TEST_F(brush_method_popups, ChoosingACategoryTakesItsFirstMethodAndReadiesTheDocument) {
    ASSERT_TRUE(play_text("new width 40 height 30 resolution   72.00000 width_unit 2 height_unit 2 "
                          "resolution_unit 1 paper_color red 255 green 255 blue 255\n"));
    adopt_current_picture();
    ASSERT_NE(current_picture, nullptr);
    // Wet paint must start off, or the check after the choice would pass without the choice having
    // turned it on.
    ASSERT_FALSE(current_picture->wet_paint_on);
    start_recording();
    method_category_chosen(7);
    EXPECT_EQ(int(current_method().method), 22);
    EXPECT_TRUE(current_picture->wet_paint_on);
    const script_test::bytes b = recorded();
    // The wet paint turned on, then the method.
    ASSERT_GE(b.size(), 10u);
    // The method's record is the last 10 bytes: kind at 0, slot at 2, length at 4, value at 8.
    // Counting back from the end avoids depending on the size of what was recorded before it.
    const size_t last = b.size() - 10;
    EXPECT_EQ(be::get16(&b[last]), 6);
    EXPECT_EQ(be::get16(&b[last + 2]), 3);
    EXPECT_EQ(be::get16(&b[last + 8]), 22);

    method_entry_chosen(9);  // past the category: nothing
    EXPECT_EQ(int(current_method().method), 22);
    // Makes category 8 the current one first, since an entry is taken within the category found
    // last.
    find_method_category(35);
    current_method().method = 35;
    method_entry_chosen(4);  // category 8 keeps the method
    EXPECT_EQ(int(current_method().method), 35);
}

}  // namespace
