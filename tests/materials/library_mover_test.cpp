// The library mover of the block-store libraries, driven through the menus: two stores side by
// side, copy, delete, rename, open and new.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "materials/library_items.h"
#include "materials/library_mover.h"
#include "materials/library_openers.h"
#include "materials/library_store.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/text/strings.h"
#include "selection/selection_document_fixture.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/services/alerts.h"
#include "shell/services/dialog_drawing.h"
#include "shell/services/stand_in_log.h"

namespace {

using namespace selection_test;

class library_mover : public selection_document_fixture {
protected:
    void TearDown() override {
        reset_library_openers();
        selection_document_fixture::TearDown();
    }
    static const unsigned char* pname(const char* text) {
        static Str255 buffer[4];
        static int next = 0;
        unsigned char* out = buffer[next++ % 4];
        c_to_pstring(text, out);
        return out;
    }
    library_store* store(const char* name, OSType type) {
        EXPECT_TRUE(create_library_store(pname(name), kHomeVRefNum, type));
        library_store* s = open_library_store(pname(name), kHomeVRefNum);
        EXPECT_NE(s, nullptr);
        return s;
    }
    static void add(library_store* s, const char* name, uint32_t colour) {
        picture* p = new_picture(6, 8);
        Rect r{0, 0, 6, 8};
        fill_picture_rect(p, &r, colour, true, false);
        p->node.bounds = r;
        p->opacity = 0xFFFF;
        ASSERT_GE(write_library_item(s, &p->node, pname(name), true, 0, 0, nullptr).block, 0);
        free_picture_record(p);
    }
    // The portfolio open with items A and B, and Other.POR beside it with C.
    library_store* portfolio_pair() {
        library_store* mine = store("Mine.POR", four_cc("PICD"));
        add(mine, "A", 0xFF0000);
        add(mine, "B", 0x00FF00);
        library_openers().portfolio = mine;
        library_store* other = store("Other.POR", four_cc("PICD"));
        add(other, "C", 0x0000FF);
        close_library_store(other);
        return mine;
    }
    static std::string path(const char* name) { return HomeFolderPath() + "/" + name; }
    static DialogPtr front() { return FrontWindow(); }
    static void click_item(int16_t item) {
        SetPort(front());
        const Rect box = dialog_item_box(front(), item);
        Point at{int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)};
        LocalToGlobal(&at);
        ui_test::click(at);
    }
    // A row of the left (item 5) or right (item 9) list.
    static void click_row(int16_t list_item, int16_t row) {
        SetPort(front());
        const Rect box = dialog_item_box(front(), list_item);
        Point at{int16_t(box.top + 16 * row + 8), int16_t(box.left + 10)};
        LocalToGlobal(&at);
        ui_test::click(at);
    }
    static bool enabled(int16_t item) {
        return (*reinterpret_cast<ControlHandle>(dialog_item_handle(front(), item)))->contrlHilite != 255;
    }
    static std::vector<std::string> names(library_store* s) { return build_store_item_list(s); }
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // The row the item shows in: the lists follow the store's walk order.
    static int16_t row_of(library_store* s, const std::string& name) {
        const auto all = names(s);
        return int16_t(std::find(all.begin(), all.end(), name) - all.begin());
    }
    // Runs the steps inside the dialog, one per idle pass, then Done.
    static void run(int16_t menu, int16_t item, std::vector<std::function<void()>> steps) {
        for (auto& step : steps) dialogs::queue_modal_idle_action(step);
        dialogs::queue_modal_idle_action([] { click_item(1); });
        do_menu_command(pack_menu_choice(menu, item), 0);
    }
};

TEST_F(library_mover, EachStoreEntryOpensItsKindWithTheOpenLibraryOnTheLeft) {
    struct row {
        int16_t menu, item;
        const char* file;
        OSType type;
        library_store* library_openers_state::*slot;
        const char* title;
    };
    const row rows[] = {
        {28, 3, "Mine.POR", four_cc("PICD"), &library_openers_state::portfolio, "Portfolio Mover"},
        {181, 8, "Mine.PTL", four_cc("PATL"), &library_openers_state::patterns, "Pattern Mover"},
        {178, 10, "Mine.NZL", four_cc("NOZL"), &library_openers_state::nozzles, "Nozzle Mover"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.title);
        library_store* s = store(r.file, r.type);
        add(s, "First", 0x123456);
        (library_openers().*r.slot) = s;
        std::string title, left, first_row;
        bool copy_on = true, delete_on = false;
        run(r.menu, r.item, {[] { click_row(5, 0); }, [&] {
                 title = dialogs::item_text(front(), 15);
                 left = dialogs::item_text(front(), 6);
                 copy_on = enabled(2);  // the right side is closed
                 delete_on = enabled(3);
             }});
        EXPECT_EQ(title, r.title);
        EXPECT_EQ(left, r.file);
        EXPECT_FALSE(copy_on);
        EXPECT_TRUE(delete_on);
        // The caller's store stays open for the program.
        EXPECT_EQ((library_openers().*r.slot), s);
        EXPECT_EQ(names(s), std::vector<std::string>{"First"});
    }
    for (const std::string& call : stand_in_calls()) EXPECT_EQ(call.find("library_mover_dialog"), std::string::npos);
}

