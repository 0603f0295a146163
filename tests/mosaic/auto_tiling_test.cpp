// Canvas > Make Tessellation driven as a user would: the point commands and drags inside the
// dialog, the view of the triangulation, laying in each mode, undo, the recording played back,
// and the command ending untouched when its canvas save is cancelled or its pool can't be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "base/random.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/tablet_sampling.h"
#include "brush/variant/brush_variant.h"
#include "colour/current_colors.h"
#include "mosaic/auto_tiling.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "mosaic/triangulation.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "mosaic_document_fixture.h"
#include "picture/display/view_geometry.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"

namespace {

// A drag the clock drives: each tick the mouse moves by (dh, dv) until the steps are used up,
// then the button comes up.
struct point_drag {
    static inline int steps = 0, dh = 0, dv = 0;
    static inline Point at{};
    static inline bool down = false;
    static inline uint16_t modifiers = 0;
    static void tick(VBLTask* task) {
        task->vblCount = 1;
        if (!down) return;
        if (steps-- > 0) {
            at.h = int16_t(at.h + dh);
            at.v = int16_t(at.v + dv);
            ui_test::move(at, modifiers);
        } else {
            ui_test::release(at, modifiers);
            down = false;
        }
    }
};

using points = std::set<std::pair<double, double>>;

class auto_tiling_test : public mosaic_document_fixture {
protected:
    void SetUp() override {
        mosaic_document_fixture::SetUp();
        reset_auto_tiling();
        saved_colour = current_colors().current_color;
        saved_method = current_method();
        current_colors().current_color = 0x336699;
        method_block& m = current_method();
        m.hue_variability = m.saturation_variability = m.value_variability = 0;
        m.use_clone_color = 0;
        init_tablet_sampling(false, 0);
        task.vblAddr = point_drag::tick;
        ASSERT_EQ(VInstall(&task), noErr);
    }
    void TearDown() override {
        VRemove(&task);
        reset_tablet_sampling();
        menus::set_popup_handler(nullptr);
        set_command_period_probe(nullptr);
        reset_clone_source();
        random_reset();  // the dialog seeds the generator; later tests draw from a fresh one
        current_colors().current_color = saved_colour;
        current_method() = saved_method;
        mosaic().settings = tile_settings{};
        reset_auto_tiling();
        mosaic_document_fixture::TearDown();
    }
    picture* open(int16_t w, int16_t h, uint32_t fill = 0xFFFFFF) {
        picture* p = mosaic_document_fixture::open(w, h);
        if (fill != 0xFFFFFF) fill_picture_rect(p, &p->whole_rect, fill, false, false);
        return p;
    }
    // Runs Canvas > Make Tessellation; each step runs once the dialog is waiting for input.
    // Without a last step that ends it the dialog gives up when left idle, laying nothing.
    static void run(const std::vector<std::function<void()>>& steps) {
        for (const auto& step : steps) dialogs::queue_modal_idle_action(step);
        do_menu_command(pack_menu_choice(174, 5), 0);
    }
    static void choose(int16_t item, int16_t entry) {
        menus::set_popup_handler([entry](int16_t id, Point, int16_t) { return pack_menu_choice(id, entry); });
        click_item(item);
    }
    static void points_command(int16_t entry) { choose(5, entry); }
    static void mode(int16_t entry) { choose(4, entry); }
    static void ok() { ui_test::special_key(host::kQtKeyReturn); }
    // The vertices of the open dialog's triangulation, the three corners left out.
    static points vertices() {
        points out;
        subdivision* s = triangulation().mosaic_subdivision;
        if (!s) return out;
        for (list_node* l = s->edges.next; l != &s->edges; l = l->next)
            for (int k : {0, 2}) out.insert({as_quad_edge(l)->q[k].origin.x, as_quad_edge(l)->q[k].origin.y});
        const auto& a = auto_tiling();
        for (auto c : {std::pair{1.7 * a.width, -0.2 * a.height}, std::pair{-0.7 * a.width, -0.2 * a.height},
                       std::pair{0.5 * a.width, 2.5 * a.height}})
            out.erase(c);
        return out;
    }
    // A drag in the document from picture point (x, y), `steps` ticks of (dh, dv) window pixels.
    static void drag(picture* p, int16_t x, int16_t y, int steps, int dh, int dv, uint16_t modifiers) {
        Point local{};
        image_to_window_pt(p, Point{y, x}, &local);
        SetPort(reinterpret_cast<WindowPtr>(p->port));
        LocalToGlobal(&local);
        point_drag::at = local;
        point_drag::steps = steps;
        point_drag::dh = dh;
        point_drag::dv = dv;
        point_drag::modifiers = modifiers;
        ui_test::press(local, modifiers);
        point_drag::down = true;
    }
    static int undo_depth(picture* p) {
        int n = 0;
        for (list_node* r = p->undo_list.next; r && r != &p->undo_list; r = r->next) ++n;
        return n;
    }
    // How many pixels of the picture's view show the colour.
    static int shown(picture* p, uint32_t colour) {
        int n = 0;
        for (int16_t y = 0; y < p->height; ++y)
            for (int16_t x = 0; x < p->width; ++x) {
                Point local{};
                image_to_window_pt(p, Point{y, x}, &local);
                n += ui_test::window_pixel(reinterpret_cast<GrafPtr>(p->port), local) == colour;
            }
        return n;
    }

