// Colour correction: the curves and their tables, Tonal Control > Correct Colours with a
// freehand drag in the graph, and the correct_colors command's hex_data tables.
#include <cstring>

#include "colour/current_colors.h"
#include "effects/colour/colour_curves.h"
#include "platform/core/fixmath.h"
#include "platform/menus/menus.h"
#include "ui/dialog_drawing.h"
#include "tone_effects_fixture.h"

namespace {

// A drag the clock drives: each tick the mouse goes to the next point; after the last the
// button comes up.
std::vector<Point> g_path;
size_t g_next = 0;
bool g_dragging = false;

void drag_step(VBLTask* task) {
    task->vblCount = 1;
    if (!g_dragging) return;
    if (g_next < g_path.size()) {
        ui_test::move(g_path[g_next++]);
    } else {
        ui_test::release(g_path.back());
        g_dragging = false;
    }
}

class shell_colour_curves : public tone_effects_fixture {
protected:
    void SetUp() override {
        tone_effects_fixture::SetUp();
        reset_curves_state();
        task.vblAddr = drag_step;
        ASSERT_EQ(VInstall(&task), noErr);
    }
    void TearDown() override {
        VRemove(&task);
        g_dragging = false;
        reset_curves_state();
        tone_effects_fixture::TearDown();
    }
    // On the dialog's next idle pass: a press at the first point (local to it), a move to
    // each of the others a tick apart, the release.
    static void drag_in_dialog(std::vector<Point> local) {
        dialogs::queue_modal_idle_action([local] {
            SetPort(FrontWindow());
            g_path.clear();
            for (Point p : local) {
                LocalToGlobal(&p);
                g_path.push_back(p);
            }
            g_next = 1;
            ui_test::press(g_path.front());
            g_dragging = true;
        });
    }
    VBLTask task{};
    static std::vector<uint8_t> tables() {
        std::vector<uint8_t> t;
        for (const uint8_t* p : {preview_red_table, preview_green_table, preview_blue_table, preview_mask_table})
            t.insert(t.end(), p, p + 256);
        return t;
    }
    static bool is_identity(const channel_curve& c) {
        for (int i = 0; i < 256; ++i)
            if (c.levels[i] != i) return false;
        return true;
    }
    static std::string hex_lines(const std::vector<uint8_t>& bytes, size_t per_line) {
        std::string out;
        for (size_t at = 0; at < bytes.size(); at += per_line) {
            out += "  hex_data  ";
            char pair[3];
            for (size_t i = at; i < bytes.size() && i < at + per_line; ++i) {
                std::snprintf(pair, sizeof pair, "%2.2X", bytes[i]);
                out += pair;
            }
            out += "\n";
        }
        return out;
    }
};

TEST_F(shell_colour_curves, TheCurvesComposeIntoTheTables) {
    auto& s = curves();
    build_curve_tables_all();
    EXPECT_TRUE(preview_identity);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(preview_red_table[i], i);
    // The master alone: all four tables are its levels.
    s.curves[curve_master].contrast = 80;
    s.curves[curve_master].brightness = 35;
    build_channel_bc_curve(s.curves[curve_master]);
    build_curve_tables_all();
    EXPECT_FALSE(preview_identity);
    for (const uint8_t* t : {preview_red_table, preview_green_table, preview_blue_table, preview_mask_table})
        for (int i = 0; i < 256; ++i) ASSERT_EQ(t[i], s.curves[curve_master].levels[i]) << i;
    // A colour curve, then the master over it.
    set_curve_line(s.curves[0], 0, 255, 255, 0);
    build_curve_tables_all();
    for (int i = 0; i < 256; ++i) ASSERT_EQ(preview_red_table[i], s.curves[curve_master].levels[255 - i]) << i;
    reset_all_curves();
    build_curve_tables_all();
    EXPECT_TRUE(preview_identity);
}

TEST_F(shell_colour_curves, HandlesBendsAndColoursShapeTheCurves) {
    auto& s = curves();
    // Offsets of 0 give the identity spline; large ones clamp at the ends of the scale.
    build_spline_curves(-1);
    for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(is_identity(s.curves[ch])) << ch;
    int16_t offsets[5] = {0, 100, 100, -100, 0};
    std::memcpy(s.curves[1].handles, offsets, sizeof offsets);
    build_spline_curves(1);
    EXPECT_TRUE(is_identity(s.curves[0]));
    EXPECT_EQ(s.curves[1].levels[128], 255);
    EXPECT_EQ(s.curves[1].values[128], 65536);
    EXPECT_EQ(s.curves[1].levels[192], 0);
    EXPECT_EQ(s.curves[1].levels[0], 0);
    EXPECT_EQ(s.curves[1].levels[255], 255);
    // A bend of width 1 moves only the grabbed column.
    s.bend_width = 1;
    Fixed saved[256];
    std::memcpy(saved, s.curves[2].values, sizeof saved);
    bend_curve(2, saved, 100, FixRatio(40, 255));
    for (int x = 0; x < 256; ++x) ASSERT_EQ(s.curves[2].levels[x], x == 100 ? 140 : x) << x;
    // Black and white give identity colour curves; darker and lighter colours ramps between.
    reset_all_curves();
    apply_curve_colors();
    for (int ch = 0; ch < 3; ++ch) EXPECT_TRUE(is_identity(s.curves[ch])) << ch;
    s.dark = 0x204060;
    s.light = 0xE0C0A0;
    apply_curve_colors();
    EXPECT_EQ(s.curves[0].levels[0x20], 0);
    EXPECT_EQ(s.curves[0].levels[0xE0], 255);
    EXPECT_EQ(s.curves[2].levels[0x60 - 1], 0);
    EXPECT_EQ(s.curves[2].levels[0xA0 + 1], 255);
    EXPECT_NEAR(s.curves[1].levels[0x80], 128, 1);
}

TEST_F(shell_colour_curves, AFreehandDragShowsInTheWindowAndOkAppliesAndRecords) {
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    std::vector<uint8_t> shown_tables;
    uint32_t shown_pixel = 0;
    // Mode 3 from the pop-up is set straight (the pop-up itself is the shell's), then a drag
    // across the graph from (0, 200) to (255, 200) flattens the master.
    dialogs::queue_modal_idle_action([] { curves().mode = 3; });
    const int16_t row = 12 + 255 - 200;
    const Point start{row, 12};
    drag_in_dialog({start, start, start, start, Point{row, 12 + 100}, Point{row, 12 + 255}});
    dialogs::queue_modal_idle_action([&] {
        shown_tables = tables();
        run_updates();
        const Rect& vis = document_record(p->port)->view.visible_rect;
        shown_pixel = ui_test::window_pixel(p->port, Point{int16_t(vis.top + 3), int16_t(vis.left + 4)});
        ui_test::special_key(host::kQtKeyReturn);
    });
    do_menu_command(pack_menu_choice(169, 1), 0);
    ASSERT_EQ(shown_tables.size(), 1024u);
    EXPECT_EQ(shown_tables[10], 200);
    EXPECT_EQ(shown_tables[250], 200);
    EXPECT_EQ(shown_pixel, 200u * 0x010101u);
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], (before[i] & 0xFF000000u) | 200u * 0x010101u) << i;
    auto records = recorded(correct_colors_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), 1032u);
    EXPECT_EQ(records[0][1], 220);
    EXPECT_TRUE(preview_identity);
    do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
}

