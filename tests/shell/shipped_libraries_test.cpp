// The libraries the program ships, as a new user finds them: a fresh folder fills every drawer,
// every shipped variant loads, builds and paints its stroke (cloners from the clone source, wet
// variants into the wet layer until it dries), every shipped paper shows through a grainy
// stroke, every look applies, and a folder the user already has keeps its own libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "startup_fixture.h"
#include "startup_painter.h"

#include "brush/brush_setup.h"
#include "brush/dabs/dab_set.h"
#include "brush/library/brush_icons.h"
#include "brush/library/brush_slots.h"
#include "brush/library/variant_library.h"
#include "brush/library/variant_record.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_set.h"
#include "colour/current_colors.h"
#include "materials/library_files.h"
#include "materials/material_libraries.h"
#include "materials/paper_library.h"
#include "materials/paper_texture.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/tiles/undo_records.h"
#include "script/brush_looks.h"
#include "selection/frisket_palette.h"
#include "script/chunks.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/wet_paint_commands.h"
#include "support/script_text.h"
#include "support/shipped_libraries.h"
#include "support/statistics.h"

namespace {

using namespace startup_test;

constexpr int16_t kPaperDrawer = 6, kPatternDrawer = 3, kNozzleDrawer = 4;
constexpr int kFrom = 40, kTo = 160, kRow = 60;  // the stroke every variant paints
constexpr uint32_t kWhite = 0xFFFFFF;

std::string text_of(ConstStr255Param p) { return pstring_to_std(p); }

struct shipped_variant {
    std::string brush, name;
};

class shell_shipped_libraries : public startup_fixture {
protected:
    void TearDown() override {
        end_stroke();
        close_open_documents();
        reset_document_windows();
        reset_undo_pool();
        current_picture = nullptr;
        startup_fixture::TearDown();
    }
    static size_t drawer_items(int16_t n) {
        palette_record* p = nullptr;
        palette_state* s = nullptr;
        const drawer_record* d = find_drawer(n, &p, &s);
        return d ? d->items.size() : 0;
    }
    static std::vector<std::string> drawer_names(int16_t n) {
        palette_record* p = nullptr;
        palette_state* s = nullptr;
        std::vector<std::string> out;
        if (const drawer_record* d = find_drawer(n, &p, &s))
            for (const drawer_item* i : d->items) out.push_back(text_of(i->text));
        return out;
    }
    // Every variant of the open brush library, brush by brush in drawer order, read from its file.
    static std::vector<shipped_variant> library_variants() {
        std::vector<shipped_variant> out;
        const int16_t saved = CurResFile();
        UseResFile(brush_setup().variant_library);
        for (const brush_slot_item& b : brush_slots().items)
            for (int16_t i = 1; i <= Count1Resources(four_cc("QVVG")); ++i) {
                Handle h = Get1IndResource(four_cc("QVVG"), i);
                int16_t id = 0;
                OSType type = 0;
                Str255 brush;
                GetResInfo(h, &id, &type, brush);
                stored_variant v{};
                if (text_of(brush) == text_of(b.name) &&
                    unpack_variant_record(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)), &v))
                    out.push_back({text_of(brush), text_of(v.name)});
            }
        UseResFile(saved);
        return out;
    }
    // The variant chosen as a script chooses it.
    static void choose(const shipped_variant& v) {
        test_support::play_script_text("variant \"Tessaro Brushes\" \"" + v.brush + "\" \"" + v.name + "\"\n");
    }
    // A new picture of f(x, y); with `with_mask` the fourth byte too, else the colour alone.
    static picture* new_picture_filled(uint32_t (*f)(int x, int y), bool with_mask = false) {
        picture* p = file_new();
        if (!p) return nullptr;
        std::vector<uint32_t> row(size_t(p->width));
        for (int16_t y = 0; y < p->height; ++y) {
            for (int x = 0; x < p->width; ++x) row[size_t(x)] = f(x, y);
            if (with_mask) write_tile_row(&p->canvas, y, 0, p->width, row.data());
            else write_tile_row_rgb(&p->canvas, y, 0, p->width, row.data());
        }
        return p;
    }
    static std::vector<uint32_t> pixels(tile_map* map, const picture* p) {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y) read_tile_row(map, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    // The pixels that differ and whether they all lie within `margin` of the stroke.
    struct change {
        int count = 0, outside = 0;
    };
    static change changes(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, const picture* p,
                          uint32_t mask, double margin) {
        change c;
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const size_t i = size_t(y) * size_t(p->width) + size_t(x);
                if ((before[i] & mask) == (after[i] & mask)) continue;
                ++c.count;
                if (x < kFrom - margin || x > kTo + margin || std::abs(y - kRow) > margin) ++c.outside;
            }
        return c;
    }
    // How far paint may lie from the stroke's path for the current variant.
    static double margin_of_current_variant() {
        const pen_block& pen = current_pen();
        const method_block& m = current_method();
        const double radius = pen.max_size / 65536.0, jitter = m.jitter / 65536.0;
        double margin = radius * (1 + jitter) + 3;
        if (m.multiple_bristles) margin += jitter + radius;
        if (m.method_flags & method_new_brush_model) margin += 3.2 * (m.bristle_scale / 65536.0) * radius;
        if (pen.pen_flags & pen_nozzle) margin += 32;
        if (m.wet_method) margin += 2 * m.post_diffuse + 2;
        return margin;
    }
};

