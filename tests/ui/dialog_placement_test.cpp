#include "ui/dialog_placement.h"

#include <gtest/gtest.h>

namespace {

TEST(shell_dialog_placement, CentredAcrossAndPlacedDownTheFreeHeight) {
    const Rect screen{0, 0, 768, 1024};
    struct Case {
        int16_t w, v, percent, left, top;
    } cases[] = {
        {300, 100, 50, 362, 344},   // (1024-300)/2; 20 + (648*50)/100
        {300, 100, 25, 362, 182},   // the progress window's quarter
        {301, 101, 50, 361, 343},   // halves round toward zero
        {1100, 900, 50, -38, -56},  // larger than the screen: both toward zero
    };
    for (const auto& c : cases) {
        int16_t left = 0, top = 0;
        placed_position(screen, 20, c.w, c.v, c.percent, &left, &top);
        EXPECT_EQ(left, c.left) << c.w;
        EXPECT_EQ(top, c.top) << c.w;
    }
}

}  // namespace
