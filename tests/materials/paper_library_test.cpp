// The paper library: the name pairs, storing new papers by hand and from scripts, the "texture"
// and "paper_body" records, and the drawer's open button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "brush/kernels/paper_grain.h"
#include "document/files/file_type_table.h"
#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_capture.h"
#include "materials/paper_library.h"
#include "materials/paper_commands.h"
#include "materials/paper_make.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/paper_drawer.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/testing/test_interface.h"
#include "platform/qt/qt_host.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "ui/current_document.h"
#include "support/selection_builders.h"
#include "platform/text/strings.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "support/script_text.h"
#include "library_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

// Byte 0 of a Pascal string is its length and the text starts at byte 1, so the length comes from
// p[0] and no ending zero is needed.
std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Lets a C++ string stand where a Pascal string argument is wanted. The pointer leads into the
// object itself, so a temporary pstr serves for the one call it is written in and must not be kept
// beyond it.
struct pstr {
    Str255 s{};
    explicit pstr(const std::string& t) { c_to_pstring(t.c_str(), s); }
    operator const unsigned char*() const { return s; }
};

// The grain counts up from base and wraps at 256, so the papers differ by size and by start value.
// The local buffer is gone after the return, so the record must hold its own copy. The caller owns
// the handle until it passes it on.
Handle paper_of(int w, int h, uint8_t base) {
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(base + i);
    return make_paper_record(int16_t(w), int16_t(h), v.data());
}

// A paper record in file order, as a script carries it.
bytes file_order_paper(int w, int h, uint8_t base) {
    // The 22 header bytes start as zero and the fields not set below stay zero. Width is at 2,
    // height at 4, the resolution at 10 as 16.16 fixed point, and the grain's offset at 18. A 3 x
    // 2 paper comes to 22 + 6 = 28 bytes.
    bytes b(22 + size_t(w) * size_t(h));
    be::put16(b.data(), 2);
    be::put16(b.data() + 2, uint16_t(w));
    be::put16(b.data() + 4, uint16_t(h));
    be::put16(b.data() + 8, 1);
    be::put32(b.data() + 10, 72u << 16);
    be::put32(b.data() + 18, 22);
    for (size_t i = 22; i < b.size(); ++i) b[i] = uint8_t(base + (i - 22));
    return b;
}

std::string hex_lines(const bytes& b) { return test_support::hex_data_text(b.data(), b.size()); }

