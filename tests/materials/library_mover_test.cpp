// The library mover of the block-store libraries, driven through the menus: two stores side by
// side, copy, delete, rename, open and new.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "brush/brush_setup.h"
#include "colour/colour_libraries.h"
#include "effects/texture/light_library.h"
#include "materials/library_files.h"
#include "materials/library_kinds.h"
#include "materials/library_resource_items.h"
#include "materials/library_script_items.h"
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
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "shell/commands/menu_enabling.h"
#include "script/library.h"
#include "script/script_file.h"
#include "selection/selection_setup.h"
#include "shell/commands/key_commands.h"
#include "platform/text/strings.h"
#include "selection/selection_document_fixture.h"
#include "shell/commands/menu_dispatch.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/stand_in_log.h"
#include "support/paged_scripts.h"

namespace {

using namespace selection_test;

// Works the library mover dialog as a user does: a test fills libraries on disk, queues clicks and
// file-dialog answers, issues the menu command through run, and then checks the files, the alert
// log and the program's open-library slots. The queued steps must be in place before the command,
// because they run while the modal dialog is up. Left is the program's open library, taken from a
// slot such as library_openers().portfolio, and right is one opened in the dialog. Tests hand
// stores and resource files to those global slots, so a slot has to be cleared or reset once its
// library closes.
class library_mover : public selection_document_fixture {
protected:
    // The openers are reset before the base fixture comes down, because tests leave stores in
    // library_openers() when they end.
    void TearDown() override {
        reset_library_openers();
        selection_document_fixture::TearDown();
    }
    // Four buffers are used in rotation, so up to four names can be live at once. The fifth call
    // writes over the first, so a returned pointer is for immediate use and not for keeping.
    static const unsigned char* pname(const char* text) {
        static Str255 buffer[4];
        static int next = 0;
        unsigned char* out = buffer[next++ % 4];
        c_to_pstring(text, out);
        return out;
    }
    // Creates the store and leaves it open for the caller, who closes it or puts it in an opener
    // slot. The checks don't stop the test, so a failed open comes back as null.
    library_store* store(const char* name, OSType type) {
        EXPECT_TRUE(create_library_store(pname(name), kHomeVRefNum, type));
        library_store* s = open_library_store(pname(name), kHomeVRefNum);
        EXPECT_NE(s, nullptr);
        return s;
    }
    // Writes a solid picture 6 rows high and 8 columns wide under the name. The picture record is
    // freed after the write, so what later tests read comes from the store.
    static void add(library_store* s, const char* name, uint32_t colour) {
        picture* p = new_picture(6, 8);
        Rect r{0, 0, 6, 8};
        fill_picture_rect(p, &r, colour, true, false);
        // The node's bounds are set by hand to the filled rectangle; the copy test reads the width
        // of 8 back from them.
        p->node.bounds = r;
        p->opacity = 0xFFFF;
        // A negative block means the write failed. The assertion leaves just this helper, so the
        // calling test carries on without the item.
        ASSERT_GE(write_library_item(s, &p->node, pname(name), true, 0, 0, nullptr).block, 0);
        free_picture_record(p);
    }
    // The portfolio open with items A and B, and Other.POR beside it with C.
    library_store* portfolio_pair() {
        library_store* mine = store("Mine.POR", four_cc("PICD"));
        add(mine, "A", 0xFF0000);
        add(mine, "B", 0x00FF00);
        // The mover shows the store in this slot on its left side.
        library_openers().portfolio = mine;
        library_store* other = store("Other.POR", four_cc("PICD"));
        add(other, "C", 0x0000FF);
        // Closed here so that the mover can open it from disk through its own file dialog.
        close_library_store(other);
        return mine;
    }
    static std::string path(const char* name) { return HomeFolderPath() + "/" + name; }
    // A resource-file library of the type, open read-write.
    int16_t resource_library(const char* name, OSType type) {
        EXPECT_TRUE(create_resource_library(pname(name), kHomeVRefNum, type));
        const int16_t ref = OpenRFPerm(pname(name), kHomeVRefNum, fsRdWrPerm);
        EXPECT_GT(ref, 0);
        return ref;
    }
    using data = std::vector<uint8_t>;
    // Adds a resource and writes it to disk at once. AddResource works on the current resource
    // file, so the target is made current for the call and the earlier one is put back at the end.
    static void put(int16_t file, OSType type, int16_t id, const char* name, const data& bytes) {
        const int16_t saved = CurResFile();
        UseResFile(file);
        Handle h = NewHandle(Size(bytes.size()));
        std::memcpy(*h, bytes.data(), bytes.size());
        // From here the handle belongs to the resource file, so it is not disposed here.
        AddResource(h, type, id, name ? pname(name) : nullptr);
        ASSERT_EQ(ResError(), noErr);
        WriteResource(h);
        UpdateResFile(file);
        UseResFile(saved);
    }
    // A resource's bytes and name; empty bytes when there is none.
    static data get(int16_t file, OSType type, int16_t id, std::string* name = nullptr) {
        const int16_t saved = CurResFile();
        UseResFile(file);
        // Get1Resource looks in the current file alone, so a resource of the same type and id in
        // another open file can't be mistaken for this one.
        Handle h = Get1Resource(type, id);
        data out;
        if (h) {
            out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + GetHandleSize(h));
            Str255 n{};
            GetResInfo(h, nullptr, nullptr, n);
            // The name is written just when the resource exists; for a missing one the caller's
            // string keeps its old value.
            if (name) *name = pstring_to_std(n);
        }
        UseResFile(saved);
        return out;
    }
    // Gives the ids in ascending order, so tests can compare them with a plain list whatever order
    // the file's index has.
    static std::vector<int16_t> ids(int16_t file, OSType type) {
        const int16_t saved = CurResFile();
        UseResFile(file);
        std::vector<int16_t> out;
        // Resource indexes count from 1, so the loop runs up to and including the count.
        for (int16_t i = 1; i <= Count1Resources(type); ++i) {
            int16_t id = 0;
            GetResInfo(Get1IndResource(type, i), &id, nullptr, nullptr);
            out.push_back(id);
        }
        UseResFile(saved);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Counts the alerts of this id logged so far. Nothing is cleared here, so a test takes the
    // count first and compares against it afterwards.
    static int shown(int16_t alert) {
        int n = 0;
        for (const auto& a : ui_test::alerts_shown()) n += a.id == alert;
        return n;
    }
    // The type must be in the library kinds table, because the lookup gives null for other types
    // and the result is dereferenced at once.
    static int16_t kind_of(OSType file_type) { return library_kind_for_file_type(file_type)->kind; }
    // Stores a script of the bytes under the name in a paged script file; its slot.
    static int16_t store_paged_script(script_file* f, const char* name, const data& bytes) {
        // new_script_session takes no file, so the target file is handed over through
        // session_library and the program's own value is put back afterwards.
        void* saved = script_library().session_library;
        script_library().session_library = f;
        script_session* s = new_script_session(session_kind_paged, 1);
        if (!s) return -1;
        session_write_raw(s, bytes.data(), uint32_t(bytes.size()), false, 0);
        session_finish(s);
        // The slot number is read before the session is disposed, since it lives in the session
        // record.
        const int16_t n = s->script_number;
        dispose_script_session(s);
        set_script_name(f, n, pname(name));
        script_library().session_library = saved;
        return n;
    }
    // Bytes counting up from the seed, wrapping at 256: bytes_of(10) is 10 to 25. Different seeds
    // give different contents, so a test can tell which resource a copy came from.
    static data bytes_of(uint8_t seed, size_t n = 16) {
        data d(n);
        for (size_t i = 0; i < n; ++i) d[i] = uint8_t(seed + i);
        return d;
    }
    static DialogPtr front() { return FrontWindow(); }
    // Clicks the middle of the item's box in the front window. The port is set first because
    // LocalToGlobal converts by the current port.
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
        // Rows are taken as 16 pixels high and the click lands 8 down, in the middle: row 2 of a
        // list whose top is 100 is clicked at 100 + 32 + 8 = 140. The list's scroll position is
        // not looked at, so the row has to be in view unscrolled.
        Point at{int16_t(box.top + 16 * row + 8), int16_t(box.left + 10)};
        LocalToGlobal(&at);
        ui_test::click(at);
    }
    // A control highlight of 255 is the Control Manager's inactive state. The item must be a
    // control, as its handle is cast to one.
    static bool enabled(int16_t item) {
        return (*reinterpret_cast<ControlHandle>(dialog_item_handle(front(), item)))->contrlHilite != 255;
    }
    static std::vector<std::string> names(library_store* s) { return build_store_item_list(s); }
    // For checks of which items are there, where the store's walk order doesn't matter.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }
    // The row the item shows in: the lists follow the store's walk order.
    static int16_t row_of(library_store* s, const std::string& name) {
        const auto all = names(s);
        // A name that isn't in the store gives the number of items, which is one row past the
        // last.
        return int16_t(std::find(all.begin(), all.end(), name) - all.begin());
    }
    // Runs the steps inside the dialog, one per idle pass, then Done.
    static void run(int16_t menu, int16_t item, std::vector<std::function<void()>> steps) {
        // The steps are queued first because the menu command opens a modal dialog, and nothing
        // after the command runs until that dialog closes. Variables the steps capture by
        // reference are therefore ready to check once run returns.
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
        // A pointer to member lets one loop fill and check a different slot of library_openers()
        // for each row.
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
        // Both start at the opposite of what is expected, so a step that didn't run makes the
        // checks fail.
        bool copy_on = true, delete_on = false;
        // The row is clicked in one idle pass and the buttons are read in the next, after the
        // dialog has had a turn to act on the selection.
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
    // This rules out just the one name; the test of every entry wants the whole log empty.
    for (const std::string& call : stand_in_calls()) EXPECT_EQ(call.find("library_mover_dialog"), std::string::npos);
}

TEST_F(library_mover, CopiesReplacingAnItemOfTheSameNameAndDeletes) {
    library_store* mine = portfolio_pair();
    // The rows are looked up because the walk order need not be the order in which A and B were
    // added.
    const int16_t a = row_of(mine, "A"), b = row_of(mine, "B");
    // Queued before the dialog opens, to be taken by the click on item 7 that opens the right
    // side.
    ui_test::answer_file_dialog(path("Other.POR"));
    bool copy_on = false, copy_closed = true;
    std::string right;
    // Copy is read while the right side is still closed, so it must be off even with a row
    // selected. B is then copied twice and A deleted, with the row clicked again before each
    // action. Copying doesn't alter the left store, so both row numbers hold until the delete.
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
    // Opened anew from disk, so the checks see what the mover wrote and not what it held in
    // memory.
    library_store* other = open_library_store(pname("Other.POR"), kHomeVRefNum);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(sorted(names(other)), (std::vector<std::string>{"B", "C"}));
    // The header's count must agree with the walk. Had the second copy been added beside the
    // first, it would be 3: C and two of B.
    EXPECT_EQ(other->header.item_count, 2);
    cruiser* c = read_library_item(other, false, find_library_item_address(other, pname("B")), 0, true);
    ASSERT_NE(c, nullptr);
    // The width of 8 that add gave the picture shows that the copy kept its bounds.
    EXPECT_EQ(c->bounds.right - c->bounds.left, 8);
    free_picture_record(as_picture(c));

    // A copy that cannot be written leaves the older item of the name in place.
    fail_store_write_after(1);
    EXPECT_FALSE(copy_store_item_by_name(mine, other, pname("B")));
    // Minus one ends the forced write failure, so it can't reach the close below or the tests that
    // follow.
    fail_store_write_after(-1);
    EXPECT_EQ(sorted(names(other)), (std::vector<std::string>{"B", "C"}));
    close_library_store(other);
}

// Deleting through the mover from a store damaged in its header or in one item: the item goes,
// the other item stays whole and the store opens again. An item whose icon lies in free space
// goes alone, with one alert, its parts kept: they cannot be told apart from other space.
TEST_F(library_mover, DeletingFromADamagedStoreLeavesAStoreThatOpens) {
    struct row {
        const char* name;
        bool icon_in_free_space;  // else the header counts no items
        int alerts;
    };
    const row rows[] = {
        {"a header that counts no items", false, 0},
        {"an icon inside free space", true, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        library_store* mine = store("Mine.POR", four_cc("PICD"));
        add(mine, "A", 0xFF0000);
        add(mine, "B", 0x00FF00);
        // The item's address is taken while the store is open, since the file is patched by raw
        // position after it closes.
        const attr_address a = find_library_item_address(mine, pname("A"));
        // The starting count for the check after the delete, which expects one or two more free
        // records.
        const int32_t free_records = mine->header.free_record_count;
        close_library_store(mine);
        {
            // Opened for both reading and writing so that the file isn't truncated. The enclosing
            // braces close the stream, and so flush it, before the store is opened again.
            std::fstream f(path("Mine.POR"), std::ios::binary | std::ios::in | std::ios::out);
            const uint8_t no_items[4] = {0, 0, 0, 0};
            // Two four-byte numbers with the high byte first, so the last four bytes 0, 0, 0, 204
            // read as 204.
            const uint8_t inside_free[8] = {0, 0, 0, 0, 0, 0, 0, 204};  // block 0, offset 204
            if (r.icon_in_free_space) {
                // The icon address inside A's record is found from the start of the block, then
                // the record's offset in it, then the record header, then the field's own offset.
                f.seekp(std::streamoff(a.block) * kStoreBlockSize + a.offset + kStoreRecordHeaderSize + flot_icon_address);
                f.write(reinterpret_cast<const char*>(inside_free), 8);
            } else {
                f.seekp(28);  // the item count
                f.write(reinterpret_cast<const char*>(no_items), 4);
            }
        }
        mine = open_library_store(pname("Mine.POR"), kHomeVRefNum);
        ASSERT_NE(mine, nullptr);
        library_openers().portfolio = mine;
        // Cleared for each row, so the count of alerts below belongs to this kind of damage alone.
        alert_log_clear();
        // A's row is looked up inside the step, from the store as it stands after the damage and
        // the reopening.
        run(28, 3, {[&] { click_row(5, row_of(mine, "A")); }, [] { click_item(3); }});
        int told = 0;
        for (const auto& shown : alert_log()) told += shown.text.find("It is deleted") != std::string::npos;
        EXPECT_EQ(told, r.alerts);
        // A sound item gives back its icon and its record; a damaged one only its record.
        EXPECT_EQ(mine->header.free_record_count, free_records + (r.icon_in_free_space ? 1 : 2));
        // The slot is emptied before the store closes, so the program isn't left holding a closed
        // store.
        library_openers().portfolio = nullptr;
        close_library_store(mine);
        mine = open_library_store(pname("Mine.POR"), kHomeVRefNum);
        ASSERT_NE(mine, nullptr);
        EXPECT_EQ(names(mine), std::vector<std::string>{"B"});
        cruiser* b = read_library_item(mine, false, find_library_item_address(mine, pname("B")), 0, true);
        ASSERT_NE(b, nullptr);
        // Row and column 3 lie inside the 6 by 8 picture, and the mask drops the top byte so that
        // just the colour is compared. B's green shows that deleting A left its pixels whole.
        EXPECT_EQ(get_picture_pixel(as_picture(b), 3, 3) & 0xFFFFFF, 0x00FF00u);
        free_picture_record(as_picture(b));
        close_library_store(mine);
    }
}

TEST_F(library_mover, RenameTakesThirtyOneCharactersAndRefusesANameInUse) {
    library_store* mine = portfolio_pair();
    // One character over the limit of 31; substr(1) below makes the longest name allowed.
    const std::string long_name(32, 'x');
    auto rename_to = [](const std::string& text) {
        // The text is captured by value because the step runs later, inside the dialog, when the
        // argument is gone.
        return [text] {
            SetPort(front());
            Str255 p{};
            c_to_pstring(text.c_str(), p);
            set_item_text(front(), 3, p);
            // Return confirms the rename dialog, which is the front window at that point.
            ui_test::special_key(host::kQtKeyReturn);
        };
    };
    const int16_t a = row_of(mine, "A");
    alert_log_clear();
    // The 32-character name is refused and the rename dialog stays up, so the 31-character one is
    // typed without clicking item 11 again. A keeps its row when renamed, so the same row is
    // clicked before the attempt to take B's name.
    run(28, 3, {[=] { click_row(5, a); }, [] { click_item(11); }, rename_to(long_name),
                rename_to(long_name.substr(1)), [=] { click_row(5, a); }, [] { click_item(11); },
                rename_to("B")});
    std::vector<int> numbers;
    for (const auto& shown : alert_log())
        if (shown.number) numbers.push_back(shown.number);
    // The order matters: 335 answers the name that is too long and 593 the name already in use.
    EXPECT_EQ(numbers, (std::vector<int>{335, 593}));
    EXPECT_EQ(sorted(names(mine)), (std::vector<std::string>{"B", long_name.substr(1)}));
}

TEST_F(library_mover, TheLibraryOpenOnTheOtherSideIsRefused) {
    portfolio_pair();
    // The three answers are taken in order: Mine.POR for the right side, Other.POR for the left,
    // and Other.POR again for the right, which must be refused.
    ui_test::answer_file_dialog(path("Mine.POR"));
    ui_test::answer_file_dialog(path("Other.POR"));
    ui_test::answer_file_dialog(path("Other.POR"));
    alert_log_clear();
    std::string right, left_after;
    // Items 4 and 7 each close their side when it is open and ask for a library when it is closed,
    // so what a click does depends on the steps before it.
    run(28, 3, {[] { click_item(4); },   // close the left side: the portfolio stays open
                [] { click_item(7); },   // the caller's store on the right
                [] { click_item(4); },   // Other.POR on the left
                [&] { right = dialogs::item_text(front(), 10); click_item(7); },  // close the right
                [] { click_item(7); },   // Other.POR again: open on the left
                [&] { left_after = dialogs::item_text(front(), 10); }});
    EXPECT_EQ(right, "Mine.POR");
    bool refused = false;
    // The log may hold other alerts too, so it is searched for 148 and not compared as a whole.
    for (const auto& shown : alert_log()) refused = refused || shown.number == 148;
    EXPECT_TRUE(refused);
    // Item 10 is the right side's name. It is empty because that side was closed and the refused
    // library did not take its place.
    EXPECT_EQ(left_after, "");
    // The portfolio was closed on the left and again on the right, yet it must stay open for the
    // program with both items readable.
    EXPECT_NE(library_openers().portfolio, nullptr);
    EXPECT_EQ(sorted(names(library_openers().portfolio)), (std::vector<std::string>{"A", "B"}));
}

TEST_F(library_mover, EveryEntryOpensItsKindWithTheOpenLibraryOnTheLeft) {
    // Each kind's library open in the program, holding one item called First.
    struct row {
        int16_t menu, item;  // menu 0: Command-Shift-L
        const char* file;
        OSType file_type, item_type;
        // The libraries' reference numbers live in several global records, so each row points
        // straight at its own slot.
        int16_t* slot;
        const char* title;
        const char* prompt;  // of its open dialog
    };
    const row rows[] = {
        {18, 4, "Mine.PAP", four_cc("QVPP"), four_cc("QVPG"), &library_openers().paper_library,
         "Paper Mover", "Open a paper library:"},
        {19, 5, "Mine.GRD", four_cc("QVGZ"), four_cc("QVRA"), &colour_libraries().gradation_library,
         "Gradation Mover", "Open a gradation library:"},
        {22, 1, "Mine.WEV", four_cc("QVWZ"), four_cc("WEAV"), &colour_libraries().weave_library,
         "Weaving Mover", "Open a weaving library:"},
        {23, 9, "Mine.BRS", four_cc("QVPB"), four_cc("PICT"), &brush_setup().variant_library,
         "Brush Mover", "Open a brush library:"},
        {23, 10, "Mine.BLK", four_cc("QVBL"), four_cc("BLKS"), &script_library().brush_look_file,
         "Brush Look Mover", "Choose a brush look file:"},
        {26, 7, "Mine.FRS", four_cc("QVPF"), four_cc("QVKT"), &selection_setup().path_library,
         "Path Mover", "Open a path library:"},
        {30, 5, "Mine.SSK", four_cc("QVSE"), four_cc("RECS"), &script_library().file,
         "Script Mover", "Open a script library:"},
        {0, 0, "Mine.LIT", four_cc("QVLZ"), four_cc("LITE"), &light_library().file,
         "Lighting Mover", "Choose a lighting library"},
    };
    // With kind 0 the Script Mover works on the resource file in script_library().file. The paged
    // script test uses kind 1 with session_library.
    script_library().kind = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.title);
        const int16_t ref = resource_library(r.file, r.file_type);
        put(ref, r.item_type, 200, "First", bytes_of(1));
        *r.slot = ref;
        std::string title, left, first_row;
        bool copy_on = true, delete_on = false;
        // The last step opens the right side's file dialog with no answer queued. That cancels it,
        // but the request is still recorded, and its prompt is checked below.
        std::vector<std::function<void()>> steps = {[] { click_row(5, 0); }, [&] {
            title = dialogs::item_text(front(), 15);
            left = dialogs::item_text(front(), 6);
            copy_on = enabled(2);  // the right side is closed
            delete_on = enabled(3);
        }, [] { click_item(7); }};  // the right side's open dialog, cancelled
        if (r.menu) {
            run(r.menu, r.item, steps);
        } else {
            // The lighting mover has no menu entry in this table, so the same steps and the click
            // on Done are queued by hand and the key command opens the dialog.
            for (auto& step : steps) dialogs::queue_modal_idle_action(step);
            dialogs::queue_modal_idle_action([] { click_item(1); });
            EventRecord e{};
            e.what = keyDown;
            e.message = 'L';
            e.modifiers = cmdKey | shiftKey;
            handle_key_down(&e);
        }
        EXPECT_EQ(title, r.title);
        EXPECT_EQ(left, r.file);
        // The prompt differs by kind, so it shows that the right side asks for the same kind as
        // the left.
        EXPECT_EQ(ui_test::last_file_request().prompt, r.prompt);
        EXPECT_FALSE(copy_on);
        EXPECT_TRUE(delete_on);
        // The caller's file stays open for the program with its item.
        EXPECT_EQ(build_resource_item_list(kind_of(r.file_type), ref), std::vector<std::string>{"First"});
        *r.slot = 0;
        // The slot is zeroed before this, so the program holds no reference to a closed file.
        CloseResFile(ref);
    }
    // The menus enable every entry.
    for (int16_t id : {18, 19, 22, 23, 26, 28, 30}) InsertMenu(GetMenu(id), 0);
    // These two are submenus, and hierMenu puts them in the menu list without a title in the menu
    // bar.
    for (int16_t id : {178, 181}) InsertMenu(GetMenu(id), hierMenu);
    // Every slot in the table is back to 0 by now, so the entries must be enabled with no library
    // of those kinds open.
    adjust_menus();
    for (auto [menu, item] : {std::pair<int16_t, int16_t>{18, 4}, {19, 5}, {22, 1}, {23, 9}, {23, 10}, {26, 7},
                              {28, 3}, {30, 5}, {178, 10}, {181, 8}})
        EXPECT_TRUE(menus::item_enabled(menu, item)) << menu << "/" << item;
    EXPECT_TRUE(stand_in_calls().empty());
}

