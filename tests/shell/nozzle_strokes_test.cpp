// Image-hose strokes in the running program: a nozzle prepared from the Nozzles menu and by a
// played load_nozzle, strokes that lay its items, their undo and their replay, and a nozzle
// made from a group of floaters.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "startup_fixture.h"

#include "brush/stores/clone_source.h"
#include "brush/stroke/dab_laying.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "materials/image_hose.h"
#include "materials/library_items.h"
#include "materials/material_libraries.h"
#include "network/ring_state.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/text/strings.h"
#include "script/recording_sessions.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "platform/draw/ports.h"
#include "shell/commands/tool_selection.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "picture/tiles/undo_records.h"
#include "support/riff_encoder.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;
using test_support::script_bytes;

constexpr int16_t kItemH = 4, kItemW = 6;

// Item k (2 x 2 grid) is colour 0x400000 * (k + 1) plus its position, fully covering.
uint32_t item_pixel(int x, int y) {
    const uint32_t k = uint32_t((y / kItemH) * 2 + x / kItemW);
    return (0x400000u * (k + 1) + uint32_t(y * 16 + x)) & 0x00FFFFFFu;
}

class shell_nozzle_strokes : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        nozzle_path = home_file("Leaves.RIF");
        write_nozzle(nozzle_path, "image hose 4 items (height 4, width 6)");
        bad_path = home_file("Plain.RIF");
        write_nozzle(bad_path, "a picture of leaves");
        alert_log_clear();
    }
    void TearDown() override {
        end_stroke();
        reset_material_libraries();  // the library nozzle the drawer chose at start-up
        reset_image_hose();
        while (close_document_window()) {
        }
        reset_document_windows();
        reset_undo_pool();
        current_picture = nullptr;
        startup_fixture::TearDown();
    }
    static void write_nozzle(const std::string& path, const std::string& note) {
        riff_test::item it;
        it.rows = 2 * kItemH;
        it.row_length = 2 * kItemW;
        for (int y = 0; y < it.rows; ++y)
            for (int x = 0; x < it.row_length; ++x) it.pixels.push_back(item_pixel(x, y));
        riff_test::bytes text{uint8_t(note.size())};
        text.insert(text.end(), note.begin(), note.end());
        it.records.push_back({"NOTE", 0, "", text});
        const riff_test::bytes file = riff_test::encode({it});
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // A white picture to paint on, the brush made a sequential nozzle brush.
    picture* painting() {
        test_support::play_script_text(
            "new width 80 height 40 resolution   72.00000 width_unit 1 height_unit 1 resolution_unit 1 paper_color red 255 green 255 blue 255\n");
        current_pen().pen_flags |= pen_nozzle;
        built_pen_block().pen_flags |= pen_nozzle;
        method_block& m = current_method();
        m.rank_1 = 9;  // items in sequence
        m.expression_concentration = m.expression_penetration = 1;
        m.concentration = m.penetration = 0x10000;
        return current_picture;
    }
    // The white picture with the nozzle prepared from the Nozzles menu, or null.
    picture* painting_with_nozzle() {
        picture* p = painting();
        ui_test::answer_file_dialog(nozzle_path);
        do_menu_command(pack_menu_choice(178, 3), 0);
        return current_nozzle() ? p : nullptr;
    }
    static std::vector<uint32_t> canvas(picture* p) {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    // Ends the recording; undo takes the stroke back, and the recording played again paints
    // the same canvas (its load_nozzle asks for the folder: the menu's dialog does not set it).
    void expect_replay_repaints(picture* p, script_session* rec, const std::vector<uint32_t>& blank) {
        session_finish(rec);
        const script_bytes recorded = test_support::session_bytes(rec);
        dispose_script_session(rec);
        const std::vector<uint32_t> live = canvas(p);
        ASSERT_NE(live, blank);
        do_menu_command(pack_menu_choice(187, 1), 0);
        ASSERT_EQ(canvas(p), blank);
        ui_test::answer_file_dialog(nozzle_path);
        test_support::play_script_bytes(recorded);
        EXPECT_EQ(canvas(p), live);
    }
    int count_alerts(int16_t n) const {
        int k = 0;
        for (const auto& a : alert_log()) k += a.number == n;
        return k;
    }
    std::string nozzle_path, bad_path;
};

const char* kStroke =
    "stroke_start\n"
    "pnt x   10.00 y   20.00 time 100\n"
    "pnt x   40.00 y   20.00 time 104\n"
    "pnt x   70.00 y   20.00 time 108\n"
    "stroke_end\n";

TEST_F(shell_nozzle_strokes, TheMenuPreparesTheNozzleAndRecordsIt) {
    picture* p = painting();
    ASSERT_NE(p, nullptr);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(178, 3));
    script_session* rec = test_support::start_recording_session();
    ui_test::answer_file_dialog(nozzle_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    ASSERT_NE(current_nozzle(), nullptr);
    EXPECT_EQ(image_hose().description.columns, 2);
    EXPECT_EQ(image_hose().description.counts[0], 4);
    session_finish(rec);
    const std::string text = test_support::print_script_records(test_support::session_bytes(rec));
    dispose_script_session(rec);
    EXPECT_EQ(text, "load_nozzle \"Leaves.RIF\"\n");
    // A new session starts with the nozzle and its options.
    script_session* snap = new_script_session(session_kind_memory, 1);
    write_brush_state(snap);
    session_finish(snap);
    const std::string start = test_support::print_script_records(test_support::session_bytes(snap));
    dispose_script_session(snap);
    EXPECT_NE(start.find("grain_inverted unchecked\nscale_slider    1.00000\n"), std::string::npos) << start;
    EXPECT_NE(start.find("load_nozzle \"Leaves.RIF\"\nuse_brush_grid unchecked\nadd_to_mask unchecked\n"),
              std::string::npos) << start;

    // A stroke lays the items in turn, each in its exact colours; undo restores every byte.
    const std::vector<uint32_t> before = canvas(p);
    test_support::play_script_text(kStroke);
    const std::vector<uint32_t> after = canvas(p);
    ASSERT_NE(after, before);
    int item_pixels = 0, white = 0;
    for (uint32_t px : after) {
        px &= 0xFFFFFF;
        if (px == 0xFFFFFF) ++white;
        for (int y = 0; y < 2 * kItemH; ++y)
            for (int x = 0; x < 2 * kItemW; ++x) item_pixels += px == item_pixel(x, y);
    }
    EXPECT_EQ(item_pixels + white, int(after.size()));  // nothing but item colours and paper
    EXPECT_GT(item_pixels, 4 * kItemH * kItemW);
    EXPECT_TRUE(alert_log().empty());
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas(p), before);
}