// Gives each test a fresh library folder with "Mine.PAP" open in it, holding one 4 x 3 paper named
// "Rough". The tests store, play or capture papers through the program's own calls, then read the
// library back with papers_in and compare names, ids and sizes.
class materials_paper_store : public library_folder_fixture {
protected:
    // The resets come before the library is made and opened, since the capture, make and opener
    // state is shared by the whole process and would carry over from an earlier test. The alert
    // log is cleared last, so a test that reads it finds its own alerts and none from the setup.
    void SetUp() override {
        library_folder_fixture::SetUp();
        ASSERT_TRUE(init_tile_manager());
        reset_paper_capture();
        reset_paper_make();
        reset_library_openers();
        reset_paper_library();
        install_file_type_table();
        register_script_commands();
        make_library("Mine.PAP", {{"Rough", paper_of(4, 3, 10)}});
        ASSERT_TRUE(open_paper_library(pstr("Mine.PAP"), kHomeVRefNum));
        alert_log_clear();
    }
    // The order matters: current_picture is cleared before the pictures are freed so that it does
    // not dangle, and the pictures go before the tile manager that their canvases were written
    // through. The folder fixture is taken down last, after the openers have been reset.
    void TearDown() override {
        reset_library_openers();
        reset_paper_grain();
        reset_script_registry();
        current_picture = nullptr;
        for (picture* p : made) dispose_cruiser(&p->node);
        shutdown_tile_manager();
        library_folder_fixture::TearDown();
    }
    // A picture whose pixel (y, x) is f(y, x).
    template <typename F>
    picture* make_picture(int16_t h, int16_t w, F f) {
        picture* p = new_picture(h, w);
        EXPECT_NE(p, nullptr);
        if (!p) return nullptr;
        std::vector<uint32_t> row(static_cast<size_t>(w));
        for (int16_t y = 0; y < h; ++y) {
            for (int16_t x = 0; x < w; ++x) row[size_t(x)] = f(y, x);
            write_tile_row(&p->canvas, y, 0, w, row.data());
        }
        made.push_back(p);
        return p;
    }
    std::vector<picture*> made;
    // AddResource hands the handles over to the resource file, so the callers do not dispose them.
    // Ids run from 128 in the order given. The current resource file is put back at the end, so
    // making a library does not change where later resource calls look. A failed ASSERT leaves
    // this helper, not the test that called it.
    void make_library(const char* file, const std::vector<std::pair<std::string, Handle>>& papers) {
        ASSERT_TRUE(create_resource_library(pstr(file), kHomeVRefNum, four_cc("QVPP")));
        int16_t ref = OpenRFPerm(pstr(file), kHomeVRefNum, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        const int16_t saved = CurResFile();
        UseResFile(ref);
        int16_t id = 128;
        for (const auto& [paper, data] : papers) AddResource(data, four_cc("QVPG"), id++, pstr(paper));
        CloseResFile(ref);
        UseResFile(saved);
    }
    // The papers of a library file: name, id and size.
    struct stored {
        std::string name;
        int16_t id;
        Size size;
    };
    // Reads the current library through the reference the program already holds, so a test sees
    // the open library's own state. Another library is opened read only and closed again here. The
    // comparison is with the full file name, ".PAP" included. A library that cannot be opened
    // gives an empty list, which the callers' size checks catch.
    static std::vector<stored> papers_in(const char* file) {
        std::vector<stored> out;
        const int16_t saved = CurResFile();
        const int16_t current = library_openers().paper_library;
        int16_t ref = current;
        bool mine = false;
        if (p2s(current_paper().library_name) != file) {
            ref = OpenRFPerm(pstr(file), kHomeVRefNum, fsRdPerm);
            mine = true;
        }
        if (ref <= 0) return out;
        // Count1Resources and Get1IndResource look in the current resource file alone, so the
        // library has to be made current first. Indexes start at 1. The handles still belong to
        // the file, so they are measured here and not disposed.
        UseResFile(ref);
        for (int16_t i = 1; i <= Count1Resources(four_cc("QVPG")); ++i) {
            Handle h = Get1IndResource(four_cc("QVPG"), i);
            Str255 n{};
            int16_t id = 0;
            GetResInfo(h, &id, nullptr, n);
            out.push_back({p2s(n), id, GetHandleSize(h)});
        }
        if (mine) CloseResFile(ref);
        UseResFile(saved);
        return out;
    }
    static bool file_exists(const char* file) {
        FInfo info{};
        return GetFInfo(pstr(file), kHomeVRefNum, &info) == noErr;
    }
    // Builds the statement with the size taken from the data itself. A damaged record therefore
    // still makes a well formed statement, and a test can tell a refused record from a text that
    // does not compile.
    static std::string body_text(const char* library, const char* paper, const bytes& data) {
        return "paper_body \"" + std::string(library) + "\" \"" + paper + "\" size " + std::to_string(data.size()) +
               "\n" + hex_lines(data);
    }
};

// Each name is turned both ways, into the script name and the file name. Either half of a pair, or
// the printed file name, must lead to the same two results, while a name outside the pairs gains
// ".PAP" only if it has no extension of its own.
TEST_F(materials_paper_store, NamesFollowThePairs) {
    struct {
        const char* name;
        const char* script;
        const char* file;
    } cases[] = {
        {"Tessaro Papers", "Basic Paper Library", "Tessaro Papers.PAP"},       // the pair's file entry
        {"Basic Paper Library", "Basic Paper Library", "Tessaro Papers.PAP"},  // its script entry
        {"Tessaro Papers.PAP", "Basic Paper Library", "Tessaro Papers.PAP"},   // as it prints
        {"Rough Stock", "Rough Stock", "Rough Stock.PAP"},
        {"Rough.PAP", "Rough.PAP", "Rough.PAP"},
        {"Old.TXT", "Old.TXT", "Old.TXT"},
        {"", "", ".PAP"},  // an empty name matches no empty entry
    };
    for (const auto& c : cases) {
        Str255 script, file;
        paper_library_script_name(pstr(c.name), script);
        paper_library_file_name(pstr(c.name), file);
        EXPECT_EQ(p2s(script), c.script) << c.name;
        // For the empty name the script form is the one compared.
        if (c.name[0]) {
            EXPECT_EQ(p2s(file), c.file) << c.name;
        }
    }
    // Recorded with the script entry, printed as the file with ".PAP".
    script_session* rec = test_support::new_recording_session();
    record_texture(pstr("Tessaro Papers"), pstr("Grain"), nullptr, nullptr, 0);
    const bytes b = test_support::session_bytes(rec);
    dispose_script_session(rec);
    const std::string raw(b.begin(), b.end());
    EXPECT_NE(raw.find("Basic Paper Library"), std::string::npos);
    EXPECT_EQ(test_support::print_script_records(b), "texture \"Tessaro Papers.PAP\" \"Grain\"\n");
}

// The record starts with a two-byte code, a two-byte zero and a four-byte length that counts those
// 8 bytes too. "Mine.PAP" takes 1 + 8 bytes and a pad, 10 in all; "Rough" takes 1 + 5 = 6 and
// needs no pad. The total is 24, and the third name passed, "Other", does not appear.
TEST_F(materials_paper_store, OutsideASessionAChoiceRecordsTextureOnly) {
    script_session* rec = test_support::new_recording_session();
    record_texture(pstr("Mine.PAP"), pstr("Rough"), pstr("Other"), nullptr, 0);
    const bytes b = test_support::session_bytes(rec);
    dispose_script_session(rec);
    // {8, 0, 8 + 10 + 6}, then both names padded to even lengths.
    bytes want = {0, 8, 0, 0, 0, 0, 0, 24, 8, 'M', 'i', 'n', 'e', '.', 'P', 'A', 'P', 0, 5, 'R', 'o', 'u', 'g', 'h'};
    EXPECT_EQ(b, want);
}

// Answer 2 to the question leaves the stored paper alone and answer 1 replaces it. The sizes tell
// the papers apart: 4 x 3 is 34 bytes, 6 x 6 is 58 and 2 x 2 is 26.
TEST_F(materials_paper_store, SavingUnderAHeldNameAsksAndTheSecondAnswerKeepsTheOld) {
    ASSERT_TRUE(ui_test::start());
    set_alert_dialogs(true);
    ui_test::answer_alert(2);
    // The record is given up with the call, whether it is stored or turned down, so the test does
    // not dispose it afterwards.
    save_paper_to_library(paper_of(6, 6, 1), pstr("Rough"));
    ASSERT_FALSE(ui_test::alerts_shown().empty());
    EXPECT_EQ(ui_test::alerts_shown().back().id, 97);
    auto papers = papers_in("Mine.PAP");
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].size, 22 + 12);  // the old 4 x 3 paper

    ui_test::answer_alert(1);
    save_paper_to_library(paper_of(6, 6, 1), pstr("Rough"));
    save_paper_to_library(paper_of(2, 2, 1), pstr("Smooth"));  // a new name asks nothing
    // Two questions in all: the one refused above and the one that replaced "Rough". A third would
    // mean that the new name had asked as well.
    EXPECT_EQ(ui_test::alerts_shown().size(), 2u);
    set_alert_dialogs(false);
    ui_test::stop();
    papers = papers_in("Mine.PAP");
    ASSERT_EQ(papers.size(), 2u);
    for (const stored& p : papers) EXPECT_EQ(p.size, p.name == "Rough" ? 22 + 36 : 22 + 4) << p.name;
    // The replaced paper and the new one must not share an id, since resources of one type in a
    // file are told apart by it.
    EXPECT_NE(papers[0].id, papers[1].id);
}

