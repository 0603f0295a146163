// The native Help menu stays one menu however often the menu bar is rebuilt.
#include <gtest/gtest.h>

#include <vector>

#include "platform/qt/qt_host.h"
#include "platform/qt/qt_menu_bar.h"
#include "platform/testing/test_interface.h"

namespace {

TEST(platform_help_menu, RebuildsKeepOneHelpMenu) {
    ASSERT_TRUE(ui_test::start(640, 480));
    std::vector<int> chosen;
    host::set_help_menu("Help", {{1, "Index", true}, {0, "", true}, {2, "About", true}},
                        [&chosen](int id) { chosen.push_back(id); });
    for (int i = 0; i < 5; ++i) host::menubar::rebuild();
    EXPECT_EQ(host::menubar::help_menu_count(), 1);
    EXPECT_TRUE(host::choose_help_item(2));
    EXPECT_EQ(chosen, std::vector<int>{2});
    ui_test::stop();
}

}  // namespace
