// File > Open's dialog, headless: the preview and its lines for the selected file, the
// folder's preview pictures, and the numbered-files mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "document/commands/open_dialog.h"
#include "document/formats/picture_browser.h"
#include "document/movie/frame_stack.h"
#include "document_files_fixture.h"
#include "platform/draw/devices.h"
#include "platform/dialogs/dialogs.h"
#include "platform/windows/windows.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/resources/resources.h"
#include "ui/stand_in_log.h"
#include "shell/startup/startup.h"

namespace {

using step = ui_test::open_dialog_step;

class open_dialog_test : public document_files_fixture {
protected:
    static step select(const std::string& path) { return {step::select, path, 0}; }
    static step ok() { return {step::ok, "", 0}; }
    static step press(int16_t item) { return {step::press, "", item}; }
    static void open_menu() { do_menu_command(pack_menu_choice(186, 2), 0); }
    static uint32_t preview_at(int y, int x) { return ui_test::last_open_dialog().preview[size_t(y * 122 + x)] & 0xFFFFFF; }

    // A 'PICT' of a red rectangle of the size, added to the folder's preview file under name.
    void add_preview_picture(const std::string& name, int16_t height, int16_t width) {
        std::vector<uint32_t> pixels(size_t(height) * size_t(width), 0xFFFFFF);
        PixMapHandle map = NewPixMap();
        (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
        (*map)->rowBytes = int16_t(uint16_t(width * 4) | kPixMapFlag);
        (*map)->bounds = Rect{0, 0, height, width};
        Rect frame{0, 0, height, width};
        PicHandle pic = nullptr;
        {
            map_port into(map);
            pic = OpenPicture(&frame);
            RGBColor red{0xFFFF, 0, 0};
            RGBForeColor(&red);
            PaintRect(&frame);
            ClosePicture();
        }
        DisposePixMap(map);
        ASSERT_NE(pic, nullptr);
        const std::string file = home() + "/Tessaro Previews";
        CreateResFileAtPath(file);
        int16_t ref = OpenResFileAtPath(file, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        int16_t before = CurResFile();
        UseResFile(ref);
        Str255 pname;
        c_to_pstring(name.c_str(), pname);
        AddResource(pic, four_cc("PICT"), 128, pname);
        CloseResFile(ref);
        UseResFile(before);
    }
};

TEST_F(open_dialog_test, ThePreviewShowsTheSelectedFilesSizeAndPicture) {
    put("Harbour.RIF", riff_test::encode({document_item(1000, 1000, 3)}));
    const std::string path = home() + "/Harbour.RIF";
    const int32_t before = open_dialog_module().previews_drawn;
    // The same file selected twice is drawn once (after the empty preview of no file).
    ui_test::answer_open_dialog({select(path), select(path), ok()});
    open_menu();
    const ui_test::open_dialog_seen& seen = ui_test::last_open_dialog();
    EXPECT_EQ(open_dialog_module().previews_drawn - before, 2);
    EXPECT_EQ(seen.preview_draws, 2);
    EXPECT_TRUE(seen.ended_ok);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(current_picture->width, 1000);
    EXPECT_EQ(seen.text(1097), "1000 by 1000 Pixels");
    EXPECT_EQ(seen.text(1098), "3907K  RIFF");
    EXPECT_EQ(seen.text(1099), "");
    // Without a preview file: string 104 in the middle of a white, framed square.
    EXPECT_EQ(preview_at(0, 60), 0u);
    EXPECT_EQ(preview_at(20, 60), 0xFFFFFFu);
    bool text = false;
    for (int y = 50; y < 68; ++y)
        for (int x = 20; x < 102; ++x) text = text || preview_at(y, x) != 0xFFFFFF;
    EXPECT_TRUE(text);
    EXPECT_TRUE(seen.is_enabled(1025));
    EXPECT_TRUE(seen.is_enabled(1041));
}

TEST_F(open_dialog_test, AFrameStackFileShowsItsSizeAndFrames) {
    // A header of 3 frames 6 high and 8 wide, 32-bit, and the frames.
    riff_test::bytes b = {3, 0, 0, 0, 6, 0, 8, 0, 0xFF, 0xFF, 1, 0, 20, 0, 0, 0, 192, 0, 0, 0};
    b.resize(20 + 3 * 192, 0);
    put("Walk.frm", b);
    ui_test::answer_open_dialog({select(home() + "/Walk.frm"), {step::cancel, "", 0}});
    open_menu();
    const ui_test::open_dialog_seen& seen = ui_test::last_open_dialog();
    EXPECT_EQ(seen.text(1097), "8 by 6 Pixels");  // width by height
    Str255 format;
    GetIndString(format, 1, 311);
    EXPECT_EQ(seen.text(1099), "3" + pstring_to_std(format).substr(2));
}

// File > Open starts in the folder a picture was last opened from; after a Browse that picked
// nothing the dialog comes back in the folder browsed.
TEST_F(open_dialog_test, TheDialogOpensWhereAPictureWasLastOpenedAndComesBackWhereItBrowsed) {
    std::filesystem::create_directories(home() + "/Pictures");
    std::filesystem::create_directories(home() + "/Other");
    put("Pictures/Harbour.RIF", riff_test::encode({document_item(12, 16, 3)}));
    put("Other/Boat.RIF", riff_test::encode({document_item(12, 16, 4)}));
    ui_test::answer_open_dialog({select(home() + "/Pictures/Harbour.RIF"), ok()});
    open_menu();
    ASSERT_NE(current_picture, nullptr);
    ui_test::answer_open_dialog({{step::cancel, "", 0}});
    open_menu();
    EXPECT_EQ(ui_test::last_file_request().start_folder, home() + "/Pictures");

    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });  // the browser
    ui_test::answer_open_dialog({select(home() + "/Other/Boat.RIF"), press(1025)});
    ui_test::answer_open_dialog({{step::cancel, "", 0}});
    open_menu();
    EXPECT_EQ(ui_test::last_file_request().start_folder, home() + "/Other");
}

TEST_F(open_dialog_test, APreviewPictureKeepsItsProportions) {
    put("Wide.RIF", riff_test::encode({document_item(12, 16, 4)}));
    add_preview_picture("Wide.RIF", 100, 200);
    ui_test::answer_open_dialog({select(home() + "/Wide.RIF"), {step::cancel, "", 0}});
    open_menu();
    EXPECT_EQ(current_picture, nullptr);
    // 120 x 60 in the square inset by 1, 30 pixels from its top.
    EXPECT_EQ(preview_at(31, 60), 0xFF0000u);
    EXPECT_EQ(preview_at(90, 60), 0xFF0000u);
    EXPECT_EQ(preview_at(30, 60), 0xFFFFFFu);
    EXPECT_EQ(preview_at(91, 60), 0xFFFFFFu);
    EXPECT_EQ(preview_at(60, 1), 0xFF0000u);
    EXPECT_EQ(preview_at(60, 120), 0xFF0000u);
}

TEST_F(open_dialog_test, TheNumberedModeTakesTheFirstFileThenTheLast) {
    put("Frame 01.RIF", riff_test::encode({document_item(12, 16, 5)}));
    put("Frame 09.RIF", riff_test::encode({document_item(12, 16, 6)}));
    ui_test::answer_open_dialog(
        {press(1041), select(home() + "/Frame 01.RIF"), ok(), select(home() + "/Frame 09.RIF"), ok()});
    ui_test::answer_file_dialog(home() + "/Series.frm");  // the movie's file, then its options
    ui_test::special_key(host::kQtKeyReturn);
    open_menu();
    const ui_test::open_dialog_seen& seen = ui_test::last_open_dialog();
    ASSERT_FALSE(seen.checks.empty());
    EXPECT_TRUE(seen.checks.back().second);
    EXPECT_FALSE(seen.is_enabled(1025));  // no browsing while the series is chosen
    Str255 m;
    GetIndString(m, 1, 306);
    EXPECT_EQ(seen.text(1100), pstring_to_std(m));
    EXPECT_TRUE(seen.ended_ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(open_dialog_module().first + 1), open_dialog_module().first[0]),
              "Frame 01.RIF");
    // The series opens as a movie of 9 frames; the run stops at the missing "Frame 02.RIF".
    frame_stack* movie = frame_stack_of(current_picture);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->header.frame_count, 9u);
    EXPECT_EQ(movie->current, 0);
    current_picture->modified = 0;
    close_document_window(false);

    // Native files only: no numbered series.
    ui_test::answer_open_dialog({{step::cancel, "", 0}});
    EXPECT_EQ(load_picture(nullptr, false, true, false, false), nullptr);
    EXPECT_FALSE(ui_test::last_open_dialog().is_enabled(1041));

    // Switched on and off again: an ordinary open.
    ui_test::answer_open_dialog({press(1041), press(1041), select(home() + "/Frame 01.RIF"), ok()});
    open_menu();
    EXPECT_EQ(ui_test::last_open_dialog().text(1100), "");
    EXPECT_NE(current_picture, nullptr);
}

}  // namespace