// The library folder taken away makes every write of the library file fail; a store that fails
// frees its record once and leaves the old paper in the library and on disk.
TEST_F(materials_paper_store, AFailedWriteKeepsTheOldPaperAndFreesTheRecordOnce) {
    // This is the name the Make Paper dialog offers by itself. Storing a paper under it beforehand
    // means that pressing Return without typing runs into the held name.
    Str255 untitled;
    GetIndString(untitled, 1, 6);
    make_library("Held.PAP", {{p2s(untitled), paper_of(4, 3, 10)}});
    ASSERT_TRUE(open_paper_library(pstr("Held.PAP"), kHomeVRefNum));
    const std::string home = dir.file("home"), away = dir.file("home.away");
    std::filesystem::rename(home, away);

    // Make Paper under the held name, answered "Replace".
    ASSERT_TRUE(ui_test::start());
    InsertMenu(GetMenu(18), hierMenu);
    set_alert_dialogs(true);
    // The answers are used up in the order they are queued, so the replacement question must come
    // before the failure message.
    ui_test::answer_alert(1);  // replace
    ui_test::answer_alert(1);  // the failure's message
    // Queued ahead of the command because do_menu_command does not come back until the dialog has
    // closed. The action runs from inside the dialog's own loop.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(18, 2), 0);
    set_alert_dialogs(false);
    ui_test::stop();
    InitMenus();
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 11);
    // "Held.PAP" is the current library, so this reads the open file while its folder is still
    // away. One paper of 34 bytes shows that the replacement was undone in the open library too,
    // not just missing on disk.
    auto papers = papers_in("Held.PAP");
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].name, p2s(untitled));
    EXPECT_EQ(papers[0].size, 22 + 12);  // the old 4 x 3 paper

    // A played paper stored in the same library fails the same way.
    test_support::play_script_text(body_text("Held.PAP", "Dots", file_order_paper(3, 2, 40)));
    // Still one paper: "Dots" must not stay behind in the open library after its write has failed,
    // or the next good write would store it.
    EXPECT_EQ(papers_in("Held.PAP").size(), 1u);

    // Once the folder is back, the next write stores the library as it was, old paper and all.
    std::filesystem::rename(away, home);
    save_paper_to_library(paper_of(2, 2, 1), pstr("Smooth"));
    reset_library_openers();
    papers = papers_in("Held.PAP");
    ASSERT_EQ(papers.size(), 2u);
    for (const stored& p : papers) EXPECT_EQ(p.size, p.name == "Smooth" ? 22 + 4 : 22 + 12) << p.name;
}

