// Every road a picture file comes in by, one file per format: File > Open, the start-up file,
// a drop and a played open; File > Revert reads the file again through the same reader.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/document_setup.h"
#include "document_files_fixture.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/undo_records.h"
#include "picture_tools.h"
#include "platform/dialogs/standard_file.h"
#include "shell/startup/startup.h"
#include "shell/startup/window_procs.h"

namespace {

struct format_file {
    const char* name;
    const char* make;  // from a.ppm in the home folder
    int16_t kind;
};

const format_file formats[] = {
    {"Picture.TIF", "pnmtotiff -truecolor a.ppm > Picture.TIF", 2},
    {"Picture.PCT", "convert a.ppm Picture.PCT", 3},
    {"Picture.BMP", "ppmtobmp -bpp 24 a.ppm > Picture.BMP", 6},
    {"Picture.PCX", "ppmtopcx -24bit a.ppm > Picture.PCX", 7},
    {"Picture.TGA", "pamtotga -rgb a.ppm > Picture.TGA", 8},
    {"Picture.GIF", "pamtogif a.ppm > Picture.GIF", 9},
    {"Picture.JPG", "cjpeg a.ppm > Picture.JPG", 10},
    {"Picture.jpeg", "cjpeg a.ppm > Picture.jpeg", 10},
    {"Picture.tiff", "pnmtotiff -truecolor a.ppm > Picture.tiff", 2},
};

class document_picture_entries : public document_files_fixture {
protected:
    void SetUp() override {
        document_files_fixture::SetUp();
        init_jpeg();
        ASSERT_TRUE(picture_tools::write_sources(home()));
        for (const format_file& f : formats) ASSERT_TRUE(picture_tools::run_in(home(), f.make)) << f.make;
        start_recording();
    }
    void TearDown() override {
        stdfile::set_long_name_handler(nullptr);
        document_files_fixture::TearDown();
    }
    // A fresh recording, so each road's records are its own.
    void recorder_reset() {
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
            recorder = nullptr;
        }
        start_recording();
    }
    static void menu(int16_t item) { do_menu_command(pack_menu_choice(186, item), 0); }
    std::string colon_path(const std::string& name) {
        std::string p = home() + "/" + name;
        for (char& c : p)
            if (c == '/') c = ':';
        return p;
    }
    static void close_all() {
        while (close_document_window()) {
        }
    }
    // The document just opened: its kind, and the pixels the reader gave it.
    void expect_opened(const format_file& f, const std::vector<uint32_t>& pixels) {
        ASSERT_NE(current_picture, nullptr);
        EXPECT_EQ(current_picture->picture_kind, f.kind);
        EXPECT_EQ(name_of(&current_picture->node), f.name);
        EXPECT_EQ(canvas_of(current_picture), pixels);
    }
};

TEST_F(document_picture_entries, EveryRoadOpensEveryFormatAndRevertReadsItAgain) {
    for (const format_file& f : formats) {
        SCOPED_TRACE(f.name);
        close_all();
        recorder_reset();
        // File > Open: the dialog offers the picture types; the open is recorded.
        ui_test::answer_file_dialog(home() + "/" + f.name);
        menu(2);
        ASSERT_NE(current_picture, nullptr) << (alert_log().empty() ? "" : alert_log().back().text);
        for (const char* ext : {"TIF", "PCT", "BMP", "PCX", "TGA", "GIF", "JPG"}) {
            const auto& offered = stdfile::last_request().extensions;
            EXPECT_NE(std::find(offered.begin(), offered.end(), ext), offered.end()) << ext;
        }
        EXPECT_EQ(current_picture->picture_kind, f.kind);
        const std::vector<uint32_t> pixels = canvas_of(current_picture);
        EXPECT_EQ(recorded_text(), "open \"" + colon_path(f.name) + "\"\n");

        // File > Revert after a stroke gives the file's pixels back.
        picture* p = current_picture;
        Rect r{0, 0, 3, 3};
        ASSERT_TRUE(begin_canvas_undo_rect(p, &r, 1));
        fill_picture_rect(p, &r, 0xFF00FF00, true, false);
        p->modified = 1;
        ASSERT_NE(canvas_of(p), pixels);
        adjust_menus();
        menu(11);
        EXPECT_EQ(current_picture, p);
        EXPECT_EQ(canvas_of(p), pixels);
        EXPECT_FALSE(p->modified);
        close_all();

        // The start-up file and a drop open it and record nothing.
        recorder_reset();
        Str255 name;
        c_to_pstring(f.name, name);
        uint8_t flag = 0;
        open_startup_document(name, kHomeVRefNum, 0, &flag);
        expect_opened(f, pixels);
        close_all();
        open_dropped_files({home() + "/" + f.name});
        expect_opened(f, pixels);
        close_all();
        EXPECT_EQ(recorded_text(), "");

        // A played open of its path opens it and records it.
        play_text("open \"" + colon_path(f.name) + "\"\n");
        expect_opened(f, pixels);
        EXPECT_EQ(recorded_text(), "open \"" + colon_path(f.name) + "\"\n");
        for (const auto& a : alert_log()) EXPECT_NE(a.number, 44);
    }
}