    // A budget of half what is in use: no block can be had, whatever the tiles give back.
    static void starve_memory() { SetMemoryBudget((GetMemoryBudget() - size_t(FreeMem())) / 2); }

    VBLTask task{};
    uint32_t saved_colour = 0;
    method_block saved_method{};
};

TEST_F(auto_tiling_test, point_commands) {
    // Without a picture the item is off and the command does nothing.
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(174, 5));
    do_menu_command(pack_menu_choice(174, 5), 0);
    EXPECT_EQ(triangulation().edge_pool, nullptr);
    picture* p = open(120, 90);
    points first, second;
    int32_t count = 0;
    // Random twice over: the same points each time the dialog opens.
    for (points* got : {&first, &second}) {
        run({[] { points_command(points_random); },
             [&] {
                 *got = vertices();
                 count = auto_tiling().auto_tile_point_count;
                 // By brightness without a clone source changes nothing.
                 points_command(points_by_brightness);
             },
             [&] { EXPECT_EQ(vertices(), *got); }});
        EXPECT_EQ(auto_tiling().triangulation_shown, 0);
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(size_t(count), first.size());
    EXPECT_GT(count, 300);
    EXPECT_LE(count, 500);
    EXPECT_EQ(tile_count(p), 0u);  // given up idle: nothing laid

    // Even spread stops after 10,000 candidates (two random words each) here. By brightness over
    // a black clone source places points ten times denser and stops at 500 new points; by
    // inverted brightness over a white one places the same points.
    picture* black = open(200, 150, 0x000000);
    picture* white = open(200, 150, 0xFFFFFE);
    open(200, 150);
    struct spread_case {
        int16_t command;
        picture* source;
        bool all_points;
    };
    points denser;
    for (spread_case c : {spread_case{points_even, nullptr, false}, spread_case{points_by_brightness, black, true},
                          spread_case{points_by_inverted_brightness, white, true}}) {
        SCOPED_TRACE(c.command);
        clone_state().clone_source = c.source;
        int32_t added = 0, seed_after = 0;
        points got;
        run({[&] { points_command(c.command); },
             [&] {
                 added = auto_tiling().auto_tile_point_count;
                 seed_after = random_get_seed();
                 got = vertices();
             }});
        random_set_state(0x1234567);
        for (int i = 0; i < 20000; ++i) random_next();
        if (c.all_points) {
            EXPECT_EQ(added, 500);
            EXPECT_NE(seed_after, random_get_seed());
            if (denser.empty()) denser = got;
            else EXPECT_EQ(got, denser);
        } else {
            EXPECT_LT(added, 500);
            EXPECT_GT(added, 10);
            EXPECT_EQ(seed_after, random_get_seed());
        }
    }
    clone_state().clone_source = nullptr;
}

TEST_F(auto_tiling_test, a_command_drag_places_pairs_across_the_path) {
    picture* p = open(120, 90);
    // The same drag twice: plain, it places a point at its start and every 5 pixels along it;
    // with command, a pair 2 pixels either side at each of those but the start.
    points plain, paired;
    run({[&] { drag(p, 20, 40, 10, 4, 0, 0); }, [&] { plain = vertices(); }});
    run({[&] { drag(p, 20, 40, 10, 4, 0, cmdKey); }, [&] { paired = vertices(); }});
    ASSERT_GE(plain.size(), 6u);
    std::vector<double> along;
    for (auto [x, y] : plain) {
        EXPECT_EQ(y, 40.0);
        along.push_back(x);
    }
    for (size_t i = 1; i < along.size(); ++i) EXPECT_NEAR(along[i] - along[i - 1], 5.0, 0.01);
    points want;
    for (size_t i = 1; i < along.size(); ++i) {
        want.insert({along[i], 38.0});
        want.insert({along[i], 42.0});
    }
    ASSERT_EQ(paired.size(), want.size());
    auto w = want.begin();
    for (auto [x, y] : paired) {
        EXPECT_NEAR(x, w->first, 0.001);
        EXPECT_NEAR(y, w->second, 0.001);
        ++w;
    }
}

TEST_F(auto_tiling_test, the_space_bar_scrolls_and_zooms_the_view) {
    picture* p = open(1200, 900);
    document_window_record* r = document_record(reinterpret_cast<WindowPtr>(p->port));
    ASSERT_NE(r, nullptr);
    const int32_t h0 = r->view.h_pos;
    int16_t zoomed_in = 0, zoomed_out = 0;
    int32_t scrolled = 0;
    points got;
    // Picture points in the middle of the view.
    Point a{}, b{};
    window_to_image_pt(p, Point{150, 150}, &a);
    window_to_image_pt(p, Point{200, 200}, &b);
    events::set_key_state(0x31, true);
    run({[&] { drag(p, a.h, a.v, 5, -4, 0, 0); },
         [&] {
             scrolled = r->view.h_pos;
             drag(p, b.h, b.v, 0, 0, 0, cmdKey);
         },
         [&] {
             zoomed_in = p->zoom;
             drag(p, b.h, b.v, 0, 0, 0, cmdKey | optionKey);
         },
         [&] {
             zoomed_out = p->zoom;
             got = vertices();
         }});
    events::set_key_state(0x31, false);
    EXPECT_EQ(scrolled, h0 + 20);
    EXPECT_EQ(zoomed_in, 1);
    EXPECT_EQ(zoomed_out, 0);
    EXPECT_TRUE(got.empty());  // the view tools place no points
}

TEST_F(auto_tiling_test, the_document_shows_the_triangulation_while_the_dialog_is_open) {
    picture* p = open(100, 80);
    int red = 0, red_after_scroll = 0, blue = 0;
    run({[] { points_command(points_random); },
         [] { mode(auto_tile_triangles); },
         [&] {
             run_updates();
             red = shown(p, 0x800000);
             // The drawing after a scroll repaints the picture and draws it again.
             draw_document_update_now(reinterpret_cast<WindowPtr>(p->port));
             red_after_scroll = shown(p, 0x800000);
             mode(auto_tile_centroid);
         },
         [&] {
             run_updates();
             blue = shown(p, 0x000080);
         }});
    EXPECT_GT(red, 200);
    EXPECT_EQ(red_after_scroll, red);
    EXPECT_GT(blue, 200);
    run_updates();
    EXPECT_EQ(shown(p, 0x800000) + shown(p, 0x000080), 0);
}

TEST_F(auto_tiling_test, laying_with_no_points_by_mode) {
    for (int16_t m : {auto_tile_triangles, auto_tile_voronoi, auto_tile_centroid}) {
        SCOPED_TRACE(m);
        picture* p = open(60, 40, 0x102030);
        run({[m] { mode(m); }, [] { ok(); }});
        EXPECT_EQ(p->grout_color & 0xFFFFFF, 0xFFFFFFu);
        const std::vector<uint32_t> canvas = test_support::canvas_pixels(p);
        // One tile, the inset bounding triangle, covers the whole picture; cells need inner points.
        EXPECT_EQ(tile_count(p), m == auto_tile_triangles ? 1u : 0u);
        const uint32_t want = m == auto_tile_triangles ? as_tile(p->tile_list.next)->color : 0xFFFFFF;
        EXPECT_EQ(std::count_if(canvas.begin(), canvas.end(), [&](uint32_t v) { return (v & 0xFFFFFF) != want; }), 0);
        EXPECT_EQ(auto_tiling().triangulation_shown, 0);
        EXPECT_EQ(triangulation().edge_pool, nullptr);
        EXPECT_TRUE(menus::item_enabled(174, 5));
    }
}

TEST_F(auto_tiling_test, a_corner_too_far_out_drops_its_tile) {
    // The bounding triangle's right corner lies at 1.7 times the width: 15,300 pixels for
    // 9,000, within what the outline routines can take; 17,000 for 10,000, whose corners then
    // differ by more than 16.16 holds; 34,000 for 20,000, past 16.16 itself. Those tiles are
    // dropped, not wrapped.
    for (auto [width, tiles] : {std::pair<int16_t, size_t>{9000, 1}, std::pair<int16_t, size_t>{10000, 0},
                                std::pair<int16_t, size_t>{20000, 0}}) {
        SCOPED_TRACE(width);
        picture* p = open(width, 8);
        run({[] { mode(auto_tile_triangles); }, [] { ok(); }});
        EXPECT_EQ(tile_count(p), tiles);
        EXPECT_EQ(auto_tiling().triangulation_shown, 0);
    }
}

TEST_F(auto_tiling_test, tiles_by_mode_and_collapsing_insets) {
    // n points 5 pixels apart along a line: 2 n + 1 triangles, all meeting the picture; n cells,
    // the three corners being on the hull. The triangles on the line are thin: a narrow grout
    // keeps them all, a wide one makes them collapse.
    struct mode_case {
        int16_t mode;
        Fixed grout;
        bool collapsing;
    };
    size_t lay_records = 0;
    for (mode_case c : {mode_case{auto_tile_triangles, 0x8000, false}, mode_case{auto_tile_voronoi, 0x8000, false},
                        mode_case{auto_tile_centroid, 0x8000, false}, mode_case{auto_tile_triangles, 32 << 16, true}}) {
        SCOPED_TRACE(c.mode);
        picture* p = open(100, 80);
        mosaic().settings.grout = c.grout;
        size_t n = 0;
        run({[&] { drag(p, 20, 30, 10, 4, 0, 0); },
             [&] {
                 n = vertices().size();
                 mode(c.mode);
             },
             [] { ok(); }});
        ASSERT_GE(n, 5u);
        const size_t all = c.mode == auto_tile_triangles ? 2 * n + 1 : n;
        if (c.collapsing) EXPECT_TRUE(tile_count(p) > 0 && tile_count(p) < all) << tile_count(p);
        else EXPECT_EQ(tile_count(p), all);
        EXPECT_EQ(recorded(id_lay_tiles).size(), ++lay_records);
    }
}

TEST_F(auto_tiling_test, each_record_undoes_and_the_recording_plays_back_the_same) {
    picture* p = open(90, 70, 0x204060);
    const std::vector<uint32_t> before = test_support::canvas_pixels(p);
    const size_t records_before = recorded().size();
    const int depth_before = undo_depth(p);
    run({[] { points_command(points_random); }, [] { ok(); }});
    const size_t laid_tiles = tile_count(p);
    ASSERT_GT(laid_tiles, 20u);
    const std::vector<uint32_t> laid = test_support::canvas_pixels(p);
    const bytes all = recorded();
    const bytes made_records(all.begin() + long(records_before), all.end());
    EXPECT_EQ(recorded(id_init_mosaic).size(), 1u);  // one start, one record
    EXPECT_EQ(recorded(id_reset_mosaic).size(), 1u);
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);

