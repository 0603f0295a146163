// Open, Close, Clone and Revert through the File menu and their script commands.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "brush/pen_fixture.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/stroke_engine.h"
#include "document_files_fixture.h"
#include "network/ring_state.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/undo_records.h"
#include "platform/menus/menus.h"
#include "script/script_setup.h"
#include "selection/selection_state.h"
#include "ui/dialog_drawing.h"
#include "script/stroke_playback.h"
#include "shell/commands/tool_selection.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/startup.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/window_procs.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"

namespace {

using riff_test::item;

// Drives File commands and their script forms against real files in a temporary home folder. A
// test writes an encoded file, answers the file dialog beforehand, sends a packed menu choice or
// plays script text, then checks current_picture, its canvas, the alert log and the recorded text.
// Recording runs from SetUp on, so the text also shows which commands recorded nothing.
class document_commands_test : public document_files_fixture {
protected:
    void SetUp() override {
        document_files_fixture::SetUp();
        // Comes after the base SetUp, which resets the command state; the base TearDown finishes
        // and disposes this recorder.
        start_recording();
    }
    void TearDown() override {
        // A failed ASSERT leaves the test body at once, so the ring state and the probe are put
        // back here and not only at the end of the tests that set them.
        ring().net_recording_blocked = 0;
        ring().ring_session_open = 0;
        ring().ring_volume = 0;
        set_command_period_probe(nullptr);
        reset_clone_source();
        document_files_fixture::TearDown();
    }
    // Menu 186 is File. The tests use item 2 to open, 4 to close, 6 to clone and 11 to revert.
    static void menu(int16_t item) { do_menu_command(pack_menu_choice(186, item), 0); }
    // A fixture file in the home folder, and File > Open answered with it.
    item fixture(const std::string& name, uint32_t seed, int16_t rows = 12, int16_t columns = 16) {
        item d = document_item(rows, columns, seed);
        // The file holds the canvas item alone. The returned item keeps the same pixels, so a test
        // can compare them with canvas_of after the open.
        put(name, riff_test::encode({d}));
        return d;
    }
    void open_from_menu(const std::string& name) {
        // The answer must be queued first, because the menu command runs the dialog to its end
        // before it returns.
        ui_test::answer_file_dialog(home() + "/" + name);
        menu(2);
    }
    // Gives the form in which an open is recorded: a home of /tmp/t/home and the name a.RIF make
    // :tmp:t:home:a.RIF, with the leading colon standing for the root slash.
    std::string colon_path(const std::string& name) {
        std::string p = home() + "/" + name;
        for (char& c : p)
            if (c == '/') c = ':';
        return p;
    }
    // The stroke stand-in: a change with its undo record.
    static void paint(picture* p) {
        Rect r{0, 0, 4, 4};
        // The undo record has to begin before the fill, while the old pixels are still there. A
        // failed ASSERT here returns only from this helper; the calling test goes on with an
        // unpainted picture.
        ASSERT_TRUE(begin_canvas_undo_rect(p, &r, 1));
        fill_picture_rect(p, &r, 0xFF00FF00, true, false);
        // Set by hand because the fill is called directly and not through a tool.
        p->modified = 1;
    }
    static size_t documents() { return document_windows().open_documents.size(); }
    static void close_open_documents_here() {
        // Stops when no picture is left or when a close is refused, so a document that will not
        // close cannot keep the loop running.
        while (current_picture && close_document_window(false)) {
        }
    }
    // A drag of the brush tool (a one-pixel red pen) across the document's window from picture
    // pixel (x0, y) to (x1, y), a pen sample each tick.
    static void brush_drag(picture* p, int x0, int x1, int y) {
        brush_test::reset_brush();
        brush_test::pixel_pen();
        reset_document_clicks();
        reset_tool_selection();
        reset_stroke_playback();
        ASSERT_TRUE(alloc_script_work_buffer());
        WindowPtr w = p->port;
        // Turns a picture column on row y into a screen point. The visible rectangle is read at
        // each call, and its origin is added to get window coordinates. LocalToGlobal works on the
        // current port, hence the SetPort before it. Point takes the vertical value first.
        auto global = [&](int x) {
            document_window_record* r = document_record(w);
            Point g{int16_t(r->view.visible_rect.top + y), int16_t(r->view.visible_rect.left + x)};
            SetPort(w);
            LocalToGlobal(&g);
            return g;
        };
        run_updates();
        ui_test::press(global(x0));
        EventRecord e{};
        // The mask takes just the mouse-down and leaves events of other kinds in the queue.
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        // Each pass moves one pixel, lets one tick go by and then idles, so every sample has a new
        // place and a new time. From 2 to 9 that makes seven passes, for columns 3 to 9.
        for (int x = x0 + 1; x <= x1; ++x) {
            ui_test::move(global(x));
            ui_test::advance_clock(1);
            window_object* o = get_window_object(w);
            ASSERT_NE(o, nullptr);
            EventRecord idle{};
            o->methods.idle(o, &idle);
        }
        ui_test::release(global(x1));
        ASSERT_TRUE(GetNextEvent(mUpMask, &e));
        // The mouse-down must have left an object tracking the pen, since that object is the one
        // that receives the release.
        ASSERT_NE(tracking_object, nullptr);
        // The mouse_up method is optional, so it is tested before the call. end_stroke then
        // finishes the stroke, so that callers see the final canvas.
        if (tracking_object->methods.mouse_up) tracking_object->methods.mouse_up(tracking_object, &e);
        end_stroke();
    }
};

TEST_F(document_commands_test, open_shows_the_file_and_records_its_path_once) {
    item a = fixture("first.RIF", 11);
    fixture("second.RIF", 12);
    open_from_menu("first.RIF");
    ASSERT_NE(current_picture, nullptr);
    picture* first = current_picture;
    EXPECT_EQ(canvas_of(first), a.pixels);
    EXPECT_TRUE(first->has_file);
    EXPECT_NE(first->window, nullptr);
    open_from_menu("second.RIF");
    ASSERT_NE(current_picture, first);
    // Opening the first again brings it forward and records nothing.
    open_from_menu("first.RIF");
    EXPECT_EQ(current_picture, first);
    EXPECT_EQ(documents(), 2u);
    EXPECT_TRUE(alert_log().empty());
    // Two files give two open lines with full colon paths. The third menu choice adds no third
    // open, just a change_file with the plain name for the switch back to the first window.
    EXPECT_EQ(recorded_text(), "open \"" + colon_path("first.RIF") + "\"\nopen \"" + colon_path("second.RIF") +
                                   "\"\nchange_file \"first.RIF\"\n");
}

TEST_F(document_commands_test, the_opened_window_shows_the_files_pixels) {
    item d = document_item(30, 40, 5);
    // The seeded top bytes are arbitrary. Making them all 255 lets the window show the plain file
    // colour, with no paper mixed in.
    for (uint32_t& p : d.pixels) p |= 0xFF000000u;
    put("Shown.RIF", riff_test::encode({d}));
    open_from_menu("Shown.RIF");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    run_updates();
    // The first and last rows and columns are included to catch an offset or a clipped edge.
    for (int16_t y : {0, 13, 29})
        for (int16_t x : {0, 17, 39}) {
            Point at{};
            image_to_window_pt(p, Point{y, x}, &at);
            // The top byte is masked off because only the colour is compared. For row 13 and
            // column 17 the index is 13 * 40 + 17 = 537.
            EXPECT_EQ(ui_test::window_pixel(p->port, at), d.pixels[size_t(y) * 40 + size_t(x)] & 0xFFFFFF)
                << y << "," << x;
        }
}

TEST_F(document_commands_test, open_brings_back_shapes_and_friskets) {
    item d = document_item(20, 30, 7);
    // The frisket chunk travels as a record of the document item, while the shape is an item of
    // its own after it.
    d.records.push_back({"QVKT", 0, "", square_frisket_chunk(1, 5)});
    put("Shapes.RIF", riff_test::encode({d, riff_test::shape(shape_node_bytes(1, 3, "Outline"), 0x0210)}));
    open_from_menu("Shapes.RIF");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(alert_log().empty());
    auto top = children_of(&p->node);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->type, cruiser_shape);
    EXPECT_EQ(name_of(top[0]), "Outline");
    // The shape that was read in is also left as the current one.
    EXPECT_EQ(p->current_cruiser, top[0]);
    ASSERT_FALSE(list_is_empty(&p->frisket_list));
    // Frisket bounds are 16.16 fixed point, so the square's far edge of 5 is stored as 5 << 16, or
    // 327680.
    EXPECT_EQ(as_frisket(p->frisket_list.next)->bounds.bottom, 5 << 16);
}