// A fresh folder: the brush drawer, each brush's variant list, the paper, pattern and nozzle
// drawers and the colour set are filled; the light sets are in the settings file.
TEST_F(shell_shipped_libraries, AFreshFolderFillsEveryDrawer) {
    ASSERT_TRUE(start_program());
    EXPECT_TRUE(alert_log().empty());
    const std::vector<brush_slot_item> brushes = brush_slots().items;
    ASSERT_GE(brushes.size(), 10u);
    EXPECT_EQ(text_of(variant_library().current_brush_name), test_support::kStartupBrush);
    EXPECT_EQ(text_of(variant_library().current_variant_name), test_support::kStartupVariant);
    std::set<std::string> seen{text_of(variant_library().current_brush_name)};
    for (const shipped_variant& v : library_variants()) {
        if (!seen.insert(v.brush).second) continue;
        choose(v);  // the brush's first variant
        SCOPED_TRACE(v.brush);
        EXPECT_EQ(text_of(variant_library().current_brush_name), v.brush);
        MenuHandle list = GetMHandle(110);
        ASSERT_NE(list, nullptr);
        EXPECT_GE(CountMItems(list), 2);
        EXPECT_LE(CountMItems(list), 5);
    }
    EXPECT_GE(drawer_items(kPaperDrawer), 8u);
    EXPECT_GE(drawer_items(kPatternDrawer), 1u);
    EXPECT_GE(drawer_items(kNozzleDrawer), 2u);
    EXPECT_GE(color_set().entries.size(), 1u);
    // The first pattern is the clone source, the first nozzle the current one.
    EXPECT_NE(current_pattern(), nullptr);
    EXPECT_EQ(clone_state().clone_source, current_pattern());
    EXPECT_NE(image_hose().current_nozzle, nullptr);
    UseResFile(startup().main_data_file);
    EXPECT_GE(Count1Resources(four_cc("LITE")), 3);
    UseResFile(startup().app_resource_file);
    EXPECT_TRUE(alert_log().empty());
}

uint32_t ground(int x, int) { return (x / 8) % 2 ? 0x806040u : 0x4080A0u; }
uint32_t white(int, int) { return kWhite; }
uint32_t red(int, int) { return 0xE02020u; }
uint32_t half_masked(int, int) { return 0x60FFFFFFu; }  // white, the mask part way

