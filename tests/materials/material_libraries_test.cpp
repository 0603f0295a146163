// The pattern and nozzle libraries: choices through their script commands, scaling, the
// default names, and the menu items that add to them and open their items as documents.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>
#include <string>

#include "brush/stores/clone_source.h"
#include "colour/fill_kernels.h"
#include "document/files/file_type_table.h"
#include "library_items_fixture.h"
#include "materials/image_hose.h"
#include "materials/library_drawers.h"
#include "materials/library_files.h"
#include "materials/library_openers.h"
#include "materials/paper_library.h"
#include "palette/model/palette_locations.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "materials/material_libraries.h"
#include "materials/portfolio.h"
#include "platform/menus/menus.h"
#include "platform/testing/test_interface.h"
#include "script/recording_sessions.h"
#include "script/registry.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"

namespace {

std::string p2s(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class materials_libraries : public library_items_fixture {
protected:
    void SetUp() override {
        library_items_fixture::SetUp();
        install_file_type_table();
        register_script_commands();
        reset_material_libraries();
        reset_fill_settings();
        reset_clone_source();
        library_store* patterns = make_store("Mine.PTL", four_cc("PATL"));
        picture* bricks = solid(40, 20, 0x00884422, "Bricks");
        bricks->wrap_mode = 2;
        bricks->wrap_offset = 10;
        ASSERT_GE(write_library_item(patterns, &bricks->node, pname("Bricks"), true, 0, 0, nullptr).block, 0);
        release(&bricks->node);
        close_held(patterns);
        library_store* nozzles = make_store("Hoses", four_cc("NOZL"));
        picture* leaves = nozzle_picture(20, 10, 3, 4);
        ASSERT_GE(write_library_item(nozzles, &leaves->node, pname("Leaves"), true, 0, 0, nullptr).block, 0);
        release(&leaves->node);
        close_held(nozzles);
        ASSERT_TRUE(open_pattern_library(pname("Mine.PTL"), kHomeVRefNum));
        ASSERT_TRUE(open_nozzle_library(pname("Hoses"), kHomeVRefNum));
        alert_log_clear();
    }
    void TearDown() override {
        current_picture = nullptr;
        reset_material_libraries();
        reset_image_hose();
        reset_clone_source();
        reset_script_registry();
        library_items_fixture::TearDown();
    }
    // A nozzle of columns x rows items of the given size, its grid in its note.
    static picture* nozzle_picture(int16_t item_width, int16_t item_height, int16_t columns, int16_t rows) {
        picture* p = solid(int16_t(item_width * columns), int16_t(item_height * rows), 0x00336633, "Leaves");
        nozzle_description d{};
        d.item_width = item_width;
        d.item_height = item_height;
        d.dimensions = 2;
        d.counts[0] = columns;
        d.counts[1] = rows;
        d.counts[2] = 1;
        allocate_note_text(&p->node);
        format_nozzle_description(d, p->node.note);
        return p;
    }
};

TEST_F(materials_libraries, ANozzleChoiceResetsTheScaleAndTheSliderRemakesItsItems) {
    material_libraries().nozzles.scale = 3 * 0x10000;
    test_support::play_script_text("nozzle_change \"Hoses\" \"Leaves\"\n");
    EXPECT_EQ(material_libraries().nozzles.scale, 0x10000);
    picture* n = image_hose().current_nozzle;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n, image_hose().library_nozzle);
    EXPECT_EQ(n->width, 60);
    EXPECT_EQ(image_hose().description.item_width, 20);
    test_support::recorded_script recorded;
    test_support::play_script_text("nozzle_scale_slider    2.00000\n");
    n = image_hose().current_nozzle;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->width, 120);
    EXPECT_EQ(n->height, 80);
    EXPECT_EQ(image_hose().description.item_width, 40);
    EXPECT_EQ(image_hose().description.item_height, 20);
    EXPECT_EQ(image_hose().description.counts[1], 4);
    // The played slider records itself again.
    EXPECT_EQ(test_support::print_script_records(recorded.take()), "nozzle_scale_slider    2.00000\n");
}