TEST_F(document_commands_test, the_dialog_can_only_ask_or_be_cancelled) {
    fixture("Asked.RIF", 6);
    ui_test::answer_file_dialog(home() + "/Asked.RIF");
    FSSpec chosen{};
    // The value 1 is a marker that a file was chosen, not a picture, and must never be
    // dereferenced. The choice itself comes back in the spec, and no document is opened.
    EXPECT_EQ(load_picture(&chosen, false, false, true, true), reinterpret_cast<picture*>(1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chosen.name + 1), chosen.name[0]), "Asked.RIF");
    EXPECT_EQ(current_picture, nullptr);
    ui_test::answer_file_dialog("");
    menu(2);
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_TRUE(alert_log().empty());
    // Neither the question alone nor the cancelled open leaves a line in the script.
    EXPECT_EQ(recorded_text(), "");
}

TEST_F(document_commands_test, short_paths_make_eighteen_byte_records) {
    // The paths have 8 and 9 characters, so 9 and 10 bytes with the length byte, yet both records
    // must come to the same size.
    for (const char* path : {":a:b:c.R", ":a:b:cd.R"}) {
        Str255 p;
        c_to_pstring(path, p);
        // The session already holds bytes before the record, so only the growth is measured.
        size_t before = test_support::session_bytes(recorder).size();
        record_open(p);
        EXPECT_EQ(test_support::session_bytes(recorder).size() - before, 18u) << path;
    }
}