// Every shipped variant loads, builds and paints a short stroke that changes pixels within its
// reach only: erasers and smears over a striped ground, cloners from a red clone source, mask
// variants a mask part way, wet variants the wet layer, which then dries into the canvas.
TEST_F(shell_shipped_libraries, EveryShippedVariantPaintsItsStroke) {
    ASSERT_TRUE(start_program());
    install_window_procs();
    picture* source = new_picture_filled(red);
    ASSERT_NE(source, nullptr);
    const std::vector<shipped_variant> variants = library_variants();
    ASSERT_GE(variants.size(), 20u);
    std::set<int16_t> methods;
    std::set<uint16_t> dab_types, stroke_types;
    for (const shipped_variant& v : variants) {
        SCOPED_TRACE(v.brush + " / " + v.name);
        // What the variant needs of its picture comes from the stored record, before it is chosen.
        choose(v);
        const int16_t method = current_method().method;
        const bool erases = method == 15 || method == 19 || method == 20 || method == 17 || (method >= 25 && method <= 27);
        const bool clones = (method >= 11 && method <= 14) || method == 18;
        const bool masks = method >= 28 && method <= 33;
        const bool wet = method >= 22 && method <= 24;
        picture* p = masks ? new_picture_filled(half_masked, true) : new_picture_filled(erases ? ground : white);
        ASSERT_NE(p, nullptr);
        if (clones) choose_clone_source(source, true);
        alert_log_clear();
        choose(v);
        prepare_document_for_method();  // as choosing it in the drawer does: wet paint on, the mask shown
        EXPECT_TRUE(alert_log().empty()) << (alert_log().empty() ? "" : alert_log()[0].text);
        EXPECT_EQ(text_of(variant_library().current_variant_name), v.name);
        EXPECT_NE(dab_sets().dab_set, nullptr);  // built
        methods.insert(method);
        const uint16_t flags = current_pen().pen_flags;
        dab_types.insert(flags & (pen_single_pixel | pen_bristle_dab | pen_captured_dab));
        stroke_types.insert((flags & pen_nozzle)                                     ? 3
                            : (current_method().method_flags & method_new_brush_model) ? 2
                            : current_method().multiple_bristles                     ? 1
                                                                                     : 0);
        current_colors().current_color = 0x203040;
        const double margin = margin_of_current_variant();

        const std::vector<uint32_t> canvas_before = pixels(&p->canvas, p);
        const std::vector<uint32_t> wet_before = wet ? pixels(&p->wet_layer, p) : std::vector<uint32_t>{};
        painter hand{p};
        hand.mouse_stroke(kFrom, kRow, kTo, kRow);
        const std::vector<uint32_t> canvas_after = pixels(&p->canvas, p);
        if (wet) {
            EXPECT_EQ(changes(canvas_before, canvas_after, p, 0xFFFFFF, margin).count, 0) << "dry before drying";
            const change in_wet = changes(wet_before, pixels(&p->wet_layer, p), p, 0xFFFFFFFF, margin);
            EXPECT_GT(in_wet.count, 50);
            EXPECT_EQ(in_wet.outside, 0);
            do_menu_command(pack_menu_choice(174, 8), 0);  // Dry
            const change dried = changes(canvas_before, pixels(&p->canvas, p), p, 0xFFFFFF, margin);
            EXPECT_GT(dried.count, 50);
            EXPECT_EQ(dried.outside, 0);
        } else {
            const change c = changes(canvas_before, canvas_after, p, masks ? 0xFF000000 : 0xFFFFFF, margin);
            EXPECT_GT(c.count, 30);
            EXPECT_EQ(c.outside, 0) << "margin " << margin;
            if (masks) {
                EXPECT_EQ(changes(canvas_before, canvas_after, p, 0xFFFFFF, margin).count, 0) << "colour kept";
            }
        }
        if (clones) {
            // Cloned from red: no pixel loses red, and the stroke's middle turns red.
            int reddened = 0;
            for (size_t i = 0; i < canvas_after.size(); ++i) {
                if (canvas_after[i] == canvas_before[i]) continue;
                EXPECT_GE((canvas_after[i] >> 16) & 0xFF, 0xD0u) << i;
                reddened += (canvas_after[i] & 0xFF) < 0x80;
            }
            EXPECT_GT(reddened, 10);
        }
        make_document_current(p, p->port);
        close_document_window(false);
        make_document_current(source, source->port);
    }
    // Together they cover every dab type, stroke type and method category with its grainy and
    // plain forms.
    EXPECT_EQ(dab_types, (std::set<uint16_t>{0, pen_single_pixel, pen_bristle_dab, pen_captured_dab}));
    EXPECT_EQ(stroke_types, (std::set<uint16_t>{0, 1, 2, 3}));
    const std::vector<std::pair<std::set<int16_t>, std::set<int16_t>>> categories = {
        {{1, 2}, {4, 5, 7, 8}},         // cover
        {{3, 10}, {6, 9, 21}},          // buildup
        {{15, 19, 20, 16}, {34}},       // eraser
        {{17, 26}, {25, 27}},           // drip
        {{28, 29, 33}, {30, 31, 32}},   // mask
        {{11, 13, 18}, {12, 14}},       // cloning
    };
    for (const auto& [plain, grainy] : categories) {
        auto has = [&](const std::set<int16_t>& of) {
            return std::any_of(of.begin(), of.end(), [&](int16_t m) { return methods.count(m) > 0; });
        };
        EXPECT_TRUE(has(plain)) << *plain.begin();
        EXPECT_TRUE(has(grainy)) << *grainy.begin();
    }
    EXPECT_TRUE(methods.count(22) || methods.count(23) || methods.count(24));  // wet
}