TEST_F(materials_libraries, ScalingKeepsSidesBetweenOneAnd8191) {
    struct row {
        const char* what;
        material_kind kind;
        int16_t width, height;
        Fixed scale;
        int16_t want_width, want_height;
    };
    const row rows[] = {
        {"pattern halved", material_kind::pattern, 40, 20, 0x8000, 20, 10},
        {"pattern past 8191", material_kind::pattern, 5000, 2, 2 * 0x10000, 8191, 4},
        {"pattern under a pixel", material_kind::pattern, 1, 1, 0x4000, 1, 1},
        {"nozzle items under a pixel", material_kind::nozzle, 3, 2, 0x4000, 3, 2},  // 3 x 2 items of 1 x 1
        {"nozzle doubled", material_kind::nozzle, 60, 40, 2 * 0x10000, 120, 80},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        picture* p = r.kind == material_kind::pattern
                         ? solid(r.width, r.height, 0x00102030)
                         : nozzle_picture(int16_t(r.width / 3), int16_t(r.height / 2), 3, 2);
        p->wrap = 1;
        p->wrap_mode = 2;
        p->wrap_offset = 10;
        picture* q = scale_library_item(r.kind, p, r.scale);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->width, r.want_width);
        EXPECT_EQ(q->height, r.want_height);
        if (r.kind == material_kind::pattern) {
            EXPECT_EQ(q->wrap_mode, 2);
            EXPECT_EQ(q->wrap_offset, int16_t((10 * int64_t(r.scale) + 0x8000) >> 16));
        } else {
            nozzle_description d{};
            ASSERT_TRUE(parse_nozzle_description(q->node.note, q, &d));
            EXPECT_EQ(d.item_width, r.want_width / 3);
            EXPECT_EQ(d.item_height, r.want_height / 2);
        }
        release(&q->node);
        release(&p->node);
    }
}

TEST_F(materials_libraries, ChoosingAPatternMakesItTheCloneSourceAndTheFill) {
    fill_settings().fill_source = fill_with_gradation;
    test_support::play_script_text("pattern_change \"Mine.PTL\" \"Bricks\"\n");
    picture* p = current_pattern();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(clone_state().clone_source, p);
    EXPECT_EQ(fill_settings().fill_source, fill_with_pattern);
    EXPECT_TRUE(p->wrap);
    EXPECT_EQ(p->wrap_mode, 2);
    EXPECT_EQ(material_libraries().pattern_offset_fraction, Fixed((10 << 16) / 40));
    // At half the size the wrap mode stays and the offset keeps its fraction.
    test_support::play_script_text("pattern_scale_slider    0.50000\n");
    p = current_pattern();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 20);
    EXPECT_EQ(p->wrap_mode, 2);
    EXPECT_EQ(p->wrap_offset, 5);
    // A library that is not there stops the playback and changes nothing.
    test_support::play_script_text("pattern_change \"Missing.PTL\" \"Bricks\"\n");
    EXPECT_EQ(p2s(current_pattern_library()->name), "Mine.PTL");
    test_support::play_script_text("pattern_change \"../Up.PTL\" \"Bricks\"\n");
    EXPECT_EQ(p2s(current_pattern_library()->name), "Mine.PTL");
}

TEST_F(materials_libraries, DefaultLibrariesRecordByTheirScriptNames) {
    Str255 out;
    pattern_library_script_name(pname("Tessaro Patterns"), out);
    EXPECT_EQ(p2s(out), "Patterns");
    pattern_library_file_name(pname("Patterns"), out);
    EXPECT_EQ(p2s(out), "Tessaro Patterns.PTL");
    Str255 back;
    pattern_library_script_name(out, back);  // as it prints, it reads back
    EXPECT_EQ(p2s(back), "Patterns");
    nozzle_library_script_name(pname("Tessaro Nozzles"), out);
    EXPECT_EQ(p2s(out), "Nozzles");
    nozzle_library_file_name(pname("Nozzles"), out);
    EXPECT_EQ(p2s(out), "Tessaro Nozzles");
    nozzle_library_file_name(pname("Other"), out);
    EXPECT_EQ(p2s(out), "Other");
    // The snapshot of a session names the choice.
    select_pattern_by_name(pname("Bricks"));
    script_session* s = new_script_session(session_kind_memory, 1);
    write_pattern_change(s);
    session_finish(s);
    EXPECT_EQ(test_support::print_script_records(test_support::session_bytes(s)),
              "pattern_change \"Mine.PTL\" \"Bricks\"\n");
    dispose_script_session(s);
}