TEST_F(document_commands_test, clone_names_the_copy_and_composites_it_opaque) {
    item d = document_item(12, 16, 21);
    // The floater starts at row 1 and column 2 and is 3 rows by 4 columns, which covers rows 1 to
    // 3 and columns 2 to 5.
    put("Harbour.RIF", riff_test::encode({d, riff_test::floater(1, 2, 3, 4, 0xFF123456, 1, "Boat")}));
    open_from_menu("Harbour.RIF");
    picture* source = current_picture;
    ASSERT_NE(source, nullptr);
    menu(6);
    picture* copy = current_picture;
    ASSERT_NE(copy, source);
    EXPECT_EQ(name_of(&copy->node), "Harbour.RIF Clone");
    EXPECT_EQ(copy->pixel_type, 7);
    // The canvas with the floater over it, opaque; the copy has no layers of its own.
    std::vector<uint32_t> want = d.pixels;
    for (uint32_t& p : want) p |= 0xFF000000u;
    // Twelve pixels take the floater's colour; the first is at index 1 * 16 + 2 = 18.
    for (size_t y = 1; y < 4; ++y)
        for (size_t x = 2; x < 6; ++x) want[y * 16 + x] = 0xFF123456u;
    EXPECT_EQ(canvas_of(copy), want);
    EXPECT_TRUE(children_of(&copy->node).empty());
    // The clone remembers the document it was made from, but it has no file of its own, so it
    // cannot be reverted.
    EXPECT_EQ(clone_state().clone_source, source);
    EXPECT_FALSE(copy->has_file);
    EXPECT_NE(recorded_text().find("\nclone\n"), std::string::npos);

    // Over 29 characters: the first 28 and an ellipsis.
    fixture("A rather long harbour name.RIF", 22);
    open_from_menu("A rather long harbour name.RIF");
    menu(6);
    ASSERT_NE(current_picture, nullptr);
    // The file name has 30 characters. The first 28 end in ".R", and 201 is the ellipsis in Mac
    // Roman, which makes 29 bytes in all.
    EXPECT_EQ(name_of(&current_picture->node), std::string("A rather long harbour name.R") + char(201));
}