// With true as its first argument, store_paper_in_library answers whether the library holds a
// paper of that name and writes nothing. The record stays with the test throughout these calls and
// is disposed at the end.
TEST_F(materials_paper_store, CarriedPapersAreStoredOnceAndCheckingWritesNothing) {
    Handle record = paper_of(3, 3, 0);
    // Checking a library that does not exist creates nothing.
    EXPECT_FALSE(store_paper_in_library(true, pstr("Far Papers"), kHomeVRefNum, pstr("Dots"), record));
    EXPECT_FALSE(file_exists("Far Papers.PAP"));
    EXPECT_FALSE(store_paper_in_library(true, pstr("Mine.PAP"), kHomeVRefNum, pstr("Dots"), record));
    EXPECT_TRUE(store_paper_in_library(true, pstr("Mine.PAP"), kHomeVRefNum, pstr("Rough"), record));
    // The checks for "Dots" and "Rough" have left the one paper from SetUp as it was.
    EXPECT_EQ(papers_in("Mine.PAP").size(), 1u);

    // Played twice into a library that is not there: one file of type 'QVPP', one paper.
    const bytes data = file_order_paper(3, 2, 40);
    const std::string text = body_text("Far Papers", "Dots", data);
    // The same statement twice in one script: the first makes the library and stores the paper,
    // and the second finds the name held and adds nothing.
    test_support::play_script_text(text + text);
    FInfo info{};
    ASSERT_EQ(GetFInfo(pstr("Far Papers.PAP"), kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("QVPP"));
    EXPECT_EQ(info.fdCreator, four_cc("QVX3"));
    auto papers = papers_in("Far Papers.PAP");
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].name, "Dots");
    // A paper stored from a script gets an id of 1024 or more, well clear of the ids from 128 that
    // make_library hands out.
    EXPECT_GE(papers[0].id, 1024);
    EXPECT_EQ(papers[0].size, Size(data.size()));
    DisposeHandle(record);
}

