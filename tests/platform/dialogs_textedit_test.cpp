// The small TextEdit behind edit-text items, used directly.
#include "platform/dialogs/textedit.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/events/scrap.h"
#include "platform/testing/test_interface.h"

namespace {

class platform_textedit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(320, 240));
        scrap::reset();
        textedit::reset();
        Rect bounds{60, 20, 200, 300};
        w = NewCWindow(nullptr, &bounds, nullptr, true, documentProc, kFirstWindowOfClass, false, 0);
        SetPort(w);
        Rect box{10, 10, 26, 200};
        te = TENew(&box, &box);
        ASSERT_NE(te, nullptr);
    }
    void TearDown() override {
        TEDispose(te);
        ui_test::stop();
    }
    WindowPtr w = nullptr;
    TEHandle te = nullptr;
};

TEST_F(platform_textedit, TextShortenedThroughItsHandleIsNeitherReadPastNorCopiedPast) {
    TESetText("watercolour", 11, te);
    TEActivate(te);
    TESetSelect(5, 11, te);
    Handle h = TEGetText(te);
    SetHandleSize(h, 7);  // "waterco"
    ASSERT_EQ(MemError(), noErr);
    TECopy(te);  // copies what is left of the selection
    EXPECT_EQ(TEGetScrapLength(), 2);
    TEUpdate(nullptr, te);
    SetHandleSize(h, 2);  // the whole selection now lies past the end
    TECopy(te);
    EXPECT_EQ(TEGetScrapLength(), 2);  // nothing copied: the scrap keeps "co"
    TEUpdate(nullptr, te);
}

}  // namespace