// A nozzle loaded from a file is what Add Nozzle to Library adds: the item is there only while
// there is such a nozzle, and the nozzle library holds it afterwards under its file's name.
TEST_F(shell_nozzle_strokes, AddNozzleToLibraryAddsTheLoadedNozzle) {
    ASSERT_NE(painting(), nullptr);
    library_store* nozzles = current_nozzle_library();
    ASSERT_NE(nozzles, nullptr);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(178, 7));
    ui_test::answer_file_dialog(nozzle_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    ASSERT_NE(current_nozzle(), nullptr);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(178, 7));
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(178, 7), 0);
    Str255 name;
    c_to_pstring("Leaves.RIF", name);
    EXPECT_GE(find_library_item_address(current_nozzle_library(), name).block, 0);
    reset_material_libraries();  // the library nozzle the drawer chose
}

TEST_F(shell_nozzle_strokes, APlayedLoadAsksForItsFolderOnceAndRefusesOtherNames) {
    ASSERT_NE(painting(), nullptr);
    ui_test::answer_file_dialog(nozzle_path);
    test_support::play_script_text("load_nozzle \"Leaves.RIF\"\n");
    ASSERT_NE(current_nozzle(), nullptr);
    EXPECT_EQ(image_hose().nozzle_folder.volume != 0, true);
    // The folder is kept: the next load asks nothing (an unanswered dialog would cancel).
    test_support::play_script_text("load_nozzle \"Leaves.RIF\"\n");
    EXPECT_NE(current_nozzle(), nullptr);
    EXPECT_EQ(count_alerts(333), 0);

    // A name that climbs out of the folder opens nothing; a note that does not parse: 334.
    alert_log_clear();
    bool ok = false;
    script_bytes b = test_support::compile_script_text("load_nozzle \"../Leaves.RIF\"\n", &ok);
    ASSERT_TRUE(ok);
    test_support::play_script_bytes(b);
    EXPECT_EQ(current_nozzle(), nullptr);
    EXPECT_EQ(alert_log().size(), 1u);
    alert_log_clear();
    test_support::play_script_text("load_nozzle \"Plain.RIF\"\n");
    EXPECT_EQ(current_nozzle(), nullptr);
    EXPECT_EQ(count_alerts(334), 1);
    // With no folder the request is cancelled: 333.
    image_hose().nozzle_folder = {};
    alert_log_clear();
    test_support::play_script_text("load_nozzle \"Leaves.RIF\"\n");
    EXPECT_EQ(current_nozzle(), nullptr);
    EXPECT_EQ(count_alerts(333), 1);
}