TEST_F(library_mover, BrushCopiesCarryTheirVariantsAndTheProgramsBrushesAskFirst) {
    const int16_t mine = resource_library("Mine.BRS", four_cc("QVPB"));
    put(mine, four_cc("PICT"), 20, "Chalk", bytes_of(10));  // one of the program's brushes
    // Variants belong to a brush by its name, and a preview belongs to a variant by its id: the
    // nameless PPIC 1030 goes with QVVG 1030. Variant 1031 has no preview.
    put(mine, four_cc("QVVG"), 1030, "Chalk", bytes_of(20));
    put(mine, four_cc("PPIC"), 1030, nullptr, bytes_of(30));
    put(mine, four_cc("QVVG"), 1031, "Chalk", bytes_of(40));
    // The drawer icon shares the brush's own id, 20.
    put(mine, four_cc("QVBI"), 20, "Chalk", bytes_of(50));
    brush_setup().variant_library = mine;
    const int16_t other = resource_library("Other.BRS", four_cc("QVPB"));
    put(other, four_cc("PICT"), 5, "Chalk", bytes_of(60));  // an older copy, below 32
    CloseResFile(other);

    // Copying onto the older Chalk asks alert 49; declined, neither file changes.
    const int asked = shown(49);
    set_alert_dialogs(true);
    // Button 2 declines and button 1, used further down, agrees.
    ui_test::answer_alert(2);
    ui_test::answer_file_dialog(path("Other.BRS"));
    run(23, 9, {[] { click_item(7); }, [] { click_row(5, 0); }, [] { click_item(2); }});
    set_alert_dialogs(false);
    EXPECT_EQ(shown(49), asked + 1);
    int16_t again = OpenRFPerm(pname("Other.BRS"), kHomeVRefNum, fsRdWrPerm);
    // The older Chalk still has its id 5, so it was not removed before the question was answered.
    EXPECT_EQ(ids(again, four_cc("PICT")), std::vector<int16_t>{5});
    EXPECT_TRUE(ids(again, four_cc("QVVG")).empty());
    CloseResFile(again);
    EXPECT_EQ(ids(mine, four_cc("QVVG")), (std::vector<int16_t>{1030, 1031}));

    // Answered yes, the copy replaces it with the variants and their previews; no drawer icon.
    set_alert_dialogs(true);
    ui_test::answer_alert(1);
    ui_test::answer_file_dialog(path("Other.BRS"));
    run(23, 9, {[] { click_item(7); }, [] { click_row(5, 0); }, [] { click_item(2); }});
    set_alert_dialogs(false);
    again = OpenRFPerm(pname("Other.BRS"), kHomeVRefNum, fsRdWrPerm);
    // The copy's id isn't fixed by this test; it is looked up and used to read the picture back.
    const std::vector<int16_t> pictures = ids(again, four_cc("PICT"));
    ASSERT_EQ(pictures.size(), 1u);
    std::string name;
    EXPECT_EQ(get(again, four_cc("PICT"), pictures[0], &name), bytes_of(10));
    EXPECT_EQ(name, "Chalk");
    const std::vector<int16_t> variants = ids(again, four_cc("QVVG"));
    ASSERT_EQ(variants.size(), 2u);
    std::vector<data> variant_bytes, previews;
    for (int16_t v : variants) {
        variant_bytes.push_back(get(again, four_cc("QVVG"), v, &name));
        EXPECT_EQ(name, "Chalk");
        // A variant without a preview adds empty bytes here, so both vectors have one entry per
        // variant.
        previews.push_back(get(again, four_cc("PPIC"), v));
    }
    // Sorted because the copied variants' new ids need not follow the order of the old ones.
    std::sort(variant_bytes.begin(), variant_bytes.end());
    EXPECT_EQ(variant_bytes, (std::vector<data>{bytes_of(20), bytes_of(40)}));
    // Exactly one copied variant has the preview, as in the source.
    EXPECT_EQ(std::count(previews.begin(), previews.end(), bytes_of(30)), 1);
    EXPECT_TRUE(ids(again, four_cc("QVBI")).empty());
    CloseResFile(again);

    // Deleting the program's brush asks alert 49; yes takes its variants, previews and icon.
    set_alert_dialogs(true);
    ui_test::answer_alert(1);
    run(23, 9, {[] { click_row(5, 0); }, [] { click_item(3); }});
    set_alert_dialogs(false);
    // Three questions in all: the declined copy, the accepted copy and this delete.
    EXPECT_EQ(shown(49), asked + 3);
    for (OSType t : {four_cc("PICT"), four_cc("QVVG"), four_cc("PPIC"), four_cc("QVBI")})
        EXPECT_TRUE(ids(mine, t).empty());
    brush_setup().variant_library = 0;
    CloseResFile(mine);
}

