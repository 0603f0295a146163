// The Help menu: its help items open the help document at their places in the desktop's
// browser (a test opener stands in for it), are disabled without the document, and About is
// the first menu's first item.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_help.h"
#include "platform/qt/qt_host.h"
#include "shell/startup/entry.h"
#include "shell/startup/help_menu.h"
#include "startup_fixture.h"

namespace {

using namespace startup_test;

class shell_help_menu : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        host::set_url_opener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    std::string write_help() {
        std::string path = app() + "/TESSARO4.html";
        std::ofstream(path) << "<html></html>\n";
        return path;
    }
    std::vector<std::string> opened;
};

TEST_F(shell_help_menu, HelpFileIsTheDocumentBesideTheProgram) {
    EXPECT_EQ(help::help_file_path("/opt/tessaro", "TESSARO4.HLP"), "/opt/tessaro/TESSARO4.html");
}

// A folder name with "#", "?", "%" or a space stays part of the document's path.
TEST_F(shell_help_menu, AddressKeepsTheWholePath) {
    EXPECT_EQ(help::help_address("/opt/Tessaro #2/50%?/TESSARO4.html", help::kHelpContext, 7),
              "file:///opt/Tessaro%20%232/50%25%3F/TESSARO4.html#context-7");
}

TEST_F(shell_help_menu, EachHelpItemOpensItsPlace) {
    std::string path = write_help();
    entry().help_file_path = path;
    install_help_menu();
    const std::string url = "file://" + path;
    struct Case {
        int item;
        std::string address;
    } cases[] = {
        {help_item_index, url},
        {help_item_keyboard, url + "#context-600"},
        {help_item_using_help, url + "#using-help"},
    };
    for (const Case& c : cases) {
        opened.clear();
        ASSERT_TRUE(host::choose_help_item(c.item)) << c.item;
        ASSERT_EQ(opened.size(), 1u) << c.item;
        EXPECT_EQ(opened[0], c.address);
    }
}

TEST_F(shell_help_menu, WithoutTheDocumentTheHelpItemsAreDisabled) {
    entry().help_file_path = app() + "/TESSARO4.html";  // not written
    install_help_menu();
    EXPECT_FALSE(host::choose_help_item(help_item_index));
    EXPECT_FALSE(host::choose_help_item(help_item_keyboard));
    EXPECT_FALSE(host::choose_help_item(help_item_using_help));
    EXPECT_TRUE(opened.empty());
}

TEST_F(shell_help_menu, AboutIsTheFirstMenusFirstItem) {
    ASSERT_TRUE(start_program());
    entry().help_file_path = write_help();
    install_help_menu();
    ASSERT_TRUE(host::choose_help_item(help_item_about));
    EventRecord e;
    ASSERT_TRUE(GetNextEvent(mDownMask, &e));
    auto ids = menus::bar_menu_ids();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(MenuSelect(e.where), pack_menu_choice(ids.front(), 1));
    EXPECT_TRUE(opened.empty());
}

}  // namespace
