// The variant command: its record, its text, and choosing a variant when played, with the
// library's built forms and the fall-backs for a library, brush or variant that is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "brush/brush_setup.h"
#include "brush/commands/variant_commands.h"
#include "brush/commands/brush_commands.h"
#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/brush_icons.h"
#include "brush/library/brush_slots.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_menu.h"
#include "platform/menus/menus.h"
#include "document/files/file_type_table.h"
#include "platform/dialogs/standard_file.h"
#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "materials/library_files.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "base/fixed_math.h"
#include "picture/tiles/picture.h"
#include "selection/selection_state.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/harness.h"
#include "script/text_args.h"
#include "base/resource_byte_order.h"
#include <cstdio>
#include "ui/alerts.h"
#include "variant_records_fixture.h"

namespace {

// 1.0 in 16.16 fixed point, so sizes and scales below are counted in steps of 1/65536.
constexpr Fixed kOne = 0x10000;

using brush_test::record_of;

// Fixture that gives a test its own home folder with an open library of three variants. Their
// method numbers differ (1, 2 and 3), so current_method() tells which record was loaded. The
// marker is set on Broad and Soft, and Broad is current once the library opens.
class brush_variant_command : public script_test::ScriptHarness {
protected:
    // The folders must be set before make_library, which creates its file in the home folder. The
    // alert log is cleared last, so a test that expects an empty log sees just what its own steps
    // raised.
    void SetUp() override {
        ScriptHarness::SetUp();
        SetProgramFolders(dir.file("home"), TESSARO_BUILD_DIR, dir.file("cache"));
        reset_all();
        make_library("Pens Library", {{1000, "Pens", record_of(1, 0, "Fine")},
                                      {1025, "Pens", record_of(2, 1, "Broad")},
                                      {1030, "Chalk", record_of(3, 1, "Soft")}});
        Str255 name;
        c_to_pstring("Pens Library", name);
        ASSERT_TRUE(open_variant_library(name, kHomeVRefNum));
        alert_log_clear();
    }
    // Menu 110 and the embed flag are program-wide state, so they are put back here even when a
    // test returned early from a failed ASSERT.
    void TearDown() override {
        if (MenuHandle menu = GetMHandle(110)) DisposeMenu(menu);
        embed_variant_bodies() = false;
        reset_all();
        ScriptHarness::TearDown();
        ForgetProgramFolders();
    }
    // The setup, dabs, kernels, commands and variant blocks outlive a test object. Clearing them
    // both before and after a test keeps one test's brush out of the next.
    static void reset_all() {
        reset_brush_setup();
        reset_dab_sets();
        reset_kernel_selection();
        reset_brush_commands();
        reset_brush_variant();
    }
    struct item {
        int16_t id;
        const char* brush;
        std::vector<uint8_t> data;
    };
    // Writes a library file from the items, one 'QVVG' resource apiece, with the brush as the
    // resource name. The variant's own name and its marker travel inside the record bytes.
    void make_library(const char* file, const std::vector<item>& items) {
        Str255 name;
        c_to_pstring(file, name);
        ASSERT_TRUE(create_resource_library(name, kHomeVRefNum, four_cc("QVPB")));
        int16_t ref = OpenRFPerm(name, kHomeVRefNum, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        const int16_t saved = CurResFile();
        UseResFile(ref);
        for (const item& i : items) {
            Handle h = NewHandle(Size(i.data.size()));
            std::memcpy(*h, i.data.data(), i.data.size());
            Str255 brush;
            c_to_pstring(i.brush, brush);
            // From here the handle belongs to the open resource file, so it is not disposed here;
            // closing the file releases it.
            AddResource(h, four_cc("QVVG"), i.id, brush);
            WriteResource(h);
        }
        CloseResFile(ref);
        UseResFile(saved);
    }
    // The result says just whether the text compiled. A playback that stops half way still returns
    // true, so callers check the stop through the alerts and the brush state.
    bool played(const std::string& text) {
        bool ok = false;
        script_test::bytes b = compile(text, &ok);
        if (!ok) return false;
        play(b);
        return true;
    }
    static std::string name() { return pstring_to_std(variant_library().current_variant_name); }
    static std::string brush() { return pstring_to_std(variant_library().current_brush_name); }
    bool saw(int16_t n) { return saw_message(n); }
    // The current item's 'PBDF' pen flags, or -1 without one.
    static int built_flags() {
        const variant_library_state& v = variant_library();
        // Items count from 1 as in a menu, while the id list counts from 0: item 2 reads
        // variant_ids[1].
        const int16_t id = v.variant_ids[size_t(v.current_variant_item) - 1];
        const int16_t saved = CurResFile();
        // Get1Resource searches the current file alone, so the brush library is made current for
        // the lookup and the former file is put back before returning.
        UseResFile(brush_setup().variant_library);
        Handle h = Get1Resource(four_cc("PBDF"), id);
        int flags = -1;
        if (h) {
            uint16_t f;
            // The pen flags are the first two bytes of the record, copied out in the machine's own
            // byte order.
            std::memcpy(&f, *h, 2);
            flags = f;
            ReleaseResource(h);
        }
        UseResFile(saved);
        return flags;
    }
};

TEST_F(brush_variant_command, RecordsAreNamesPaddedToEvenLengths) {
    bool ok = false;
    script_test::bytes b = compile("variant \"ab\" \"b\" \"c\"\n", &ok);
    ASSERT_TRUE(ok);
    ASSERT_GE(b.size(), 16u);
    // Bytes 4 to 7 hold the command's length, big-endian, with the 8 header bytes counted. "ab"
    // takes a length byte, two letters and a pad, 4 in all; "b" and "c" take 2 each: 8 + 4 + 2 + 2
    // = 16.
    EXPECT_EQ((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7], 16);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 8, b.begin() + 16),
              (std::vector<uint8_t>{2, 'a', 'b', 0, 1, 'b', 1, 'c'}));
    // An empty name still takes a length byte of 0 and a pad byte, so the total is 8 + 2 + 2 + 2 =
    // 14, and printing must give the empty quotes back.
    b = compile("variant \"\" \"b\" \"c\"\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7], 14);
    EXPECT_EQ(print(b), "variant \"\" \"b\" \"c\"\n");
}

TEST_F(brush_variant_command, PlayingChoosesTheVariantAndRecordsOnlyTheChoice) {
    EXPECT_EQ(brush(), "Pens");
    EXPECT_EQ(name(), "Broad");
    start_recording();
    // Fine is not the marked variant, so reaching it shows that the name in the command decides,
    // not the marker.
    ASSERT_TRUE(played("variant \"Pens Library\" \"Pens\" \"Fine\"\n"));
    EXPECT_EQ(name(), "Fine");
    EXPECT_EQ(current_method().method, 1);
    EXPECT_EQ(built_flags() & pen_has_built_dabs, pen_has_built_dabs);
    bool ok = false;
    // The recording must match the single command byte for byte. Anything recorded for the sizes
    // or method that the variant brings along would make it longer.
    EXPECT_EQ(recorded(), compile("variant \"Pens Library\" \"Pens\" \"Fine\"\n", &ok));

    // Crosses to another brush of the same library: brush and method must both follow, without an
    // alert.
    ASSERT_TRUE(played("variant \"Pens Library\" \"Chalk\" \"Soft\"\n"));
    EXPECT_EQ(brush(), "Chalk");
    EXPECT_EQ(current_method().method, 3);
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(brush_variant_command, MissingPartsFallBackAndStopThePlayback) {
    struct row {
        const char* line;
        int16_t message;
        const char* brush;
        const char* variant;
    };
    // In the first row the marker still stands on Broad, yet the fall-back is Fine. The third row
    // names a variant that exists under Chalk, but with the brush missing it must not be looked up
    // there. The last row leaves brush and variant unchecked.
    const row rows[] = {
        {"variant \"Pens Library\" \"Pens\" \"Nib\"\n", 344, "Pens", "Fine"},
        {"variant \"Pens Library\" \"Crayon\" \"Fine\"\n", 199, "Pens", "Fine"},
        {"variant \"Pens Library\" \"Crayon\" \"Soft\"\n", 199, "Pens", "Fine"},
        {"variant \"No Such Library\" \"Pens\" \"Fine\"\n", 198, nullptr, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        alert_log_clear();
        // Clears a stop left by the row before, so that it cannot be what ends this playback.
        set_user_abort(0);
        // Method 7 is used by none of the library's records, so it serves as a tell-tale: finding
        // it current afterwards would mean that the playback ran on past the failed variant.
        ASSERT_TRUE(played(std::string(r.line) + "method 7\n"));
        EXPECT_TRUE(saw(r.message));
        EXPECT_NE(current_method().method, 7);  // the playback stopped at the variant
        if (r.brush) {
            EXPECT_EQ(brush(), r.brush);
            EXPECT_EQ(name(), r.variant);
        }
        // Even when the named library is missing, some library must remain open for the brush
        // setup to use.
        EXPECT_GT(brush_setup().variant_library, 0);
    }
}

TEST_F(brush_variant_command, ABuiltFormWithoutDabsIsBuiltAgain) {
    // A 'PBDF' of the record alone, without the flag that says it carries dabs.
    const int16_t saved = CurResFile();
    UseResFile(brush_setup().variant_library);
    // record_of leaves the pen flags at zero, so the built-dabs bit is clear in this form.
    std::vector<uint8_t> bare = record_of(1, 0, "Fine");
    Handle h = NewHandle(kStoredVariantSize);
    std::memcpy(*h, bare.data(), bare.size());
    Str255 pens;
    c_to_pstring("Pens", pens);
    // The built form shares the id of its variant: 1000 is Fine's 'QVVG' id, and built_flags looks
    // it up the same way.
    AddResource(h, four_cc("PBDF"), 1000, pens);
    WriteResource(h);
    // Once added, the handle is the resource file's property. It has to be detached before
    // DisposeHandle, or the file's map would keep pointing at freed memory; the written copy stays
    // in the file.
    DetachResource(h);
    DisposeHandle(h);
    UseResFile(saved);

    ASSERT_TRUE(played("variant \"Pens Library\" \"Pens\" \"Fine\"\n"));
    EXPECT_EQ(name(), "Fine");
    // The flag is now set in the file, so the form without dabs was replaced and not merely passed
    // over.
    EXPECT_EQ(built_flags() & pen_has_built_dabs, pen_has_built_dabs);
    EXPECT_GT(current_pen().dab_count, 0);
}

// The record as a script carries it: big-endian, as hex lines of 64 bytes.
std::string body_text(const char* library, const char* brush, const char* variant, std::vector<uint8_t> record) {
    // The record came in by value, so swapping its bytes here leaves the caller's copy in native
    // order.
    swap_resource_bytes(0, 3, int32_t(record.size()), record.data());
    std::string text = std::string("variant_body \"") + library + "\" \"" + brush + "\" \"" + variant +
                       "\" size " + std::to_string(record.size()) + "\n";
    // A 516-byte record makes eight full lines of 64 bytes and a ninth with the last 4.
    for (size_t at = 0; at < record.size(); at += 64) {
        text += "  hex_data  ";
        // Two hex digits and the closing zero. The format pads to two digits, so a byte of 5
        // prints as 05 and the pairs stay aligned.
        char pair[3];
        for (size_t i = at; i < record.size() && i < at + 64; ++i) {
            std::snprintf(pair, sizeof pair, "%2.2X", record[i]);
            text += pair;
        }
        text += "\n";
    }
    return text;
}

// Counts the 'QVVG' resources of one file, without those of other open files. The result is -1
// when the file cannot be opened, which keeps a missing library apart from an empty one.
int variants_in(const char* file) {
    Str255 name;
    c_to_pstring(file, name);
    const int16_t saved = CurResFile();
    const int16_t ref = OpenRFPerm(name, kHomeVRefNum, fsRdPerm);
    if (ref > 0) UseResFile(ref);
    int n = ref > 0 ? Count1Resources(four_cc("QVVG")) : -1;
    // If the file is the brush library already in use, the number returned is the one the setup
    // holds, and closing it would take the library away from the brush. Just a file opened for
    // this count is closed.
    if (ref > 0 && ref != brush_setup().variant_library) CloseResFile(ref);
    UseResFile(saved);
    return n;
}

TEST_F(brush_variant_command, BodiesPrintReadBackAndInstallOnce) {
    const std::string text = body_text("Pens Library", "Pens", "Wet", record_of(22, 0, "Wet"));
    bool ok = false;
    script_test::bytes b = compile(text, &ok);
    ASSERT_TRUE(ok);
    // The printed text must equal the input exactly, hex line breaks included, so a script can be
    // printed and compiled again without change.
    EXPECT_EQ(print(b), text);
    EXPECT_EQ(variants_in("Pens Library"), 3);
    // Played twice on purpose: the first run takes the count from 3 to 4, and the second must find
    // the variant there and add no duplicate.
    play(b);
    play(b);
    EXPECT_EQ(variants_in("Pens Library"), 4);
    ASSERT_TRUE(played("variant \"Pens Library\" \"Pens\" \"Wet\"\n"));
    EXPECT_EQ(name(), "Wet");
    EXPECT_EQ(current_method().method, 22);

    // Into a library that is not there yet: made, and the variant added.
    play(compile(body_text("Carried", "Ink", "Dip", record_of(2, 0, "Dip")), &ok));
    EXPECT_EQ(variants_in("Carried"), 1);
    // A record of another size, or a library name that climbs out, installs nothing.
    std::vector<uint8_t> longer = record_of(2, 0, "Long");
    // 600 bytes in place of the 516 of a stored record; the count of 4 below shows that it was not
    // added.
    longer.resize(600);
    play(compile(body_text("Pens Library", "Pens", "Long", longer), &ok));
    play(compile(body_text("../Escaped", "Ink", "Dip", record_of(2, 0, "Dip")), &ok));
    EXPECT_EQ(variants_in("Pens Library"), 4);
    EXPECT_EQ(variants_in("../Escaped"), -1);
}

// A brush a script installs gets a blank icon, so the drawer lists it; another variant of it
// adds no second icon.
TEST_F(brush_variant_command, AnInstalledBrushGetsABlankIconTheDrawerLists) {
    bool ok = false;
    play(compile(body_text("Pens Library", "Ink", "Dip", record_of(2, 0, "Dip")), &ok));
    ASSERT_TRUE(ok);
    play(compile(body_text("Pens Library", "Ink", "Wide", record_of(3, 0, "Wide")), &ok));
    const int16_t file = brush_setup().variant_library;
    ASSERT_GT(file, 0);
    const int16_t saved = CurResFile();
    UseResFile(file);
    int named = 0;
    Handle icon = nullptr;
    int16_t id = 0;
    // Resource indexes run from 1 to the count inclusive. Icons of other names are skipped, and
    // the count of matches must come to exactly one.
    for (int16_t i = 1; i <= Count1Resources(four_cc("PICT")); ++i) {
        Handle h = Get1IndResource(four_cc("PICT"), i);
        Str255 n{};
        int16_t this_id = 0;
        GetResInfo(h, &this_id, nullptr, n);
        if (pstring_to_std(n) != "Ink") continue;
        ++named;
        icon = h;
        id = this_id;
    }
    UseResFile(saved);
    EXPECT_EQ(named, 1);
    ASSERT_NE(icon, nullptr);
    EXPECT_GE(id, 32);
    // The look icon is a handle of its own that the test disposes; the 'PICT' it was made from
    // still belongs to the library.
    Handle look = make_look_icon(icon);
    ASSERT_NE(look, nullptr);
    const uint32_t* px = quick_pic_pixels(look);
    // The mask leaves the top byte of a pixel out of the test, so just the three colour bytes must
    // be full. All 900 pixels of the 30 by 30 icon have to be white.
    EXPECT_EQ(std::count_if(px, px + 30 * 30, [](uint32_t v) { return (v & 0xFFFFFF) == 0xFFFFFF; }), 30 * 30);
    DisposeHandle(look);
    const auto& items = brush_slots().items;
    // No call here refills the drawer, so installing the variant must itself have brought the list
    // up to date.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const brush_slot_item& b) { return pstring_to_std(b.name) == "Ink"; }));
}

TEST_F(brush_variant_command, WithBodiesEmbeddedAChoiceCarriesItsRecord) {
    embed_variant_bodies() = true;
    start_recording();
    ASSERT_TRUE(played("variant \"Pens Library\" \"Pens\" \"Fine\"\n"));
    // Turned off before the checks, so the flag covers just the one playback being recorded.
    embed_variant_bodies() = false;
    const script_test::bytes got = recorded();
    ASSERT_GT(got.size(), 8u);
    EXPECT_EQ((got[0] << 8) | got[1], 164);
    // The length counts the header, so it is also the offset at which the second command starts.
    // The check below keeps the two reads there inside the recording.
    const size_t first = size_t((got[4] << 24) | (got[5] << 16) | (got[6] << 8) | got[7]);
    ASSERT_LT(first + 8, got.size());
    EXPECT_EQ((got[first] << 8) | got[first + 1], 4);
    const std::string text = print(got);
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the text begins with the body line. 516 is the size of a stored record.
    EXPECT_EQ(text.rfind("variant_body \"Pens Library\" \"Pens\" \"Fine\" size 516\n", 0), 0u) << text;
}

TEST_F(brush_variant_command, BodyTextEdges) {
    bool ok = false;
    // A body of no bytes is valid and prints back without a hex_data line.
    script_test::bytes b = compile("variant_body \"L\" \"B\" \"V\" size 0\n", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(print(b), "variant_body \"L\" \"B\" \"V\" size 0\n");
    // "-1" fills the two places of the second pair, so the length agrees with size 2. The minus
    // sign is what must be refused: a general number parser would take it as a signed value.
    compile("variant_body \"L\" \"B\" \"V\" size 2\n  hex_data  0A-1\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), 22);
}

TEST_F(brush_variant_command, ThePopUpListsTheVariantsAndMovesTheMarker) {
    build_variant_menu();
    MenuHandle menu = GetMHandle(110);
    ASSERT_NE(menu, nullptr);
    // The menu lists the variants of the current brush alone: Fine and Broad of Pens, but not Soft
    // of Chalk.
    ASSERT_EQ(CountMItems(menu), 2);
    Str255 text;
    GetItem(menu, 1, text);
    EXPECT_EQ(pstring_to_std(text), "Fine");
    int16_t mark = 0;
    GetItemMark(menu, 2, &mark);
    EXPECT_NE(mark, 0);
    EXPECT_EQ(name(), "Broad");

    start_recording();
    // Menu items count from 1, so this picks Fine. A choice from the menu must record the same
    // command that a script would carry.
    choose_variant_item(1);
    EXPECT_EQ(name(), "Fine");
    EXPECT_EQ(current_method().method, 1);
    bool ok = false;
    EXPECT_EQ(recorded(), compile("variant \"Pens Library\" \"Pens\" \"Fine\"\n", &ok));
    // The marker moved in the file: listing again finds the first item current.
    list_variants(brush_setup().variant_library);
    // Fine has taken the marker from Broad, so a fresh listing settles on item 1 where it first
    // settled on item 2.
    EXPECT_EQ(variant_library().current_variant_item, 1);
    // The menu is fetched again, so the marks are read from the menu now installed even if the
    // choice or the listing has rebuilt it.
    menu = GetMHandle(110);
    ASSERT_NE(menu, nullptr);
    GetItemMark(menu, 2, &mark);
    EXPECT_EQ(mark, 0);
    GetItemMark(menu, 1, &mark);
    EXPECT_NE(mark, 0);
    // The list has two items, so 3 is past its end and must leave the current variant as it was.
    choose_variant_item(3);  // no such item
    EXPECT_EQ(name(), "Fine");
}

// A script names a library without its extension: the file with the library extension opens;
// a library whose file has none (as the default one) still opens by its bare name.
TEST_F(brush_variant_command, ALibraryNamedWithoutItsExtensionOpensItsFile) {
    install_file_type_table();
    Str255 file;
    c_to_pstring("Inks", file);
    // The name is extended in place, and the type table must be installed first because the
    // extension is looked up by file type.
    ASSERT_TRUE(add_file_extension(file, four_cc("QVPB"), false));
    const std::string with_extension(reinterpret_cast<const char*>(file + 1), file[0]);
    make_library(with_extension.c_str(), {{1024, "Nibs", record_of(4, 1, "Sharp")}});
    ASSERT_TRUE(played("variant \"Inks\" \"Nibs\" \"Sharp\"\n"));
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(brush(), "Nibs");
    // The setup keeps the name of the file that was opened, extension included, not the bare name
    // given in the script.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(brush_setup().variant_library_name + 1),
                          brush_setup().variant_library_name[0]),
              with_extension);
    ASSERT_TRUE(played("variant \"Pens Library\" \"Chalk\" \"Soft\"\n"));
    EXPECT_TRUE(alert_log().empty());
    EXPECT_EQ(brush(), "Chalk");
}

TEST_F(brush_variant_command, TheLibraryButtonOpensAChosenLibraryOrKeepsTheOpenOne) {
    install_file_type_table();
    make_library("Chalk Box.BRS", {{1024, "Chalk", record_of(3, 1, "Soft")}});
    std::vector<std::string> answers;
    // Stands in for the file dialog. It hands out the queued paths in turn, and an empty queue
    // acts as Cancel. It holds a reference to the local queue.
    stdfile::set_file_chooser([&](const stdfile::FileRequest&, std::string* path) {
        if (answers.empty()) return false;
        *path = answers.front();
        answers.erase(answers.begin());
        return true;
    });
    start_recording();
    answers.push_back(dir.file("home") + "/Chalk Box.BRS");
    ASSERT_TRUE(choose_variant_library());
    EXPECT_EQ(brush(), "Chalk");
    EXPECT_EQ(name(), "Soft");
    EXPECT_EQ(current_method().method, 3);
    bool ok = false;
    // The recorded command names the file without its folder, though the chooser returned a full
    // path.
    EXPECT_EQ(recorded(), compile("variant \"Chalk Box.BRS\" \"Chalk\" \"Soft\"\n", &ok));
    ASSERT_NE(GetMHandle(110), nullptr);
    EXPECT_EQ(CountMItems(GetMHandle(110)), 1);

    // Cancelled, or a file that is no library: the open library stays.
    const int16_t open = brush_setup().variant_library;
    // The one queued answer has been used, so this call meets an empty queue and takes the cancel
    // path.
    EXPECT_FALSE(choose_variant_library());
    std::FILE* f = std::fopen((dir.file("home") + "/Notes.BRS").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The extension is right but the content is plain text, so the refusal has to come from trying
    // to open it as a library.
    std::fputs("not a library", f);
    std::fclose(f);
    answers.push_back(dir.file("home") + "/Notes.BRS");
    EXPECT_FALSE(choose_variant_library());
    EXPECT_EQ(brush_setup().variant_library, open);
    EXPECT_EQ(brush(), "Chalk");
    // The chooser refers to a local vector that dies with this test, so it must be removed before
    // the return.
    stdfile::set_file_chooser(nullptr);
    SetFileTypeTable(nullptr, 0, 0);
}

TEST_F(brush_variant_command, TheDrawerPlacesItsIconsAndChoosesTheBrushOfItsSlot) {
    // Builds a saved drawer layout of 12-byte entries, one to a slot: the icon number counted from
    // 1, then whether the slot is chosen. The other 8 bytes stay zero.
    auto table = [](std::vector<std::pair<int16_t, int16_t>> entries) {
        std::vector<uint8_t> bytes(entries.size() * 12, 0);
        for (size_t i = 0; i < entries.size(); ++i) {
            std::memcpy(&bytes[i * 12], &entries[i].first, 2);
            std::memcpy(&bytes[i * 12 + 2], &entries[i].second, 2);
        }
        return bytes;
    };
    // slot_of is indexed by icon and holds its slot, or -1 for none. In "kept", slot 0 holds icon
    // 2 and slot 1 holds icon 1, giving {1, 0, 2} with slot 1 chosen. The damaged layouts fall
    // back as a whole to icons in order with slot 0 chosen.
    const struct {
        const char* what;
        int16_t icons, slots;
        std::vector<uint8_t> saved;
        std::vector<int16_t> slot_of;
        int16_t chosen;
    } rows[] = {
        {"kept", 3, 3, table({{2, 0}, {1, 1}, {3, 0}}), {1, 0, 2}, 1},
        {"an icon twice", 3, 3, table({{2, 0}, {2, 1}, {3, 0}}), {0, 1, 2}, 0},
        {"none chosen", 3, 3, table({{2, 0}, {1, 0}, {3, 0}}), {0, 1, 2}, 0},
        {"an index past the icons", 3, 3, table({{4, 1}, {1, 0}, {3, 0}}), {0, 1, 2}, 0},
        {"too short", 3, 3, table({{2, 1}}), {0, 1, 2}, 0},
        {"more icons than slots", 5, 3, {}, {0, 1, 2, -1, -1}, 0},
        {"no icons", 0, 3, {}, {}, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // -2 is not an expected result in any row, while -1 is, so a call that leaves the value
        // unwritten is caught.
        int16_t chosen = -2;
        EXPECT_EQ(arrange_drawer_slots(r.icons, r.slots, r.saved.empty() ? nullptr : r.saved.data(), r.saved.size(),
                                       &chosen),
                  r.slot_of);
        EXPECT_EQ(chosen, r.chosen);
    }

    // Brush icons of Chalk, then Pens, and a drawer icon left from a brush icon that has gone:
    // the drawer makes the icons of the two and drops the third; slot 0 shows Chalk, whose
    // variant is taken over.
    const int16_t saved = CurResFile();
    UseResFile(brush_setup().variant_library);
    // Just the brush icons are added here. The matching 'QVBI' drawer icons are left for
    // fill_brush_slots to make.
    for (auto [id, brush_name] : {std::pair<int16_t, const char*>{40, "Chalk"}, {41, "Pens"}}) {
        Handle h = make_blank_icon();
        ASSERT_NE(h, nullptr);
        Str255 n;
        c_to_pstring(brush_name, n);
        AddResource(h, four_cc("PICT"), id, n);
        WriteResource(h);
    }
    // No 'PICT' has id 50, which makes this drawer icon an orphan. Its name is a Pascal string
    // literal with the length, 4, in front.
    Handle orphan = NewHandle(8);
    std::memset(*orphan, 0, 8);
    AddResource(orphan, four_cc("QVBI"), 50, reinterpret_cast<const unsigned char*>("\004Gone"));
    WriteResource(orphan);
    UpdateResFile(brush_setup().variant_library);
    UseResFile(saved);
    start_recording();
    // Six slots, two icons and no saved layout: the icons go in order and slot 0 is chosen.
    fill_brush_slots(6, nullptr, 0);
    ASSERT_EQ(brush_slots().items.size(), 2u);
    UseResFile(brush_setup().variant_library);
    // Two remain from the one orphan and two missing icons, so 50 was removed, and the loop finds
    // the new ones under the ids of their brush icons.
    EXPECT_EQ(Count1Resources(four_cc("QVBI")), 2);
    for (int16_t id : {40, 41}) {
        Handle icon = Get1Resource(four_cc("QVBI"), id);
        ASSERT_NE(icon, nullptr) << id;
        EXPECT_EQ(quick_pic_rows(icon), 30);
        EXPECT_EQ(quick_pic_columns(icon), 30);
    }
    UseResFile(saved);
    EXPECT_EQ(brush(), "Chalk");
    EXPECT_EQ(name(), "Soft");
    EXPECT_EQ(current_brush_slot(), 0);
    bool ok = false;
    EXPECT_EQ(recorded(), compile("variant \"Pens Library\" \"Chalk\" \"Soft\"\n", &ok));
    choose_brush_by_slot(1);
    EXPECT_EQ(brush(), "Pens");
    EXPECT_EQ(current_brush_slot(), 1);
    alert_log_clear();
    Str255 crayon;
    c_to_pstring("Crayon", crayon);
    // The library has no Crayon, so the request must end in message 350.
    show_brush_by_name(crayon);
    EXPECT_TRUE(saw(350));
    // reset_all makes no call to clear the drawer, so this test empties it itself.
    reset_brush_slots();
}

TEST_F(brush_variant_command, AScaledPlaybackScalesTheChosenSize) {
    ASSERT_TRUE(played("variant \"Pens Library\" \"Pens\" \"Fine\"\n"));
    // The size without a scale, kept as the base for the comparison below.
    const Fixed unscaled = brush_sizes().size_value;
    // A selection twice the recorded reference: the playback maps by 2.
    picture* p = make_picture(200, 200);
    ASSERT_NE(p, nullptr);
    p->node.bounds = Rect{0, 0, 200, 200};
    mark_selection_present();
    ASSERT_TRUE(played("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n"
                       "variant \"Pens Library\" \"Pens\" \"Fine\"\n"));
    // size_value is logarithmic, so doubling the size adds ln 2, about 0.693 or 45426 raw. Two raw
    // steps are allowed for rounding.
    EXPECT_NEAR(brush_sizes().size_value - unscaled, fixed_ln(2 * kOne), 2);
    // The geometric mean of the two sizes. The record's 2 and 4 give sqrt(8) = 2.83, and the scale
    // of 2 brings it to 5.66. The root of two raw values is still scaled by 65536, hence the
    // single division.
    const double mean = std::sqrt(double(current_pen().min_size) * double(current_pen().max_size)) / kOne;
    EXPECT_NEAR(mean, 2 * std::sqrt(2.0 * 4.0), 0.02);
}

TEST_F(brush_variant_command, ACloningOrWetVariantThatCannotPaintStopsThePlayback) {
    make_library("Methods", {{1000, "Cloners", record_of(11, 1, "Soft Clone")},
                             {1001, "Water", record_of(22, 1, "Wash")}});
    picture* p = make_picture(40, 40);
    ASSERT_NE(p, nullptr);
    // With wet paint off, the Water variant cannot paint and must raise its message.
    p->wet_paint_on = 0;
    struct row {
        const char* line;
        alert_kind kind;
        int16_t number;
    };
    const row rows[] = {
        {"variant \"Methods\" \"Cloners\" \"Soft Clone\"\n", alert_kind::stop, 114},
        {"variant \"Methods\" \"Water\" \"Wash\"\n", alert_kind::message, 218},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        alert_log_clear();
        set_user_abort(0);
        ASSERT_TRUE(played(std::string(r.line) + "method 7\n"));
        // saw() matches a number alone. Here the kind matters as well, since one failure is a stop
        // alert and the other a message.
        const bool seen = std::any_of(alert_log().begin(), alert_log().end(), [&](const alert_record& a) {
            return a.kind == r.kind && a.number == r.number;
        });
        EXPECT_TRUE(seen);
        EXPECT_NE(current_method().method, 7);
    }
}

}  // namespace
