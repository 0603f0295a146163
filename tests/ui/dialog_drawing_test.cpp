// The default-button outline, group boxes and text shortening, on real dialogs drawn headless.
#include "ui/dialog_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/testing/test_interface.h"
#include "support/dialog_resources.h"

namespace {

using Item = test_support::DialogItem;

constexpr uint32_t kBlack = 0x000000;
// Rect runs top, left, bottom, right with the last two exclusive, so the button covers rows 20 to
// 39 and columns 20 to 79.
constexpr Rect kButton{20, 20, 40, 80};
constexpr Rect kGroup{60, 20, 120, 200};

// The tests that draw use one live dialog at a time, kept in dialog_, and read pixels back in its
// own coordinates; TearDown disposes it before the headless interface stops.
class shell_dialog_drawing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ui_test::start(640, 480)); }
    void TearDown() override {
        if (dialog_) DisposeDialog(dialog_);
        dialogs::reset();
        ui_test::stop();
    }

    // Builds the item list, opens a dialog 200 high and 300 wide in front of all windows and draws
    // it at once. It overwrites dialog_ without disposing the previous one, so a test that calls
    // it twice disposes first.
    DialogPtr make(const std::vector<Item>& items) {
        Handle h = test_support::handle_of(test_support::ditl(items));
        const Rect bounds{60, 60, 260, 360};
        const unsigned char title[] = {0};
        dialog_ = NewDialog(nullptr, &bounds, title, true, 1, reinterpret_cast<WindowPtr>(-1), false, 0, h);
        DisposeHandle(h);
        if (dialog_) DrawDialog(dialog_);
        return dialog_;
    }

    uint32_t px(int16_t v, int16_t h) { return ui_test::window_pixel(dialog_, Point{v, h}); }

    // Every pixel of the band that the outline may touch: the button grown by 5.
    std::vector<uint32_t> ring() {
        // Rows 15 to 44 and columns 15 to 84 without the 20 by 60 button, in a fixed order, give
        // 900 pixels that compare directly.
        std::vector<uint32_t> out;
        for (int16_t v = kButton.top - 5; v < kButton.bottom + 5; ++v)
            for (int16_t h = kButton.left - 5; h < kButton.right + 5; ++h)
                if (v < kButton.top || v >= kButton.bottom || h < kButton.left || h >= kButton.right)
                    out.push_back(px(v, h));
        return out;
    }

    DialogPtr dialog_ = nullptr;
};

TEST_F(shell_dialog_drawing, OutlineIsAThickRoundedFrameFourPixelsOut) {
    ASSERT_NE(make({{ctrlItem | btnCtrl, kButton, "OK"}}), nullptr);
    // A background pixel where the outline will go; it is the reference for the places that must
    // stay untouched.
    const uint32_t before = px(17, 50);
    ASSERT_NE(before, kBlack);
    outline_default_button(dialog_);
    // Grown rectangle 16,16 .. 44,84: the pen covers three rows and columns inward.
    for (int16_t v : {16, 17, 18, 41, 42, 43}) EXPECT_EQ(px(v, 50), kBlack) << v;
    for (int16_t h : {16, 17, 18, 81, 82, 83}) EXPECT_EQ(px(30, h), kBlack) << h;
    EXPECT_EQ(px(19, 50), before);  // between the outline and the button
    EXPECT_EQ(px(15, 50), before);  // outside
    EXPECT_EQ(px(44, 50), before);
    EXPECT_EQ(px(30, 84), before);
    EXPECT_EQ(px(16, 16), before);  // the rounded corner leaves the corner pixel
    EXPECT_EQ(px(43, 83), before);

    // The pen is normal again afterwards.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(dialog_);
    PenState pen{};
    GetPenState(&pen);
    SetPort(saved);
    EXPECT_EQ(pen.pnSize.h, 1);
    EXPECT_EQ(pen.pnSize.v, 1);
}

TEST_F(shell_dialog_drawing, OutlineNeedsAnEnabledButtonFirst) {
    const struct {
        uint8_t type;
        const char* what;
    } cases[] = {
        {ctrlItem | btnCtrl | itemDisable, "disabled button"},
        {ctrlItem | chkCtrl, "check box"},
        {statText, "static text"},
        {userItem, "user item"},
    };
    // Each first item sits at kButton, so the ring compared here is where an outline around it
    // would appear; none may, although an enabled button follows as item 2.
    for (const auto& c : cases) {
        ASSERT_NE(make({{c.type, kButton, "OK"}, {ctrlItem | btnCtrl, {150, 20, 170, 80}, "Other"}}), nullptr);
        const auto before = ring();
        outline_default_button(dialog_);
        EXPECT_EQ(ring(), before) << c.what;
        DisposeDialog(dialog_);
        // Cleared so that TearDown does not dispose the same dialog again.
        dialog_ = nullptr;
    }
}