TEST_F(materials_libraries, ASessionStartsWithTheLibraryChoices) {
    library_store* portfolio = make_store("Mine.POR", four_cc("PICD"));
    close_held(portfolio);
    ASSERT_TRUE(open_portfolio_library(pname("Mine.POR"), kHomeVRefNum));
    select_pattern_by_name(pname("Bricks"));
    select_nozzle_by_name(pname("Leaves"));
    script_session* s = new_script_session(session_kind_memory, 1);
    write_brush_state(s);
    session_finish(s);
    const std::string printed = test_support::print_script_records(test_support::session_bytes(s));
    dispose_script_session(s);
    EXPECT_NE(printed.find("portfolio_change \"Mine.POR\"\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("pattern_change \"Mine.PTL\" \"Bricks\"\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("nozzle_change \"Hoses\" \"Leaves\"\n"), std::string::npos) << printed;
}

TEST_F(materials_libraries, DrawersShowTheCentralIconsAndChooseTheFirstItem) {
    // A second pattern, and an item without an icon (a member record) that shows nothing.
    picture* dots = solid(10, 10, 0x000000FF, "Dots");
    ASSERT_GE(write_library_item(current_pattern_library(), &dots->node, pname("Dots"), true, 0, 0, nullptr).block, 0);
    ASSERT_GE(write_library_item(current_pattern_library(), &dots->node, pname("Member"), false, 0, 0, nullptr).block, 0);
    release(&dots->node);
    fill_settings().fill_source = fill_with_gradation;
    material_libraries().patterns.scale = 2 * 0x10000;
    drawer_record d;
    d.number = kPatternDrawer;
    d.number_on_front = 4;
    build_pattern_drawer(&d, nullptr, nullptr, nullptr);
    ASSERT_EQ(d.items.size(), 2u);
    // Store order: the newest record group first.
    EXPECT_EQ(p2s(d.items[0]->text), "Dots");
    EXPECT_EQ(p2s(d.items[1]->text), "Bricks");
    EXPECT_EQ(d.items[1]->number(), 1);
    // The icon's central 30 x 30: a 10 x 10 item fills the whole icon.
    ASSERT_NE(d.items[0]->picture, nullptr);
    EXPECT_EQ(quick_pic_pixels(d.items[0]->picture)[0], 0x000000FFu);
    EXPECT_EQ(quick_pic_pixels(d.items[0]->picture)[29 * 30 + 29], 0x000000FFu);
    // The first item is chosen at scale 1.0 and the fill source stays.
    ASSERT_NE(current_pattern(), nullptr);
    EXPECT_EQ(p2s(material_libraries().patterns.item_name), "Dots");
    EXPECT_EQ(material_libraries().patterns.scale, 0x10000);
    EXPECT_EQ(fill_settings().fill_source, fill_with_gradation);
    // A drawer click on the second chooses it.
    choose_library_drawer_item(&d, d.items[1]);
    EXPECT_EQ(current_pattern()->width, 40);
    for (drawer_item* i : d.items) {
        DisposeHandle(i->picture);
        delete i;
    }
    // An empty library shows nothing and chooses nothing.
    library_store* empty = make_store("Empty", four_cc("NOZL"));
    close_held(empty);
    ASSERT_TRUE(open_nozzle_library(pname("Empty"), kHomeVRefNum));
    drawer_record n;
    n.number = kNozzleDrawer;
    n.number_on_front = 4;
    build_nozzle_drawer(&n, nullptr, nullptr, nullptr);
    EXPECT_TRUE(n.items.empty());
    EXPECT_EQ(image_hose().library_nozzle, nullptr);
}