// A document opened from a file has the paper of a new picture (white unless the New dialog
// said otherwise), and its clone the same: the canvas-size command's new edge and a Delete in
// the clone come out in it, not black.
TEST_F(document_commands_test, an_opened_document_and_its_clone_have_the_new_picture_paper) {
    fixture("Paper.RIF", 41);
    open_from_menu("Paper.RIF");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->paper_colour, 0xFFFFFFu);
    // The canvas-size dialog runs inside the menu command below, so the keystrokes are queued
    // beforehand and played while it waits.
    dialogs::queue_modal_idle_action([] {
        Str255 two = {1, '2'};
        SetIText(dialog_item_handle(FrontWindow(), 5), two);  // two rows on top
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(174, 2), 0);
    // The 12 rows of the file plus the two added on top.
    ASSERT_EQ(p->height, 14);
    // Index 5 lies in row 0, one of the new rows. It must be the paper colour and fully opaque.
    EXPECT_EQ(canvas_of(p)[5], 0xFFFFFFFFu);

    // A paper other than white shows that the clone copies its source's paper and does not merely
    // start with the default.
    p->paper_colour = 0x336699;
    menu(6);  // Clone
    picture* copy = current_picture;
    ASSERT_NE(copy, p);
    EXPECT_EQ(copy->paper_colour, 0x336699u);
    set_rect_selection(copy, Rect{0, 0, 3, 3});
    play_text("delete\n");
    // Pixel 0 is inside the deleted 3 by 3 corner, so it must now show the clone's paper.
    EXPECT_EQ(canvas_of(copy)[0] & 0xFFFFFF, 0x336699u);
}

TEST_F(document_commands_test, revert_reads_the_file_again) {
    item d = fixture("Revert.RIF", 31);
    open_from_menu("Revert.RIF");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    // The enabled state is worked out by adjust_menus, so it is called again before each look at
    // the item.
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(186, 11));  // not modified
    // A real drag is used here instead of paint, so the stroke itself has to mark the picture
    // modified and leave the undo record.
    brush_drag(p, 2, 9, 5);
    // Without this check the comparison after the revert could pass on a canvas that never
    // changed.
    ASSERT_NE(canvas_of(p), d.pixels);
    EXPECT_EQ(canvas_of(p)[5 * 16 + 6] & 0xFFFFFF, 0xFF0000u);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(186, 11));
    ASSERT_FALSE(list_is_empty(&p->undo_list));
    menu(11);  // alert 34 answered with item 1
    EXPECT_EQ(current_picture, p);
    EXPECT_EQ(canvas_of(p), d.pixels);
    // Undo and redo records belong to the canvas that was just replaced, so neither list may keep
    // any.
    EXPECT_TRUE(list_is_empty(&p->undo_list));
    EXPECT_TRUE(list_is_empty(&p->redo_list));
    EXPECT_FALSE(p->modified);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_EQ(alert_log().back().kind, alert_kind::caution);
    EXPECT_EQ(alert_log().back().number, 34);
    menu(4);
    EXPECT_EQ(current_picture, nullptr);
    std::string text = recorded_text();
    // The two lines must follow each other directly: rereading the file records nothing beyond the
    // revert itself.
    EXPECT_NE(text.find("\nrevert\nclose\n"), std::string::npos) << text;

    // A new document has no file to go back to.
    ASSERT_TRUE(create_new_picture(20, 10, 72.0, 2, 2, 1, 0xFFFFFF));
    // The change makes the picture modified, so the item stays disabled only for want of a file.
    paint(current_picture);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(186, 11));
}

TEST_F(document_commands_test, a_revert_that_cannot_read_keeps_the_document) {
    item d = fixture("Gone.RIF", 41);
    item f = riff_test::floater(1, 1, 2, 2, 0xFF123456, 1, "Layer");
    item with_layer = d;
    // Replaces the plain file with one that also has a layer, so the test can tell whether a
    // failed revert drops layers as well as pixels.
    put("Gone.RIF", riff_test::encode({with_layer, f}));
    open_from_menu("Gone.RIF");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(children_of(&p->node).size(), 1u);
    paint(p);
    std::vector<uint32_t> painted = canvas_of(p);
    // The file goes away while its document is open, so the revert fails before it has read
    // anything. Canvas, layer and modified flag must all be as they were.
    std::filesystem::remove(home() + "/Gone.RIF");
    alert_log_clear();
    menu(11);
    EXPECT_EQ(canvas_of(p), painted);
    EXPECT_EQ(children_of(&p->node).size(), 1u);
    EXPECT_TRUE(p->modified);
    EXPECT_EQ(last_alert(), 347);

    // A file damaged after its first rows: the document stays open and usable.
    riff_test::bytes cut = riff_test::encode({d});
    // Taking 20 bytes off the end leaves a file that opens and starts to read, then runs out. The
    // canvas is not compared in this case; the document must only stay current and still take a
    // change.
    cut.erase(cut.end() - 20, cut.end());
    put("Gone.RIF", cut);
    alert_log_clear();
    menu(11);
    EXPECT_EQ(current_picture, p);
    EXPECT_EQ(last_alert(), 17);
    paint(p);
    // Covers both attempts: a revert that failed is not recorded.
    EXPECT_EQ(recorded_text().find("revert"), std::string::npos);
}

