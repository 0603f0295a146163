// File and colour dialogs answered through the test interface, captured alerts, the scrap,
// cursors and the machine queries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/events/machine.h"
#include "platform/events/scrap.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_types.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

// Qt's file dialog reads the fonts through fontconfig, whose caches live until the process ends;
// the scanner tests' virtual scanner leaks its reader's buffer on a cancel (support/sane_backend).
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its name. Each line is a pattern matched against the
    // frames of a leak's allocation stack, and a match keeps that leak out of the report.
    return "leak:libfontconfig.so\nleak:libsane-test.so\n";
}

namespace {

// Gives each test its own program folders and a reset scrap and cursor. TearDown clears the
// resource manager, the folders and the file type table, which would otherwise carry over into the
// next test.
class platform_services : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        SetProgramFolders(dir.file("home"), dir.file("app"), dir.file("cache"));
        scrap::reset();
        cursors::reset();
    }
    void TearDown() override {
        ui_test::stop();
        ResetResourceManager();
        ForgetProgramFolders();
        SetFileTypeTable(nullptr, 0, 0);
    }
    // As a member it lives until after TearDown, so a resource file opened in it still has its
    // folder while the resource manager is reset.
    test_support::TempDir dir;
};

TEST_F(platform_services, FileDialogsGiveAReplyForTheChosenFile) {
    FileTypeRow rows[] = {{four_cc("TIFF"), {'t', 'i', 'f'}, "TIFF files"},
                          {four_cc("JPEG"), {'j', 'p', 'g'}, "JPEG files"}};
    SetFileTypeTable(rows, 2, four_cc("TSRO"));
    std::string path = dir.file("picture.tif");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the dialog is answered with it.
    std::ofstream(path) << "x";

    // Answers are queued before the call that opens the dialog, and each dialog uses up one.
    ui_test::answer_file_dialog(path);
    Str255 prompt;
    c_to_pstring("Open a picture", prompt);
    // The order differs from the table's on purpose: the extensions checked below start with jpg,
    // so they follow this list and not the rows.
    OSType types[] = {four_cc("JPEG"), four_cc("TIFF")};
    SFReply reply;
    SFGetFile(Point{0, 0}, prompt, nullptr, 2, types, nullptr, &reply);
    ASSERT_TRUE(reply.good);
    EXPECT_EQ(pstring_to_std(reply.fName), "picture.tif");
    // The file holds only an x, so the type can come only from the extension tif and its row in
    // the table.
    EXPECT_EQ(reply.fType, four_cc("TIFF"));
    std::string resolved;
    // The reply carries a folder reference and a name instead of a path; together they must lead
    // back to the chosen file.
    ASSERT_TRUE(resolve_file_path(reply.vRefNum, 0, reply.fName, &resolved));
    EXPECT_EQ(resolved, path);
    // Each type's extension and the other spellings that name it.
    EXPECT_EQ(ui_test::last_file_request().extensions, (std::vector<std::string>{"jpg", "jpeg", "jpe", "tif", "tiff"}));
    EXPECT_EQ(ui_test::last_file_request().prompt, "Open a picture");

    // Nothing queued: cancelled.
    SFGetFile(Point{0, 0}, prompt, nullptr, -1, nullptr, nullptr, &reply);
    EXPECT_FALSE(reply.good);

    Str255 name;
    c_to_pstring("Untitled-1", name);
    // This file does not exist yet, which a save dialog must allow. The chosen name replaces the
    // suggested Untitled-1 in the reply.
    ui_test::answer_file_dialog(dir.file("saved.rif"));
    SFPutFile(Point{0, 0}, prompt, name, nullptr, &reply);
    EXPECT_TRUE(reply.good);
    EXPECT_EQ(pstring_to_std(reply.fName), "saved.rif");
    EXPECT_TRUE(ui_test::last_file_request().save);
    EXPECT_EQ(ui_test::last_file_request().default_name, "Untitled-1");
    // A name the file calls cannot take is no reply.
    ui_test::answer_file_dialog(dir.file(std::string(70, 'n')));
    SFPutFile(Point{0, 0}, prompt, name, nullptr, &reply);
    EXPECT_FALSE(reply.good);
}