TEST_F(shell_dialog_drawing, GroupBoxIsEtchedWithItsTitleInAGap) {
    ASSERT_NE(make({{ctrlItem | btnCtrl, kButton, "OK"}, {userItem, kGroup, ""}, {statText, {0, 0, 16, 100}, "Size"}}),
                   nullptr);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(dialog_);
    // Measured with the dialog as current port, since the width depends on that port's font; the
    // gap and title checks are built on it.
    const int16_t w = StringWidth(reinterpret_cast<const unsigned char*>("\x04Size"));
    // A red ground reaching 10 pixels past the box on every side tells erased white from untouched
    // pixels; the foreground goes back to black so that red does not carry into the drawing under
    // test.
    RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    Rect under{50, 10, 130, 210};
    PaintRect(&under);
    ForeColor(blackColor);
    SetPort(saved);
    ASSERT_GT(w, 0);

    draw_group_box(dialog_, &kGroup, 2);
    // kGroup's last row is 119 and its last column 199, so the shadow lies on the box's own edge
    // and the highlight one pixel right of or below it.
    EXPECT_EQ(px(90, 20), kButtonShadowColour);      // left edge
    EXPECT_EQ(px(90, 21), kButtonHighlightColour);   // one further right
    EXPECT_EQ(px(119, 100), kButtonShadowColour);    // bottom edge
    EXPECT_EQ(px(120, 100), kButtonHighlightColour); // one lower
    EXPECT_EQ(px(90, 199), kButtonShadowColour);     // right edge
    EXPECT_EQ(px(90, 200), kButtonHighlightColour);
    EXPECT_EQ(px(90, 100), 0xFF0000u);               // inside untouched
    EXPECT_EQ(px(121, 100), 0xFF0000u);              // outside untouched

    // The gap: columns 26 .. 31+w, rows 54 .. 65, erased over the top edge.
    EXPECT_EQ(px(60, 25), kButtonShadowColour);
    EXPECT_EQ(px(60, 26), 0xFFFFFFu);
    EXPECT_EQ(px(60, 31 + w), 0xFFFFFFu);
    EXPECT_EQ(px(60, 32 + w), kButtonShadowColour);
    EXPECT_EQ(px(54, 27), 0xFFFFFFu);
    EXPECT_EQ(px(53, 27), 0xFF0000u);
    EXPECT_EQ(px(65, 27), 0xFFFFFFu);
    EXPECT_EQ(px(66, 40), 0xFF0000u);
    // The title in black, from column 29, at or above the baseline on row 64.
    int black = 0, stray = 0;
    // The gap leaves 3 columns on either side of the title: with w at 24 it spans 26 to 55 and the
    // text 29 to 52. Dark pixels in those margins or on row 65 count as stray, and so would red
    // that was not erased.
    for (int16_t v = 54; v < 66; ++v)
        for (int16_t h = 26; h < 32 + w; ++h) {
            const uint32_t p = px(v, h);
            const bool dark = p != 0xFFFFFFu && p != kButtonShadowColour && p != kButtonHighlightColour;
            if (dark && (h < 29 || h >= 29 + w || v > 64)) ++stray;
            if (p == kBlack) ++black;
        }
    EXPECT_GT(black, 4);
    EXPECT_EQ(stray, 0);
}

TEST_F(shell_dialog_drawing, TruncatesWithTheEllipsisToFit) {
    ASSERT_NE(make({{ctrlItem | btnCtrl, kButton, "OK"}}), nullptr);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    // Widths are measured in the current port's font, so the dialog stays current until the last
    // comparison.
    SetPort(dialog_);
    const int16_t dots = CharWidth(kEllipsisChar);
    ASSERT_GT(dots, 0);
    auto p = [](const char* s) {
        std::vector<unsigned char> out(256, 0);
        out[0] = uint8_t(std::strlen(s));
        std::memcpy(out.data() + 1, s, out[0]);
        return out;
    };
    auto text_of = [](const std::vector<unsigned char>& s) { return std::string(s.begin() + 1, s.begin() + 1 + s[0]); };
    const int16_t full = StringWidth(p("Wide title").data());
    const int16_t wid = StringWidth(p("Wid").data());
    const struct {
        int16_t width;
        bool cut;
        std::string out;
    } cases[] = {
        {full, false, "Wide title"},                          // exactly fits
        {int16_t(full + 40), false, "Wide title"},
        {int16_t(wid + dots), true, "Wid\x85"},               // room for three characters and the dots
        {int16_t(full - 1), true, ""},                        // checked below: shorter, ends in the dots
        {1, true, "W\x85"},                                   // far too narrow: one character stays
        {0, true, "W\x85"},
    };
    for (const auto& c : cases) {
        auto s = p("Wide title");
        EXPECT_EQ(truncate_pstr_with_ellipsis(s.data(), c.width), c.cut) << c.width;
        if (!c.out.empty()) {
            EXPECT_EQ(text_of(s), c.out) << c.width;
        } else {
            // Which characters fit depends on the font, so this case checks the shape: at least
            // one character plus the dots, within the width.
            ASSERT_GE(s[0], 2);
            EXPECT_EQ(s[s[0]], kEllipsisChar);
            EXPECT_LE(StringWidth(s.data()), c.width);
        }
    }
    // A full-length string still ends in the dots within 255 bytes.
    std::vector<unsigned char> longest(256, 'a');
    // The largest length a Pascal string can hold; the cut keeps one character even at width 2.
    longest[0] = 255;
    EXPECT_TRUE(truncate_pstr_with_ellipsis(longest.data(), 2));
    EXPECT_EQ(text_of(longest), "a\x85");
    SetPort(saved);
}

TEST_F(shell_dialog_drawing, ShowNewDialogWithoutItsResourceIsNull) {
    EXPECT_EQ(show_new_dialog(31999, nullptr, reinterpret_cast<WindowPtr>(-1)), nullptr);
}

}  // namespace