TEST_F(document_commands_test, played_commands_open_clone_revert_and_close) {
    fixture("Played.RIF", 51);
    std::string path = colon_path("Played");  // without its extension
    play_text("open \"" + path + "\"\n");
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(name_of(&current_picture->node), "Played.RIF");
    picture* p = current_picture;
    play_text("clone\n");
    EXPECT_NE(current_picture, p);
    picture* copy = current_picture;
    // A revert of a document not from a file does nothing.
    paint(copy);
    // The copy was changed first, so a modified flag that is still set shows that the command left
    // it alone.
    play_text("revert\n");
    EXPECT_TRUE(copy->modified);
    play_text("close\n");
    EXPECT_EQ(current_picture, p);
    std::string text = recorded_text();
    // The path is recorded as it was played, without the extension, and the revert that did
    // nothing is absent.
    EXPECT_EQ(text, "open \"" + path + "\"\nclone\nclose\n");
}

TEST_F(document_commands_test, command_period_ends_a_new_read_but_not_a_revert) {
    fixture("Slow.RIF", 61, 40, 40);
    // The probe reports the keys as held down at every call, so the read is broken off. The user
    // asked for that, so no alert is shown.
    set_command_period_probe([] { return true; });
    open_from_menu("Slow.RIF");
    EXPECT_EQ(current_picture, nullptr);
    EXPECT_TRUE(alert_log().empty());
    set_command_period_probe(nullptr);
    // The abort is cleared along with the probe, so the next open does not start out cancelled.
    set_user_abort(0);
    open_from_menu("Slow.RIF");
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    paint(p);
    set_command_period_probe([] { return true; });
    menu(11);
    set_command_period_probe(nullptr);
    // With the same probe in place the revert still runs to its end: stopping halfway would leave
    // the canvas part old and part new.
    EXPECT_FALSE(p->modified);
    EXPECT_NE(recorded_text().find("revert"), std::string::npos);
}

TEST_F(document_commands_test, startup_and_dropped_files_open_without_alert_44) {
    item d = fixture("Start.RIF", 71);
    fixture("Dropped.RIF", 72);
    Str255 name;
    c_to_pstring("Start.RIF", name);
    uint8_t flag = 0;
    // A startup document is given as a name and a volume; a dropped one, below, as a full path.
    open_startup_document(name, kHomeVRefNum, 0, &flag);
    ASSERT_NE(current_picture, nullptr);
    EXPECT_EQ(canvas_of(current_picture), d.pixels);
    open_dropped_files({home() + "/Dropped.RIF"});
    EXPECT_EQ(documents(), 2u);
    // Other alerts would be allowed here; only number 44 is ruled out.
    for (const auto& a : alert_log()) EXPECT_NE(a.number, 44);
}

TEST_F(document_commands_test, played_paths_open_regular_files_only) {
    fixture("Safe.RIF", 81);
    std::filesystem::create_directories(home() + "/Folder.RIF");
    // Opening a pipe for reading waits until somebody writes to it, so an open that did not check
    // the kind of file would hang here.
    ASSERT_EQ(mkfifo((home() + "/Pipe.RIF").c_str(), 0600), 0);
    for (const char* name : {"Folder.RIF", "Pipe.RIF", "/dev/zero"}) {
        std::string path = name[0] == '/' ? std::string(":dev:zero") : colon_path(name);
        // The second line names a good file. If the script went on after the failed open, Safe.RIF
        // would become the current picture.
        play_text("open \"" + path + "\"\nopen \"" + colon_path("Safe.RIF") + "\"\n");
        EXPECT_EQ(current_picture, nullptr) << name;  // the failure ends the script
    }
    // A clone_open takes a plain name only.
    play_text("open \"" + colon_path("Safe.RIF") + "\"\n");
    ASSERT_NE(current_picture, nullptr);
    picture* safe = current_picture;
    play_text("clone_open \"" + colon_path("Safe.RIF") + "\"\n");
    EXPECT_EQ(current_picture, safe);
}

