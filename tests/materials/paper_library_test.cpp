// The paper library: the name pairs, storing new papers by hand and from scripts, the "texture"
// and "paper_body" records, and the drawer's open button.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "brush/kernels/paper_grain.h"
#include "document/files/file_type_table.h"
#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_library.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/paper_drawer.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "support/script_text.h"
#include "library_fixture.h"

namespace {

using bytes = std::vector<uint8_t>;

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

struct pstr {
    Str255 s{};
    explicit pstr(const std::string& t) { c_to_pstring(t.c_str(), s); }
    operator const unsigned char*() const { return s; }
};

Handle paper_of(int w, int h, uint8_t base) {
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(base + i);
    return make_paper_record(int16_t(w), int16_t(h), v.data());
}

// A paper record in file order, as a script carries it.
bytes file_order_paper(int w, int h, uint8_t base) {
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

std::string hex_lines(const bytes& b) {
    std::string out;
    char pair[3];
    for (size_t at = 0; at < b.size(); at += 64) {
        out += "  hex_data  ";
        for (size_t i = at; i < b.size() && i < at + 64; ++i) {
            std::snprintf(pair, sizeof pair, "%2.2X", b[i]);
            out += pair;
        }
        out += "\n";
    }
    return out;
}

class materials_paper_store : public library_folder_fixture {
protected:
    void SetUp() override {
        library_folder_fixture::SetUp();
        reset_library_openers();
        reset_paper_library();
        install_file_type_table();
        register_script_commands();
        make_library("Mine.PAP", {{"Rough", paper_of(4, 3, 10)}});
        ASSERT_TRUE(open_paper_library(pstr("Mine.PAP"), kHomeVRefNum));
        alert_log_clear();
    }
    void TearDown() override {
        reset_library_openers();
        reset_paper_grain();
        reset_script_registry();
        library_folder_fixture::TearDown();
    }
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
    static std::string body_text(const char* library, const char* paper, const bytes& data) {
        return "paper_body \"" + std::string(library) + "\" \"" + paper + "\" size " + std::to_string(data.size()) +
               "\n" + hex_lines(data);
    }
};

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

TEST_F(materials_paper_store, OutsideASessionAChoiceRecordsTextureOnly) {
    script_session* rec = test_support::new_recording_session();
    record_texture(pstr("Mine.PAP"), pstr("Rough"), pstr("Other"), nullptr, 0);
    const bytes b = test_support::session_bytes(rec);
    dispose_script_session(rec);
    // {8, 0, 8 + 10 + 6}, then both names padded to even lengths.
    bytes want = {0, 8, 0, 0, 0, 0, 0, 24, 8, 'M', 'i', 'n', 'e', '.', 'P', 'A', 'P', 0, 5, 'R', 'o', 'u', 'g', 'h'};
    EXPECT_EQ(b, want);
}

TEST_F(materials_paper_store, SavingUnderAHeldNameAsksAndTheSecondAnswerKeepsTheOld) {
    ASSERT_TRUE(ui_test::start());
    set_alert_dialogs(true);
    ui_test::answer_alert(2);
    save_paper_to_library(paper_of(6, 6, 1), pstr("Rough"));
    ASSERT_FALSE(ui_test::alerts_shown().empty());
    EXPECT_EQ(ui_test::alerts_shown().back().id, 97);
    auto papers = papers_in("Mine.PAP");
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].size, 22 + 12);  // the old 4 x 3 paper

    ui_test::answer_alert(1);
    save_paper_to_library(paper_of(6, 6, 1), pstr("Rough"));
    save_paper_to_library(paper_of(2, 2, 1), pstr("Smooth"));  // a new name asks nothing
    EXPECT_EQ(ui_test::alerts_shown().size(), 2u);
    set_alert_dialogs(false);
    ui_test::stop();
    papers = papers_in("Mine.PAP");
    ASSERT_EQ(papers.size(), 2u);
    for (const stored& p : papers) EXPECT_EQ(p.size, p.name == "Rough" ? 22 + 36 : 22 + 4) << p.name;
    EXPECT_NE(papers[0].id, papers[1].id);
}

TEST_F(materials_paper_store, CarriedPapersAreStoredOnceAndCheckingWritesNothing) {
    Handle record = paper_of(3, 3, 0);
    // Checking a library that does not exist creates nothing.
    EXPECT_FALSE(store_paper_in_library(true, pstr("Far Papers"), kHomeVRefNum, pstr("Dots"), record));
    EXPECT_FALSE(file_exists("Far Papers.PAP"));
    EXPECT_FALSE(store_paper_in_library(true, pstr("Mine.PAP"), kHomeVRefNum, pstr("Dots"), record));
    EXPECT_TRUE(store_paper_in_library(true, pstr("Mine.PAP"), kHomeVRefNum, pstr("Rough"), record));
    EXPECT_EQ(papers_in("Mine.PAP").size(), 1u);

    // Played twice into a library that is not there: one file of type 'QVPP', one paper.
    const bytes data = file_order_paper(3, 2, 40);
    const std::string text = body_text("Far Papers", "Dots", data);
    test_support::play_script_text(text + text);
    FInfo info{};
    ASSERT_EQ(GetFInfo(pstr("Far Papers.PAP"), kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("QVPP"));
    EXPECT_EQ(info.fdCreator, four_cc("QVX3"));
    auto papers = papers_in("Far Papers.PAP");
    ASSERT_EQ(papers.size(), 1u);
    EXPECT_EQ(papers[0].name, "Dots");
    EXPECT_GE(papers[0].id, 1024);
    EXPECT_EQ(papers[0].size, Size(data.size()));
    DisposeHandle(record);
}

TEST_F(materials_paper_store, APlayedBodyIsCheckedBeforeAnythingIsStored) {
    bytes short_data = file_order_paper(3, 2, 0);
    short_data.resize(short_data.size() - 2);
    bytes wide = file_order_paper(3, 2, 0);
    be::put16(wide.data() + 2, 0);  // width 0
    bytes offset = file_order_paper(3, 2, 0);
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
    EXPECT_FALSE(store_paper_in_library(false, pstr("a/b"), kHomeVRefNum, pstr("X"), nullptr));
}

TEST_F(materials_paper_store, BodyTextCompilesPrintsAndCompilesTheSame) {
    const bytes data = file_order_paper(10, 9, 3);  // 112 bytes: a full line and a short one
    const std::string text = body_text("Mine.PAP", "Rough", data);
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
    test_support::compile_script_text("paper_body \"L\" \"P\" size 2\n  hex_data  0#\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 22);
    test_support::compile_script_text("paper_body \"L\" \"P\" size 4\n  hex_data  0102\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 19);
}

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

}  // namespace