// The program's open dialog: a folder typed into its name field and Open pressed goes to that
// folder and keeps the dialog up; a file typed there is chosen.
TEST_F(platform_services, TheOpenDialogGoesToAFolderTypedIntoItsName) {
    // Accepts every choice, so whether the dialog closes is decided by its own handling of folders
    // and files, not by the hook.
    struct take_anything : stdfile::open_dialog_hook {
        void init(stdfile::open_dialog&) override {}
        void selection_changed(stdfile::open_dialog&) override {}
        bool confirm(stdfile::open_dialog&) override { return true; }
        void item_hit(stdfile::open_dialog&, int16_t) override {}
        void draw_preview(stdfile::open_dialog&, PixMapHandle, const Rect&) override {}
    } hook;
    const std::string start = dir.file("home"), pictures = dir.file("home/Pictures");
    std::filesystem::create_directories(pictures);
    std::ofstream(pictures + "/Harbour.RIF") << "x";
    std::string folder, chosen;
    // False means that the dialog is still up; the folder it now shows comes back through the
    // fourth argument.
    EXPECT_FALSE(ui_test::type_into_open_dialog(start, pictures, hook, &folder, &chosen));
    EXPECT_EQ(folder, pictures);
    EXPECT_FALSE(ui_test::type_into_open_dialog(start, "Pictures", hook, &folder, &chosen));  // relative
    EXPECT_EQ(folder, pictures);
    EXPECT_TRUE(ui_test::type_into_open_dialog(start, pictures + "/Harbour.RIF", hook, &folder, &chosen));
    EXPECT_EQ(chosen, pictures + "/Harbour.RIF");
}

TEST_F(platform_services, ColourPickerAnsweredOrCancelled) {
    // The output starts with values of its own, so a picker that returns true without writing a
    // colour is caught.
    RGBColor in{0xFFFF, 0x8080, 0}, out{1, 2, 3};
    ui_test::answer_colour_picker(true, RGBColor{0x1111, 0x2222, 0x3333});
    ui_test::answer_colour_picker(false, RGBColor{});
    EXPECT_TRUE(GetColor(Point{0, 0}, nullptr, &in, &out));
    EXPECT_EQ(out.green, 0x2222);
    // The cancelled answer carries an all-zero colour. Red must stay 0x1111; a 0 would mean that
    // the cancelled colour was copied out.
    RGBColor untouched = out;
    EXPECT_FALSE(GetColor(Point{0, 0}, nullptr, &in, &out));
    EXPECT_EQ(out.red, untouched.red);
}

// Calls counted by selector, at file level because the hook has no argument through which to pass
// a context. The range check in the hook keeps other selectors from writing outside the array.
int32_t g_hook_calls[8];
int32_t record_hook(int16_t selector) {
    if (selector >= 0 && selector < 8) ++g_hook_calls[selector];
    return 0;
}

// Plays the system clipboard: the two functions below read and write this string, so a test can
// look at it or change it from outside.
std::string g_system_text;
std::string get_system() { return g_system_text; }
void set_system(const std::string& t) { g_system_text = t; }