TEST_F(library_mover, CopiesReplacingAnItemOfTheSameNameAndDeletes) {
    library_store* mine = portfolio_pair();
    const int16_t a = row_of(mine, "A"), b = row_of(mine, "B");
    ui_test::answer_file_dialog(path("Other.POR"));
    bool copy_on = false, copy_closed = true;
    std::string right;
    run(28, 3, {[&] { click_row(5, b); copy_closed = enabled(2); },
                [] { click_item(7); },  // Other.POR on the right
                [&] { right = dialogs::item_text(front(), 10); click_row(5, b); },
                [&] { copy_on = enabled(2); click_item(2); },  // B to the right
                [&] { click_row(5, b); },
                [] { click_item(2); },  // B again: it replaces the first copy
                [&] { click_row(5, a); },
                [] { click_item(3); }});  // A deleted on the left
    EXPECT_FALSE(copy_closed);
    EXPECT_TRUE(copy_on);
    EXPECT_EQ(right, "Other.POR");
    EXPECT_EQ(names(mine), std::vector<std::string>{"B"});
    library_store* other = open_library_store(pname("Other.POR"), kHomeVRefNum);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(sorted(names(other)), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(other->header.item_count, 2);
    cruiser* c = read_library_item(other, false, find_library_item_address(other, pname("B")), 0, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bounds.right - c->bounds.left, 8);
    free_picture_record(as_picture(c));

    // A copy that cannot be written leaves the older item of the name in place.
    fail_store_write_after(1);
    EXPECT_FALSE(copy_store_item_by_name(mine, other, pname("B")));
    fail_store_write_after(-1);
    EXPECT_EQ(sorted(names(other)), (std::vector<std::string>{"B", "C"}));
    close_library_store(other);
}

TEST_F(library_mover, RenameTakesThirtyOneCharactersAndRefusesANameInUse) {
    library_store* mine = portfolio_pair();
    const std::string long_name(32, 'x');
    auto rename_to = [](const std::string& text) {
        return [text] {
            SetPort(front());
            Str255 p{};
            c_to_pstring(text.c_str(), p);
            set_item_text(front(), 3, p);
            ui_test::special_key(host::kQtKeyReturn);
        };
    };
    const int16_t a = row_of(mine, "A");
    alert_log_clear();
    run(28, 3, {[=] { click_row(5, a); }, [] { click_item(11); }, rename_to(long_name),
                rename_to(long_name.substr(1)), [=] { click_row(5, a); }, [] { click_item(11); },
                rename_to("B")});
    std::vector<int> numbers;
    for (const auto& shown : alert_log())
        if (shown.number) numbers.push_back(shown.number);
    EXPECT_EQ(numbers, (std::vector<int>{335, 593}));
    EXPECT_EQ(sorted(names(mine)), (std::vector<std::string>{"B", long_name.substr(1)}));
}

TEST_F(library_mover, TheLibraryOpenOnTheOtherSideIsRefused) {
    portfolio_pair();
    ui_test::answer_file_dialog(path("Mine.POR"));
    ui_test::answer_file_dialog(path("Other.POR"));
    ui_test::answer_file_dialog(path("Other.POR"));
    alert_log_clear();
    std::string right, left_after;
    run(28, 3, {[] { click_item(4); },   // close the left side: the portfolio stays open
                [] { click_item(7); },   // the caller's store on the right
                [] { click_item(4); },   // Other.POR on the left
                [&] { right = dialogs::item_text(front(), 10); click_item(7); },  // close the right
                [] { click_item(7); },   // Other.POR again: open on the left
                [&] { left_after = dialogs::item_text(front(), 10); }});
    EXPECT_EQ(right, "Mine.POR");
    bool refused = false;
    for (const auto& shown : alert_log()) refused = refused || shown.number == 148;
    EXPECT_TRUE(refused);
    EXPECT_EQ(left_after, "");
    EXPECT_NE(library_openers().portfolio, nullptr);
    EXPECT_EQ(sorted(names(library_openers().portfolio)), (std::vector<std::string>{"A", "B"}));
}

}  // namespace