// Each damaged record must raise an alert and leave no library file behind, so the check has to
// come before the file is created. If the file came first, a refused paper would still leave an
// empty library.
TEST_F(materials_paper_store, APlayedBodyIsCheckedBeforeAnythingIsStored) {
    bytes short_data = file_order_paper(3, 2, 0);
    // The header still claims 3 x 2, so 6 grain bytes are due, but after the cut to 26 bytes only
    // 4 follow the header.
    short_data.resize(short_data.size() - 2);
    bytes wide = file_order_paper(3, 2, 0);
    be::put16(wide.data() + 2, 0);  // width 0
    bytes offset = file_order_paper(3, 2, 0);
    // An offset of 30 lies past the end of the 28-byte record.
    be::put32(offset.data() + 18, 30);
    for (const bytes& data : {short_data, wide, offset}) {
        alert_log_clear();
        test_support::play_script_text(body_text("Bad Papers", "X", data));
        EXPECT_FALSE(alert_log().empty());
        EXPECT_FALSE(file_exists("Bad Papers.PAP"));
    }
    // A name that climbs out of the library folder is never opened or made.
    test_support::play_script_text(body_text("../Escaped", "X", file_order_paper(2, 2, 0)));
    EXPECT_FALSE(file_exists("../Escaped.PAP"));
    // A folder separator in the name is enough to refuse it. The null record shows that the answer
    // comes from the name, before there is any paper to look at.
    EXPECT_FALSE(store_paper_in_library(false, pstr("a/b"), kHomeVRefNum, pstr("X"), nullptr));
}