// From the ring, a played open opens only inside the ring's shared folder: the file of the
// recorded name there, else the one the user picks there in the open dialog; a pick elsewhere
// or none fails the command.
TEST_F(document_commands_test, a_played_open_from_the_ring_stays_in_the_ring_folder) {
    test_support::TempDir outside;
    const std::string ring_path = home() + "/ring";
    std::filesystem::create_directories(ring_path);
    for (const char* name : {"Near.RIF", "Picked.RIF"})
        ASSERT_TRUE(riff_test::write_file(ring_path + "/" + name, riff_test::encode({document_item(3, 3)})));
    ASSERT_TRUE(riff_test::write_file(outside.file("Far.RIF"), riff_test::encode({document_item(3, 3)})));
    int16_t volume = 0, wd = 0;
    int32_t directory = 0;
    ASSERT_EQ(register_folder(ring_path, &volume, &directory), noErr);
    // A working directory number stands for a volume and a folder in one 16-bit value, which is
    // how the ring's folder is handed over.
    ASSERT_EQ(OpenWD(volume, directory, 0, &wd), noErr);
    ring().ring_session_open = 1;
    ring().ring_volume = wd;
    ring().net_recording_blocked = 1;
    auto colons = [](std::string p) {
        for (char& c : p)
            if (c == '/') c = ':';
        return p;
    };
    // Near.RIF is not in the outside folder, so only its name can lead to the ring's copy.
    // Gone.RIF is in neither folder, which brings up the dialog. Far.RIF does exist at its
    // recorded path, but that is outside the ring folder and must not be opened from there.
    struct row {
        const char* what;
        std::string path;     // recorded
        std::string answer;   // the open dialog's, "" when it is not to be asked
        const char* opened;   // the document's name, "" for none
    } rows[] = {
        {"by its name in the ring folder", colons(outside.file("Near.RIF")), "", "Near.RIF"},
        {"picked in the ring folder", colons(outside.file("Gone.RIF")), ring_path + "/Picked.RIF", "Picked.RIF"},
        {"picked elsewhere", colons(outside.file("Gone.RIF")), outside.file("Far.RIF"), ""},
        {"not picked", colons(outside.file("Far.RIF")), "", ""},
    };
    for (const row& r : rows) {
        // Each row starts with no document, so a null current_picture means that this row's open
        // failed.
        close_open_documents_here();
        // Queued only for rows that have an answer, so no unused answer is left for a later row.
        if (!r.answer.empty()) ui_test::answer_file_dialog(r.answer);
        play_text("open \"" + r.path + "\"\n");
        if (!*r.opened) {
            EXPECT_EQ(current_picture, nullptr) << r.what;
            continue;
        }
        ASSERT_NE(current_picture, nullptr) << r.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(current_picture->file_name + 1), current_picture->file_name[0]),
                  r.opened)
            << r.what;
    }
    ring().ring_session_open = 0;
    ring().ring_volume = 0;
}

TEST_F(document_commands_test, clone_open_opens_a_file_as_the_clone) {
    fixture("Base.RIF", 91);
    fixture("Other.RIF", 92);
    open_from_menu("Base.RIF");
    picture* base = current_picture;
    ASSERT_NE(base, nullptr);
    // A played clone_open gives just a name, so the default directory has to be the folder that
    // holds the file.
    HSetVol(nullptr, kHomeVRefNum, fsRtDirID);
    play_text("clone_open \"Other.RIF\"\n");
    ASSERT_NE(current_picture, base);
    // Other.RIF becomes the current document while Base.RIF, current until then, becomes the clone
    // source.
    EXPECT_EQ(clone_state().clone_source, base);
    EXPECT_NE(recorded_text().find("clone_open \"Other.RIF\"\n"), std::string::npos);
}

}  // namespace
