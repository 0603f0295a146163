// Canvas > Resize through the menu, command-shift R and played scripts: the document and its
// floaters resampled, recorded as resize_image, undone and redone byte for byte.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "document_window_fixture.h"
#include "picture/pixelops/resize_image.h"
#include "picture/pixelops/resize_image_dialog.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "picture/tiles/density_row.h"
#include "selection/frisket.h"
#include "selection/frisket_services.h"
#include "shell/commands/wet_paint_commands.h"
#include "script/playback.h"
#include "shape/shape_node.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "shell/commands/key_commands.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "support/script_text.h"

namespace {

// Reaches the resize through its dialog, through played script lines and by calling
// resize_current_picture directly, then checks the picture, its undo records, the recorded
// commands and the alert log. Dialog tests queue their keys or idle actions first, because the
// menu or key call runs the whole dialog and returns only when it has closed. One scale factor
// serves both sides, so typed sizes and final sizes can differ by rounding. Floaters, shapes and
// friskets are linked into the picture by hand to see that they follow it.
class shell_resize_image : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        // The pool is emptied and set up anew, so that a null newest_undo_record in a test means
        // that the test itself made no record.
        reset_undo_pool();
        init_undo_pool();
        reset_resize_image_dialog();
        register_script_commands();
        // Suppression is lifted and the session flagged as recording before a command runs, since
        // recorded() reads this session's bytes.
        recording().recording_suppressed = 0;
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
        alert_log_clear();
    }
    void TearDown() override {
        reset_playback();
        // The session is finished before it is disposed of, and the undo pool is reset last, after
        // the base fixture has taken down the documents.
        session_finish(recorder);
        dispose_script_session(recorder);
        reset_session_list();
        document_fixture::TearDown();
        reset_undo_pool();
    }
    // A picture in a window whose pixel (x, y) is pattern(x, y).
    picture* open(int16_t width, int16_t height) {
        // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(create_new_picture(width, height, 72.0, 1, 1, 1, 0xFFFFFF));
        picture* p = current_picture;
        std::vector<uint32_t> row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        return p;
    }
    // Gives neighbouring pixels different values in each byte, the mask byte included. For (2, 1),
    // 14 + 3 = 17 gives 0x11111111, and xor with 2 << 8 makes 0x11111311. Larger products wrap,
    // which is defined for unsigned values.
    static uint32_t pattern(int x, int y) { return uint32_t(x * 7 + y * 3) * 0x01010101u ^ uint32_t(x << 8); }
    // Rows run from the top down, so the first element is the top left corner and the last is the
    // bottom right.
    static std::vector<uint32_t> canvas_of(picture* p) {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    // The records of one command in what was recorded.
    std::vector<std::vector<uint8_t>> recorded(uint16_t id) {
        return test_support::records_with_id(test_support::session_bytes(recorder), id);
    }
    static void play(const std::string& text) { test_support::play_script_text(text); }
    static void replace_field(const char* text) {
        // Eight backspaces empty a field of up to eight characters with the caret at its end; a
        // selected field is already empty after the first.
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
    }
    // Counts since the last alert_log_clear, so a second alert with the same number makes 2, not
    // 1.
    int message_count(int16_t n) const {
        int k = 0;
        for (const auto& a : alert_log()) k += a.kind == alert_kind::message && a.number == n;
        return k;
    }
    script_session* recorder = nullptr;
};

TEST_F(shell_resize_image, TheMenuDoublesAPictureAndUndoRestoresItByteForByte) {
    picture* p = open(200, 100);
    const std::vector<uint32_t> before = canvas_of(p);
    // The width field starts selected; the height follows the aspect ratio.
    replace_field("400");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    ASSERT_EQ(current_picture, p);
    EXPECT_EQ(p->width, 400);
    EXPECT_EQ(p->height, 200);
    // Rect holds top, left, bottom, right, so the height of 200 comes before the width of 400.
    EXPECT_EQ(p->node.bounds, (Rect{0, 0, 200, 400}));
    // Corners land on corners.
    EXPECT_EQ(canvas_of(p)[0], before[0]);
    EXPECT_EQ(canvas_of(p).back(), before.back());
    auto records = recorded(resize_image_command);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), 20u);
    // Bytes 4 to 7 hold the record's length, big-endian, and the length counts the whole record,
    // these bytes included.
    EXPECT_EQ(be::get32(&records[0][4]), 20u);
    EXPECT_EQ(test_support::print_script_records(records[0]), "resize_image scale  2.00000\n");
    // Kept from before the undo, so that redo is compared with the first result and not with a
    // second resampling.
    const std::vector<uint32_t> after = canvas_of(p);

    do_menu_command(pack_menu_choice(187, 1), 0);  // Undo
    EXPECT_EQ(p->width, 200);
    EXPECT_EQ(p->height, 100);
    EXPECT_EQ(canvas_of(p), before);
    do_menu_command(pack_menu_choice(187, 2), 0);  // Redo
    EXPECT_EQ(p->width, 400);
    EXPECT_EQ(canvas_of(p), after);
}