namespace {

class picture_browser_test : public open_dialog_test {
protected:
    void SetUp() override {
        open_dialog_test::SetUp();
        // Room for 3 columns and 2 rows of cells.
        GDHandle device = GetMainDevice();
        saved_screen = (*device)->gdRect;
        (*device)->gdRect.right = int16_t((*device)->gdRect.left + 520);
        for (const char* name : {"Zed.RIF", "apple.RIF", "\xC9" "cole.RIF", "Mole.RIF", "kite.RIF"})
            put(name, riff_test::encode({document_item(12, 16, 7)}));
    }
    void TearDown() override {
        (*GetMainDevice())->gdRect = saved_screen;
        open_dialog_test::TearDown();
    }
    static Point cell_point(int16_t cell) {
        const picture_browser_state& b = picture_browser();
        Point at{int16_t(b.list_rect.top + (cell / b.columns) * browser_cell_height + 60),
                 int16_t(b.list_rect.left + (cell % b.columns) * browser_cell_width + 60)};
        SetPort(b.dialog);
        LocalToGlobal(&at);
        return at;
    }
    static std::string name_at(size_t i) {
        const unsigned char* n = picture_browser().entries[i].name;
        return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
    }
    Rect saved_screen{};
};

TEST_F(picture_browser_test, FivePicturesSortedBySignedBytesWithOneEmptyCell) {
    std::vector<std::string> names;
    int16_t columns = 0, rows = 0;
    uint32_t filled = 0, empty = 0;
    dialogs::queue_modal_idle_action([&] {
        const picture_browser_state& b = picture_browser();
        columns = b.columns;
        rows = b.list_rows;
        for (size_t i = 0; i < b.entries.size(); ++i) names.push_back(name_at(i));
        filled = ui_test::screen_pixel(Point{int16_t(cell_point(0).v - 50), int16_t(cell_point(0).h - 50)});
        empty = ui_test::screen_pixel(cell_point(5));
        ui_test::special_key(host::kQtKeyEscape);
    });
    ui_test::answer_open_dialog({select(home() + "/apple.RIF"), press(1025)});
    open_menu();
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(names, (std::vector<std::string>{"\xC9" "cole.RIF", "Mole.RIF", "Zed.RIF", "apple.RIF", "kite.RIF"}));
    EXPECT_EQ(filled, 0xC0C0C0u);
    EXPECT_EQ(empty, 0xFFFFFFu);
    // Escape gave nothing: the open dialog came back, and was cancelled.
    EXPECT_EQ(current_picture, nullptr);
}

// Seven pictures in three columns make three rows, two shown: the scroll bar's arrows step a
// row and its page areas a page, within the rows there are; five leave it dimmed.
// A picture without a thumbnail is shown from its own pixels, drawn in the middle of its
// cell's thumbnail area; its size reads width by height.
TEST_F(picture_browser_test, APictureWithoutAThumbnailShowsItsOwnPixels) {
    const riff_test::item d = document_item(12, 16, 7);  // what every listed file holds
    uint32_t middle = 0;
    dialogs::queue_modal_idle_action([&] {
        const picture_browser_state& b = picture_browser();
        // The 16 x 12 picture at full size, centred in the 118-pixel square inside the
        // 120-pixel area 3 pixels into the cell: its pixel (8, 6) at 1 + 51 + 8 and 1 + 53 + 6.
        Point at{int16_t(b.list_rect.top + 3 + 1 + 53 + 6), int16_t(b.list_rect.left + 3 + 1 + 51 + 8)};
        SetPort(b.dialog);
        LocalToGlobal(&at);
        middle = ui_test::screen_pixel(at);
        ui_test::special_key(host::kQtKeyEscape);
    });
    FSSpec folder = spec("Zed.RIF");
    unsigned char name[256]{};
    EXPECT_FALSE(picture_browser_dialog(folder.vRefNum, folder.parID, name, false));
    EXPECT_EQ(middle & 0xFFFFFF, d.pixels[6 * 16 + 8] & 0xFFFFFF);
}

TEST_F(picture_browser_test, TheScrollBarStepsRowsWithinTheList) {
    auto bar_point = [](bool down, int16_t from_end) {
        const Rect bar = (*picture_browser().scroll_bar)->contrlRect;
        Point at{int16_t(down ? bar.bottom - from_end : bar.top + from_end), int16_t((bar.left + bar.right) / 2)};
        SetPort(picture_browser().dialog);
        LocalToGlobal(&at);
        return at;
    };
    FSSpec folder = spec("Zed.RIF");
    unsigned char name[256]{};
    uint8_t dimmed = 0;
    dialogs::queue_modal_idle_action([&] {
        dimmed = (*picture_browser().scroll_bar)->contrlHilite;
        ui_test::special_key(host::kQtKeyEscape);
    });
    EXPECT_FALSE(picture_browser_dialog(folder.vRefNum, folder.parID, name, false));
    EXPECT_EQ(dimmed, 255);

    for (const char* more : {"b.RIF", "c.RIF"}) put(more, riff_test::encode({document_item(12, 16, 7)}));
    std::vector<int16_t> tops;
    auto note_top = [&] { tops.push_back(picture_browser().top_row); };
    dialogs::queue_modal_idle_action([&] { note_top(), ui_test::click(bar_point(true, 8)); });
    dialogs::queue_modal_idle_action([&] { note_top(), ui_test::click(bar_point(true, 8)); });
    dialogs::queue_modal_idle_action([&] { note_top(), ui_test::click(bar_point(false, 24)); });
    dialogs::queue_modal_idle_action([&] {
        note_top();
        ui_test::special_key(host::kQtKeyEscape);
    });
    EXPECT_FALSE(picture_browser_dialog(folder.vRefNum, folder.parID, name, false));
    EXPECT_EQ(tops, (std::vector<int16_t>{0, 1, 1, 0}));
}

TEST_F(picture_browser_test, ADoubleClickChoosesLikeOkAndReturnWithoutOneGivesAnEmptyName) {
    int16_t selected = -2;
    dialogs::queue_modal_idle_action([] { ui_test::click(cell_point(1)); });
    dialogs::queue_modal_idle_action([&] {
        selected = picture_browser().selected;
        ui_test::click(cell_point(1));
    });
    ui_test::answer_open_dialog({select(home() + "/apple.RIF"), press(1025)});
    open_menu();
    EXPECT_EQ(selected, 1);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(name_of(&current_picture->node), "Mole.RIF");

    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    unsigned char name[256] = {9, 'l', 'e', 'f', 't', 'o', 'v', 'e', 'r', 's'};
    FSSpec folder = spec("Zed.RIF");
    EXPECT_TRUE(picture_browser_dialog(folder.vRefNum, folder.parID, name, false));
    EXPECT_EQ(name[0], 0);
    // With native files only, the same folder lists the same five.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    EXPECT_FALSE(picture_browser_dialog(folder.vRefNum, folder.parID, name, true));
}

}  // namespace