TEST_F(document_picture_entries, NamesOver63BytesAreNamedInAlert347) {
    const std::string long_name = std::string(70, 'n') + ".GIF";
    ASSERT_TRUE(picture_tools::run_in(home(), "cp Picture.GIF " + long_name));
    stdfile::set_long_name_handler(&report_long_file_name);
    struct road {
        const char* label;
        void (*open)(document_picture_entries* t, const std::string& path);
    };
    const road roads[] = {
        {"open dialog",
         [](document_picture_entries*, const std::string& path) {
             ui_test::answer_file_dialog(path);
             do_menu_command(pack_menu_choice(186, 2), 0);
         }},
        {"start-up",
         [](document_picture_entries*, const std::string& path) {
             FSSpec spec{};
             EXPECT_FALSE(spec_for_opened_path(path, &spec));
         }},
        {"drop", [](document_picture_entries*, const std::string& path) { open_dropped_files({path}); }},
    };
    for (const road& r : roads) {
        SCOPED_TRACE(r.label);
        alert_log_clear();
        r.open(this, home() + "/" + long_name);
        EXPECT_EQ(current_picture, nullptr);
        ASSERT_FALSE(alert_log().empty());
        EXPECT_EQ(alert_log().back().number, 347);
        EXPECT_NE(alert_log().back().text.find(long_name), std::string::npos) << alert_log().back().text;
    }
}

TEST_F(document_picture_entries, EveryKindOpensByEachOfItsExtensionsInAnyCaseAndByItsContents) {
    // One file of each kind; each is copied under every extension of its kind, upper and lower
    // case, and under a name with none.
    riff_test::item native;
    native.rows = 3;
    native.row_length = 4;
    native.pixels.assign(12, 0xFF336699u);
    ASSERT_TRUE(riff_test::write_file(home() + "/source.rif", riff_test::encode({native})));
    ASSERT_TRUE(picture_tools::run_in(home(), "convert a.ppm source.psd"));
    struct kind_files {
        const char* source;
        std::vector<std::string> extensions;
        int16_t kind;
    };
    const kind_files kinds[] = {
        {"Picture.TIF", {"tif", "tiff"}, 2}, {"Picture.PCT", {"pct", "pict"}, 3}, {"source.psd", {"psd"}, 4},
        {"Picture.BMP", {"bmp"}, 6},         {"Picture.PCX", {"pcx"}, 7},         {"Picture.TGA", {"tga"}, 8},
        {"Picture.GIF", {"gif"}, 9},         {"Picture.JPG", {"jpg", "jpeg", "jpe"}, 10},
        {"source.rif", {"rif"}, 1},
    };
    auto upper = [](std::string t) {
        for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
        return t;
    };
    int n = 0;
    for (const kind_files& k : kinds) {
        std::vector<std::string> names;
        for (const std::string& e : k.extensions)
            for (const std::string& spelled : {e, upper(e)}) names.push_back("k" + std::to_string(n++) + "." + spelled);
        names.push_back("k" + std::to_string(n++));  // no extension: the contents tell
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(picture_tools::run_in(home(), std::string("cp ") + k.source + " " + name));
            alert_log_clear();
            ui_test::answer_file_dialog(home() + "/" + name);
            menu(2);
            ASSERT_NE(current_picture, nullptr) << (alert_log().empty() ? "" : alert_log().back().text);
            EXPECT_EQ(current_picture->picture_kind, k.kind);
            EXPECT_TRUE(alert_log().empty());
            close_all();
        }
    }
    // The dialog offers the files of every readable kind under each extension of its kind.
    const auto& offered = stdfile::last_request().extensions;
    for (const char* ext : {"TIF", "tiff", "PCT", "pict", "JPG", "jpeg", "jpe", "PSD", "RIF", "AVI"})
        EXPECT_NE(std::find(offered.begin(), offered.end(), ext), offered.end()) << ext;

    // A movie is typed the same ways (opening one asks for a frame stack file, tested with movies).
    picture_tools::write_bytes(home() + "/movie", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'});
    for (const char* name : {"movie", "m.avi", "m.AVI"}) {
        ASSERT_TRUE(picture_tools::run_in(home(), std::string("cp movie ") + name + " 2>/dev/null || true"));
        FSSpec s{};
        ASSERT_EQ(path_to_fsspec(home() + "/" + name, &s), noErr);
        FInfo info{};
        ASSERT_EQ(FSpGetFInfo(&s, &info), noErr);
        EXPECT_EQ(info.fdType, four_cc("AVI ")) << name;
    }

    // A text file named as a TIFF gets the TIFF reader's alert, and no document.
    std::ofstream(home() + "/notes.tif") << "These are notes, not a picture.\n";
    alert_log_clear();
    ui_test::answer_file_dialog(home() + "/notes.tif");
    menu(2);
    EXPECT_EQ(current_picture, nullptr);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().number, 40);
}

}  // namespace

namespace {

TEST_F(document_picture_entries, ACancelledTiffReadLeavesNoDocumentAndNoJpegCodecMeansNoPicture) {
    set_command_period_probe([] { return true; });
    ui_test::answer_file_dialog(home() + "/Picture.TIF");
    do_menu_command(pack_menu_choice(186, 2), 0);
    set_command_period_probe(nullptr);
    set_user_abort(0);
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_TRUE(list_is_empty(&picture_list));
    EXPECT_TRUE(alert_log().empty());

    // Without the codec a JPEG file gives no picture, silently.
    document_setup().jpeg_available = false;
    alert_log_clear();
    ui_test::answer_file_dialog(home() + "/Picture.JPG");
    do_menu_command(pack_menu_choice(186, 2), 0);
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_TRUE(alert_log().empty());
    init_jpeg();
}

}  // namespace