TEST_F(library_mover, ABrushLookKeepsItsChunksAfterItsNewIdAndRenamesWithItsCompanions) {
    const int16_t mine = resource_library("Mine.BLK", four_cc("QVBL"));
    put(mine, four_cc("BLKS"), 1, "Soft", bytes_of(1));
    // A look's chunks are the BLKC resources with the ids straight after its own: look 1 has
    // chunks 2 and 3. They have no names, so their ids are all that ties them to it.
    put(mine, four_cc("BLKC"), 2, nullptr, bytes_of(2));
    put(mine, four_cc("BLKC"), 3, nullptr, bytes_of(3));
    // The companion picture matches the look by name and the BSDP sample by id, and here the
    // sample has the name as well.
    put(mine, four_cc("PICT"), 300, "Soft", bytes_of(4));
    put(mine, four_cc("BSDP"), 1, "Soft", bytes_of(5));
    script_library().brush_look_file = mine;
    const int16_t other = resource_library("Other.BLK", four_cc("QVBL"));
    put(other, four_cc("BLKS"), 4, "Hard", bytes_of(10));
    put(other, four_cc("BLKC"), 5, nullptr, bytes_of(11));
    CloseResFile(other);

    ui_test::answer_file_dialog(path("Other.BLK"));
    run(23, 10, {[] { click_item(7); }, [] { click_row(5, 0); }, [] { click_item(2); }});
    const int16_t again = OpenRFPerm(pname("Other.BLK"), kHomeVRefNum, fsRdWrPerm);
    // The highest id in use was chunk 5, so the copied look takes 6 and its chunks 7 and 8. Had
    // the look been given an id without room after it, its chunks would have run into another
    // look's.
    EXPECT_EQ(ids(again, four_cc("BLKS")), (std::vector<int16_t>{4, 6}));
    EXPECT_EQ(get(again, four_cc("BLKS"), 6), bytes_of(1));
    EXPECT_EQ(ids(again, four_cc("BLKC")), (std::vector<int16_t>{5, 7, 8}));
    EXPECT_EQ(get(again, four_cc("BLKC"), 7), bytes_of(2));
    EXPECT_EQ(get(again, four_cc("BLKC"), 8), bytes_of(3));
    // The sample moves with the look from id 1 to id 6.
    EXPECT_EQ(get(again, four_cc("BSDP"), 6), bytes_of(5));
    EXPECT_EQ(ids(again, four_cc("PICT")).size(), 1u);
    CloseResFile(again);

    // Renamed, the picture and the sample follow.
    auto rename_to = [](const char* text) {
        // The pointer itself is captured, which holds for string literals because they outlive the
        // queued step.
        return [text] {
            SetPort(front());
            set_item_text(front(), 3, pname(text));
            ui_test::special_key(host::kQtKeyReturn);
        };
    };
    // The left side is this same open file, so the new names are read back through its reference
    // without reopening it.
    run(23, 10, {[] { click_row(5, 0); }, [] { click_item(11); }, rename_to("Velvet")});
    std::string name;
    get(mine, four_cc("BLKS"), 1, &name);
    EXPECT_EQ(name, "Velvet");
    get(mine, four_cc("PICT"), 300, &name);
    EXPECT_EQ(name, "Velvet");
    get(mine, four_cc("BSDP"), 1, &name);
    EXPECT_EQ(name, "Velvet");
    script_library().brush_look_file = -1;
    CloseResFile(mine);
}

