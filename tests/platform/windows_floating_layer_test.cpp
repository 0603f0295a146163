// Floating windows stay above the document windows, and dialogs above both, whatever brings a
// window forward.
#include <gtest/gtest.h>

#include <vector>

#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"

namespace {

class platform_windows_floating : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ui_test::start(640, 480)); }
    void TearDown() override {
        for (WindowPtr w : made) DisposeWindow(w);
        ui_test::stop();
    }
    WindowPtr make(Rect bounds, int16_t proc, WindowPtr behind = kFirstWindowOfClass) {
        const unsigned char title[] = {1, 'W'};
        WindowPtr w = NewCWindow(nullptr, &bounds, title, true, proc, behind, true, 0);
        made.push_back(w);
        return w;
    }
    // Front to back, visible or not.
    static std::vector<WindowPtr> order() {
        std::vector<WindowPtr> out;
        for (WindowPtr w = FrontWindow(); w; w = reinterpret_cast<WindowPtr>(peek(w)->nextWindow))
            out.push_back(w);
        return out;
    }
    std::vector<WindowPtr> made;
};

TEST_F(platform_windows_floating, documents_never_come_above_a_floating_window) {
    WindowPtr palette = make(Rect{60, 60, 200, 160}, floatProc);
    WindowPtr tools = make(Rect{60, 400, 200, 500}, floatZoomProc);
    WindowPtr doc_a = make(Rect{80, 80, 300, 380}, documentProc);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{tools, palette, doc_a}));

    // A new document made in front of its kind, one brought forward, one selected.
    WindowPtr doc_b = make(Rect{90, 90, 310, 390}, documentProc);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{tools, palette, doc_b, doc_a}));
    BringToFront(doc_a);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{tools, palette, doc_a, doc_b}));
    SelectWindow(doc_b);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{tools, palette, doc_b, doc_a}));

    // A palette sent to the back stays in front of the documents.
    SendBehind(tools, nullptr);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{palette, tools, doc_b, doc_a}));
    BringToFront(tools);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{tools, palette, doc_b, doc_a}));

    // Hidden and shown again, it comes back in its layer; a press where both overlap finds it.
    ShowHide(palette, false);
    ShowHide(palette, true);
    EXPECT_EQ(order()[2], doc_b);
    WindowPtr hit = nullptr;
    EXPECT_EQ(FindWindow(Point{150, 100}, &hit), inContent);
    EXPECT_EQ(hit, palette);
}

TEST_F(platform_windows_floating, a_modal_dialog_stands_above_the_palettes) {
    WindowPtr doc = make(Rect{80, 80, 300, 380}, documentProc);
    WindowPtr dialog = make(Rect{100, 100, 200, 300}, dBoxProc);
    WindowPtr palette = make(Rect{60, 60, 200, 160}, floatProc);
    EXPECT_EQ(order(), (std::vector<WindowPtr>{dialog, palette, doc}));
    BringToFront(palette);
    EXPECT_EQ(order().front(), dialog);
    WindowPtr hit = nullptr;
    FindWindow(Point{150, 150}, &hit);
    EXPECT_EQ(hit, dialog);
}

}  // namespace
