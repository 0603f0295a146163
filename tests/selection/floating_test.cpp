// Floating selections: played scripts on known pixels, the records and their text, floating
// from rectangles and friskets, Edit > Float and Drop, the floater tool's presses and the
// arrow nudge, headless in a document window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "floater/floater_commands.h"
#include "materials/library_openers.h"
#include "materials/library_store.h"
#include "materials/portfolio.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_kinds.h"
#include "materials/library_items.h"
#include "palette/runtime/palette_tables.h"
#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "floater/layer_walks.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "brush/kernels/paper_grain.h"
#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/floater_adjuster.h"
#include "selection/floating.h"
#include "selection/frisket_mapping.h"
#include "selection/mask_commands.h"
#include "selection/selection_fixture.h"
#include "selection/selection_state.h"
#include "selection/window_presses.h"
#include "shape/shape_buffers.h"
#include "shape/shape_creation.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/tool_selection.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "picture/display/view_geometry.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_clicks.h"
#include "support/script_text.h"
#include "support/selection_builders.h"

namespace {

using bytes = std::vector<uint8_t>;
using pixels = std::vector<uint32_t>;

// A pixel that tells its own place: the mask byte is 7x + 3y cut to 8 bits, red is x, green is y
// and blue is fixed at 0x40. A test can work out the expected value of any pixel without keeping a
// copy of the canvas.
uint32_t pattern(int x, int y) {
    return (uint32_t((x * 7 + y * 3) & 0xFF) << 24) | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 0x40u;
}

// Gives each test a document in a real window, an undo pool of its own and tool 6. Tests change
// the picture by script, menu, key or mouse, then look at its pixels, its list of floaters, the
// recorded script and the undo list.
class floating : public document_fixture {
protected:
    // The document fixture comes first and the rest builds on it. The undo pool is emptied and
    // made again, so that the steps a test counts are its own, and recording must not be
    // suppressed or the recorded texts would stay empty.
    void SetUp() override {
        document_fixture::SetUp();
        reset_undo_pool();
        init_undo_pool();
        reset_document_clicks();
        reset_tool_selection();
        reset_floater_commands();
        reset_floater_adjuster();
        register_script_commands();
        recording().recording_suppressed = 0;
        alert_log_clear();
        set_current_tool(6);
    }
    // The recorder goes first: a test that never read its recording still holds one, and as a
    // member it would otherwise outlive everything reset here.
    void TearDown() override {
        recorder.reset();
        reset_playback();
        reset_session_list();
        reset_tool_selection();
        document_fixture::TearDown();
        reset_undo_pool();
    }
    // Note the order: new_picture() takes the height first, this helper the width. The rows are
    // filled with pattern() before the window opens. The window is kept in w for drag(), so with
    // several documents w is the one opened last.
    picture* open(int16_t width, int16_t height) {
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, height, width};
        p->paper_colour = 0xFFFFFF;
        pixels row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        EXPECT_TRUE(open_document_window(p));
        w = p->port;
        return p;
    }
    // A document in its window, current, with the floater tool chosen.
    picture* open_for_floater_tool(int16_t width, int16_t height) {
        picture* p = open(width, height);
        current_picture = p;
        set_current_tool(7);
        return p;
    }
    // Reads the whole canvas row by row into one vector, where pixel (x, y) is element y x width +
    // x. Comparing two of these compares mask bytes as well as colours.
    static pixels canvas_of(picture* p) {
        pixels out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    static uint32_t at(picture* p, int16_t x, int16_t y) {
        uint32_t v = 0;
        read_tile_row(&p->canvas, y, x, 1, &v);
        return v;
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    // Ends the recording as well as reading it: another call without start_recording() in between
    // gives an empty text.
    std::string recorded_text() {
        bytes b = recorder ? recorder->take() : bytes{};
        recorder.reset();
        return test_support::print_script_records(b);
    }
    // Compiles the text into record bytes and plays them. A failed assertion leaves just this
    // helper, not the test that called it, so the checks after the call still run.
    static void play(const std::string& text) {
        bool ok = false;
        bytes b = test_support::compile_script_text(text, &ok);
        ASSERT_TRUE(ok) << text;
        play_bytes(b);
    }
    // The bytes are held by value, so they stay alive until the playback is over. Playback moves
    // on one idle step at a time, and the limit of 100 makes a script that never ends fail here
    // and not hang.
    static void play_bytes(bytes b) {
        script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
        EXPECT_FALSE(playback().active);
    }
    static Point at_pixel(int16_t x, int16_t y) { return selection_test::at_pixel(x, y); }
    // Presses at the first point, moves through the others and releases. With no further points it
    // is a plain click.
    void drag(Point from, std::vector<Point> through, uint16_t modifiers = 0) {
        selection_test::drag_in(w, from, through, modifiers);
        reset_floater_adjuster();  // each drag a press of its own, never a double click
    }
    // A floater of the given size at (x, y), every pixel `value`, on top of the list.
    picture* add_floater(picture* doc, int16_t x, int16_t y, int16_t width, int16_t height, uint32_t value) {
        picture* f = new_picture(height, width);
        EXPECT_NE(f, nullptr);
        selection_test::fill_canvas(f, value);
        f->node.bounds = Rect{y, x, int16_t(y + height), int16_t(x + width)};
        f->opacity = 65535;
        f->item_masking_on = 1;
        // Inserting before the head's previous link would not do: this puts the floater after the
        // last entry, which is the top of the stack. The top byte of `value` is the floater's
        // mask, where 0 is opaque and 255 transparent, and item_masking_on makes presses respect
        // it.
        list_insert(doc->node.children.prev, &f->node.links);
        return f;
    }
    // A filled rectangle shape of the colour on top of the list; the shape buffers made.
    static shape_node* add_rectangle_shape(picture* doc, const Rect& r, uint32_t colour) {
        // The buffers must be there before the node is made, and the bounds are computed once the
        // shape has its form and colour. A test that uses this calls reset_shape_buffers() at its
        // end.
        EXPECT_TRUE(alloc_flatten_buffers());
        init_shape_raster_buffers();
        shape_node* s = make_shape_node(&r, shape_type_rectangle, 4, shape_filled);
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        s->fill_colour = colour;
        compute_shape_bounds(s);
        list_insert(doc->node.children.prev, &s->node.links);
        return s;
    }
    // Counts how often alert n is in the log; SetUp clears the log, so the count begins with the
    // test.
    int alerts(int16_t n) const {
        int k = 0;
        for (const auto& a : alert_log()) k += a.number == n;
        return k;
    }

    WindowPtr w = nullptr;
    std::unique_ptr<test_support::recorded_script> recorder;
};

TEST_F(floating, APlayedFloatMovesTheSelectedPixelsAndUndoStepsBackByteForByte) {
    picture* p = open(80, 60);
    const pixels before = canvas_of(p);
    // The recording is compared with this very text, so the lines must be in the exact form the
    // printer writes.
    const std::string script =
        "rectangle_selection top 10 left 10 bottom 30 right 40\n"
        "float_selection top 10 left 10 bottom 30 right 40 rectangular\n"
        "float_move_delta x 20 y 10\n"
        "drop_floating_selection masked\n"
        "delete_floating_selection\n";
    start_recording();
    play(script);
    EXPECT_EQ(recorded_text(), script);
    EXPECT_EQ(p->current_cruiser, nullptr);
    EXPECT_TRUE(list_is_empty(&p->node.children));
    const Rect source{10, 10, 30, 40}, moved{20, 30, 40, 60};
    for (int16_t y = 0; y < 60; ++y)
        for (int16_t x = 0; x < 80; ++x) {
            const uint32_t v = at(p, x, y), mask = pattern(x, y) & 0xFF000000u;
            uint32_t colour = pattern(x, y) & 0xFFFFFFu;
            // The moved area is tested first because the two overlap: columns 30 to 39 of rows 20
            // to 29 belong to both, and there the dropped pixels lie over the paper left behind. A
            // moved pixel comes from 20 to the left and 10 above.
            if (PtInRect(Point{y, x}, &moved)) colour = pattern(x - 20, y - 10) & 0xFFFFFFu;
            else if (PtInRect(Point{y, x}, &source)) colour = 0xFFFFFF;
            ASSERT_EQ(v, mask | colour) << x << "," << y;
        }
    // Four undos are enough to take back all that the five lines did, down to the mask bytes.
    for (int i = 0; i < 4; ++i) apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(list_is_empty(&p->node.children));
}

TEST_F(floating, RecordsHaveTheirIdsLengthsAndTextForms) {
    // A record starts with a 16-bit id and has its length at byte 4, counted with the 8-byte
    // header. Both float_move forms share id 32, and the length tells them apart: 8 + 4 x 2 = 16
    // for a rectangle, 8 + 2 x 2 = 12 for a delta.
    struct row {
        const char* text;
        uint16_t id;
        uint32_t length;
    } rows[] = {
        {"rectangle_selection top 1 left 2 bottom 3 right 4\n", 25, 16},
        {"deselect\n", 30, 8},
        {"float_selection top 1 left 2 bottom 3 right 4 rectangular option\n", 31, 18},
        {"float_move top 1 left 2 bottom 3 right 4\n", 32, 16},
        {"float_move_delta x 5 y -6\n", 32, 12},
        {"delete_floating_selection\n", 33, 8},
        {"drop_floating_selection masked\n", 34, 10},
        {"floating_duplicate_selection\n", 96, 8},
        {"drop_command\n", 89, 8},
    };
    for (const row& r : rows) {
        bool ok = false;
        bytes b = test_support::compile_script_text(r.text, &ok);
        ASSERT_TRUE(ok) << r.text;
        ASSERT_GE(b.size(), 8u);
        EXPECT_EQ(be::get16(&b[0]), r.id) << r.text;
        EXPECT_EQ(be::get32(&b[4]), r.length) << r.text;
        EXPECT_EQ(test_support::print_script_records(b), r.text);
    }
    bool ok = true;
    // The two words have a fixed order. Here "rectangular" comes after "option", where the reader
    // no longer looks for it, so it is left over as extra text.
    test_support::compile_script_text("float_selection top 1 left 2 bottom 3 right 4 option rectangular\n", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(parse_error(), parse_extra_text);
    // Any non-zero low byte of the flag word prints masked.
    bytes drop{0, 34, 0, 0, 0, 0, 0, 10, 0, 1};
    EXPECT_EQ(test_support::print_script_records(drop), "drop_floating_selection masked\n");
    // The flag word is now 0x0100: it isn't zero, but its low byte is, and that byte alone
    // decides.
    drop[8] = 1;
    drop[9] = 0;
    EXPECT_EQ(test_support::print_script_records(drop), "drop_floating_selection\n");
}

TEST_F(floating, PlayedRectanglesArePushedIntoThePictureAndTheRectangleMoveRecordsItsDelta) {
    picture* p = open(80, 60);
    // Both rectangle sides are cut to the picture, 80 wide and 60 high.
    play("rectangle_selection top -5 left 0 bottom 100 right 200\n");
    EXPECT_EQ(p->node.bounds, (Rect{0, 0, 60, 80}));
    play("rectangle_selection top 0 left 0 bottom 20 right 30\nfloat_selection top 0 left 0 bottom 20 right 30 rectangular\n");
    ASSERT_NE(p->current_cruiser, nullptr);
    start_recording();
    // The target is 20 by 20 while the floater is 30 wide: only the top left corner counts, and
    // the size is kept. From (0, 0) to (20, 10) makes the recorded delta, and the picture's
    // selection rectangle moves along with the floater.
    play("float_move top 10 left 20 bottom 30 right 40\n");
    EXPECT_EQ(recorded_text(), "float_move_delta x 20 y 10\n");
    EXPECT_EQ(p->current_cruiser->bounds, (Rect{10, 20, 30, 50}));
    EXPECT_EQ(p->node.bounds, (Rect{10, 20, 30, 50}));
    apply_undo(false);
    EXPECT_EQ(p->current_cruiser->bounds, (Rect{0, 0, 20, 30}));
}

TEST_F(floating, PlayedRecordsThatFindNothingChangeNothing) {
    picture* p = open(80, 60);
    const pixels before = canvas_of(p);
    // An inverted rectangle selects and floats nothing; a drop without a floater drops nothing.
    start_recording();
    // Top 30 lies below bottom 10, so the rectangle is empty. The commands must end quietly: no
    // record, no undo step, no changed pixel.
    play("rectangle_selection top 30 left 30 bottom 10 right 10\n");
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
    play("float_selection top 30 left 30 bottom 10 right 10 rectangular\n");
    EXPECT_EQ(p->current_cruiser, nullptr);
    drop_floating_pixels(p, true);
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

TEST_F(floating, PlayedCoordinatesMapIntoTheSelection) {
    picture* p = open(300, 260);
    p->node.bounds = Rect{50, 50, 150, 250};
    current_picture = p;
    mark_selection_present();
    // The reference square of 100 by 100 is laid over the selection, 200 wide and 100 high from
    // (50, 50). So x doubles and y keeps its scale: left 50 + 2 x 10 = 70, right 50 + 2 x 30 =
    // 110, top 50 + 10 = 60.
    play("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n"
         "rectangle_selection top 10 left 10 bottom 20 right 30\n");
    EXPECT_EQ(p->node.bounds, (Rect{60, 70, 70, 110}));
    playback_record r{};
    // Distances are halved here, and a half is rounded up, not away from zero: -3 gives -1.5 and
    // then -1, 7 gives 3.5 and then 4.
    set_point_mapping(&r, Rect{0, 0, 100, 100}, Rect{0, 0, 50, 50});
    int16_t d = -3;
    map_delta_h(&r, &d);
    EXPECT_EQ(d, -1);
    d = 7;
    map_delta_v(&r, &d);
    EXPECT_EQ(d, 4);
}

TEST_F(floating, FloatingARectangleAtTheEdgeCoversTheClampedRectangleWithAnOpaqueMask) {
    picture* p = open(80, 60);
    current_picture = p;
    p->node.bounds = Rect{50, 70, 90, 120};
    mark_selection_present();
    // The second argument asks for the rectangle and not the friskets, the third whether a copy
    // stays behind. With false the place left is painted with the paper colour, as the last check
    // shows, while its mask bytes stay.
    ASSERT_TRUE(float_selection_pixels(p, true, false));
    picture* f = as_picture(p->current_cruiser);
    ASSERT_NE(f, nullptr);
    // The selection reached to row 90 and column 120; what is left inside the picture of 80 by 60
    // is 10 by 10.
    EXPECT_EQ(f->node.bounds, (Rect{50, 70, 60, 80}));
    EXPECT_EQ(p->node.bounds, (Rect{50, 70, 60, 80}));
    EXPECT_EQ(f->width, 10);
    EXPECT_EQ(f->height, 10);
    for (int16_t y = 0; y < 10; ++y)
        for (int16_t x = 0; x < 10; ++x) {
            EXPECT_EQ(at(f, x, y) >> 24, 0u);
            EXPECT_EQ(at(f, x, y) & 0xFFFFFF, pattern(70 + x, 50 + y) & 0xFFFFFF);
        }
    EXPECT_EQ(at(p, 75, 55), (pattern(75, 55) & 0xFF000000u) | 0xFFFFFF);
}

TEST_F(floating, FloatingFrisketsAddsTheMarginAndKeepsTheDocumentsMask) {
    picture* p = open(80, 60);
    current_picture = p;
    // The margin is in 16.16 fixed point, so this is 4 pixels on each side of the outline.
    prefs().floater_margin = 4 << 16;
    frisket* f = selection_test::rectangle(10.5, 12, 20, 30);
    ASSERT_NE(f, nullptr);
    selection_test::append(&p->frisket_list, f);
    p->mask_bounds = Rect{};
    ASSERT_TRUE(float_selection_pixels(p, false, false));
    picture* c = as_picture(p->current_cruiser);
    ASSERT_NE(c, nullptr);
    // 10.5 - 4 floors to 6, 20 + 4 = 24; 12 - 4 = 8, 30 + 4 = 34.
    EXPECT_EQ(c->node.bounds, (Rect{8, 6, 34, 24}));
    // The floater starts at (6, 8), so its pixel (3, 5) is document pixel (9, 13). A frisket
    // floater carries the document's mask there, where a rectangle floater would have an opaque 0.
    EXPECT_EQ(at(c, 3, 5) >> 24, pattern(9, 13) >> 24);
    EXPECT_EQ(list_count(&c->frisket_list), 1);
    // A frisket near the edge: the floater is clamped to the picture.
    float_selection_pixels(p, false, false);
    // Two undos, one for each of the two floats made above.
    apply_undo(false);
    apply_undo(false);
    EXPECT_TRUE(list_is_empty(&p->node.children));
    frisket* edge = selection_test::rectangle(70, 50, 79, 59);
    selection_test::append(&p->frisket_list, edge);
    // The first frisket is unlinked before it is disposed of, so the list never points at a freed
    // one, and the next float sees the edge frisket alone.
    list_remove(&f->links);
    dispose_frisket(f);
    ASSERT_TRUE(float_selection_pixels(p, false, false));
    // With the margin of 4 the outline would cover rows 46 to 63 and columns 66 to 83, which is
    // cut to the picture's 60 and 80.
    EXPECT_EQ(p->current_cruiser->bounds, (Rect{46, 66, 60, 80}));
}

TEST_F(floating, LeavingACopyKeepsThePixelsAndWithoutUndoNothingFloats) {
    picture* p = open(80, 60);
    current_picture = p;
    const pixels before = canvas_of(p);
    p->node.bounds = Rect{5, 5, 25, 25};
    mark_selection_present();
    // With the third argument true the canvas isn't touched at all; the floater is made from a
    // copy of its pixels.
    ASSERT_TRUE(float_selection_pixels(p, true, true));
    EXPECT_EQ(canvas_of(p), before);
    apply_undo(false);
    EXPECT_TRUE(list_is_empty(&p->node.children));
    EXPECT_EQ(canvas_of(p), before);
    // No undo record: alert 249, nothing floated or recorded.
    p->node.bounds = Rect{5, 5, 25, 25};
    mark_selection_present();
    // Floating changes the canvas, so it is given up before anything happens when no undo record
    // can be had. The checks below cover each thing that could have been left half done: floater,
    // pixels and script.
    p->no_undo = 1;
    start_recording();
    alert_log_clear();
    EXPECT_FALSE(float_selection_pixels(p, true, false));
    EXPECT_EQ(alerts(249), 1);
    EXPECT_EQ(p->current_cruiser, nullptr);
    EXPECT_TRUE(list_is_empty(&p->node.children));
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(recorded_text(), "");
}

TEST_F(floating, EditFloatUndoRedoAndDropWithAndWithoutTheMask) {
    picture* p = open(80, 60);
    current_picture = p;
    // Sums up the selection as one number: 0 for none, 1 for a rectangle, 2 for a floating
    // selection.
    auto kind = [p]() {
        bool r = false, f = false;
        bool any = get_selection_kind(p, &r, &f);
        return !any ? 0 : f ? 2 : 1;
    };
    p->node.bounds = Rect{10, 10, 20, 20};
    mark_selection_present();
    do_menu_command(pack_menu_choice(187, 13), 0);
    EXPECT_EQ(kind(), 2);
    // Undo leaves nothing selected; the rectangle that was floated does not come back as a
    // selection.
    apply_undo(false);
    EXPECT_EQ(kind(), 0);
    apply_redo();
    EXPECT_EQ(kind(), 2);
    // Drop with the setting off: the canvas keeps its mask bytes.
    start_recording();
    do_menu_command(pack_menu_choice(187, 14), 0);
    EXPECT_EQ(recorded_text(), "drop_command\n");
    EXPECT_EQ(kind(), 0);
    EXPECT_TRUE(list_is_empty(&p->node.children));
    EXPECT_EQ(at(p, 12, 12), pattern(12, 12));
    // With it on the masks unite (the floater's 0 wins).
    p->node.bounds = Rect{10, 10, 20, 20};
    mark_selection_present();
    do_menu_command(pack_menu_choice(187, 13), 0);
    // The setting alone makes the difference between this drop and the one above: the floater's
    // mask is 0, so the document's mask byte at (12, 12) becomes 0, while (30, 30), outside the
    // floater, keeps its own.
    floater_commands().drop_with_mask_value = 1;
    do_menu_command(pack_menu_choice(187, 14), 0);
    EXPECT_EQ(at(p, 12, 12), pattern(12, 12) & 0xFFFFFFu);
    EXPECT_EQ(at(p, 30, 30), pattern(30, 30));
    // Undo brings the floater and the mask back.
    apply_undo(false);
    EXPECT_EQ(at(p, 12, 12) >> 24, pattern(12, 12) >> 24);
    EXPECT_EQ(list_count(&p->node.children), 1);
    EXPECT_EQ(kind(), 2);
}

// Edit > Float floats what is selected: a rectangle selection on a picture that holds
// friskets out of the selection floats the rectangle, with its opaque mask.
TEST_F(floating, EditFloatFloatsTheRectangleOfAPictureWithFriskets) {
    picture* p = open(80, 60);
    current_picture = p;
    // The last argument, 0, leaves the frisket without flags, so it is not selected and the
    // rectangle set below is the one selection there is.
    frisket* outline = selection_test::rectangle(40, 30, 60, 50, 0);
    ASSERT_NE(outline, nullptr);
    selection_test::append(&p->frisket_list, outline);
    p->node.bounds = Rect{10, 10, 20, 25};
    mark_selection_present();
    do_menu_command(pack_menu_choice(187, 13), 0);
    ASSERT_NE(p->current_cruiser, nullptr);
    picture* f = as_picture(p->current_cruiser);
    EXPECT_EQ(f->node.bounds, (Rect{10, 10, 20, 25}));
    EXPECT_EQ(at(f, 0, 0), pattern(10, 10) & 0xFFFFFFu);
    // The floater starts at (10, 10), so its last pixel (14, 9) is document pixel (24, 19). The
    // mask byte is 0 in both checks.
    EXPECT_EQ(at(f, 14, 9), pattern(24, 19) & 0xFFFFFFu);
}

TEST_F(floating, TheFloaterToolPicksThroughMasksAndDragsInOneStep) {
    picture* p = open(120, 100);
    current_picture = p;
    set_current_tool(7);
    picture* below = add_floater(p, 10, 10, 40, 40, 0x00112233);
    picture* above = add_floater(p, 20, 20, 40, 40, 0xFF445566);  // transparent: mask 255
    // A press on the transparent part selects the one below.
    drag(at_pixel(25, 25), {});
    EXPECT_EQ(p->current_cruiser, &below->node);
    EXPECT_EQ(below->node.selected, 1);
    EXPECT_EQ(above->node.selected, 0);
    // A click-release records the pick by its place in the list, and moves nothing.
    const std::string picked = "item_selection_path size 6\n  string_data  (0#)~~\n";
    start_recording();
    // Three pixels are within the distance a click may wander, so the release counts as a click
    // and not as a move.
    drag(at_pixel(25, 25), {at_pixel(28, 28)});
    EXPECT_EQ(recorded_text(), picked);
    EXPECT_EQ(below->node.bounds, (Rect{10, 10, 50, 50}));
    // Beyond 5 pixels the drag moves by the whole distance, one record, one undo step.
    start_recording();
    // The first step, 2 pixels, is still too short to start a drag. Once it starts, the move is
    // measured from the press and not from where it began to count: 45 - 25 = 20 and 30 - 25 = 5.
    drag(at_pixel(25, 25), {at_pixel(27, 25), at_pixel(45, 30)});
    EXPECT_EQ(recorded_text(), picked + "float_move_delta x 20 y 5\n");
    EXPECT_EQ(below->node.bounds, (Rect{15, 30, 55, 70}));
    apply_undo(false);
    EXPECT_EQ(below->node.bounds, (Rect{10, 10, 50, 50}));
    // Shift-press on the selected one unselects only it.
    above->item_masking_on = 0;  // now hit anywhere
    // This point lies in the upper floater alone, as the lower one ends at 50. In the same way
    // (12, 12) below hits just the lower one.
    drag(at_pixel(55, 55), {}, shiftKey);
    EXPECT_EQ(above->node.selected, 1);
    EXPECT_EQ(below->node.selected, 1);
    drag(at_pixel(12, 12), {}, shiftKey);
    EXPECT_EQ(below->node.selected, 0);
    EXPECT_EQ(above->node.selected, 1);
    EXPECT_EQ(p->current_cruiser, &above->node);
    // A rubber band from empty space selects what it overlaps.
    drag(at_pixel(100, 95), {at_pixel(5, 5)});
    EXPECT_EQ(below->node.selected, 1);
    EXPECT_EQ(above->node.selected, 1);
    // Select All selects every row.
    drag(at_pixel(110, 95), {});
    EXPECT_FALSE(any_floater_selected(&p->node));
    do_menu_command(pack_menu_choice(187, 10), 0);
    EXPECT_EQ(below->node.selected, 1);
    EXPECT_EQ(above->node.selected, 1);
}

// A recorded pick, drag and opacity change of the floater behind replays onto that floater,
// though another is selected when the replay starts; the replay records the same bytes again.
TEST_F(floating, APickedMovedAndFadedFloaterReplaysOntoTheSameFloater) {
    picture* p = open_for_floater_tool(120, 100);
    picture* back = add_floater(p, 10, 10, 40, 40, 0x00112233);
    picture* front = add_floater(p, 60, 40, 30, 30, 0x00445566);
    // Puts places and opacities back by hand and not with undo, and selects the front floater, so
    // that a replay that forgot to pick the back one would move and fade the wrong floater.
    auto start = [&] {
        back->node.bounds = Rect{10, 10, 50, 50};
        back->opacity = front->opacity = 65535;
        select_floater(p, &front->node, false, false);
    };
    start();
    start_recording();
    // The drag goes 15 to the right and 10 down, which takes the back floater from (10, 10) to
    // (25, 20).
    drag(at_pixel(15, 15), {at_pixel(22, 15), at_pixel(30, 25)});
    EventRecord e{};
    e.what = keyDown;
    // The digit sets the opacity of the selected floater: 5 stands for one half, 0x8000 of 65535.
    e.message = '5';
    handle_key_down(&e);
    const bytes recorded = recorder->take();
    recorder.reset();
    EXPECT_EQ(back->node.bounds, (Rect{20, 25, 60, 65}));
    EXPECT_EQ(back->opacity, 0x8000);
    EXPECT_EQ(front->opacity, 65535);
    EXPECT_EQ(front->node.bounds, (Rect{40, 60, 70, 90}));

    // Back to the start with the front one selected, then the replay.
    start();
    start_recording();
    play_bytes(recorded);
    const bytes again = recorder->take();
    recorder.reset();
    EXPECT_EQ(back->node.bounds, (Rect{20, 25, 60, 65}));
    EXPECT_EQ(back->opacity, 0x8000);
    EXPECT_EQ(front->node.bounds, (Rect{40, 60, 70, 90}));
    EXPECT_EQ(front->opacity, 65535);
    EXPECT_EQ(p->current_cruiser, &back->node);
    // The replay was itself recorded. Equal bytes mean that the pick, the move and the opacity
    // were each written once again, with nothing added by the playback.
    EXPECT_EQ(again, recorded);
}

// Option-dragging a floater drags a copy that keeps its outline, feather and mask rectangle,
// and leaves the floater where it was; Undo takes the moved copy away in one step.
TEST_F(floating, AnOptionDragMovesAFullCopyInOneUndoStep) {
    picture* p = open_for_floater_tool(120, 100);
    p->node.bounds = Rect{10, 10, 30, 30};
    mark_selection_present();
    // Floating a rectangle gives the floater an outline frisket, which the copy has to carry as
    // well. The feather and mask rectangle set below are marks to look for in the copy.
    ASSERT_TRUE(float_selection_pixels(p, true, false));
    picture* f = as_picture(p->current_cruiser);
    f->feather_applied = 1;
    f->feather = 3 << 16;
    f->mask_bounds = Rect{2, 2, 18, 18};
    const int undos = list_count(&p->undo_list);
    drag(at_pixel(15, 15), {at_pixel(22, 15), at_pixel(35, 25)}, optionKey);
    ASSERT_EQ(list_count(&p->node.children), 2);
    // The cast from a list link to its cruiser relies on the links being the first member of
    // cruiser. The last entry is the top of the stack, where the copy is put.
    picture* copy = as_picture(reinterpret_cast<cruiser*>(p->node.children.prev));
    EXPECT_EQ(f->node.bounds, (Rect{10, 10, 30, 30}));
    EXPECT_EQ(copy->node.bounds, (Rect{20, 30, 40, 50}));
    EXPECT_EQ(p->current_cruiser, &copy->node);
    EXPECT_EQ(list_count(&copy->frisket_list), list_count(&f->frisket_list));
    EXPECT_EQ(list_count(&copy->frisket_list), 1);
    EXPECT_EQ(copy->feather_applied, 1);
    EXPECT_EQ(copy->feather, 3 << 16);
    EXPECT_EQ(copy->mask_bounds, (Rect{2, 2, 18, 18}));
    // Copying and moving together add one undo record, so a single undo removes the copy, and redo
    // brings it back at its moved place and not on top of the original.
    EXPECT_EQ(list_count(&p->undo_list), undos + 1);
    apply_undo(false);
    ASSERT_EQ(list_count(&p->node.children), 1);
    EXPECT_EQ(f->node.bounds, (Rect{10, 10, 30, 30}));
    apply_redo();
    ASSERT_EQ(list_count(&p->node.children), 2);
    EXPECT_EQ(as_picture(reinterpret_cast<cruiser*>(p->node.children.prev))->node.bounds, (Rect{20, 30, 40, 50}));
}

// The rubber band takes the members of an open group one by one and a closed group whole,
// and records what it selected.
TEST_F(floating, TheRubberBandEntersOpenGroupsAndTakesClosedOnesWhole) {
    picture* p = open_for_floater_tool(120, 100);
    // Adds an opaque 20 by 20 member at (x, y) on top of the group's list. The group's own bounds
    // don't follow by themselves, which is why update_group_bounds() is called once the members
    // are in.
    auto member_of = [](cruiser* g, int16_t x, int16_t y) {
        picture* m = new_picture(20, 20);
        selection_test::fill_canvas(m, 0x00808080);
        m->node.bounds = Rect{y, x, int16_t(y + 20), int16_t(x + 20)};
        m->opacity = 65535;
        list_insert(g->children.prev, &m->node.links);
        return m;
    };
    group_cruiser* open_group = new_group_cruiser();
    group_cruiser* closed_group = new_group_cruiser();
    ASSERT_TRUE(open_group && closed_group);
    list_insert(p->node.children.prev, &open_group->links);
    list_insert(p->node.children.prev, &closed_group->links);
    open_group->open = 1;
    picture* near = member_of(open_group, 10, 10);
    picture* far = member_of(open_group, 60, 60);
    picture* inside = member_of(closed_group, 90, 10);
    update_group_bounds(open_group);
    update_group_bounds(closed_group);
    start_recording();
    // The band covers 5 to 35 both ways: it meets the member at 10 to 30 and misses the one at 60.
    // The open group itself must not become selected.
    drag(at_pixel(5, 5), {at_pixel(35, 35)});
    EXPECT_EQ(near->node.selected, 1);
    EXPECT_EQ(far->node.selected, 0);
    EXPECT_EQ(open_group->selected, 0);
    EXPECT_EQ(p->current_cruiser, &near->node);
    // The path goes down a level: entry 0 of the picture's list is the open group, and entry 0
    // inside it is the member picked.
    EXPECT_EQ(recorded_text(), "item_selection_path size 10\n  string_data  (0*(0#))~~\n");
    // Shift keeps what was selected and adds to it. The closed group is taken as a whole, so its
    // member inside stays unselected.
    drag(at_pixel(85, 5), {at_pixel(115, 35)}, shiftKey);
    EXPECT_EQ(closed_group->selected, 1);
    EXPECT_EQ(inside->node.selected, 0);
    EXPECT_EQ(near->node.selected, 1);
}

// A shape moved with the floater tool, dragged or nudged, takes its points along: it shows
// and is hit where it went, and Undo puts the points back.
TEST_F(floating, AMovedShapeTakesItsPointsAlong) {
    picture* p = open_for_floater_tool(120, 100);
    shape_node* s = add_rectangle_shape(p, Rect{10, 10, 40, 40}, 0x0000FF);
    ASSERT_NE(s, nullptr);
    // The drag goes 25 right and 15 down. The shape is drawn and hit through its points, so those
    // must move with the bounds: the first one from (10, 10) to (35, 25), in 16.16 fixed point.
    drag(at_pixel(20, 20), {at_pixel(27, 20), at_pixel(45, 35)});
    EXPECT_EQ(shape_points(s)[0].x, 35 << 16);
    EXPECT_EQ(shape_points(s)[0].y, 25 << 16);
    EXPECT_EQ(find_floater_at_point(p, at_pixel(60, 50)), &s->node);
    EXPECT_EQ(find_floater_at_point(p, at_pixel(15, 15)), nullptr);
    // The window must be redrawn before its pixels are read, or they would still show the shape in
    // its old place.
    run_updates();
    auto blue = [this](int16_t x, int16_t y) {
        const uint32_t shown = ui_test::window_pixel(w, at_pixel(x, y));  // dithered
        return (shown & 0xFFFF00) == 0 && (shown & 0xFF) > 0xF0;
    };
    EXPECT_TRUE(blue(60, 50));
    EXPECT_FALSE(blue(15, 15));
    // The arrows nudge it a pixel right and back.
    for (uint32_t arrow : {29u, 28u}) {
        EventRecord e{};
        e.what = keyDown;
        e.message = arrow;
        handle_key_down(&e);
        // The nudges are read from the points and from the fixed-point bounds, since both are
        // stored and have to agree: 35 to 36 with key 29, the right arrow, and back to 35 with key
        // 28.
        EXPECT_EQ(shape_points(s)[0].x, (arrow == 29 ? 36 : 35) << 16);
        EXPECT_EQ(s->fixed_bounds[0], (arrow == 29 ? 36 : 35) << 16);
    }
    // One undo returns the shape to 10, so the two nudges count as part of the drag's step.
    apply_undo(false);
    EXPECT_EQ(shape_points(s)[0].x, 10 << 16);
    EXPECT_EQ(shape_points(s)[0].y, 10 << 16);
    EXPECT_EQ(find_floater_at_point(p, at_pixel(15, 15)), &s->node);
    reset_shape_buffers();
}

// A dropped shape is painted into the canvas where it stands, by every entry of the drop;
// Undo takes the paint away and brings the shape back.
TEST_F(floating, ADroppedShapeIsPaintedAndUndoBringsItBack) {
    picture* p = open_for_floater_tool(120, 100);
    const pixels before = canvas_of(p);
    // Each entry is another way to drop the selected shape. All run on the same shape, so each
    // round must end with it back in the list and the canvas as it was, or the next would start
    // from a wrong state.
    const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"Edit > Drop", [] { do_menu_command(pack_menu_choice(187, 14), 0); }},
        {"command-shift D",
         [] {
             EventRecord e{};
             e.what = keyDown;
             e.message = 'D';
             e.modifiers = cmdKey | shiftKey;
             handle_key_down(&e);
         }},
        {"drop_command", [] { play("drop_command\n"); }},
        {"drop_all", [] { play("drop_all\n"); }},
    };
    shape_node* s = add_rectangle_shape(p, Rect{10, 20, 40, 60}, 0x0000FF);
    ASSERT_NE(s, nullptr);
    // The fill is dithered over the canvas: blue within one step.
    auto blue = [p](int16_t x, int16_t y) { return (at(p, x, y) & 0xFFFF00) == 0 && (at(p, x, y) & 0xFF) >= 0xFE; };
    for (const auto& [name, drop] : entries) {
        SCOPED_TRACE(name);
        // The round before has deselected the picture, and a drop takes what is selected, so the
        // shape is chosen anew each time.
        select_floater(p, &s->node, false, false);
        drop();
        EXPECT_TRUE(list_is_empty(&p->node.children));
        EXPECT_TRUE(blue(30, 20));
        // The shape covers columns 20 to 59 and rows 10 to 39, so this is its last pixel, and
        // column 61 below lies outside it.
        EXPECT_TRUE(blue(59, 39));
        EXPECT_EQ(at(p, 61, 20), pattern(61, 20));
        EXPECT_EQ(at(p, 30, 20) >> 24, pattern(30, 20) >> 24);  // the mask bytes stay
        apply_undo(false);
        ASSERT_EQ(list_count(&p->node.children), 1);
        // Compares the address: undo must bring back the very same node, since `s` is used again
        // in the next round.
        EXPECT_EQ(p->node.children.next, &s->node.links);
        EXPECT_EQ(canvas_of(p), before);
        deselect_picture(p);
    }
    reset_shape_buffers();
}

// The dropper takes the colour the window shows, a shape's fill included.
TEST_F(floating, TheDropperPicksTheColourOfAShape) {
    picture* p = open(120, 100);
    current_picture = p;
    shape_node* s = add_rectangle_shape(p, Rect{10, 20, 40, 60}, 0x0000FF);
    ASSERT_NE(s, nullptr);
    set_current_tool(5);
    // The canvas under this point holds pattern(30, 20), whose blue is 0x40. A picked blue of 0xFE
    // or more can therefore come only from the shape above it.
    drag(at_pixel(30, 20), {});
    const uint32_t picked = current_colors().current_color;
    EXPECT_TRUE((picked & 0xFFFF00) == 0 && (picked & 0xFF) >= 0xFE) << std::hex << picked;
    reset_shape_buffers();
}

TEST_F(floating, ADraggedFloaterSnapsAnEdgeToAShownGuide) {
    picture* p = open(120, 100);
    current_picture = p;
    set_current_tool(7);
    picture* f = add_floater(p, 10, 10, 20, 20, 0x00112233);
    // One vertical guide at x 60 and no horizontal one, shown as long as this object lives.
    selection_test::shown_guides guides(p, {60}, {});
    // Its right edge would come to 58: two pixels from the guide, so it lands on it.
    start_recording();
    // The pointer moves 28, which would put the right edge at 58. Snapping adds 2, so the edge
    // lands on 60, and the record holds the distance really moved, 30, for a replay without
    // guides.
    drag(at_pixel(15, 15), {at_pixel(22, 15), at_pixel(43, 15)});
    EXPECT_EQ(f->node.bounds, (Rect{10, 40, 30, 60}));
    EXPECT_EQ(recorded_text(), "item_selection_path size 6\n  string_data  (0#)~~\nfloat_move_delta x 30 y 0\n");
    // A rubber band's corner snaps too: pulled to 57 it ends on the guide at 60, short of a
    // floater ending at 59.
    picture* g = add_floater(p, 55, 70, 5, 5, 0x00445566);
    // The floater covers columns 55 to 59. Pulled to 57, the band would touch it, but its corner
    // jumps to 60 and misses it. At 52 the guide is 8 pixels away, too far to pull, and the band
    // takes the floater.
    drag(at_pixel(110, 95), {at_pixel(57, 72)});
    EXPECT_EQ(g->node.selected, 0);
    drag(at_pixel(110, 95), {at_pixel(52, 72)});
    EXPECT_EQ(g->node.selected, 1);
}

TEST_F(floating, AStrokedShapeIsHitOnItsStrokeAndAFilledOneInsideItsFill) {
    picture* p = open(120, 100);
    current_picture = p;
    set_current_tool(7);
    ASSERT_TRUE(alloc_flatten_buffers());
    picture* below = add_floater(p, 0, 0, 80, 80, 0x00112233);
    const Rect r{10, 10, 50, 50};
    shape_node* s = make_shape_node(&r, shape_type_rectangle, 4, 0);
    ASSERT_NE(s, nullptr);
    s->shape_flags = shape_stroked;
    s->stroke_width = 2 << 16;
    list_insert(p->node.children.prev, &s->node.links);
    struct row {
        uint32_t flags;
        int16_t x, y;
        bool shape;
    } rows[] = {
        {shape_stroked, 30, 30, false},  // inside a frame: the floater below
        {shape_stroked, 10, 30, true},   // on the frame's left side
        {shape_filled, 30, 30, true},
        {shape_filled, 55, 30, false},   // in the bounds' margin, outside the fill
    };
    for (const row& c : rows) {
        s->shape_flags = c.flags;
        // The bounds are set by hand, 10 pixels wider on the right than the shape's own edge at
        // 50, so that x 55 tests a point that is inside the bounds but outside the fill.
        s->node.bounds = Rect{8, 8, 52, 60};
        EXPECT_EQ(find_floater_at_point(p, at_pixel(c.x, c.y)), c.shape ? &s->node : &below->node)
            << c.flags << " " << c.x;
    }
    // Through the tool's press: the frame's side picks the shape, its inside the floater.
    s->shape_flags = shape_stroked;
    // A press is judged by the same rule as the direct search: the stroke lies around the side at
    // x 10, while (30, 30) is empty inside a frame that has no fill.
    drag(at_pixel(10, 30), {});
    EXPECT_EQ(p->current_cruiser, &s->node);
    drag(at_pixel(30, 30), {});
    EXPECT_EQ(p->current_cruiser, &below->node);
    reset_shape_buffers();
}

TEST_F(floating, AClosedGroupIsSelectedThroughItsMember) {
    picture* p = open(120, 100);
    current_picture = p;
    set_current_tool(7);
    group_cruiser* g = new_group_cruiser();
    ASSERT_NE(g, nullptr);
    list_insert(p->node.children.prev, &g->links);
    picture* member = new_picture(20, 20);
    selection_test::fill_canvas(member, 0x00808080);
    member->node.bounds = Rect{10, 10, 30, 30};
    member->opacity = 65535;
    list_insert(g->children.prev, &member->node.links);
    update_group_bounds(g);
    // The press lands on the member, but the group is closed, so the group itself becomes current.
    // In an open group the member would be picked.
    drag(at_pixel(15, 15), {});
    EXPECT_EQ(p->current_cruiser, g);
    EXPECT_EQ(g->selected, 1);
}

TEST_F(floating, TheRightArrowNudgesTheFloatingSelectionByOnePixelAndRecordsIt) {
    picture* p = open(80, 60);
    current_picture = p;
    p->node.bounds = Rect{10, 10, 20, 20};
    mark_selection_present();
    ASSERT_TRUE(float_selection_pixels(p, true, false));
    start_recording();
    EventRecord e{};
    e.what = keyDown;
    // Character 29 is the right arrow. The nudge is recorded in the same form as a drag, and the
    // picture's selection rectangle moves along with the floater.
    e.message = 29;
    handle_key_down(&e);
    EXPECT_EQ(recorded_text(), "float_move_delta x 1 y 0\n");
    EXPECT_EQ(p->current_cruiser->bounds, (Rect{10, 11, 20, 21}));
    EXPECT_EQ(p->node.bounds, (Rect{10, 11, 20, 21}));
}

TEST_F(floating, GeneratedMaskValuesBySource) {
    // Source 2 averages the differences of the three channels; 4 weighs red, green and blue by 30,
    // 59 and 11 hundredths; 6 takes ten times the difference from the brush colour, held to 255,
    // so 2 gives 20, 25 gives 250 and 26 is already full. Fractions are cut off: 59 x 255 / 100 =
    // 150.
    struct row {
        uint16_t source;
        uint32_t pixel, source_pixel;
        uint8_t grain;
        uint32_t brush;
        uint8_t want;
    } rows[] = {
        {1, 0x00FFFFFF, 0, 77, 0, 77},             // the grain value, the pixel playing no part
        {2, 0x00102030, 0x00203010, 0, 0, 21},     // (16 + 16 + 32) / 3, truncated
        {2, 0x00000000, 0x00FFFFFF, 0, 0, 255},
        {3, 0x00000000, 0x7F123456, 0, 0, 0x7F},   // the source pixel's mask byte
        {4, 0x00FF0000, 0, 0, 0, 76},              // 30 x 255 / 100
        {4, 0x0000FF00, 0, 0, 0, 150},
        {4, 0x000000FF, 0, 0, 0, 28},
        {4, 0xAAFFFFFF, 0, 0, 0, 255},             // the mask byte plays no part
        {5, 0x00FFFFFF, 0x0000FF00, 0, 0, 150},    // the source pixel's luminance
        {6, 0x00102030, 0, 0, 0x102030, 0},        // exactly the brush colour: inside
        {6, 0x00102030, 0, 0, 0x10202E, 20},
        {6, 0x00102030, 0, 0, 0x292030, 250},      // a difference of 25
        {6, 0x00102030, 0, 0, 0x2A2030, 255},      // 26
    };
    for (const row& r : rows)
        EXPECT_EQ(generated_mask_value(r.source, r.pixel, r.source_pixel, r.grain, r.brush), r.want) << r.source;
}

TEST_F(floating, PlayedGenerateMaskWritesOnlyTheMaskAndUndoRestoresIt) {
    picture* p = open(40, 30);
    current_picture = p;
    reset_mask_commands();
    const pixels before = canvas_of(p);
    start_recording();
    // Without a clone source the clone sources become the luminance.
    play("generate_mask 2 inverted\n");
    // Source 2 needs a clone source and there is none, so source 4 is used, and the record names
    // the one used and not the one asked for.
    EXPECT_EQ(recorded_text(), "generate_mask 4 inverted\n");
    for (int16_t y = 0; y < 30; y += 7)
        for (int16_t x = 0; x < 40; x += 5) {
            const uint32_t v = at(p, x, y), was = pattern(x, y);
            EXPECT_EQ(v & 0xFFFFFF, was & 0xFFFFFF);
            // Inverted means 255 less the value, taken from the pixel's colour before the command.
            EXPECT_EQ(v >> 24, 255u - generated_mask_value(4, was, 0, 0, 0));
        }
    EXPECT_EQ(p->mask_changed, 1);
    EXPECT_EQ(p->mask_bounds, (Rect{0, 0, 30, 40}));
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
    // A source outside 1 to 6 is refused by the reader and by the player.
    bool ok = true;
    test_support::compile_script_text("generate_mask 7\n", &ok);
    EXPECT_FALSE(ok);
    // A record written by hand, since the reader would refuse to compile it: id 104, length 12,
    // then source 9 and a flag word of 0.
    bytes bad{0, 104, 0, 0, 0, 0, 0, 12, 0, 9, 0, 0};
    script_session* s = open_memory_session(bad.data(), uint32_t(bad.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    for (int i = 0; i < 20 && playback().active; ++i) playback_idle_step();
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(floating, InvertAndClearThroughTheMenuAndKeysAreOneUndoStepEach) {
    picture* p = open(40, 30);
    current_picture = p;
    const pixels before = canvas_of(p);
    start_recording();
    do_menu_command(pack_menu_choice(164, 5), 0);
    // Inverting flips all bits of the mask byte, so doing it twice gives back the first canvas
    // exactly.
    EXPECT_EQ(at(p, 3, 4), pattern(3, 4) ^ 0xFF000000u);
    EventRecord e{};
    e.what = keyDown;
    e.message = 'I';
    e.modifiers = cmdKey | shiftKey;
    handle_key_down(&e);
    EXPECT_EQ(canvas_of(p), before);
    // The event keeps its command and shift modifiers from the press before.
    e.message = 'C';
    handle_key_down(&e);
    EXPECT_EQ(at(p, 3, 4), pattern(3, 4) | 0xFF000000u);
    EXPECT_EQ(recorded_text(), "invert_the_mask\ninvert_the_mask\ndeselect\nclear_the_mask\n");
    // The two inversions had cancelled each other out, so undoing just the clearing is enough to
    // reach the first canvas.
    apply_undo(false);
    EXPECT_EQ(canvas_of(p), before);
    do_menu_command(pack_menu_choice(164, 4), 0);
    for (int16_t y = 0; y < 30; y += 3) EXPECT_EQ(at(p, 7, y) >> 24, 255u);
}

TEST_F(floating, TheFeatherReaderTakesWhatTheDialogTakes) {
    bool ok = false;
    bytes b = test_support::compile_script_text("feather_mask feather 50.0\n", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(test_support::print_script_records(b), "feather_mask feather  50.000\n");
    test_support::compile_script_text("feather_mask feather 50.01\n", &ok);
    EXPECT_FALSE(ok);
    b = test_support::compile_script_text("feather_mask feather 2.5\n", &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(b.size(), 12u);
    // After the 8-byte header the feather is stored as one 16.16 number, high byte first: 2.5 x
    // 65536 = 163840.
    EXPECT_EQ(be::get32(&b[8]), uint32_t(2.5 * 65536));
}

TEST_F(floating, MappingAFrisketListMapsInMaskFrisketsWithAllTheirChildren) {
    list_node list;
    list_init(&list);
    frisket* outer = selection_test::rectangle(10, 10, 20, 20);
    frisket* hole = selection_test::rectangle(12, 12, 14, 14, 0);  // no flag: mapped with its owner
    frisket* other = selection_test::rectangle(30, 30, 40, 40, 0);
    frisket* other_child = selection_test::rectangle(32, 32, 34, 34);
    ASSERT_TRUE(outer && hole && other && other_child);
    selection_test::add_child(outer, hole);
    selection_test::add_child(other, other_child);
    selection_test::append(&list, outer);
    selection_test::append(&list, other);
    outer->flags |= frisket_locked;  // locked before: stays locked
    playback_record r{};
    // The target is twice as wide as the source and just as high, so x becomes 50 + 2x and y
    // becomes 50 + y: the corner (10, 10) goes to (70, 60), and the hole's left side, 12, to 74.
    set_point_mapping(&r, Rect{0, 0, 100, 100}, Rect{50, 50, 150, 250});  // x by 2 from 50, y from 50
    map_frisket_list(&r, &list);
    EXPECT_EQ(frisket_points(outer)[0].x, selection_test::fx(70));
    EXPECT_EQ(frisket_points(outer)[0].y, selection_test::fx(60));
    EXPECT_EQ(frisket_points(outer)[2].x, selection_test::fx(90));
    EXPECT_EQ(frisket_points(hole)[0].x, selection_test::fx(74));
    // The top-level frisket decides for its whole family: this one has no flag, so it stays, and
    // so does its child, although the child has one.
    EXPECT_EQ(frisket_points(other)[0].x, selection_test::fx(30));
    EXPECT_EQ(frisket_points(other_child)[0].x, selection_test::fx(32));
    EXPECT_TRUE(outer->flags & frisket_locked);
    // Disposes of the friskets still in the list, which holds all four through their owners.
    dispose_frisket_list(&list);
}

}  // namespace

namespace {

TEST_F(floating, DuplicatingLeavesACopyAboveEachSelectedFloaterAndUndoTakesItAway) {
    picture* p = open(80, 60);
    picture* f = add_floater(p, 10, 10, 20, 15, 0x00123456);
    f->node.selected = 1;
    set_current_cruiser(p, &f->node);
    test_support::float_rect(p, f->node.bounds);
    start_recording();
    play("floating_duplicate_selection\n");
    EXPECT_EQ(recorded_text(), "floating_duplicate_selection\n");
    ASSERT_EQ(list_count(&p->node.children), 2);
    // The copy goes directly above its original, not to the top of the whole list, so it is the
    // next link.
    cruiser* copy = reinterpret_cast<cruiser*>(f->node.links.next);  // one place higher
    ASSERT_NE(copy, &f->node);
    EXPECT_EQ(copy->type, cruiser_picture);
    EXPECT_EQ(copy->bounds, f->node.bounds);
    EXPECT_EQ(copy->selected, 1);
    // The selection passes to the copy, so a command given next works on the copy and not on the
    // original.
    EXPECT_EQ(f->node.selected, 0);
    EXPECT_EQ(p->current_cruiser, copy);
    EXPECT_EQ(at(as_picture(copy), 5, 5), at(f, 5, 5));
    apply_undo(false);
    ASSERT_EQ(list_count(&p->node.children), 1);
    EXPECT_EQ(reinterpret_cast<cruiser*>(p->node.children.next), &f->node);

    // Option-dragging a floater drags the copy and leaves the original where it was.
    set_current_tool(7);
    // Undo has removed the selected copy, so the original is selected again by hand, with the
    // picture marked as having a floating selection over its bounds.
    f->node.selected = 1;
    set_current_cruiser(p, &f->node);
    test_support::float_rect(p, f->node.bounds);
    const Rect original = f->node.bounds;
    // From (15, 15) to (35, 25) is 20 right and 10 down, the offset given to `moved` below.
    drag(at_pixel(15, 15), {at_pixel(25, 20), at_pixel(35, 25)}, optionKey);
    ASSERT_EQ(list_count(&p->node.children), 2);
    EXPECT_EQ(f->node.bounds, original);
    cruiser* dragged = reinterpret_cast<cruiser*>(f->node.links.next);
    Rect moved = original;
    OffsetRect(&moved, 20, 10);
    EXPECT_EQ(dragged->bounds, moved);
}

}  // namespace

namespace {

TEST_F(floating, APlayedDeleteTakesAGroupMemberOutAndUndoPutsItBack) {
    picture* p = open(80, 60);
    current_picture = p;
    group_cruiser* g = new_group_cruiser();
    ASSERT_NE(g, nullptr);
    g->open = 1;
    list_insert(p->node.children.prev, &g->links);
    picture* a = new_picture(10, 10);
    picture* b = new_picture(10, 10);
    ASSERT_TRUE(a && b);
    a->node.bounds = Rect{0, 0, 10, 10};
    b->node.bounds = Rect{30, 40, 40, 50};
    list_insert(g->children.prev, &a->node.links);
    list_insert(g->children.prev, &b->node.links);
    // The bounds of a group enclose its members: 0 to 40 down and 0 to 50 across. They must be
    // right before the deletion, so that the shrinking seen afterwards comes from the command.
    update_group_bounds(g);
    ASSERT_EQ(g->bounds, (Rect{0, 0, 40, 50}));
    b->node.selected = 1;
    set_current_cruiser(p, &b->node);
    test_support::float_rect(p, b->node.bounds);
    start_recording();
    play("delete_floating_selection\n");
    EXPECT_EQ(recorded_text(), "delete_floating_selection\n");
    // The open group stays with its other member and shrinks to it.
    ASSERT_EQ(list_count(&g->children), 1);
    EXPECT_EQ(g->bounds, (Rect{0, 0, 10, 10}));
    EXPECT_EQ(p->current_cruiser, nullptr);
    EXPECT_FALSE(get_selection_kind(p, nullptr, nullptr));
    apply_undo(false);
    ASSERT_EQ(list_count(&g->children), 2);
    // The member returns to its old place at the end of the group's list, as the same node.
    EXPECT_EQ(reinterpret_cast<cruiser*>(g->children.prev), &b->node);
}

}  // namespace

namespace {

// Clicks 5 pixels inside the item's top left corner in the dialog in front. The item box is in the
// dialog's coordinates, so its port must be set before LocalToGlobal(), and it is left set
// afterwards.
void click_dialog_item(int16_t item) {
    DialogPtr d = FrontWindow();
    SetPort(d);
    Rect box = dialog_item_box(d, item);
    Point at{int16_t(box.top + 5), int16_t(box.left + 5)};
    LocalToGlobal(&at);
    ui_test::press(at);
    ui_test::release(at);
}

// Empties the active field with eight backspaces and types the new text. It is enough for a text
// of up to eight characters with the caret at its end.
void replace_field(const char* text) {
    for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
    ui_test::type(text);
}

TEST_F(floating, CommandShiftMAsksForTheSourceAndCancelChangesNothing) {
    picture* p = open(40, 30);
    current_picture = p;
    reset_mask_commands();
    const pixels before = canvas_of(p);
    EventRecord e{};
    e.what = keyDown;
    e.message = 'M';
    e.modifiers = cmdKey | shiftKey;
    start_recording();
    // The key is sent before the command because the dialog runs inside handle_key_down(), and
    // control returns here only when it has closed.
    ui_test::special_key(host::kQtKeyEscape);
    handle_key_down(&e);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(newest_undo_record(p), nullptr);
    // Without a clone source its three items are disabled; the check box inverts.
    bool clone_items_enabled = true;
    dialogs::queue_modal_idle_action([&] {
        MenuHandle m = GetMHandle(127);
        clone_items_enabled = !m || ((*m)->enableFlags & ((1u << 2) | (1u << 3) | (1u << 5)));
        click_dialog_item(5);
    });
    // Return is queued as a step of its own, so it comes after the check box was clicked.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    handle_key_down(&e);
    EXPECT_FALSE(clone_items_enabled);
    EXPECT_EQ(recorded_text(), "generate_mask 4 inverted\n");
    // Pixel (3, 4) is red 3, green 4, blue 64: luminance (90 + 236 + 704) / 100 = 10.
    EXPECT_EQ(at(p, 3, 4), (pattern(3, 4) & 0xFFFFFFu) | (245u << 24));
}

TEST_F(floating, TheFeatherDialogRefusesMoreThanFiftyAndTakesFifty) {
    picture* p = open(40, 30);
    current_picture = p;
    reset_mask_commands();
    // 50.01 is just over the limit: the alert comes up and the dialog stays open with nothing
    // applied, so that the second step can type into the same field.
    dialogs::queue_modal_idle_action([] {
        replace_field("50.01");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] {
        replace_field("50");
        ui_test::special_key(host::kQtKeyReturn);
    });
    start_recording();
    do_menu_command(pack_menu_choice(164, 7), 0);
    EXPECT_EQ(alerts(403), 1);
    // The setting is kept in 16.16 fixed point, so it holds exactly the largest value allowed.
    EXPECT_EQ(mask_settings().feather, 50 << 16);
    EXPECT_EQ(recorded_text(), "feather_mask feather  50.000\n");
    EXPECT_EQ(p->mask_changed, 1);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->command_id, 112);
}

}  // namespace

namespace {

TEST_F(floating, PlayedSourcesReadThePaperGrainAndTheCloneSource) {
    picture* p = open(40, 30);
    current_picture = p;
    reset_mask_commands();
    // A clone source smaller than the picture: green with mask 0x7F, white paper around it.
    picture* clone = new_picture(20, 30);
    ASSERT_NE(clone, nullptr);
    clone->whole_rect = Rect{0, 0, 20, 30};
    clone->paper_colour = 0xFFFFFF;
    selection_test::fill_canvas(clone, 0x7F00FF00u);
    // Says that the source has something in its mask. Source 3 reads that mask, and without this
    // flag it falls back to the luminance, as the end of the test shows.
    clone->mask_changed = 1;
    clone_state().clone_source = clone;
    const uint8_t grain[4] = {10, 20, 30, 40};
    // A tile of 2 by 2 values, stored row by row and repeated over the document: (3, 4) is column
    // 1, row 0 and gives 20; (4, 5) is column 0, row 1 and gives 30. It refers to the local array
    // above, so it must be reset before the test returns.
    current_paper_grain() = paper_grain{2, 2, 2, grain, 0, 0};
    // Works out the expected value of source 2 on its own: the mean of the three channel
    // differences, cut to a whole number.
    auto distance = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int s : {0, 8, 16}) d += std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
        return uint32_t(d / 3);
    };
    struct row {
        const char* line;
        int16_t x, y;
        uint32_t want;
    } rows[] = {
        {"generate_mask 1\n", 3, 4, 20},
        {"generate_mask 1\n", 4, 5, 30},
        {"generate_mask 2\n", 5, 6, distance(pattern(5, 6), 0x00FF00)},
        {"generate_mask 2\n", 35, 6, distance(pattern(35, 6), 0xFFFFFF)},  // the paper beyond
        {"generate_mask 3\n", 5, 6, 0x7F},
        {"generate_mask 5\n", 5, 6, 150},  // green's luminance
        {"generate_mask 5\n", 35, 25, 0},  // outside the source counts as 0
    };
    // The cases follow one another without undo. That does no harm, as each one writes the mask
    // anew and none of these sources looks at the picture's old mask byte.
    for (const row& r : rows) {
        start_recording();
        play(r.line);
        EXPECT_EQ(recorded_text(), r.line);
        EXPECT_EQ(at(p, r.x, r.y), (pattern(r.x, r.y) & 0xFFFFFFu) | (r.want << 24)) << r.line << r.x;
    }
    // On a floater the grain is read where its pixels lie in the document.
    picture* f = add_floater(p, 11, 5, 4, 4, 0x00808080);
    f->node.selected = 1;
    set_current_cruiser(p, &f->node);
    // A floater is current now, so the command writes to its mask and not to the document's.
    play("generate_mask 1\n");
    EXPECT_EQ(selection_test::mask_at(f, 0, 0), 40);  // document (11, 5): grain row 1, column 1
    EXPECT_EQ(selection_test::mask_at(f, 1, 0), 30);
    // Makes the document the target again for the last command.
    set_current_cruiser(p, nullptr);
    // Without anything in the source's mask, its mask falls back to the luminance.
    clone->mask_changed = 0;
    start_recording();
    play("generate_mask 3\n");
    EXPECT_EQ(recorded_text(), "generate_mask 4\n");
    // The clone source is cleared before its picture is disposed of, and the grain reset before
    // the array goes out of scope, so neither keeps a pointer to something gone.
    clone_state().clone_source = nullptr;
    reset_paper_grain();
    dispose_cruiser(&clone->node);
}

}  // namespace

namespace {

TEST_F(floating, ADropWithItsMaskRetracesTheOutlinesWhereTheyAreShown) {
    // Both display modes go through the same float and drop: mode 2 shows the mask as outlines, so
    // they have to be traced again after it has changed; mode 1 shows the mask itself, and its
    // bounds are all that needs to follow.
    for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
        picture* p = open(60, 40);
        current_picture = p;
        // With all mask bytes at 255 the mask starts empty, so whatever is traced later can come
        // only from the dropped floater.
        selection_test::fill_canvas(p, 0xFF808080u);  // nothing in the mask
        p->frisket_display_mode = mode;
        p->node.bounds = Rect{10, 10, 20, 30};
        mark_selection_present();
        do_menu_command(pack_menu_choice(187, 13), 0);
        // Set after the float and before the drop, which is the command that reads it.
        floater_commands().drop_with_mask_value = 1;
        do_menu_command(pack_menu_choice(187, 14), 0);
        EXPECT_EQ(p->mask_changed, 1);
        EXPECT_EQ(selection_test::mask_at(p, 15, 15), 0);
        const frisket* group = list_is_empty(&p->frisket_list) ? nullptr : as_frisket(p->frisket_list.prev);
        if (mode == 2) {
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->flags, 0x1000);  // traced; the drop's deselect took its selected flag
            ASSERT_EQ(list_count(&group->children), 1);
            EXPECT_EQ(as_frisket(group->children.next)->flags, 0x3000);
            // Named by strings 302 and 297 with the running number.
            auto name = [](const frisket* f) { return std::string(reinterpret_cast<const char*>(f->name + 1), f->name[0]); };
            EXPECT_EQ(name(group).rfind("Mask outlines ", 0), 0u) << name(group);
            EXPECT_EQ(name(as_frisket(group->children.next)).rfind("Outline ", 0), 0u);
            EXPECT_EQ(p->mask_traced, 1);
        } else {
            EXPECT_EQ(group, nullptr);
            EXPECT_EQ(p->mask_traced, 0);
            EXPECT_EQ(p->mask_bounds, (Rect{10, 10, 20, 30}));
        }
        // The next round opens a document of its own, so this one's window is closed and the
        // setting put back to its first value.
        close_document_window();
        floater_commands().drop_with_mask_value = 0;
    }
}

}  // namespace

namespace {

TEST_F(floating, ACancelInAMaskLoopLeavesTheMaskNoUndoAndNoRecord) {
    picture* p = open(40, 30);
    current_picture = p;
    reset_mask_commands();
    const pixels before = canvas_of(p);
    // The probe answers every check with a cancel, so each of the three commands stops inside its
    // loop. What it had already written must be undone again, without a record and without an undo
    // step.
    set_command_period_probe([] { return true; });
    start_recording();
    do_menu_command(pack_menu_choice(164, 5), 0);  // invert
    do_menu_command(pack_menu_choice(164, 4), 0);  // clear
    play("generate_mask 4\n");
    set_command_period_probe(nullptr);
    EXPECT_EQ(recorded_text(), "");
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(newest_undo_record(p), nullptr);
    // The cancel is used up by the command it stopped; left set, it would stop the next command as
    // well.
    EXPECT_EQ(user_abort(), 0);
}

}  // namespace

namespace {

// Makes a Pascal string from a C one in one of four static buffers, used in turn. The result holds
// until the fourth call after it, so it can be passed along but not kept.
const unsigned char* pstr(const char* text) {
    static Str255 buffer[4];
    static int next = 0;
    unsigned char* out = buffer[next++ % 4];
    c_to_pstring(text, out);
    return out;
}

// The library palette showing the portfolio drawer (9), in a window of its own at (top, left)
// of the screen; the drawer's rectangle is its frame.
struct portfolio_palette {
    // The palette list gets a pointer to the member `record`, which in turn points to the member
    // `drawer`. The object must therefore stay where it was made and not be copied.
    portfolio_palette(int16_t top, int16_t left) {
        record.id = 3;
        record.width = 120;
        record.second_height = 100;
        record.title[0] = 0;
        Rect bounds{top, left, int16_t(top + 100), int16_t(left + 120)};
        record.window = NewCWindow(nullptr, &bounds, record.title, true, floatProc, kFirstWindowOfClass, true, 0);
        drawer.number = kPortfolioDrawer;
        drawer.open = 1;
        drawer.frames[0] = Rect{10, 10, 90, 110};
        record.drawer = &drawer;
        record.current_state = drawer_open_state;
        add_to_palette_list(&record);
    }
    // The record leaves the palette list before anything is freed, so the list never points to a
    // dead palette. The drawer's items and their pictures belong to this object: whoever pushes an
    // item into the drawer must make it with new.
    ~portfolio_palette() {
        std::erase(palette_list(), &record);
        for (drawer_item* i : drawer.items) {
            if (i->picture) DisposeHandle(i->picture);
            delete i;
        }
        DisposeWindow(record.window);
    }
    // The middle of the drawer's frame: rows 10 to 90 and columns 10 to 110 give (50, 60),
    // vertical first. It leaves the palette's port set, so a caller that goes on drawing or
    // converting must set its own again.
    Point global_inside() const {
        SetPort(record.window);
        Point c{50, 60};
        LocalToGlobal(&c);
        return c;
    }
    palette_record record;
    drawer_record drawer;
};

// A new, empty portfolio made current, the drawers bound.
bool open_portfolio() {
    reset_portfolio();
    build_palette_tables();
    return create_library_store(pstr("Mine.POR"), kHomeVRefNum, four_cc("PICD")) &&
           open_portfolio_library(pstr("Mine.POR"), kHomeVRefNum);
}

}  // namespace

// A floater dragged onto the shown portfolio drawer is stored under the name the dialog
// gives and leaves the document, one undo step; with the drawer hidden it only moves.
TEST_F(floating, AFloaterDroppedOnThePortfolioDrawerIsStored) {
    ASSERT_TRUE(open_portfolio());
    picture* p = open(120, 100);
    current_picture = p;
    set_current_tool(7);
    picture* f = add_floater(p, 10, 10, 30, 20, 0x00112233);
    f->node.name[0] = 4;
    std::memcpy(f->node.name + 1, "Leaf", 4);
    portfolio_palette palette(300, 400);
    Point onto = palette.global_inside();
    // drag() wants points of the document window, so the global point is converted with that
    // window's port set.
    SetPort(w);
    GlobalToLocal(&onto);
    // Cancel keeps it in the document, back where the drag began.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    // The first step, 15 pixels, turns the press into a drag; the second leaves the document
    // window for the drawer.
    drag(at_pixel(15, 15), {at_pixel(30, 15), onto});
    EXPECT_EQ(list_count(&p->node.children), 1);
    // A refused drop must not count as a move: the floater is back at its old bounds, and nothing
    // has entered the portfolio.
    EXPECT_EQ(f->node.bounds, (Rect{10, 10, 30, 40}));
    EXPECT_FALSE(portfolio_holds(pstr("Leaf")));
    // OK stores it under its name and shows it in the drawer; undo brings it back.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    drag(at_pixel(15, 15), {at_pixel(30, 15), onto});
    EXPECT_TRUE(portfolio_holds(pstr("Leaf")));
    EXPECT_EQ(list_count(&p->node.children), 0);
    EXPECT_EQ(p->current_cruiser, nullptr);
    ASSERT_EQ(palette.drawer.items.size(), 1u);
    EXPECT_EQ(palette.drawer.items[0]->text[0], 4);
    // A single undo brings the floater back to where the drag began, not to where it was let go.
    apply_undo(false);
    ASSERT_EQ(list_count(&p->node.children), 1);
    EXPECT_EQ(f->node.bounds, (Rect{10, 10, 30, 40}));
    // Hidden drawer: the same drag only moves the floater.
    palette.drawer.open = 0;
    palette.record.current_state = 0;
    // This drag ends inside the document, 25 to the right of the press, so the left side goes from
    // 10 to 35.
    drag(at_pixel(15, 15), {at_pixel(30, 15), at_pixel(40, 15)});
    EXPECT_EQ(list_count(&p->node.children), 1);
    EXPECT_EQ(f->node.bounds, (Rect{10, 35, 30, 65}));
    reset_library_openers();
    reset_portfolio();
}

// An item dragged from the portfolio drawer onto the document is placed there, its centre
// under the pointer, as one selected floater; a drawer without a document drags nothing.
TEST_F(floating, AnItemDraggedFromThePortfolioDrawerIsPlaced) {
    ASSERT_TRUE(open_portfolio());
    picture* p = open(120, 100);
    current_picture = p;
    picture* leaf = add_floater(p, 0, 0, 20, 10, 0x00445566);
    // The floater served only to make the library item. It is unlinked before it is written and
    // disposed of, so the document is empty and the one floater found later must come from the
    // drop.
    list_remove(&leaf->node.links);
    const attr_address at = write_library_item(current_portfolio(), &leaf->node, pstr("Leaf"), true, 0, 0, nullptr);
    dispose_cruiser(&leaf->node);
    ASSERT_GE(at.block, 0);
    portfolio_palette palette(300, 400);
    radio_group group;
    group.instance = -1;
    palette_object button;
    button.kind = 2;
    button.number = 3;
    button.rect = button.extent = Rect{20, 20, 52, 52};
    button.group = &group;
    button.palette = &palette.record;
    palette.drawer.group = &group;
    palette.drawer.number_on_front = 1;
    auto* item = new drawer_item;
    c_to_pstring("Leaf", item->text);
    // The drawer item remembers where the library item lies as two 32-bit numbers, block and
    // offset, each spread over two 16-bit words. The drop has to find the item again by them.
    std::memcpy(&item->words_d[0], &at.block, 4);
    std::memcpy(&item->words_d[2], &at.offset, 4);
    item->bytes_a[2] = 1;
    item->bound_button = &button;
    // From here on the palette object owns the item and deletes it in its destructor.
    palette.drawer.items.push_back(item);
    // The palette's radio-button handler reaches the drawer through its binding table.
    const palette_binding_tables& t = binding_tables();
    ASSERT_NE(t.drawer_drag[kPortfolioDrawer], nullptr);
    ASSERT_NE(t.drawer_drop[kPortfolioDrawer], nullptr);
    Point size{};
    ASSERT_TRUE(t.drawer_drag[kPortfolioDrawer](&button, &palette.drawer, item, &size));
    // Point is vertical first: 10 high and 20 wide, the size of the stored floater.
    EXPECT_EQ(size, (Point{10, 20}));
    const Point onto = selection_test::global_point(w, at_pixel(50, 40));
    t.drawer_drop[kPortfolioDrawer](onto, &button, &palette.drawer, item);
    ASSERT_EQ(list_count(&p->node.children), 1);
    cruiser* placed = p->current_cruiser;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->selected, 1);
    // The centre comes under the pointer at (50, 40): a width of 20 gives columns 40 to 60, a
    // height of 10 gives rows 35 to 45.
    EXPECT_EQ(placed->bounds, (Rect{35, 40, 45, 60}));
    current_picture = nullptr;
    EXPECT_FALSE(t.drawer_drag[kPortfolioDrawer](&button, &palette.drawer, item, &size));
    current_picture = p;
    // `group` is declared after `palette` and so is destroyed before it; the drawer must not point
    // to it any longer when the palette's destructor runs.
    palette.drawer.group = nullptr;
    reset_library_openers();
    reset_portfolio();
}
