// The 'MENU' resources of the application file: every menu of the bar and every hierarchical
// menu loads, with the items the commands address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>
#include <set>
#include <string>

#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "support/temp_dir.h"

namespace {

// Menu id and the item count its commands need (the highest item addressed, separators
// included); the Window menu's documents are appended at run time.
const std::vector<std::pair<int16_t, int16_t>> bar_menus = {
    {1, 1}, {186, 24}, {187, 19}, {167, 13}, {174, 18}, {15, 17}, {184, 12}, {185, 17}};
// Same pairs for the menus that hang from items. A count of 0, as for 192, 20 and 25, means the
// menu must load with a title but no items. is_hierarchical looks ids up here, so a submenu absent
// from this table also fails the submenu test.
const std::vector<std::pair<int16_t, int16_t>> hierarchical_menus = {
    {192, 0}, {163, 2},  {164, 9},  {189, 7},  {168, 9},  {169, 11}, {170, 9}, {171, 4},
    {172, 7}, {173, 2},  {139, 3},  {138, 2},  {140, 2},  {137, 3},  {133, 2}, {23, 10},
    {24, 10}, {178, 10}, {17, 5},   {18, 4},   {19, 5},   {181, 8},  {20, 0}, {22, 1},
    {25, 0},  {26, 7},   {27, 1},   {28, 3},   {29, 1},   {30, 5},   {31, 11}, {32, 7},
    {134, 5}, {135, 3}};

bool is_hierarchical(int16_t id) {
    for (auto [hid, count] : hierarchical_menus)
        if (hid == id) return true;
    return false;
}

class shell_menus : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment variable wins over the build directory compiled in, so the tests can run
        // against a resource folder elsewhere.
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        std::string folder = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
        InitMenus();
        app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        // A fatal failure here keeps the test body from running, while TearDown still runs.
        ASSERT_GT(app, 0);
        UseResFile(app);
    }
    void TearDown() override {
        InitMenus();
        ResetResourceManager();
        ForgetProgramFolders();
    }
    test_support::TempDir dir;
    int16_t app = 0;
};

TEST_F(shell_menus, every_menu_loads_with_its_items) {
    // Pinning the table sizes makes a dropped row fail here instead of quietly shortening the
    // loops below.
    EXPECT_EQ(bar_menus.size(), 8u);
    EXPECT_EQ(hierarchical_menus.size(), 34u);
    for (const auto* table : {&bar_menus, &hierarchical_menus}) {
        for (auto [id, count] : *table) {
            MenuHandle m = GetMenu(id);
            ASSERT_NE(m, nullptr) << "menu " << id;
            EXPECT_EQ((**m).menuID, id);
            // menuData starts with the title as a Pascal string, so its first byte is the title's
            // length.
            EXPECT_GT((**m).menuData[0], 0) << "menu " << id << " has no title";
            EXPECT_EQ(CountMItems(m), count) << "menu " << id;
            DisposeMenu(m);
        }
    }
}

TEST_F(shell_menus, submenu_items_name_hierarchical_menus_and_separators_are_disabled) {
    std::set<int16_t> parents_seen;
    for (const auto* table : {&bar_menus, &hierarchical_menus}) {
        for (auto [id, count] : *table) {
            MenuHandle m = GetMenu(id);
            ASSERT_NE(m, nullptr);
            // Inserting before id 0 appends to the bar, which gives the order checked at the end;
            // hierMenu registers a submenu without putting it in the bar.
            InsertMenu(m, table == &bar_menus ? 0 : hierMenu);
            menus::MenuView v;
            ASSERT_TRUE(menus::view(id, &v));
            for (size_t i = 0; i < v.items.size(); ++i) {
                const menus::Item& it = v.items[i];
                if (it.text == "-") {
                    EXPECT_FALSE(it.enabled) << id << "/" << i + 1;
                }
                // An item with this command code carries its submenu's id in the mark byte. The
                // ids in the table go no higher than 192, so they fit in one unsigned byte.
                if (it.cmd == uint8_t(hMenuCmd)) {
                    EXPECT_TRUE(is_hierarchical(int16_t(it.mark)))
                        << id << "/" << i + 1 << " -> " << int(it.mark);
                    parents_seen.insert(int16_t(it.mark));
                }
            }
        }
    }
    // The paste and preferences submenus hang from Edit, the effect groups from Effects.
    for (int16_t sub : {163, 189, 164, 168, 169, 170, 171, 172, 173, 137, 138, 139, 140})
        EXPECT_TRUE(parents_seen.count(sub)) << sub;
    EXPECT_EQ(menus::bar_menu_ids(), (std::vector<int16_t>{1, 186, 187, 167, 174, 15, 184, 185}));
}

TEST_F(shell_menus, command_keys_reach_quit_undo_and_paste) {
    // The menus must be inserted first, because MenuKey searches the inserted menus and not the
    // resource file.
    for (auto [id, count] : bar_menus) InsertMenu(GetMenu(id), 0);
    for (auto [id, count] : hierarchical_menus) InsertMenu(GetMenu(id), hierMenu);
    // A lower-case q finds item 24 of menu 186, so matching ignores case.
    EXPECT_EQ(MenuKey('q'), pack_menu_choice(186, 24));
    EXPECT_EQ(MenuKey('Z'), pack_menu_choice(187, 1));
    EXPECT_EQ(MenuKey('N'), pack_menu_choice(186, 1));
    // Menu 163 is a submenu, so this also shows that the search goes beyond the bar.
    EXPECT_EQ(MenuKey('V'), pack_menu_choice(163, 1));
}

}  // namespace