TEST_F(library_mover, ACopyThatCannotBeMadeLeavesTheItemOfTheNameInPlace) {
    const int16_t mine = resource_library("Mine.BLK", four_cc("QVBL"));
    put(mine, four_cc("BLKS"), 1, "Soft", bytes_of(1));
    put(mine, four_cc("BLKC"), 2, nullptr, bytes_of(2));
    put(mine, four_cc("BLKC"), 3, nullptr, bytes_of(3));
    script_library().brush_look_file = mine;
    // The other library's older Soft, and a look high enough that two chunks after it run past
    // the highest id.
    const int16_t other = resource_library("Other.BLK", four_cc("QVBL"));
    put(other, four_cc("BLKS"), 10, "Soft", bytes_of(20));
    put(other, four_cc("BLKC"), 11, nullptr, bytes_of(21));
    // The copied look would take 32766 and its chunks 32767 and 32768, and the last is one more
    // than a 16-bit resource id can hold.
    put(other, four_cc("BLKS"), 32765, "High", bytes_of(30));
    CloseResFile(other);

    ui_test::answer_file_dialog(path("Other.BLK"));
    run(23, 10, {[] { click_item(7); }, [] { click_row(5, 0); }, [] { click_item(2); }});
    int16_t again = OpenRFPerm(pname("Other.BLK"), kHomeVRefNum, fsRdWrPerm);
    // Both looks still have their ids, so the older Soft was not given up for a copy that could
    // not be finished.
    EXPECT_EQ(ids(again, four_cc("BLKS")), (std::vector<int16_t>{10, 32765}));
    EXPECT_EQ(get(again, four_cc("BLKS"), 10), bytes_of(20));
    EXPECT_EQ(get(again, four_cc("BLKC"), 11), bytes_of(21));
    CloseResFile(again);

    // With the high look gone, the ids freed by the replaced Soft are the copy's.
    again = OpenRFPerm(pname("Other.BLK"), kHomeVRefNum, fsRdWrPerm);
    UseResFile(again);
    Handle high = Get1Resource(four_cc("BLKS"), 32765);
    ASSERT_NE(high, nullptr);
    // RemoveResource takes the resource out of the file but leaves its memory to the caller, hence
    // the dispose. Closing the file writes the change to disk.
    RemoveResource(high);
    DisposeHandle(high);
    CloseResFile(again);
    ui_test::answer_file_dialog(path("Other.BLK"));
    run(23, 10, {[] { click_item(7); }, [] { click_row(5, 0); }, [] { click_item(2); }});
    again = OpenRFPerm(pname("Other.BLK"), kHomeVRefNum, fsRdWrPerm);
    // With the old Soft and its chunk replaced, nothing else is left in the library, so the
    // numbering starts again: look 1, chunks 2 and 3.
    EXPECT_EQ(ids(again, four_cc("BLKS")), std::vector<int16_t>{1});
    EXPECT_EQ(get(again, four_cc("BLKS"), 1), bytes_of(1));
    EXPECT_EQ(ids(again, four_cc("BLKC")), (std::vector<int16_t>{2, 3}));
    CloseResFile(again);
    script_library().brush_look_file = -1;
    CloseResFile(mine);
}