TEST_F(shell_resize_image, CommandShiftRRunsTheDialogAndCancelChangesNothing) {
    picture* p = open(50, 40);
    ui_test::special_key(host::kQtKeyEscape);
    EventRecord e{};
    e.what = keyDown;
    e.message = 'R';
    e.modifiers = cmdKey | shiftKey;
    handle_key_down(&e);
    EXPECT_EQ(p->width, 50);
    EXPECT_TRUE(recorded(resize_image_command).empty());
    EXPECT_EQ(newest_undo_record(p), nullptr);
    // With a width typed it resizes.
    replace_field("25");
    ui_test::special_key(host::kQtKeyReturn);
    // The same event opens the dialog again; 25 of 50 is a scale of 0.5, so the height goes from
    // 40 to 20.
    handle_key_down(&e);
    EXPECT_EQ(p->width, 25);
    EXPECT_EQ(p->height, 20);
}

TEST_F(shell_resize_image, TheDialogShowsTheMemoryTheNewSizeNeeds) {
    picture* p = open(100, 100);
    std::string shown_small, shown_large;
    // The work is split into three idle actions so that the dialog gets a turn in between: the
    // read-out is taken before the typing and again once the new width has been handled.
    dialogs::queue_modal_idle_action([&] { shown_small = dialogs::item_text(FrontWindow(), 13); });
    dialogs::queue_modal_idle_action([] { replace_field("512"); });
    dialogs::queue_modal_idle_action([&] {
        shown_large = dialogs::item_text(FrontWindow(), 13);
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(shown_small, "40K");
    EXPECT_EQ(shown_large, "1M");  // 512 x 512, the height following
    EXPECT_EQ(p->width, 100);
}

TEST_F(shell_resize_image, AUnitPopUpShowsTheSameSizeInTheNewUnit) {
    picture* p = open(200, 100);
    std::string width_shown, height_shown;
    dialogs::queue_modal_idle_action([] {
        // The width's unit pop-up opens on pixels; the row below is inches.
        DialogPtr d = FrontWindow();
        // LocalToGlobal converts from the current port, so the dialog must be that port before the
        // item's box is turned into a screen point.
        SetPort(d);
        Rect box = dialog_item_box(d, 4);
        Point at{int16_t(box.top + 5), int16_t(box.left + 10)};
        LocalToGlobal(&at);
        ui_test::press(at);
        // One row of the pop-up is 16 pixels high, so this moves from the current unit to the next
        // before the button is released.
        ui_test::move(Point{int16_t(at.v + 16), at.h});
        ui_test::release(Point{int16_t(at.v + 16), at.h});
    });
    dialogs::queue_modal_idle_action([&] {
        width_shown = dialogs::item_text(FrontWindow(), 3);
        height_shown = dialogs::item_text(FrontWindow(), 5);
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(width_shown, "2.778");  // 200 pixels at 72 per inch
    // Each side has its own unit, so the height still reads in pixels.
    EXPECT_EQ(height_shown, "100");
    EXPECT_EQ(p->width, 200);          // the pixel size is kept
    EXPECT_EQ(p->width_unit, 2);       // the unit chosen stays with the picture
}

TEST_F(shell_resize_image, TheReadOutTakesKilobytesAndMegabytes) {
    // The size is four bytes a pixel in units of 1,024, rounded up. 100 x 100 is 40,000 bytes,
    // 39.06K, shown as 40K; 512 x 512 is exactly 1M; one row more is already 2M; and a single
    // pixel shows 1K, not 0K.
    struct {
        double w, h;
        const char* text;
    } cases[] = {{100, 100, "40K"}, {512, 512, "1M"}, {512, 513, "2M"}, {1, 1, "1K"}};
    for (const auto& c : cases) {
        Str255 out;
        resize_memory_text(c.w, c.h, out);
        // Str255 keeps its length in the first byte, so the text starts at out + 1 and is cut by
        // out[0], not by a terminator.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 1), out[0]), c.text);
    }
}

TEST_F(shell_resize_image, KeepingThePixelSizeChangesOnlyTheResolution) {
    picture* p = open(60, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    // Two tabs lead from the width past the height to the resolution field.
    ui_test::special_key(host::kQtKeyTab);
    ui_test::special_key(host::kQtKeyTab);
    replace_field("150");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_FLOAT_EQ(p->resolution, 150.0f);
    EXPECT_EQ(p->width, 60);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(recorded(resize_image_command).empty());
    ASSERT_NE(newest_undo_record(p), nullptr);
    // A change of resolution alone gets an undo record of its own kind and no script record, since
    // no pixel is resampled.
    EXPECT_EQ(newest_undo_record(p)->kind, 26);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
}

TEST_F(shell_resize_image, TooSmallAChangeAlertsAndASideAbove32767IsRefused) {
    picture* p = open(2000, 1);
    replace_field("2001");  // scale sqrt(2001 / 2000) = 1.00025
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(message_count(349), 1);
    EXPECT_EQ(p->width, 2000);
    EXPECT_TRUE(recorded(resize_image_command).empty());
    // One factor for both sides, sqrt(1996 x 1 / 2000) = 0.998999, resizes; so does a played 0.999.
    replace_field("1996");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    // 2000 x 0.998999 = 1997.998, which rounds to 1998 and not to the 1996 typed: the height
    // cannot go below 1, so the width's change is spread over both sides.
    EXPECT_EQ(p->width, 1998);
    play("resize_image scale 0.999\n");
    // 1998 x 0.999 = 1996.002, so the played line gives 1996.
    EXPECT_EQ(p->width, 1996);
    // Too wide in the dialog: 500 inches at 72 per inch; alert 20 and the dialog stays
    // (Escape then leaves it).
    alert_log_clear();
    // Unit 2 is inches, so the 500 typed next means 500 x 72 = 36,000 pixels, above the limit of
    // 32,767.
    prefs().default_units = 2;
    replace_field("500");
    ui_test::special_key(host::kQtKeyReturn);
    ui_test::special_key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(message_count(20), 1);
    EXPECT_EQ(p->width, 1996);
    // Too wide from a script: alert 20, nothing changes, nothing is recorded.
    const size_t records = recorded(resize_image_command).size();
    // The parser accepts a scale of 20, so the refusal comes from the resize itself: 1996 x 20 =
    // 39,920.
    play("resize_image scale 20\n");
    EXPECT_EQ(message_count(20), 2);
    EXPECT_EQ(p->width, 1996);
    EXPECT_EQ(recorded(resize_image_command).size(), records);
}

// A new resolution typed with the size is taken only when the resize happens: a change too
// small to resample, or a resize that fails, leaves the resolution as it was; a resize and its
// resolution are one undo step.
TEST_F(shell_resize_image, TheResolutionChangesOnlyWithTheResizeAndUndoesWithIt) {
    picture* p = open(2000, 1);
    // Cleared by hand, so that the check after the alert can tell whether the refused dialog
    // marked the document as changed.
    p->modified = 0;
    // The resolution first: leaving the height field makes the width follow it.
    auto width_and_resolution = [](const char* width, const char* resolution) {
        ui_test::special_key(host::kQtKeyTab);
        ui_test::special_key(host::kQtKeyTab);
        replace_field(resolution);
        ui_test::special_key(host::kQtKeyTab);
        replace_field(width);
    };
    width_and_resolution("2001", "150");  // too small a change: alert 349
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(message_count(349), 1);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
    EXPECT_EQ(p->modified, 0);
    EXPECT_EQ(newest_undo_record(p), nullptr);

    // A floater that cannot be doubled (above 32,767) fails the resize.
    picture* f = new_picture(1, 20000);
    ASSERT_NE(f, nullptr);
    list_insert(p->node.children.prev, &f->node.links);
    width_and_resolution("4000", "150");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(p->width, 2000);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
    EXPECT_EQ(newest_undo_record(p), nullptr);
    EXPECT_TRUE(recorded(resize_image_command).empty());
    // The floater is unlinked before it is released, so that the picture's child list holds no
    // dead link; the same input then succeeds without it.
    list_remove(&f->node.links);
    release_picture(f);

    width_and_resolution("4000", "150");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(174, 1), 0);
    EXPECT_EQ(p->width, 4000);
    EXPECT_FLOAT_EQ(p->resolution, 150.0f);
    // A single undo must bring back both the width and the resolution.
    do_menu_command(pack_menu_choice(187, 1), 0);  // Undo
    EXPECT_EQ(p->width, 2000);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
}

TEST_F(shell_resize_image, PlayedScriptsResizeAndTheParserKeepsTheRange) {
    picture* p = open(30, 20);
    play("resize_image scale 2\n");
    EXPECT_EQ(p->width, 60);
    EXPECT_EQ(p->height, 40);
    EXPECT_EQ(recorded(resize_image_command).size(), 1u);
    // Two lines are out of range, one lacks the word scale and one has a word too many.
    for (const char* bad : {"resize_image scale 0.005\n", "resize_image scale 200\n", "resize_image 2\n",
                            "resize_image scale 2 more\n"}) {
        // Starts as true, so a parser that never wrote the flag would fail the test.
        bool ok = true;
        test_support::compile_script_text(bad, &ok);
        EXPECT_FALSE(ok) << bad;
    }
}

TEST_F(shell_resize_image, FloatersAreScaledWithTheirPositions) {
    picture* p = open(100, 80);
    picture* f = new_picture(20, 30);
    ASSERT_NE(f, nullptr);
    // Top 10, left 6, bottom 30, right 36 match the floater's height of 20 and width of 30. At 1.5
    // they become 15, 9, 45 and 54, so position and size grow together.
    f->node.bounds = Rect{10, 6, 30, 36};
    std::vector<uint32_t> row(30, 0x11223344u);
    for (int16_t y = 0; y < 20; ++y) write_tile_row(&f->canvas, y, 0, 30, row.data());
    list_insert(p->node.children.prev, &f->node.links);
    ASSERT_TRUE(resize_current_picture(1.5));
    EXPECT_EQ(p->width, 150);
    EXPECT_EQ(f->height, 30);
    EXPECT_EQ(f->width, 45);
    EXPECT_EQ(f->node.bounds, (Rect{15, 9, 45, 54}));
    // The floater is one flat colour, and resampling a flat colour must return it unchanged, at
    // the edge too.
    EXPECT_EQ(canvas_of(f)[0], 0x11223344u);
    apply_undo(false);
    EXPECT_EQ(f->node.bounds, (Rect{10, 6, 30, 36}));
    EXPECT_EQ(f->width, 30);
    EXPECT_EQ(p->width, 100);
}

TEST_F(shell_resize_image, ShapePointsAndBoundsScaleAndComeBack) {
    picture* p = open(40, 40);
    // The node is built in a block from NewPtrClear because it is given back with DisposePtr
    // below, not with delete.
    auto* s = new (NewPtrClear(sizeof(shape_node))) shape_node{};
    s->node.type = cruiser_shape;
    list_init(&s->node.children);
    s->point_count = 2;
    // Each point takes 40 bytes; there are three entries for a point_count of 2 because the
    // closing point is stored as well.
    s->points = NewHandleClear(3 * 40);
    // Point k: its anchor and both handles at (10 + 20k, 20 + 20k); the closing point repeats 0.
    auto words = [&](int k) { return reinterpret_cast<Fixed*>(*s->points + k * 40 + 4); };
    // k % 2 makes entry 2 a copy of entry 0. The shift by 16 gives 16.16 fixed point, so point 1
    // is (30, 40) and becomes (45, 60) at 1.5.
    for (int k = 0; k < 3; ++k)
        for (int w = 0; w < 6; ++w) words(k)[w] = Fixed(((w & 1) ? 20 : 10) + 20 * (k % 2)) << 16;
    s->node.bounds = Rect{20, 10, 40, 30};
    list_insert(p->node.children.prev, &s->node.links);
    ASSERT_TRUE(resize_current_picture(1.5));
    EXPECT_EQ(words(1)[0], 45 << 16);
    EXPECT_EQ(words(1)[1], 60 << 16);
    EXPECT_EQ(words(2)[0], 15 << 16);  // the closing point is point 0 again
    EXPECT_EQ(s->node.bounds, (Rect{30, 15, 60, 45}));
    apply_undo(false);
    EXPECT_EQ(words(1)[0], 30 << 16);
    EXPECT_EQ(words(2)[1], 20 << 16);
    EXPECT_EQ(s->node.bounds, (Rect{20, 10, 40, 30}));
    // The node leaves the list first, then its points are freed, and last the block that holds the
    // handle to them.
    list_remove(&s->node.links);
    DisposeHandle(s->points);
    DisposePtr(reinterpret_cast<Ptr>(s));
}

TEST_F(shell_resize_image, WetPaintDriesIntoTheCanvasBeforeTheResize) {
    picture* p = open(40, 30);
    set_wet_paint(p, true, false);
    ASSERT_TRUE(p->wet_paint_on);
    std::vector<uint32_t> wet(40, 0xC0204080u), dried(40), white(40, 0xFFFFFFFFu);
    // Undo is off while the layers are filled, so this preparation leaves no undo records; it is
    // back on before the resize.
    p->no_undo = 1;
    for (int16_t y = 0; y < 30; ++y) {
        write_tile_row(&p->canvas, y, 0, 40, white.data());
        write_tile_row_undoable(&p->wet_layer, y, 0, 40, wet.data());
    }
    p->no_undo = 0;
    // The paint was written straight into the layer, so the flag that says there is paint to dry
    // is set by hand.
    p->wet_holds_paint = 1;
    // The corner lands on the corner: it is the dried pixel.
    read_tile_row(&p->canvas, 0, 0, 40, dried.data());
    composite_density_row(dried.data(), wet.data(), 40, 1);
    // Guards the test itself: if drying left this pixel as it was, the comparison after the resize
    // would prove nothing.
    ASSERT_NE(dried[0], canvas_of(p)[0]);
    play("resize_image scale 2\n");
    EXPECT_EQ(p->width, 80);
    EXPECT_FALSE(p->wet_paint_on);
    EXPECT_FALSE(p->wet_holds_paint);
    EXPECT_EQ(canvas_of(p)[0], dried[0]);
    EXPECT_EQ(message_count(11), 0);
    EXPECT_EQ(recorded(resize_image_command).size(), 1u);
}

TEST_F(shell_resize_image, TheMaskRectangleFollowsAndRenderedFrisketsRenderAgain) {
    // A changed mask: its rectangle scaled (top and left down, bottom and right rounded),
    // grown by 2 and clipped to the picture; undo puts it back.
    struct {
        Rect before;
        const char* line;
        Rect after;
    } cases[] = {{{10, 10, 21, 21}, "resize_image scale 1.5\n", {13, 13, 34, 34}},
                 {{0, 0, 40, 40}, "resize_image scale 1.5\n", {0, 0, 60, 60}},
                 {{0, 0, 0, 0}, "resize_image scale 2\n", {0, 0, 0, 0}}};
    // For the first case, 10 x 1.5 = 15 less 2 is 13, and 21 x 1.5 = 31.5 rounds to 32 and with 2
    // more is 34. The full mask would grow past the picture and is clipped to 60, while the empty
    // one stays empty instead of growing.
    for (const auto& c : cases) {
        picture* p = open(40, 40);
        p->mask_changed = 1;
        p->mask_bounds = c.before;
        play(c.line);
        EXPECT_EQ(p->mask_bounds, c.after);
        do_menu_command(pack_menu_choice(187, 1), 0);  // Undo
        EXPECT_EQ(p->mask_bounds, c.before);
    }
    // Friskets rendered into the mask are rendered again at the new size: the rectangle is
    // the scaled frisket's, not the grown one.
    picture* p = open(40, 40);
    const FixedPoint pts[4] = {{10 << 16, 10 << 16}, {20 << 16, 10 << 16}, {20 << 16, 20 << 16}, {10 << 16, 20 << 16}};
    list_insert(p->frisket_list.prev, &new_polygon_frisket(pts, 4, frisket_in_mask)->links);
    rerender_frisket_mask();
    ASSERT_TRUE(p->mask_rendered);
    const Rect first = p->mask_bounds;
    // The square from 10 to 20 gives exactly its own bounds, with no margin added.
    EXPECT_EQ(first, (Rect{10, 10, 20, 20}));
    play("resize_image scale 2\n");
    // Doubling gives 20, 20, 40, 40; a rectangle merely scaled and grown would be 18, 18, 42, 42.
    EXPECT_EQ(p->mask_bounds, (Rect{int16_t(first.top * 2), int16_t(first.left * 2), int16_t(first.bottom * 2),
                                    int16_t(first.right * 2)}));
    EXPECT_TRUE(p->mask_rendered);
}

TEST_F(shell_resize_image, AFloaterThatCannotBeResizedPutsTheDocumentBack) {
    picture* p = open(100, 80);
    // The height comes first here, so the width is 30,000, and 1.5 times that is 45,000.
    picture* f = new_picture(20, 30000);  // 1.5 times is above 32,767
    ASSERT_NE(f, nullptr);
    list_insert(p->node.children.prev, &f->node.links);
    const std::vector<uint32_t> before = canvas_of(p);
    EXPECT_FALSE(resize_current_picture(1.5));
    // The document alone could be resized, so these checks show that the floater's failure undoes
    // the whole operation and leaves neither an undo record nor a script record.
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_EQ(f->width, 30000);
    EXPECT_EQ(newest_undo_record(p), nullptr);
    EXPECT_TRUE(recorded(resize_image_command).empty());
}

}  // namespace