TEST_F(shell_nozzle_strokes, AStrokeAndItsReplayGiveTheSameCanvas) {
    picture* p = painting();
    ASSERT_NE(p, nullptr);
    const std::vector<uint32_t> blank = canvas(p);
    // Recorded as the user does it: the nozzle prepared, then the stroke.
    script_session* rec = test_support::start_recording_session();
    ui_test::answer_file_dialog(nozzle_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    test_support::play_script_text(kStroke);
    expect_replay_repaints(p, rec, blank);
}

TEST_F(shell_nozzle_strokes, ADragWithTheMouseAndItsRecordingReplayedGiveTheSameCanvas) {
    picture* p = painting();
    ASSERT_NE(p, nullptr);
    install_window_procs();
    for (int i = 0; i < 5; ++i) event_loop_pass();
    ASSERT_EQ(current_tool(), tool_brush);
    ui_test::answer_file_dialog(nozzle_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    ASSERT_NE(current_nozzle(), nullptr);
    const std::vector<uint32_t> blank = canvas(p);
    WindowPtr w = p->port;
    auto global_of = [&](int x, int y) {
        document_window_record* r = document_record(w);
        Point g{int16_t(r->view.visible_rect.top + y), int16_t(r->view.visible_rect.left + x)};
        SetPort(w);
        LocalToGlobal(&g);
        return g;
    };
    script_session* rec = test_support::start_recording_session();
    // The recording starts where the user does: with the nozzle loaded.
    record_load_nozzle();
    ui_test::press(global_of(10, 20));
    for (int i = 0; i < 3; ++i) event_loop_pass();
    for (int x = 20; x <= 70; x += 10) {
        ui_test::move(global_of(x, 20 + x / 10));
        ui_test::advance_clock(1);
        for (int i = 0; i < 3; ++i) event_loop_pass();
    }
    ui_test::release(global_of(70, 27));
    for (int i = 0; i < 5; ++i) event_loop_pass();
    expect_replay_repaints(p, rec, blank);
}

TEST_F(shell_nozzle_strokes, APlayedStrokeWithNoNozzleAsksAndPreparesOne) {
    picture* p = painting();
    ASSERT_NE(p, nullptr);
    reset_material_libraries();  // the nozzle the drawer chose at start-up put away
    ASSERT_EQ(current_nozzle(), nullptr);
    ui_test::answer_alert(1);
    ui_test::answer_file_dialog(nozzle_path);
    test_support::play_script_text(kStroke);
    EXPECT_EQ(count_alerts(136), 1);
    ASSERT_NE(current_nozzle(), nullptr);
    EXPECT_NE(canvas(p), std::vector<uint32_t>(size_t(p->width) * size_t(p->height), 0xFFFFFFFFu));
}

TEST_F(shell_nozzle_strokes, APictureWithoutADescriptionIsDescribedInTheGridDialog) {
    ASSERT_NE(painting(), nullptr);
    const uint32_t beeps = SysBeepCount();
    // Item width 5 does not divide the width of 12: a beep, and the dialog stays.
    dialogs::queue_modal_idle_action([] {
        ui_test::type("5");
        ui_test::special_key(host::kQtKeyReturn);
    });
    dialogs::queue_modal_idle_action([] {
        ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type("6");
        ui_test::special_key(host::kQtKeyTab);
        ui_test::type("4");
        ui_test::special_key(host::kQtKeyTab);
        ui_test::type("1");
        ui_test::special_key(host::kQtKeyTab);
        ui_test::type("3");
        ui_test::special_key(host::kQtKeyReturn);
    });
    ui_test::answer_file_dialog(bad_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    ASSERT_NE(current_nozzle(), nullptr);
    const nozzle_description& d = image_hose().description;
    EXPECT_EQ(d.item_width, 6);
    EXPECT_EQ(d.item_height, 4);
    EXPECT_EQ(d.counts[0], 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(current_nozzle()->node.note + 1), current_nozzle()->node.note[0]),
              "image hose 3 items (height 4, width 6)");
    // Cancel leaves no nozzle.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    ui_test::answer_file_dialog(bad_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    EXPECT_EQ(current_nozzle(), nullptr);
}

// The document's floaters selected, as after a click with the floater tool.
void float_it(picture* doc) {
    doc->node.selected = 1;
    doc->selection_floating = 1;
}

// An image floater of the size, every pixel `colour`, fully covering.
picture* floater_of(int16_t width, int16_t height, uint32_t colour) {
    picture* f = new_picture(height, width);
    f->opacity = 0xFFFF;
    std::vector<uint32_t> row(size_t(width), colour);
    for (int16_t y = 0; y < height; ++y) write_tile_row(&f->canvas, y, 0, width, row.data());
    return f;
}

TEST_F(shell_nozzle_strokes, AGroupOfFloatersBecomesANozzleDocumentOnItsGrid) {
    struct { int members; int16_t rows, columns; } cases[] = {{3, 2, 2}, {10, 2, 5}, {11, 3, 4}};
    for (const auto& c : cases) {
        picture* doc = painting();
        ASSERT_NE(doc, nullptr);
        group_cruiser* g = new_group_cruiser();
        // Members of 5 x 3 pixels, the first one 7 x 4: the cell is 7 wide and 4 high.
        for (int i = 0; i < c.members; ++i) {
            picture* f = i == 0 ? floater_of(7, 4, 0x00000100u) : floater_of(5, 3, uint32_t(0x010000 * (i + 1)));
            list_insert(g->children.prev, &f->node.links);
        }
        list_insert(doc->node.children.prev, &g->links);
        set_current_cruiser(doc, g);
        float_it(doc);
        adjust_menus();
        EXPECT_TRUE(menus::item_enabled(178, 4)) << c.members;
        do_menu_command(pack_menu_choice(178, 4), 0);
        picture* n = current_picture;
        ASSERT_NE(n, doc) << c.members;
        EXPECT_EQ(n->height, c.rows * 4) << c.members;
        EXPECT_EQ(n->width, c.columns * 7) << c.members;
        ASSERT_NE(n->node.note, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(n->node.note + 1), n->node.note[0]),
                  "image hose " + std::to_string(c.members) + " items (height 4, width 7)");
        // The last member is item 0, centred in the first cell; the first member is the last item.
        uint32_t px;
        read_tile_row(&n->canvas, 1, 1, 1, &px);
        EXPECT_EQ(px & 0xFFFFFF, uint32_t(0x010000 * c.members)) << c.members;
        read_tile_row(&n->canvas, 0, 0, 1, &px);
        EXPECT_EQ(px, 0xFF000000u) << c.members;  // outside the 5 x 3 floater: empty
        const int last = c.members - 1;
        read_tile_row(&n->canvas, int16_t((last / c.columns) * 4), int16_t((last % c.columns) * 7), 1, &px);
        EXPECT_EQ(px & 0xFFFFFF, 0x000100u) << c.members;
        nozzle_description d;
        EXPECT_TRUE(parse_nozzle_description(n->node.note, n, &d));
        while (close_document_window()) {
        }
    }
    // A group inside the group stops it with alert 352.
    picture* doc = painting();
    group_cruiser* g = new_group_cruiser();
    list_insert(g->children.prev, &floater_of(4, 4, 0)->node.links);
    list_insert(g->children.prev, &new_group_cruiser()->links);
    list_insert(doc->node.children.prev, &g->links);
    set_current_cruiser(doc, g);
    float_it(doc);
    alert_log_clear();
    do_menu_command(pack_menu_choice(178, 4), 0);
    EXPECT_EQ(current_picture, doc);
    EXPECT_EQ(count_alerts(352), 1);
}

TEST_F(shell_nozzle_strokes, MakingANozzleNeedsAFloatingGroupAndAnIdleRing) {
    picture* doc = painting();
    ASSERT_NE(doc, nullptr);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(178, 4));  // nothing floating
    picture* image = floater_of(4, 4, 0x00FF00u);
    list_insert(doc->node.children.prev, &image->node.links);
    set_current_cruiser(doc, &image->node);
    float_it(doc);
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(178, 4));  // one image floater
    group_cruiser* g = new_group_cruiser();
    list_insert(g->children.prev, &floater_of(4, 4, 0)->node.links);
    list_insert(doc->node.children.prev, &g->links);
    set_current_cruiser(doc, g);
    float_it(doc);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(178, 4));
    ring().ring_session_state = ring_state_active;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(178, 4));
    ring().ring_session_state = ring_state_idle;
}