TEST_F(library_mover, ScriptFileCopiesKeepTheirBytesAndPictureBlock) {
    ASSERT_EQ(create_script_file(pname("Mine.SSD"), kHomeVRefNum), noErr);
    script_file* mine = open_script_file(pname("Mine.SSD"), kHomeVRefNum, fsRdWrPerm);
    ASSERT_NE(mine, nullptr);
    // Stands for the program's own hold on the file, so that the mover closing its side doesn't
    // close the library. It is dropped again just before the test closes the file.
    ++mine->user_count;
    script_library().kind = 1;
    script_library().session_library = mine;
    // More than 65535 bytes, so a length cut to 16 bits would show in the comparison.
    std::vector<uint8_t> script(70000);
    for (size_t i = 0; i < script.size(); ++i) script[i] = uint8_t(i * 7);
    const int16_t n = store_paged_script(mine, "Sunset", script);
    ASSERT_GE(n, 0);
    Handle block = NewHandle(Size(script_block_size));
    auto* b = reinterpret_cast<script_picture_block*>(*block);
    b->top = 0, b->left = 0, b->bottom = 64, b->right = 64;
    // The mask changes just the last two values, 4094 x 4099 to 4090 and 4095 x 4099 to 8189. All
    // 4096 pixels differ from one another, so one out of place fails the comparison.
    for (int i = 0; i < 4096; ++i) b->pixels[i] = uint32_t(i * 4099) & 0xFFFFFF;
    ASSERT_TRUE(alloc_script_block(mine, n, block));
    // Written after the block is allocated, so that the header on disk is up to date when the
    // mover copies from the file.
    ASSERT_TRUE(write_script_file_header(mine));

    // The New button asks for its file through the same dialog, so this answer names the file to
    // create.
    ui_test::answer_file_dialog(path("Copy.SSD"));
    bool new_off = false;
    run(30, 5, {[] { click_item(8); },  // a new script file on the right
                [&] { new_off = !enabled(8); click_row(5, 0); },
                [] { click_item(2); }});
    EXPECT_TRUE(new_off);
    script_file* copy = open_script_file(pname("Copy.SSD"), kHomeVRefNum, fsRdWrPerm);
    ASSERT_NE(copy, nullptr);
    const int16_t c = find_script_by_name(copy, pname("Sunset"));
    ASSERT_GE(c, 0);
    // The script is looked up by name, as its slot in the copy may differ from its slot in the
    // source.
    EXPECT_EQ(test_support::paged_script_bytes(copy, c), script);
    script_library().session_library = mine;
    Handle copied = NewHandle(Size(script_block_size));
    ASSERT_TRUE(read_script_block(copy, c, copied));
    // The whole block is compared, its rectangle as well as its pixels.
    EXPECT_EQ(std::memcmp(*copied, *block, script_block_size), 0);
    DisposeHandle(copied);
    DisposeHandle(block);
    close_script_file(copy);
    // The library stays open for the program.
    EXPECT_EQ(paged_script_library(), mine);
    EXPECT_GE(mine->user_count, 1);
    // The globals go back to the resource-file state before the file closes, so later tests don't
    // find a closed script file there.
    script_library().kind = 0;
    script_library().session_library = nullptr;
    --mine->user_count;
    close_script_file(mine);
}

TEST_F(library_mover, ThePreviewShowsTheSelectedItem) {
    library_store* mine = portfolio_pair();
    uint32_t before = 0, after = 0;
    // Reads one pixel in the middle of the preview, item 13, in the front window.
    auto centre = [] {
        const Rect box = dialog_item_box(front(), 13);
        return ui_test::window_pixel(front(), Point{int16_t((box.top + box.bottom) / 2), int16_t((box.left + box.right) / 2)});
    };
    const int16_t a = row_of(mine, "A");
    // The first reading is taken before the click, and the second waits for the next idle pass so
    // that the preview has been redrawn.
    run(28, 3, {[&] { before = centre(); click_row(5, a); }, [&] { after = centre(); }});
    EXPECT_TRUE(before == 0x000000u || before == 0xFFFFFFu);  // the grey pattern
    EXPECT_EQ(after & 0xFFFFFF, 0xFF0000u);  // item A is red
}

}  // namespace