// Every shipped paper, chosen as the drawer chooses it, shows through a grainy variant's stroke:
// the paint follows the grain under it.
TEST_F(shell_shipped_libraries, EveryShippedPaperShowsThroughAGrainyStroke) {
    ASSERT_TRUE(start_program());
    install_window_procs();
    const std::vector<std::string> papers = drawer_names(kPaperDrawer);
    ASSERT_GE(papers.size(), 8u);
    for (const std::string& name : papers) {
        SCOPED_TRACE(name);
        Str255 n;
        c_to_pstring(name.c_str(), n);
        select_paper_item(n);
        ASSERT_EQ(text_of(current_paper().paper_name), name);
        picture* p = new_picture_filled(white);
        ASSERT_NE(p, nullptr);
        choose({"Chalk", "Soft Pastel"});
        current_colors().current_color = 0x000000;
        painter hand{p};
        hand.mouse_stroke(kFrom, kRow, kTo, kRow);
        std::vector<double> paint, grain;
        std::vector<uint32_t> row(size_t(p->width));
        std::vector<uint8_t> g(size_t(p->width));
        for (int16_t y = kRow - 2; y <= kRow + 2; ++y) {
            read_tile_row(&p->canvas, y, 0, p->width, row.data());
            read_grain_row(y, 0, p->width, g.data());
            for (int x = kFrom + 20; x < kTo - 20; ++x) {
                paint.push_back(255.0 - double(row[size_t(x)] & 0xFF));
                grain.push_back(double(g[size_t(x)]));
            }
        }
        const auto [low, high] = std::minmax_element(paint.begin(), paint.end());
        ASSERT_GT(*high - *low, 0.0) << "a flat stroke";
        EXPECT_GT(test_support::correlation(paint, grain), 0.6);
        make_document_current(p, p->port);
        close_document_window(false);
    }
}