TEST_F(shell_nozzle_strokes, AutomaticPaintingLaysNozzleItems) {
    picture* p = painting_with_nozzle();
    ASSERT_NE(p, nullptr);
    const std::vector<uint32_t> before = canvas(p);
    stroke_engine().target = p;
    const Rect r = lay_auto_dab(FixedPoint{20 << 16, 20 << 16}, 0, 0, false);
    stroke_engine().target = nullptr;
    EXPECT_GT(r.right - r.left, 1);
    EXPECT_GT(r.bottom - r.top, 1);
    const std::vector<uint32_t> after = canvas(p);
    ASSERT_NE(after, before);
    // Only inside the rectangle, in the item's colours.
    for (int16_t y = 0; y < p->height; ++y)
        for (int16_t x = 0; x < p->width; ++x) {
            const size_t i = size_t(y) * size_t(p->width) + size_t(x);
            if (after[i] == before[i]) continue;
            EXPECT_TRUE(y >= r.top && y < r.bottom && x >= r.left && x < r.right) << x << "," << y;
        }
}

TEST_F(shell_nozzle_strokes, AutomaticPaintingChoosesItemsInSequenceOrByCloneBrightness) {
    picture* p = painting_with_nozzle();
    ASSERT_NE(p, nullptr);
    picture* source = new_picture(p->height, p->width);
    ASSERT_NE(source, nullptr);
    // The item a dab at (20, 20) laid: item k is red 0x40 x (k + 1), no green.
    auto laid_item = [p]() {
        stroke_engine().target = p;
        const Rect r = lay_auto_dab(FixedPoint{20 << 16, 20 << 16}, 0, 0, false);
        stroke_engine().target = nullptr;
        uint32_t px = 0;
        read_tile_row(&p->canvas, int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2), 1, &px);
        const int top = int((px >> 22) & 3);  // item 3's red wraps round to 0
        return top == 0 ? 3 : top - 1;
    };
    // In sequence: stepped before use, so the first takes item 1, and round again.
    for (int want : {1, 2, 3, 0, 1}) EXPECT_EQ(laid_item(), want);
    // Source brightness: grey g gives the fraction g x 257 / 65536 of the four items.
    current_method().rank_1 = 7;
    clone_state().clone_source = source;
    for (const auto& [grey, want] : std::vector<std::pair<uint32_t, int>>{{0x30, 0}, {0x80, 2}, {0xC0, 3}}) {
        std::vector<uint32_t> row(size_t(source->width), grey * 0x010101u);
        for (int16_t y = 0; y < source->height; ++y) write_tile_row(&source->canvas, y, 0, source->width, row.data());
        EXPECT_EQ(laid_item(), want) << grey;
    }
    clone_state().clone_source = nullptr;
    release_picture(source);
}

TEST_F(shell_nozzle_strokes, AStrokeAddingToTheMaskRetracesItsOutline) {
    picture* p = painting();
    ASSERT_NE(p, nullptr);
    ui_test::answer_file_dialog(nozzle_path);
    do_menu_command(pack_menu_choice(178, 3), 0);
    ASSERT_NE(current_nozzle(), nullptr);
    p->mask_changed = 0;
    image_hose().add_to_mask = 1;
    test_support::play_script_text(kStroke);
    image_hose().add_to_mask = 0;
    EXPECT_EQ(p->mask_changed, 1);
    // The painted span lies inside the bounds the outline is traced over.
    EXPECT_LE(p->mask_bounds.left, 10);
    EXPECT_GE(p->mask_bounds.right, 70);
    EXPECT_LE(p->mask_bounds.top, 20);
    EXPECT_GE(p->mask_bounds.bottom, 20);
}

}  // namespace