// Each opener takes only its own kind of library: another kind is refused by its file type
// (message 19) and the library open before stays.
TEST_F(materials_libraries, EachOpenerRefusesALibraryOfAnotherKind) {
    close_held(make_store("Other.NZL", four_cc("NOZL")));
    close_held(make_store("Other.PTL", four_cc("PATL")));
    ASSERT_TRUE(create_resource_library(pname("Brushes.BRS"), kHomeVRefNum, four_cc("QVPB")));
    ASSERT_TRUE(ui_test::start());
    library_openers_state& open = library_openers();
    const library_store *patterns = open.patterns, *nozzles = open.nozzles, *portfolio = open.portfolio;
    const int16_t papers = open.paper_library;
    struct row {
        const char* file;
        void (*opener)();
    } rows[] = {{"Other.NZL", choose_pattern_library},
                {"Other.PTL", choose_nozzle_library},
                {"Other.PTL", choose_portfolio_library},
                {"Brushes.BRS", do_open_paper_library}};
    for (const row& r : rows) {
        alert_log_clear();
        ui_test::answer_file_dialog(dir.file("home") + "/" + r.file);
        r.opener();
        ASSERT_FALSE(alert_log().empty()) << r.file;  // the portfolio's drawer still opens after
        EXPECT_EQ(alert_log()[0].number, 19) << r.file;
    }
    EXPECT_EQ(open.patterns, patterns);
    EXPECT_EQ(open.nozzles, nozzles);
    EXPECT_EQ(open.portfolio, portfolio);
    EXPECT_EQ(open.paper_library, papers);
    ui_test::stop();
}

TEST_F(materials_libraries, MenuItemsAddAndOpenLibraryItems) {
    ASSERT_TRUE(ui_test::start());
    InsertMenu(GetMenu(181), hierMenu);
    InsertMenu(GetMenu(178), hierMenu);
    picture* doc = solid(30, 30, 0x00AA00AA, "Tile");
    current_picture = nullptr;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(181, 5));
    // A document that is not a pattern leaves the item as it was.
    current_picture = doc;
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(181, 5));
    EXPECT_TRUE(menus::item_enabled(181, 6));
    EXPECT_FALSE(menus::item_enabled(178, 7));  // no nozzle to add
    EXPECT_TRUE(menus::item_enabled(178, 8));
    doc->wrap = 1;
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(181, 5));
    // Add: the dialog starts from the document's name; OK stores it.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(181, 5), 0);
    library_store* patterns = current_pattern_library();
    EXPECT_GE(find_library_item_address(patterns, pname("Tile")).block, 0);
    // Open: the current item as a new document of its name.
    select_pattern_by_name(pname("Bricks"));
    const size_t before = document_windows().open_documents.size();
    do_menu_command(pack_menu_choice(181, 6), 0);
    ASSERT_EQ(document_windows().open_documents.size(), before + 1);
    picture* opened = document_windows().open_documents.back();
    EXPECT_EQ(p2s(opened->node.name), "Bricks");
    EXPECT_EQ(opened->width, 40);
    EXPECT_EQ(test_support::canvas_pixels(opened)[0] & 0xFFFFFF, 0x00884422u);
    while (!document_windows().open_documents.empty()) close_document_window(false);
    ui_test::stop();
    InitMenus();
    current_picture = nullptr;
    release(&doc->node);
}

}  // namespace

namespace {

// A saved arrangement of front slots as the palette locations keep it: item, current, locked.
std::vector<uint8_t> arrangement(std::initializer_list<std::array<int16_t, 3>> slots) {
    std::vector<uint8_t> bytes(drawer_slot_count * drawer_slot_bytes, 0);
    size_t at = 0;
    for (const auto& s : slots) {
        std::memcpy(bytes.data() + at, s.data(), 6);
        at += drawer_slot_bytes;
    }
    return bytes;
}

}  // namespace