    const int made = undo_depth(p) - depth_before;
    EXPECT_GE(made, 2);
    for (int i = 0; i < made; ++i) do_menu_command(pack_menu_choice(187, 1), 0);
    EXPECT_EQ(test_support::canvas_pixels(p), before);
    EXPECT_EQ(tile_count(p), 0u);

    picture* copy = open(90, 70, 0x204060);
    test_support::play_script_bytes(made_records);
    EXPECT_EQ(tile_count(copy), laid_tiles);
    EXPECT_EQ(test_support::canvas_pixels(copy), laid);
}

TEST_F(auto_tiling_test, the_command_ends_untouched_when_it_cannot_go_on) {
    picture* p = open(60, 40, 0x204060);
    const std::vector<uint32_t> before = test_support::canvas_pixels(p);
    bool still_open = false;
    auto open_after = [&] { still_open = true; };
    struct end_case {
        const char* what;
        std::vector<std::function<void()>> steps;
        bool pool_fails_at_open;
    };
    const std::vector<end_case> cases = {
        {"a cancel of the canvas save before laying",
         {[] { points_command(points_random); },
          [] {
              set_command_period_probe([] { return true; });
              ok();
          },
          open_after},
         false},
        {"no pool at the opening", {open_after}, true},
        {"no pool for a fresh start",
         {[] { points_command(points_random); },
          [] {
              // The pool is the first thing the chosen command allocates.
              menus::set_popup_handler([](int16_t id, Point, int16_t) {
                  starve_memory();
                  return pack_menu_choice(id, points_restart);
              });
              click_item(5);
          },
          open_after},
         false},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t records = recorded().size();
        still_open = false;
        const size_t budget = GetMemoryBudget();
        if (c.pool_fails_at_open) starve_memory();
        run(c.steps);
        SetMemoryBudget(budget);
        set_command_period_probe(nullptr);
        set_user_abort(0);
        EXPECT_FALSE(still_open);
        int idle = 0;
        dialogs::modal_idle_pass(&idle);  // the step the dialog did not wait for
        EXPECT_EQ(test_support::canvas_pixels(p), before);
        EXPECT_EQ(tile_count(p), 0u);
        EXPECT_EQ(recorded().size(), records);
        EXPECT_EQ(newest_undo_record(p), nullptr);
        EXPECT_EQ(auto_tiling().triangulation_shown, 0);
        EXPECT_EQ(triangulation().edge_pool, nullptr);
        EXPECT_TRUE(menus::item_enabled(174, 5));
    }
}

}  // namespace