TEST_F(platform_services, ScrapEntriesAndTheSystemClipboard) {
    std::memset(g_hook_calls, 0, sizeof(g_hook_calls));
    scrap::set_system_clipboard(scrap::SystemClipboard{get_system, set_system});
    SetClipboardHook(record_hook);
    // Taken first because only the step matters: ZeroScrap must raise the count by one, whatever
    // it was.
    int16_t count = InfoScrap()->scrapCount;
    ZeroScrap();
    EXPECT_EQ(InfoScrap()->scrapCount, count + 1);
    PutScrap(3, four_cc("TEXT"), "abc");
    PutScrap(2, four_cc("QVKT"), "\x01\x02");
    // Checked after both entries are in: only the TEXT entry goes out, and the private type after
    // it does not replace it.
    EXPECT_EQ(g_system_text, "abc");
    // Each entry has 8 bytes of type and length before its data. The total is 12 for the text and
    // 10 for the other, so 22.
    EXPECT_EQ(InfoScrap()->scrapSize, 8 + 4 + 8 + 2);  // "abc" padded to even
    Handle h = NewHandle(0);
    int32_t offset = -1;
    EXPECT_EQ(GetScrap(h, four_cc("QVKT"), &offset), 2);
    // The offset points at the data, not the entry: 12 bytes of the first entry and the 8-byte
    // header of the second.
    EXPECT_EQ(offset, 20);
    EXPECT_EQ(GetScrap(h, four_cc("PICT"), &offset), noTypeErr);

    g_system_text = "from elsewhere";
    // Changing the string is not enough; this call tells the scrap that its text is out of date,
    // and the next GetScrap gives the new one.
    scrap::system_clipboard_changed();
    EXPECT_EQ(GetScrap(h, four_cc("TEXT"), &offset), 14);
    EXPECT_EQ(std::string(*h, 14), "from elsewhere");
    EXPECT_EQ(g_system_text, "from elsewhere");
    EXPECT_EQ(g_hook_calls[0], 1);
    scrap::suspend();
    scrap::resume();
    EXPECT_EQ(g_hook_calls[1], 1);
    EXPECT_EQ(g_hook_calls[3], 1);
    EXPECT_EQ(g_hook_calls[4], 1);
    DisposeHandle(h);
}

// Builds a colour cursor resource by hand: a 96-byte header, the pixel map to 146, the pixels to
// 402 and a 24-byte colour table. The offsets are written as plain numbers, so a field added or
// widened means changing them too. The damaged form differs only in its colour table offset, 9000,
// far past the end at 426.
std::vector<uint8_t> crsr_bytes(bool damaged) {
    std::vector<uint8_t> out;
    be::Appender a(out);
    a.u16(0x8001);
    a.u32(96);   // pixel map
    a.u32(146);  // pixel data
    a.u32(0);
    a.u16(0);
    a.u32(0);
    for (int i = 0; i < 16; ++i) a.u16(i == 0 ? 0xC000 : 0);  // data
    for (int i = 0; i < 16; ++i) a.u16(0xFFFF);               // mask
    // The hot spot, vertical before horizontal.
    a.i16(3);
    a.i16(4);
    a.u32(0);
    a.u32(0);
    // At 96: an 8-bit map of 16 by 16 with its colour table at 402.
    a.u32(0);
    // 16 bytes a row, one for each pixel, with the top bit marking a pixel map rather than a
    // bitmap.
    a.u16(0x8000 | 16);
    a.i16(0);
    a.i16(0);
    a.i16(16);
    a.i16(16);
    a.u16(0);
    a.u16(0);
    a.u32(0);
    // 72 dots per inch as a fixed-point number with 16 fraction bits.
    a.u32(72 << 16);
    a.u32(72 << 16);
    a.u16(0);
    a.u16(8);
    a.u16(1);
    a.u16(8);
    a.u32(0);
    a.u32(damaged ? 9000 : 402);
    a.u32(0);
    // At 146: the pixels, colour 1 in the top-left corner, 0 elsewhere.
    for (int i = 0; i < 256; ++i) a.u8(i == 0 ? 1 : 0);
    // At 402: two colours.
    a.u32(0);
    a.u16(0);
    // A colour table stores its entry count less one, so 1 means two entries.
    a.u16(1);
    a.u16(0);
    a.u16(0xFFFF);
    a.u16(0xFFFF);
    a.u16(0xFFFF);
    a.u16(1);
    a.u16(0xFF00);
    a.u16(0x8000);
    a.u16(0);
    return out;
}