TEST_F(shell_colour_curves, HandlesAreDraggedOnTheColourCurvesButNotOnTheMaster) {
    open(40, 30);
    // The handle at column 64 (window row 12 + 255 - 64), dragged to level 128.
    const Point handle{12 + 255 - 64, 12 + 64}, up{12 + 255 - 128, 12 + 64};
    bool master_left = false;
    std::string field;
    int16_t offset = 0;
    // In the sliders' mode a press in the graph only beeps.
    const uint32_t beeps = SysBeepCount();
    drag_in_dialog({handle, handle, up, up});
    uint32_t beeped = 0;
    bool untouched = false;
    dialogs::queue_modal_idle_action([&] {
        beeped = SysBeepCount() - beeps;
        untouched = is_identity(curves().curves[curve_master]);
        curves().mode = 4;
    });
    drag_in_dialog({handle, handle, handle, up, up});
    dialogs::queue_modal_idle_action([&] {
        master_left = preview_identity && is_identity(curves().curves[curve_master]);
        SetPort(FrontWindow());
        Point red{49, 299};
        LocalToGlobal(&red);
        ui_test::click(red);
    });
    drag_in_dialog({handle, handle, handle, up, up});
    dialogs::queue_modal_idle_action([&] {
        offset = curves().curves[0].handles[1];
        field = dialogs::item_text(FrontWindow(), 28);
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 1), 0);
    EXPECT_EQ(beeped, 1u);
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(master_left);
    EXPECT_EQ(offset, 25);  // (128 - 64) x 25 / 64
    EXPECT_EQ(field, "25");
    EXPECT_TRUE(preview_identity);
}