// The pattern drawer under a saved arrangement: one that holds puts its items back and chooses
// the current one; one naming an item twice or past the count is ignored.
TEST_F(materials_libraries, SavedArrangementsHoldOnlyWhenEveryItemIsThereOnce) {
    picture* dots = solid(10, 10, 0x000000FF, "Dots");
    ASSERT_GE(write_library_item(current_pattern_library(), &dots->node, pname("Dots"), true, 0, 0, nullptr).block, 0);
    release(&dots->node);
    struct row {
        std::vector<uint8_t> saved;
        const char* slot0;
        const char* chosen;
        bool locked0;
    } rows[] = {
        {arrangement({{2, 0, 1}, {1, 1, 0}}), "Bricks", "Dots", true},   // items 2 and 1, the second current
        {arrangement({{1, 0, 0}, {1, 1, 0}}), "Dots", "Dots", false},    // item 1 twice
        {arrangement({{3, 1, 0}, {1, 0, 0}}), "Dots", "Dots", false},    // past the count
        {arrangement({{2, 0, 0}, {1, 0, 0}}), "Dots", "Dots", false},    // none current
    };
    for (const row& r : rows) {
        drawer_record d;
        d.number = kPatternDrawer;
        d.number_on_front = 2;
        build_pattern_drawer(&d, nullptr, nullptr, r.saved.data());
        ASSERT_EQ(d.items.size(), 2u);
        const drawer_item* slot0 = nullptr;
        for (const drawer_item* i : d.items)
            if (i->bound() && i->number() == 0) slot0 = i;
        ASSERT_NE(slot0, nullptr) << r.slot0;
        EXPECT_EQ(p2s(slot0->text), r.slot0);
        EXPECT_EQ(slot0->bytes_a[0] != 0, r.locked0) << r.slot0;
        EXPECT_EQ(p2s(material_libraries().patterns.item_name), r.chosen) << r.slot0;
        free_drawer_items(&d);
    }
}

// The library palette's controls through their bound numbers: read-outs, the wrap choice, the
// offset and scale sliders and the pattern preview.
TEST_F(materials_libraries, TheLibraryControlsShowAndChangeTheLibraryItems) {
    build_palette_tables();
    palette_binding_tables& t = binding_tables();
    auto text = [&](int16_t n) {
        unsigned char label[64]{};
        t.text_format[n](label);
        return p2s(label);
    };
    // Nothing chosen yet.
    EXPECT_EQ(t.group_value[33](), 1);
    EXPECT_EQ(text(40), "Height 0");
    EXPECT_EQ(text(41), "Width 0");
    EXPECT_EQ(text(42), "");
    EXPECT_EQ(text(73), "");
    EXPECT_EQ(t.group_value[34](), 0);  // no pattern shown in the drawer
    EXPECT_EQ(t.group_value[15](), 0);

    ASSERT_TRUE(select_pattern_by_name(pname("Bricks")));
    ASSERT_TRUE(select_nozzle_by_name(pname("Leaves")));
    EXPECT_EQ(text(40), "Height 20");
    EXPECT_EQ(text(41), "Width 40");
    EXPECT_EQ(text(42), "Bricks");
    EXPECT_EQ(text(51), "Leaves");
    EXPECT_EQ(text(73), "3 X 4 items");
    EXPECT_EQ(t.group_value[33](), 1);  // brick rows, mode 2
    EXPECT_EQ(material_libraries().pattern_offset_fraction, 0x4000);  // 10 of 40

    // The offset slider: half the width.
    dialog_slider slider{};
    t.slider_bind[55](&slider);
    ASSERT_EQ(slider.bound, &material_libraries().pattern_offset_fraction);
    *slider.bound = 0x8000;
    t.slider_release[55]();
    EXPECT_EQ(current_pattern()->wrap_offset, 20);

    // The scale slider at 0.5 halves the pattern and records setting 76.
    t.slider_bind[54](&slider);
    ASSERT_EQ(slider.bound, &material_libraries().patterns.scale);
    *slider.bound = 0x8000;
    {
        test_support::recorded_script script;
        t.slider_release[54]();
        EXPECT_EQ(test_support::print_script_records(script.take()).find("pattern_scale_slider"), 0u);
    }
    EXPECT_EQ(current_pattern()->width, 20);
    EXPECT_EQ(current_pattern()->wrap_offset, 10);  // still half the width
    EXPECT_EQ(text(41), "Width 20");

    // The preview reads the clone source, the pattern.
    Handle q = new_quick_pic(8, 8);
    ASSERT_NE(q, nullptr);
    Rect r{0, 0, 8, 8};
    t.rect_program_draw[23](q, &r);
    EXPECT_EQ(quick_pic_pixels(q)[9] & 0xFFFFFF, 0x884422u);
    DisposeHandle(q);

    // The wrap choice 0: plain repeats, the fraction cleared.
    t.group_change[33](0);
    EXPECT_EQ(current_pattern()->wrap_mode, 1);
    EXPECT_EQ(material_libraries().pattern_offset_fraction, 0);
    EXPECT_EQ(t.group_value[33](), 0);
}