// Every shipped look chooses the variant and the paper its session names, without a word.
TEST_F(shell_shipped_libraries, EveryShippedLookChoosesItsVariantAndPaper) {
    ASSERT_TRUE(start_program());
    look_list list;
    list.palette = 6;
    list.slot_count = 8;
    list.icons.resize(8);
    brush_looks().looks = &list;
    build_look_list(&list, nullptr, 13);
    ASSERT_GE(list.items.size(), 3u);
    for (look_item* item : list.items) {
        SCOPED_TRACE(text_of(item->name));
        EXPECT_NE(item->icon, nullptr);
        alert_log_clear();
        apply_brush_look(&list, item);
        EXPECT_TRUE(alert_log().empty());
        const int16_t first = find_named_chunk(script_library().brush_look_file, four_cc("BLKS"), item->name);
        Handle h = load_chunk(script_library().brush_look_file, four_cc("BLKS"), first);
        ASSERT_NE(h, nullptr);
        const std::string session(*h, size_t(GetHandleSize(h)));
        DisposeHandle(h);
        for (ConstStr255Param chosen : {variant_library().current_brush_name, variant_library().current_variant_name,
                                        current_paper().paper_name})
            EXPECT_NE(session.find(std::string(1, char(chosen[0])) + text_of(chosen)), std::string::npos)
                << text_of(chosen);
    }
    free_look_list(&list);
    brush_looks().looks = nullptr;
}

// A folder the user already has keeps its libraries; a library file missing from it is seeded.
TEST_F(shell_shipped_libraries, AUsersFolderKeepsItsLibrariesAndGetsTheMissingOnes) {
    ASSERT_TRUE(open_application_resources());
    ASSERT_GT(seed_program_folder(), 0);
    // The user's own brush library of one brush, and a paper library of one paper.
    Str255 library, brush, variant;
    c_to_pstring("Tessaro Brushes", library);
    c_to_pstring("My Brush", brush);
    c_to_pstring("Mine", variant);
    ASSERT_TRUE(create_resource_library(library, kHomeVRefNum, four_cc("QVPB")));
    int16_t ref = OpenRFPerm(library, kHomeVRefNum, fsRdWrPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    pen_block pen;
    method_block method;
    test_support::soft_round_variant(&pen, &method);
    Handle record = NewHandleClear(kStoredVariantSize);
    pack_variant_record(pen, method, 1, variant, reinterpret_cast<uint8_t*>(*record));
    AddResource(record, four_cc("QVVG"), 1, brush);
    WriteResource(record);
    Handle icon = make_blank_icon();
    ASSERT_NE(icon, nullptr);
    AddResource(icon, four_cc("PICT"), 1, brush);
    WriteResource(icon);
    CloseResFile(ref);
    ref = OpenResFileAtPath(home_file("Tessaro Papers"), fsRdWrPerm);
    ASSERT_GT(ref, 0);
    UseResFile(ref);
    for (int16_t i = Count1Resources(four_cc("QVPG")); i >= 2; --i) {
        Handle h = Get1IndResource(four_cc("QVPG"), i);
        RemoveResource(h);
        DisposeHandle(h);
    }
    CloseResFile(ref);
    // The patterns and the colour set have gone.
    fs::remove(home_file("Tessaro Patterns"));
    fs::remove(home_file("Tessaro Colors"));
    ResetResourceManager();

    ASSERT_TRUE(start_program());
    EXPECT_TRUE(alert_log().empty());
    ASSERT_EQ(brush_slots().items.size(), 1u);
    EXPECT_EQ(text_of(variant_library().current_brush_name), "My Brush");
    EXPECT_EQ(text_of(variant_library().current_variant_name), "Mine");
    EXPECT_EQ(drawer_items(kPaperDrawer), 1u);
    EXPECT_EQ(text_of(current_paper().paper_name), test_support::kFirstPaper);
    // The missing files are the shipped ones again.
    EXPECT_GE(drawer_items(kPatternDrawer), 1u);
    EXPECT_GE(color_set().entries.size(), 1u);
    EXPECT_EQ(fs::file_size(home_file("Tessaro Colors")), fs::file_size(app() + "/Tessaro Colors"));
}

}  // namespace