// Text is compiled to a record and printed back, and must come out the same character for
// character. The record's layout is then checked field by field, followed by two texts that must
// not compile.
TEST_F(materials_paper_store, BodyTextCompilesPrintsAndCompilesTheSame) {
    const bytes data = file_order_paper(10, 9, 3);  // 112 bytes: a full line and a short one
    const std::string text = body_text("Mine.PAP", "Rough", data);
    // Three line ends: one for the statement and two for the hex lines that 112 bytes need.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    bool ok = false;
    const bytes first = test_support::compile_script_text(text, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(test_support::print_script_records(first), text);
    // The record: {165, 0, 10 + names + size}, the u16 names length, the names, the bytes.
    ASSERT_GE(first.size(), 8u + 2 + 10 + 6 + data.size());
    EXPECT_EQ(be::get16(first.data()), 165);
    EXPECT_EQ(be::get32(first.data() + 4), 10u + 16 + data.size());
    EXPECT_EQ(be::get16(first.data() + 8), 16);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), first.begin() + 26));

    // A short line is read on into the next.
    const std::string split = "paper_body \"Mine.PAP\" \"Rough\" size 4\n  hex_data  0102\n  hex_data  0304\n";
    const bytes b = test_support::compile_script_text(split, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(test_support::print_script_records(b),
              "paper_body \"Mine.PAP\" \"Rough\" size 4\n  hex_data  01020304\n");
    // A character that is not a hex digit gives error 22. Below, a text that ends with 2 of its 4
    // bytes gives error 19, so the two faults stay apart for the user.
    test_support::compile_script_text("paper_body \"L\" \"P\" size 2\n  hex_data  0#\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 22);
    test_support::compile_script_text("paper_body \"L\" \"P\" size 4\n  hex_data  0102\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 19);
}

// The recording session is open while the script plays, so the played choice must be recorded as
// if made by hand. Width 5 shows that the paper itself was loaded and not just its name. The
// missing library must not disturb the one already open.
TEST_F(materials_paper_store, PlayedTextureOpensTheLibraryAndRecordsAgain) {
    make_library("Other.PAP", {{"Felt", paper_of(5, 5, 0)}});
    script_session* rec = test_support::new_recording_session();
    test_support::play_script_text("texture \"Other.PAP\" \"Felt\"\n");
    EXPECT_EQ(p2s(current_paper().library_name), "Other.PAP");
    EXPECT_EQ(p2s(current_paper().paper_name), "Felt");
    EXPECT_EQ(current_paper().width, 5);
    // Not there: the step fails and the library stays.
    test_support::play_script_text("texture \"Missing\" \"Felt\"\n");
    EXPECT_EQ(p2s(current_paper().library_name), "Other.PAP");
    const std::string printed = test_support::print_script_records(test_support::session_bytes(rec));
    dispose_script_session(rec);
    EXPECT_NE(printed.find("texture \"Other.PAP\" \"Felt\"\n"), std::string::npos) << printed;
}

// The drawer's choice is made by calling the bound procedure directly, with the paper's name as
// the item's text.
TEST_F(materials_paper_store, ChoosingAPaperInTheDrawerMakesItCurrentAndRecordsTexture) {
    make_library("Other.PAP", {{"Felt", paper_of(5, 5, 0)}, {"Silk", paper_of(7, 3, 9)}});
    ASSERT_TRUE(open_paper_library(pstr("Other.PAP"), kHomeVRefNum));
    ASSERT_TRUE(select_paper(pstr("Felt")));
    // Set beforehand so that the later check for 0 proves something: choosing a paper turns the
    // inversion off again.
    set_grain_inverted(true);
    bind_paper_drawer();
    drawer_item item{};
    c_to_pstring("Silk", item.text);
    // Recording starts after the first paper and the inversion are set, so the print must hold the
    // single statement for "Silk" and nothing for the inversion being cleared.
    script_session* rec = test_support::new_recording_session();
    binding_tables().drawer_item[6](nullptr, &item);
    EXPECT_EQ(p2s(current_paper().paper_name), "Silk");
    EXPECT_EQ(current_paper().width, 7);
    EXPECT_EQ(current_paper().inverted, 0);
    const std::string printed = test_support::print_script_records(test_support::session_bytes(rec));
    dispose_script_session(rec);
    EXPECT_EQ(printed, "texture \"Other.PAP\" \"Silk\"\n");
}

// The button is reached through the table that bind_paper_drawer fills, so the binding has to come
// first. The file answer is a full path, while the library name that results is the file's name
// alone.
TEST_F(materials_paper_store, TheOpenButtonAsksForAPaperLibrary) {
    make_library("Other.PAP", {{"Felt", paper_of(5, 5, 0)}});
    bind_paper_drawer();
    action_proc button = binding_tables().push_button_action[23];
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(ui_test::start());
    ui_test::answer_file_dialog(dir.file("home") + "/Other.PAP");
    button();
    EXPECT_EQ(p2s(current_paper().library_name), "Other.PAP");
    ui_test::answer_file_dialog("");  // cancelled: nothing changes
    button();
    EXPECT_EQ(p2s(current_paper().library_name), "Other.PAP");
    ui_test::stop();
}

// The blend is the width of the strip where opposite edges are mixed so that the paper repeats
// without a seam, and the paper comes out smaller by that much both ways. Mind the order: picture
// sizes here are height first, the wanted paper sizes width first, and a Rect is top, left,
// bottom, right.
TEST_F(materials_paper_store, CaptureBlendsTheSeamAndCutsThePaper) {
    struct {
        const char* what;
        int16_t h, w;
        uint32_t (*pixel)(int16_t, int16_t);
        Rect r;
        int16_t blend;
        int16_t want_w, want_h;
        std::vector<uint8_t> first_row;  // the paper's row 0 from column 0
    } cases[] = {
        {"blend 0 keeps it whole", 6, 5, [](int16_t y, int16_t x) { return uint32_t((y * 5 + x) * 0x010101); },
         {0, 0, 6, 5}, 0, 5, 6, {0, 1, 2, 3, 4}},
        {"a seam of two", 10, 10, [](int16_t, int16_t x) { return x == 9 ? 0xC8C8C8u : 0u; }, {0, 0, 10, 10}, 2, 8,
         8, {0, 100, 0, 0, 0, 0, 0, 0}},
        {"the blend cut to half the smaller side", 6, 10, [](int16_t, int16_t) { return 0x404040u; },
         {0, 0, 6, 10}, 8, 7, 3, {64, 64, 64, 64, 64, 64, 64}},
        {"one pixel", 4, 4, [](int16_t, int16_t) { return 0x102030u; }, {1, 1, 2, 2}, 9, 1, 1, {29}},
        {"pure red is grey 77", 3, 3, [](int16_t, int16_t) { return 0xFF0000u; }, {0, 0, 3, 3}, 0, 3, 3,
         {77, 77, 77}},
    };
    // In the seam case column 9 holds 0xC8 = 200 and lies one paper width, 8, past column 1, where
    // it comes out at half weight as 100. A blend of 8 on a 6 x 10 picture is cut to 3, leaving 7
    // x 3, and for one pixel it is cut to 0. Grey is weighted by colour: 16, 32, 48 gives 29 where
    // a plain mean would give 32.
    for (const auto& c : cases) {
        picture* p = make_picture(c.h, c.w, c.pixel);
        Handle h = capture_paper_from_picture(p, c.r, c.blend);
        ASSERT_NE(h, nullptr) << c.what;
        paper_record header{};
        std::vector<uint8_t> grain;
        ASSERT_TRUE(read_paper_grain(reinterpret_cast<uint8_t*>(*h), size_t(GetHandleSize(h)), false, &header, &grain));
        EXPECT_EQ(header.width, c.want_w) << c.what;
        EXPECT_EQ(header.height, c.want_h) << c.what;
        EXPECT_EQ(header.version, 2) << c.what;
        EXPECT_EQ(header.resolution, 72 << 16) << c.what;
        // The wanted row may be shorter than the grain, so just that many values are compared. The
        // min keeps the copy inside a grain that came out too small.
        EXPECT_EQ(bytes(grain.begin(), grain.begin() + std::min(grain.size(), c.first_row.size())), c.first_row)
            << c.what;
        DisposeHandle(h);
    }
    // Every row of the seam case reads the same.
    picture* p = make_picture(10, 10, [](int16_t, int16_t x) { return x == 9 ? 0xC8C8C8u : 0u; });
    Handle h = capture_paper_from_picture(p, Rect{0, 0, 10, 10}, 2);
    ASSERT_NE(h, nullptr);
    // The grain follows the 22-byte header and its rows are 8 bytes long with no padding, so
    // column 1 of row y is at y * 8 + 1.
    const uint8_t* g = reinterpret_cast<uint8_t*>(*h) + 22;
    for (int y = 0; y < 8; ++y) EXPECT_EQ(g[y * 8 + 1], 100) << y;
    DisposeHandle(h);
}

// Takes the whole path by hand: the item's enabling, a name that is too long, the corrected name,
// and then the stored, selected and recorded paper.
TEST_F(materials_paper_store, CapturePaperFromTheMenuNamesStoresAndSelectsIt) {
    picture* p = make_picture(12, 16, [](int16_t y, int16_t x) { return uint32_t(((x * 13 + y * 7) & 0xFF) * 0x010101); });
    ASSERT_TRUE(ui_test::start());
    InsertMenu(GetMenu(18), hierMenu);
    current_picture = p;
    // Not while the selection floats.
    test_support::float_rect(p, Rect{0, 0, 8, 8});
    // Enabling is worked out when adjust_menus runs, so it is called again after each change of
    // the selection.
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(18, 1));
    test_support::select_rect(p, Rect{2, 2, 10, 14});
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(18, 1));

    script_session* rec = test_support::new_recording_session();
    const std::string too_long(32, 'a'), longest(31, 'b');
    // Both actions serve the same dialog, one after the other. The first enters 32 characters and
    // presses Return, which is refused with alert 335 while the dialog stays open.
    dialogs::queue_modal_idle_action([&] {
        ui_test::type(too_long);
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([&] {
        EXPECT_FALSE(alert_log().empty());
        if (!alert_log().empty()) {
            EXPECT_EQ(alert_log().back().number, 335);
        }
        // One character fewer makes 31, the longest name accepted, so the second Return closes the
        // dialog. Had it not, the command below would not come back.
        ui_test::special_key(host::kQtKeyBackspace);
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(18, 1), 0);
    ui_test::stop();
    InitMenus();
    auto papers = papers_in("Mine.PAP");
    ASSERT_EQ(papers.size(), 2u);
    const std::string name(31, 'a');
    const auto it = std::find_if(papers.begin(), papers.end(), [&](const stored& s) { return s.name == name; });
    ASSERT_NE(it, papers.end());
    // The 8 x 12 rectangle less the blend of 4 (half of 8).
    EXPECT_EQ(it->size, 22 + 4 * 8);
    EXPECT_EQ(p2s(current_paper().paper_name), name);
    const std::string printed = test_support::print_script_records(test_support::session_bytes(rec));
    dispose_script_session(rec);
    // Storing the paper is not recorded; the choice of it that follows is.
    EXPECT_EQ(printed, "texture \"Mine.PAP\" \"" + name + "\"\n");
}

// Unlike a captured paper, a made one is stored but does not become current, so "Rough" is still
// selected at the end. The 25 grain bytes are a 5 x 5 tile.
TEST_F(materials_paper_store, MakePaperFromTheMenuStoresTheDefaultPatternUnselected) {
    ASSERT_TRUE(select_paper(pstr("Rough")));
    ASSERT_TRUE(ui_test::start());
    InsertMenu(GetMenu(18), hierMenu);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(18, 2));
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(18, 2), 0);
    ui_test::stop();
    InitMenus();
    auto papers = papers_in("Mine.PAP");
    ASSERT_EQ(papers.size(), 2u);
    Str255 untitled;
    GetIndString(untitled, 1, 6);
    const auto it = std::find_if(papers.begin(), papers.end(), [&](const stored& s) { return s.name == p2s(untitled); });
    ASSERT_NE(it, papers.end());
    EXPECT_EQ(it->size, 22 + 25);  // size 5.0 at angle 0
    EXPECT_EQ(p2s(current_paper().paper_name), "Rough");
    // The angle slider's read-out in whole degrees.
    for (auto [value, want] : {std::pair<Fixed, const char*>{1143, "1\xB0"}, {0, "0\xB0"}, {205888, "180\xB0"}}) {
        Str255 text;
        paper_angle_readout(value, text);
        EXPECT_EQ(p2s(text), want) << value;
    }
}

// Playback needs the paper before the settings, since choosing a paper clears the inversion. A
// position of 0 from rfind shows that the texture statement is the very first thing in the
// session.
TEST_F(materials_paper_store, ASessionStartsWithThePaperChoiceBeforeItsSettings) {
    ASSERT_TRUE(select_paper(pstr("Rough")));
    script_session* s = new_script_session(session_kind_memory, 1);
    ASSERT_NE(s, nullptr);
    write_paper_settings(s);
    const std::string printed = test_support::print_script_records(test_support::session_bytes(s));
    dispose_script_session(s);
    EXPECT_EQ(printed.rfind("texture \"Mine.PAP\" \"Rough\"\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("grain_inverted unchecked\n"), std::string::npos) << printed;
}

// Calls the command directly, without the menu. The picture has no selection, and the name offered
// by the dialog is accepted as it stands.
TEST_F(materials_paper_store, CaptureWithNothingSelectedTakesTheWholePicture) {
    picture* p = make_picture(4, 6, [](int16_t, int16_t x) { return uint32_t(x * 40 * 0x010101); });
    ASSERT_TRUE(ui_test::start());
    current_picture = p;
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_capture_paper();
    ui_test::stop();
    Str255 untitled;
    GetIndString(untitled, 1, 6);
    const auto papers = papers_in("Mine.PAP");
    const auto it = std::find_if(papers.begin(), papers.end(), [&](const stored& s) { return s.name == p2s(untitled); });
    ASSERT_NE(it, papers.end());
    // 6 x 4 with the blend of 16 cut to 2 (half the height): 4 x 2.
    EXPECT_EQ(it->size, 22 + 8);
}

}  // namespace