// In the bend mode, chosen from the pop-up, a click on the dark colour takes the colour the
// colour palette edits; an option-click on the light colour gives the palette that colour.
TEST_F(shell_colour_curves, TheColourItemsTakeOrGiveTheEditedColour) {
    open(40, 30);
    current_colors_state& cc = current_colors();
    const current_colors_state kept = cc;
    cc.current_color = 0x204060;
    auto item_centre = [](int16_t item) {
        const Rect r = dialog_item_box(FrontWindow(), item);
        Point at{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
        SetPort(FrontWindow());
        LocalToGlobal(&at);
        return at;
    };
    menus::set_popup_handler([](int16_t id, Point, int16_t) { return int32_t(id) << 16 | 2; });
    int16_t mode = 0;
    uint32_t dark = 0, edited = 0;
    dialogs::queue_modal_idle_action([&] { ui_test::click(item_centre(4)); });
    dialogs::queue_modal_idle_action([&] {
        mode = curves().mode;
        ui_test::click(item_centre(13));
    });
    dialogs::queue_modal_idle_action([&] {
        dark = curves().dark;
        ui_test::click(item_centre(14), optionKey);
    });
    dialogs::queue_modal_idle_action([&] {
        edited = cc.current_color;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 1), 0);
    menus::set_popup_handler(nullptr);
    cc = kept;
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(dark, 0x204060u);
    EXPECT_EQ(edited, 0xFFFFFFu);
    EXPECT_EQ(curves().light, 0xFFFFFFu);
}

TEST_F(shell_colour_curves, CancelLeavesThePictureAndOkAtTheIdentityRecordsIt) {
    picture* p = open(40, 30);
    const std::vector<uint32_t> before = canvas_of(p);
    bool mapped = false;
    dialogs::queue_modal_idle_action([] {
        SetPort(FrontWindow());
        curves().mode = 3;
        Point a{60, 40};
        LocalToGlobal(&a);
        ui_test::click(a);
    });
    dialogs::queue_modal_idle_action([&] {
        mapped = !preview_identity;
        ui_test::special_key(host::kQtKeyEscape);
    });
    do_menu_command(pack_menu_choice(169, 1), 0);
    EXPECT_TRUE(mapped);
    EXPECT_TRUE(preview_identity);
    EXPECT_EQ(canvas_of(p), before);
    EXPECT_TRUE(undo_empty(p));
    EXPECT_TRUE(recorded(correct_colors_command_id).empty());
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(169, 1), 0);
    EXPECT_EQ(canvas_of(p), before);
    auto records = recorded(correct_colors_command_id);
    ASSERT_EQ(records.size(), 1u);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(records[0][size_t(8 + t * 256 + i)], i);
}

TEST_F(shell_colour_curves, TheTablesTravelAsHexDataLines) {
    std::vector<uint8_t> bytes(1024);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(255 - i % 256 + i / 256);
    bool ok = false;
    // Lines of 20 bytes read across more lines and come back in lines of 32.
    std::string short_lines = "correct_colors\n";
    for (size_t t = 0; t < 4; ++t)
        short_lines += hex_lines(std::vector<uint8_t>(bytes.begin() + long(t * 256), bytes.begin() + long(t * 256 + 256)), 20);
    const auto compiled = test_support::compile_script_text(short_lines, &ok);
    ASSERT_TRUE(ok) << parse_error();
    const auto records = test_support::records_with_id(compiled, correct_colors_command_id);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(std::vector<uint8_t>(records[0].begin() + 8, records[0].end()), bytes);
    EXPECT_EQ(test_support::print_script_records(records[0]), "correct_colors\n" + hex_lines(bytes, 32));
    // Played: the tables map the picture.
    picture* p = open(16, 8);
    const std::vector<uint32_t> before = canvas_of(p);
    play("correct_colors\n" + hex_lines(bytes, 32));
    const std::vector<uint32_t> after = canvas_of(p);
    for (size_t i = 0; i < after.size(); ++i) {
        const uint32_t b = before[i];
        ASSERT_EQ(after[i], (b & 0xFF000000u) | uint32_t(bytes[(b >> 16) & 0xFF]) << 16 |
                                uint32_t(bytes[256 + ((b >> 8) & 0xFF)]) << 8 | bytes[512 + (b & 0xFF)]);
    }
    EXPECT_TRUE(preview_identity);
    // A bad pair, or a line running past a table's end, is parse error 22.
    std::string bad_digit = "correct_colors\n" + hex_lines(bytes, 32);
    bad_digit.replace(bad_digit.find("hex_data  ") + 10, 2, "G1");
    std::string too_long = "correct_colors\n" + hex_lines(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 240), 32) +
                           hex_lines(std::vector<uint8_t>(bytes.begin() + 240, bytes.end()), 32);
    for (const std::string& text : {bad_digit, too_long}) {
        test_support::compile_script_text(text, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(parse_error(), 22);
    }
}

}  // namespace
