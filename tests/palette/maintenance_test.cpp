// The palette compiler's maintenance keys on a writable copy of the application's resource
// file: rebuilding every palette from a file list, the counting batch and its report.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "document/commands/batch_compile.h"
#include "document/document_files_fixture.h"
#include "palette_fixture.h"
#include "picture/display/document_pictures.h"
#include "palette/compiler/palette_description.h"
#include "palette/compiler/palette_documents.h"
#include "palette/palette_table.h"
#include "platform/testing/test_interface.h"
#include "shell/commands/key_commands.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/startup.h"

namespace {

namespace fs = std::filesystem;

// Sends the palette compiler's maintenance keys to the program and checks what reaches the
// resource file, which alerts appear and whether the program is asked to quit. The keys work on a
// copy of the application's resource file, which SetUp makes and puts in place before the base
// fixture starts. A test queues its file dialog answers, in the order they will be used, before it
// sends a key that asks for files. Stored resources are then read back from disk through a second,
// short-lived copy, so the file the program holds open is left alone.
class palette_maintenance : public document_files_fixture {
protected:
    void SetUp() override {
        // The program's resource files, copied: the keys write into the application's one.
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        build = env ? env : TESSARO_BUILD_DIR;
        fs::create_directories(dir.file("app"));
        // A file absent from the build directory is skipped here without a message; a missing
        // TESSARO4.RSR shows up later, when stored() tries to copy it and copy_file throws.
        for (const char* f : {"TESSARO4.RSR", "ASIPORT.RSR"})
            if (fs::exists(build + "/" + f)) fs::copy_file(build + "/" + f, dir.file("app") + "/" + f);
        copy = dir.file("app") + "/TESSARO4.RSR";
        // This must come before the base SetUp, which runs while the variable names the copy.
        // Otherwise the keys would write into the build's own file, which the tests also use as
        // their reference.
        setenv("TESSARO_RESOURCE_DIR", dir.file("app").c_str(), 1);
        document_files_fixture::SetUp();
        if (env) setenv("TESSARO_RESOURCE_DIR", env, 1);
        else unsetenv("TESSARO_RESOURCE_DIR");
        saved_app = startup().app_resource_file;
        app = CurResFile();
        startup().app_resource_file = app;
        reset_palette_compiler_build();
        // The compiler's counters and the quit flag outlive a single test. They start from zero so
        // that a check such as header_errors being 1 speaks only of the batch just run.
        palette_compiler().note_errors = palette_compiler().header_errors = 0;
        event_loop_state().quit_message = false;
        key_commands().maintenance_keys = 1;
    }
    void TearDown() override {
        key_commands().maintenance_keys = 0;
        event_loop_state().quit_message = false;
        dispose_compiled_palettes();
        reset_palette_compiler_build();
        startup().app_resource_file = saved_app;
        document_files_fixture::TearDown();
    }
    // Hands a key-down event straight to the handler instead of queuing it, so the command has
    // been handled when key() returns and results can be checked at once. The cast keeps a char
    // above 127 from being sign-extended into the rest of the message.
    static void key(char c) {
        EventRecord e{};
        e.what = keyDown;
        e.message = uint8_t(c);
        handle_key_down(&e);
    }
    // Writes a list file into the home folder and marks it as TEXT, reading its file information
    // first so that only the type changes. The temporary stream closes at the end of its
    // statement, so the text is on disk before that. Returns the host path, ready for a dialog
    // answer.
    std::string list(const std::string& name, const std::string& text) {
        std::ofstream(home() + "/" + name) << text;
        FInfo info{};
        Str255 pname;
        std_to_pstring(name, pname);
        GetFInfo(pname, kHomeVRefNum, &info);
        info.fdType = four_cc("TEXT");
        SetFInfo(pname, kHomeVRefNum, &info);
        return home() + "/" + name;
    }
    // The resources of a type in a file as it is on disk.
    static std::vector<std::vector<uint8_t>> stored(const std::string& path, ResType type, int16_t id = 0) {
        // Works on a copy named with ".read", so only changes already written to disk are seen. An
        // id of 0 selects every resource of the type. A copy that cannot be opened gives the same
        // empty result as a file holding none.
        std::vector<std::vector<uint8_t>> out;
        const int16_t previous = CurResFile();
        const std::string other = path + ".read";
        fs::copy_file(path, other, fs::copy_options::overwrite_existing);
        const int16_t ref = OpenResFileAtPath(other, fsRdPerm);
        if (ref <= 0) return out;
        // Count1Resources and Get1IndResource look only in the current resource file, so the copy
        // must be made current first; the previous file is put back before returning.
        UseResFile(ref);
        for (int16_t i = 1; i <= Count1Resources(type); ++i) {
            Handle h = Get1IndResource(type, i);
            if (!h) continue;
            int16_t got = 0;
            GetResInfo(h, &got, nullptr, nullptr);
            // The bytes are copied out of the handle here because closing the file releases its
            // resources.
            if (id == 0 || got == id) out.emplace_back(*h, *h + GetHandleSize(h));
        }
        CloseResFile(ref);
        UseResFile(previous);
        fs::remove(other);
        return out;
    }
    std::string build, copy;
    int16_t app = 0, saved_app = 0;
};

TEST_F(palette_maintenance, rebuilding_from_an_empty_list_deletes_every_palette_and_ends) {
    // Without palettes to begin with, the emptiness checks after the key would prove nothing.
    ASSERT_FALSE(stored(copy, four_cc("T3PA")).empty());
    ui_test::answer_file_dialog(list("empty.lst", ""));
    // The second answer names the log; the first named the list.
    ui_test::answer_file_dialog(home() + "/rebuild.log");
    key('A');
    for (ResType type : {four_cc("T3PA"), four_cc("T3PC"), four_cc("T3P8")}) EXPECT_TRUE(stored(copy, type).empty());
    EXPECT_TRUE(event_loop_state().quit_message);
    FInfo info{};
    Str255 name;
    std_to_pstring("rebuild.log", name);
    ASSERT_EQ(GetFInfo(name, kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("TEXT"));
    EXPECT_EQ(info.fdCreator, four_cc("QVX3"));
}

TEST_F(palette_maintenance, rebuilding_an_encoder_made_document_writes_what_the_build_wrote) {
    fs::copy_file(build + "/interface/tools_pmain.rif", home() + "/tools.rif");
    // In a list line the part before the colon is the document name that tells which palette is
    // meant, and the part after it is the file to open.
    ui_test::answer_file_dialog(list("tools.lst", "Tools.pMain:tools.rif\n"));
    ui_test::answer_file_dialog("");  // no log
    key('A');
    EXPECT_TRUE(palette_test::texts().empty()) << palette_test::texts().front();
    EXPECT_TRUE(event_loop_state().quit_message);
    const auto rebuilt = stored(copy, four_cc("T3PA"));
    // One palette of this type is left although the list named only one document: a rebuild
    // replaces the whole set rather than adding to it.
    ASSERT_EQ(rebuilt.size(), 1u);
    const auto built = stored(build + "/TESSARO4.RSR", four_cc("T3PA"), 1);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(rebuilt[0], built[0]);
    EXPECT_EQ(stored(copy, four_cc("T3PC"), 100), stored(build + "/TESSARO4.RSR", four_cc("T3PC"), 100));
    // Two empty results would also compare equal, so the pictures must be shown to exist.
    EXPECT_FALSE(stored(copy, four_cc("T3PC"), 100).empty());
}

// Read without a window; put away with the resource file no longer taking changes, so that
// packing what it compiled fails.
picture* read_document(const FSSpec& spec) {
    picture* p = nullptr;
    int16_t kind = 0;
    return open_file_by_type(spec, false, true, &p, &kind) ? p : nullptr;
}
void spoil_and_free(picture* p) {
    SetResFileWritable(startup().app_resource_file, false);
    free_picture_record(p);
}

TEST_F(palette_maintenance, a_rebuild_whose_packing_fails_leaves_the_file_and_runs_on) {
    const auto before = stored(copy, four_cc("T3PA"));
    fs::copy_file(build + "/interface/tools_pmain.rif", home() + "/tools.rif");
    batch_document_road road;
    road.open = read_document;
    road.close = spoil_and_free;
    // The road is shared state that outlasts the test, so it is set just before the key and reset
    // right after it, ahead of the checks.
    set_batch_document_road(road);
    ui_test::answer_file_dialog(list("tools.lst", "Tools.pMain:tools.rif\n"));
    ui_test::answer_file_dialog("");
    key('A');
    reset_batch_document_road();
    EXPECT_FALSE(event_loop_state().quit_message);
    EXPECT_TRUE(palette_test::shown("A palette could not be packed: the interface file was left as it was."));
    EXPECT_EQ(stored(copy, four_cc("T3PA")), before);
}

TEST_F(palette_maintenance, the_counting_batch_reports_errors_in_alert_1003) {
    // A document name without a full stop: its header is refused.
    fs::copy_file(build + "/interface/tools_pmain.rif", home() + "/main.rif");
    ui_test::answer_file_dialog(list("bad.lst", "MAINPAL:main.rif\nA:b:c.rif\n"));
    key('L');
    // The count is one for two lines. MAINPAL opens and its name is refused; the second line
    // splits into document "A" and file "b:c.rif", which is not in the folder.
    EXPECT_EQ(palette_compiler().header_errors, 1);
    EXPECT_TRUE(palette_test::shown("filename does not match palette naming rules"));
    int reports = 0;
    for (const alert_record& a : alert_log()) reports += a.number == 1003;
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(event_loop_state().quit_message);

    // Clearing the log makes the next check tell whether an empty batch reports anything itself,
    // including the error counted by the batch before.
    alert_log_clear();
    ui_test::answer_file_dialog(list("empty.lst", ""));
    key('L');
    EXPECT_TRUE(alert_log().empty());
}

TEST_F(palette_maintenance, icons_and_notes_compile_from_the_current_picture) {
    // An icons file: one group of icons, each layer one icon.
    riff_test::item doc = document_item(16, 16);
    doc.records.push_back(riff_test::note("ICONS"));
    riff_test::item group = riff_test::group(1, "Brushes");
    group.records.push_back(riff_test::note("IL 2"));
    riff_test::item icon = riff_test::floater(0, 0, 8, 8, 0x00123456, 2, "Soft brush");
    icon.records.push_back(riff_test::note("I 300"));
    ASSERT_TRUE(open_picture(put("icons.rif", riff_test::encode({doc, group, icon}))));
    key('I');
    EXPECT_TRUE(palette_test::texts().empty()) << palette_test::texts().front();
    const auto icons = stored(copy, four_cc("QVBI"), 300);
    ASSERT_EQ(icons.size(), 1u);
    // An 8-byte header is followed by 4 bytes for each of the 8 x 8 pixels, 264 bytes in all. The
    // first pixel is therefore read at offset 8, and the mask drops its top byte.
    EXPECT_EQ(icons[0].size(), 8u + 8 * 8 * 4);
    uint32_t first = 0;
    std::memcpy(&first, icons[0].data() + 8, 4);  // host order once loaded
    EXPECT_EQ(first & 0xFFFFFF, 0x123456u);

    // ; adds the picture's top-level notes to the palette the last document left current.
    fs::copy_file(build + "/interface/tools_pmain.rif", home() + "/tools.rif");
    ui_test::answer_file_dialog(list("tools.lst", "Tools.pMain:tools.rif\n"));
    key('L');
    ASSERT_NE(palette_compiler().palette, nullptr);
    // The same record is examined again after the next key, so opening the notes picture must not
    // replace or dispose of the compiler's current palette.
    palette_record* tools = palette_compiler().palette;
    const size_t before = tools->objects.size();
    riff_test::item page = document_item(16, 16);
    riff_test::item text = riff_test::floater(0, 0, 10, 40, 0x00FFFFFF, 1, "Added");
    text.records.push_back(riff_test::note("O 40 TX NR"));
    ASSERT_TRUE(open_picture(put("notes.rif", riff_test::encode({page, text}))));
    key(';');
    EXPECT_TRUE(palette_test::texts().empty()) << palette_test::texts().front();
    ASSERT_EQ(tools->objects.size(), before + 1);
    // The added object goes to the front of the list, not the end, and takes its number from the
    // note "O 40".
    EXPECT_EQ(tools->objects[0]->number, 40);
    EXPECT_EQ(tools->changed, 1);
}

// Later colons stay in the file name, and a line without a colon serves as both document and file
// name.
TEST(palette_batch_lines, a_line_splits_at_its_first_colon) {
    struct row {
        const char* line;
        const char* document;
        const char* file;
    } rows[] = {{"MAINPAL:main.rif", "MAINPAL", "main.rif"}, {"A:b:c.rif", "A", "b:c.rif"}, {"plain.rif", "plain.rif", "plain.rif"}};
    for (const row& r : rows) {
        std::string d, f;
        split_batch_line(r.line, &d, &f);
        EXPECT_EQ(d, r.document) << r.line;
        EXPECT_EQ(f, r.file) << r.line;
    }
    // Nothing out of the list's folder is opened.
    for (const char* name : {"../x.rif", "sub/x.rif", "..", ""}) EXPECT_FALSE(batch_open_file(name, "X.pMain", kHomeVRefNum)) << name;
}

}  // namespace