TEST_F(platform_services, CursorsFromResources) {
    std::vector<uint8_t> b = crsr_bytes(false);
    ASSERT_EQ(b.size(), 402u + 24u);
    CCrsr c;
    ASSERT_TRUE(cursors::decode_crsr(b.data(), b.size(), &c));
    EXPECT_TRUE(c.has_colour);
    // The first pixel is colour 1, stored as 0xFF00, 0x8000, 0. The high byte of each part is
    // kept: FF, 80, 00.
    EXPECT_EQ(c.pixels[0], 0x00FF8000u);
    EXPECT_EQ(c.pixels[1], 0x00FFFFFFu);
    EXPECT_EQ(c.bw.hotSpot.v, 3);
    EXPECT_EQ(c.bw.hotSpot.h, 4);
    std::vector<uint8_t> bad = crsr_bytes(true);
    EXPECT_FALSE(cursors::decode_crsr(bad.data(), bad.size(), &c));
    // 60 bytes end inside the mask, which runs from 52 to 84.
    EXPECT_FALSE(cursors::decode_crsr(b.data(), 60, &c));  // cut short

    std::string path = dir.file("cursors.rsr");
    ASSERT_EQ(CreateResFileAtPath(path), noErr);
    // The opened file becomes the current one, which is where AddResource puts the cursor and
    // GetCursor finds it.
    ASSERT_GT(OpenResFileAtPath(path, fsRdWrPerm), 0);
    std::vector<uint8_t> curs;
    be::Appender a(curs);
    // Each row has its own value, so a row read from the wrong place shows: row 2 is 0x0202, row 3
    // is 0x0303.
    for (int i = 0; i < 16; ++i) a.u16(uint16_t(0x0101 * i));
    for (int i = 0; i < 16; ++i) a.u16(0xFFFF);
    a.i16(7);
    a.i16(8);
    Handle h = NewHandle(Size(curs.size()));
    std::memcpy(*h, curs.data(), curs.size());
    AddResource(h, four_cc("CURS"), 128, nullptr);
    CursHandle ch = GetCursor(128);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ((**ch).data[2], 0x0202);
    EXPECT_EQ((**ch).hotSpot.h, 8);
    SetCursor(*ch);
    EXPECT_EQ(cursors::current().bw.data[3], 0x0303);
    EXPECT_EQ(cursors::current().source, *ch);  // which record is shown
    InitCursor();
    EXPECT_EQ(std::memcmp(&cursors::current().bw, &kArrowCursor, sizeof(Cursor)), 0);
    EXPECT_EQ(cursors::current().source, &kArrowCursor);
    EXPECT_EQ(GetCursor(999), nullptr);
    // Comes after InitCursor because the current cursor pointed into this handle until the arrow
    // took its place.
    DisposeHandle(reinterpret_cast<Handle>(ch));
}

TEST_F(platform_services, MachineAnswersAsACapableOne) {
    int32_t r = 0;
    ASSERT_EQ(Gestalt(four_cc("proc"), &r), noErr);
    EXPECT_GE(r, 3);
    ASSERT_EQ(Gestalt(four_cc("fpu "), &r), noErr);
    EXPECT_NE(r, 0);
    ASSERT_EQ(Gestalt(four_cc("qd  "), &r), noErr);
    EXPECT_TRUE(r & 0x200);
    EXPECT_EQ(Gestalt(four_cc("zzzz"), &r), gestaltUndefSelectorErr);
    // A trap counts as present when its address differs from that of 0x9F, the unimplemented trap.
    EXPECT_NE(NGetTrapAddress(0xA1AD, 1), NGetTrapAddress(0x9F, 1));
    EXPECT_NE(NGetTrapAddress(0xAB03, 1), NGetTrapAddress(0x9F, 1));
    EXPECT_NE(NGetTrapAddress(0x8F, 1), NGetTrapAddress(0x9F, 1));
    SysEnvRec env;
    ASSERT_EQ(SysEnvirons(2, &env), noErr);
    EXPECT_TRUE(env.hasFPU);
    EXPECT_TRUE(env.hasColorQD);
}

}  // namespace
