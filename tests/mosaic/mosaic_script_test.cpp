// The mosaic's script commands through compile, print, play back and Edit > Undo and Redo:
// record layouts, damaged records, the edge tiles, erasing, recolouring, the mask, resizing
// and canvas margins carrying the tiles, and every tile record given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "brush/stroke/tablet_sampling.h"
#include "mosaic/lay_by_hand.h"
#include "mosaic/mosaic_pool.h"
#include "mosaic/mosaic_records.h"
#include "mosaic/mosaic_tiles.h"
#include "mosaic/tile_render.h"
#include "mosaic_document_fixture.h"
#include "mosaic_fixture.h"
#include "picture/pixelops/scale_floaters.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "platform/events/events.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/records.h"
#include "script/text_print.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/script_document_fixture.h"
#include "selection/frisket.h"
#include "ui/stand_in_log.h"
#include "support/picture_pixels.h"
#include "support/script_text.h"
#include "platform/draw/ports.h"
#include "platform/testing/test_interface.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/window_objects.h"

using mosaic_test::hand_drag;
using mosaic_test::lay_text;
using mosaic_test::px;
using mosaic_test::tile_text;

namespace {

// Helpers that turn tile lists and pool usage into plain numbers, so a test can compare whole
// states before and after a command, an undo or a redo.
class mosaic_scripts : public mosaic_document_fixture {
protected:
    // Every tile's colour, style and both outlines, in list order.
    static std::vector<int64_t> tiles_of(picture* p) {
        // The tiles are flattened into one vector, so comparing two vectors compares two whole
        // lists, order included. A tile with four-point outlines gives 32 numbers: colour and
        // style, then for both outlines a count, five points and four bounds.
        std::vector<int64_t> out;
        for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
            const mosaic_tile* t = as_tile(n);
            out.push_back(t->color);
            out.push_back(t->style);
            for (const tile_outline* o : {t->outline, t->grout}) {
                out.push_back(o->count);
                // The bound is inclusive because an outline stores count + 1 points, the last one
                // repeating the first to close it.
                for (int i = 0; i <= o->count; ++i) {
                    out.push_back(o->points[i].x);
                    out.push_back(o->points[i].y);
                }
                for (Fixed b : {o->min_x, o->min_y, o->max_x, o->max_y}) out.push_back(b);
            }
        }
        return out;
    }
    // Returns the bytes in holes minus the full data size of the pool's segments: 0 when
    // everything has been given back, negative by the amount still in use.
    static int64_t pool_free_bytes() {
        vlr_pool* pool = mosaic_pool().pool;
        int64_t n = 0;
        for (int i = 0; i < pool->table_count; ++i) {
            vlr_segment* s = pool->table[i];
            int16_t h = s->first_hole;
            // The holes form a ring linked by index, so the body has to run once before the test;
            // a while loop would stop on the first hole without counting it.
            do {
                n += s->holes[h].size;
                h = s->holes[h].next;
            } while (h != s->first_hole);
        }
        return n - int64_t(pool->table_count) * pool->data_size;
    }
    // Every tile's centre lies within 6 pixels of a side of the rectangle.
    static void expect_tiles_along(picture* p, double left, double right, double top, double bottom) {
        for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
            const tile_outline* o = as_tile(n)->outline;
            // Dividing by 131072, twice 65536, averages the two bounds and turns 16.16 fixed point
            // into pixels in one step: bounds of 10 and 20 pixels give 1966080 / 131072 = 15.
            const double cx = (o->min_x + o->max_x) / 131072.0, cy = (o->min_y + o->max_y) / 131072.0;
            // The distance is to the nearest of four endless lines, not to the sides as segments.
            // A caller can put a line far outside the picture to take it out of the check.
            const double d = std::min({std::abs(cx - left), std::abs(cx - right), std::abs(cy - top), std::abs(cy - bottom)});
            EXPECT_LT(d, 6.0) << cx << "," << cy;
        }
    }
    // Undo and redo go through the menu dispatcher, as items 1 and 2 of menu 187, so the tests
    // cover the command path as well as the undo records.
    static void undo() { do_menu_command(pack_menu_choice(187, 1), 0); }
    static void redo() { do_menu_command(pack_menu_choice(187, 2), 0); }
};

// Text is compiled to bytes, printed back and compiled again; both the text and the bytes must
// come out the same. Lengths include the 8-byte header. A lay record takes 12 bytes plus 104 for a
// tile with two four-point outlines, an erase record 12 + 8 per location (28 for two) and a colour
// record 12 + 12 per location (36 for two).
TEST_F(mosaic_scripts, records_survive_compile_print_compile) {
    struct {
        std::string text;
        uint16_t id;
        uint32_t length;
    } cases[] = {
        {"init_mosaic grout_color red 0 green 0 blue 0\n", 160, 12},
        {"grout_color_change red 10 green 20 blue 30\n", 161, 12},
        {"respect_edge is 1\n", 225, 10},
        {"reset_mosaic\n", 222, 8},
        {"rerender_mosaic\n", 223, 8},
        {"render_tiles_into_mask\n", 224, 8},
        {"alloc_fd\n", 226, 8},
        {lay_text({tile_text(10, 10, 10, 255)}), 157, 116},
        {"erase_tiles tiles 2\n  tile_location x 15.00 y 15.50\n  tile_location x -2.25 y  3.00\nend_erase_tiles\n", 158, 28},
        {"color_tiles tiles 2\n  tile_location x 15.00 y 15.50 color red 1 green 2 blue 3\n"
         "  tile_location x  4.00 y  3.00 color red 255 green 255 blue 0\nend_color_tiles\n",
         159, 36},
    };
    for (const auto& c : cases) {
        bool ok = false;
        bytes b = test_support::compile_script_text(c.text, &ok);
        ASSERT_TRUE(ok) << c.text;
        ASSERT_EQ(b.size(), c.length) << c.text;
        // The header is big-endian: the id at byte 0, a zero word at byte 2 and the whole record's
        // length at byte 4.
        EXPECT_EQ(be::get16(&b[0]), c.id);
        EXPECT_EQ(be::get16(&b[2]), 0);
        EXPECT_EQ(be::get32(&b[4]), c.length);
        bool end = false;
        EXPECT_EQ(test_support::print_script_records(b, &end), c.text);
        EXPECT_TRUE(end);
        EXPECT_EQ(test_support::compile_script_text(test_support::print_script_records(b), &ok), b);
    }
    // A stored grout colour keeps its top byte; the text shows red, green and blue only.
    bytes g = {0, 161, 0, 0, 0, 0, 0, 12, 0xFF, 10, 20, 30};
    EXPECT_EQ(test_support::print_script_records(g), "grout_color_change red 10 green 20 blue 30\n");
}

// Counts and lengths have to agree before anything is laid. The compiler is tested with one
// altered number at a time, then the player with compiled bytes patched afterwards, which the
// compiler's checks can't catch.
TEST_F(mosaic_scripts, bad_counts_are_refused_in_text_and_in_records) {
    const std::string good = lay_text({tile_text(10, 10, 10, 255)});
    struct {
        // The lengths 115 and 117 miss the true 116 by one on either side. With tiles 2 the length
        // would have to be 12 + 2 * 104 = 220, so 116 no longer fits.
        std::string from, to;
    } edits[] = {{"n_pts 4", "n_pts 1"},       {"n_pts 4", "n_pts 1001"}, {"n_out_pts 4", "n_out_pts 0"},
                 {"length 116", "length 115"}, {"length 116", "length 117"}, {"tiles 1 ", "tiles 2 "}};
    for (const auto& e : edits) {
        std::string t = good;
        t.replace(t.find(e.from), e.from.size(), e.to);
        bool ok = true;
        test_support::compile_script_text(t, &ok);
        EXPECT_FALSE(ok) << e.to;
    }
    picture* p = open(60, 40);
    // Counts that the length cannot hold: nothing is read, nothing laid.
    bytes b = test_support::compile_script_text(good);
    bytes many = b;
    // Byte 8 holds the tile count. A thousand such tiles would need 104012 bytes, but the record
    // still has 116.
    be::put32(&many[8], 1000);
    bytes points = b;
    // The first tile starts at byte 12, and its outline's point count follows 36 bytes of colour
    // and eight measures.
    be::put16(&points[12 + 36], 5000);
    // An erase record of 20 bytes has room for a single 8-byte location, yet its count says 9.
    bytes erase = {0, 158, 0, 0, 0, 0, 0, 20, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const bytes& bad : {many, points, erase}) {
        alert_log_clear();
        test_support::play_script_bytes(bad);
        EXPECT_EQ(tile_count(p), 0u);
    }
    // A refused record must leave no trace: it is neither recorded again nor given an undo record.
    EXPECT_TRUE(recorded(id_lay_tiles).empty());
    EXPECT_EQ(newest_undo_record(p), nullptr);
}

// One picture is carried through the whole sequence, so each step relies on the tiles and canvas
// left by the one before.
TEST_F(mosaic_scripts, init_lay_twice_erase_recolour_and_the_edge) {
    picture* p = open(60, 40);
    play("init_mosaic grout_color red 0 green 0 blue 64\n");
    EXPECT_EQ(recorded(id_init_mosaic).size(), 1u);
    EXPECT_EQ(p->grout_color, 0x40u);
    for (uint32_t v : test_support::canvas_pixels(p)) ASSERT_EQ(v, 0x40u);
    EXPECT_EQ(newest_undo_record(p)->kind, 30);

    const std::string one = lay_text({tile_text(10, 10, 10, 255)});
    play(one);
    play(one);
    ASSERT_EQ(tile_count(p), 2u);
    std::vector<int64_t> both = tiles_of(p);
    // Laying the same text twice adds a second, identical tile instead of replacing the first, so
    // the two halves of the flattened list match.
    EXPECT_TRUE(std::equal(both.begin(), both.begin() + long(both.size() / 2), both.begin() + long(both.size() / 2)));
    ASSERT_EQ(recorded(id_lay_tiles).size(), 2u);
    EXPECT_EQ(recorded(id_lay_tiles)[0], test_support::compile_script_text(one));
    // Canvas pixels are row-major, so row 15, column 15 of a picture 60 wide is index 15 * 60 + 15
    // = 915.
    EXPECT_EQ(test_support::canvas_pixels(p)[size_t(15 * 60 + 15)], 0xFF0000u);

    // Colouring where no tile lies changes nothing and begins no undo.
    undo_record* newest = newest_undo_record(p);
    std::vector<uint32_t> canvas = test_support::canvas_pixels(p);
    // The location (40, 30) is outside both tiles, which span 10 to 20. The newest undo record is
    // compared by pointer, so even a new record of the same kind would fail the test.
    play("color_tiles tiles 1\n  tile_location x 40.00 y 30.00 color red 1 green 2 blue 3\nend_color_tiles\n");
    EXPECT_EQ(newest_undo_record(p), newest);
    EXPECT_EQ(test_support::canvas_pixels(p), canvas);
    EXPECT_TRUE(recorded(id_color_tiles).empty());
    // Both tiles contain (15, 15), but just the first in the list, the lower one, turns green.
    play("color_tiles tiles 1\n  tile_location x 15.00 y 15.00 color red 0 green 255 blue 0\nend_color_tiles\n");
    EXPECT_EQ(newest_undo_record(p)->kind, 29);
    EXPECT_EQ(as_tile(p->tile_list.next)->color, 0x00FF00u);
    EXPECT_EQ(test_support::canvas_pixels(p)[size_t(15 * 60 + 15)], 0xFF0000u);  // the later tile lies on top
    // Erasing also takes the first tile in the list that contains the location. The green one goes
    // and the red one stays, so the pixel remains red.
    play("erase_tiles tiles 1\n  tile_location x 15.00 y 15.00\nend_erase_tiles\n");
    EXPECT_EQ(tile_count(p), 1u);
    EXPECT_EQ(test_support::canvas_pixels(p)[size_t(15 * 60 + 15)], 0xFF0000u);
    EXPECT_EQ(recorded(id_erase_tiles).size(), 1u);

    // The edge tiles go down only on a picture without tiles, and only once.
    const uint32_t beeps = SysBeepCount();
    // One tile is still in the picture, so the command beeps once and lays nothing.
    play("respect_edge is 1\n");
    EXPECT_EQ(tile_count(p), 1u);
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    play("reset_mosaic\n");
    EXPECT_EQ(tile_count(p), 0u);
    // The first command lays four edge tiles on the emptied picture; the second finds them there
    // and adds none, so the count is 4, not 8.
    play("respect_edge is 1\nrespect_edge is 1\n");
    EXPECT_EQ(tile_count(p), 4u);
    // A location 2 pixels above the picture, halfway along its top, removes none of the edge
    // tiles.
    play("erase_tiles tiles 1\n  tile_location x 30.00 y -2.00\nend_erase_tiles\n");
    EXPECT_EQ(tile_count(p), 4u);
    // Three commands were played and three recorded, including the two that laid no tiles.
    EXPECT_EQ(recorded(id_respect_edge).size(), 3u);
}

// The top byte of a canvas pixel is its mask value and the low 24 bits are its colour. Rendering
// tiles into the mask lowers the first by how much a tile covers the pixel and must leave the
// second alone.
TEST_F(mosaic_scripts, rendering_into_the_mask_keeps_colours) {
    picture* p = open(60, 40);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    std::string half = lay_text({tile_text(10, 10, 10, 255)});
    // Both left corners of the tile move from 10 to 10.5, so column 10 is half covered. The search
    // meets the tile's own outline first; the grout outline has other coordinates.
    half.replace(half.find("x 10.00 y 10.00"), 15, "x 10.50 y 10.00");
    half.replace(half.find("x 10.00 y 20.00"), 15, "x 10.50 y 20.00");
    play(half);
    // The mask starts at 200 (0xC8) everywhere, so that full, partial and no coverage give three
    // different results.
    std::vector<uint32_t> row(60, 0xC8000000u);
    std::vector<uint32_t> before = test_support::canvas_pixels(p);
    for (int16_t y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) row[size_t(x)] = 0xC8000000u | (before[size_t(y * 60 + x)] & 0xFFFFFF);
        write_tile_row(&p->canvas, y, 0, 60, row.data());
    }
    play("render_tiles_into_mask\n");
    std::vector<uint32_t> after = test_support::canvas_pixels(p);
    EXPECT_EQ(after[size_t(15 * 60 + 15)] >> 24, 0u);
    // Half coverage counts as 128 of 255: 128 * 200 / 255 is 100 in whole numbers, leaving 100.
    // The covered pixel at column 15 drops to 0 and the one at column 5 keeps 200.
    EXPECT_EQ(after[size_t(15 * 60 + 10)] >> 24, 200u - 128u * 200u / 255u);
    EXPECT_EQ(after[size_t(15 * 60 + 5)] >> 24, 200u);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i] & 0xFFFFFF, before[i] & 0xFFFFFF) << i;
    EXPECT_TRUE(p->mask_changed);
    EXPECT_EQ(recorded(id_render_tiles_into_mask).size(), 1u);
}

// A snapshot of canvas and tiles is taken after the start and after each of five edits, then undo
// walks back through the six and redo walks forward again. An edit that began no undo record, or
// two, would put the following comparisons out of step.
TEST_F(mosaic_scripts, edit_undo_and_redo_give_every_step_back) {
    picture* p = open(80, 50);
    play("init_mosaic grout_color red 0 green 0 blue 64\n");
    struct snap {
        std::vector<uint32_t> canvas;
        std::vector<int64_t> tiles;
    };
    auto take = [&] { return snap{test_support::canvas_pixels(p), tiles_of(p)}; };
    std::vector<snap> steps{take()};
    // The null entry stands for the lay command, whose text is built at run time and so can't be a
    // literal in this table.
    const char* script[] = {
        nullptr,
        "erase_tiles tiles 1\n  tile_location x 45.00 y 15.00\nend_erase_tiles\n",
        "color_tiles tiles 1\n  tile_location x 15.00 y 15.00 color red 0 green 200 blue 0\nend_color_tiles\n",
        "grout_color_change red 30 green 30 blue 30\n",
        "reset_mosaic\n",
    };
    for (const char* s : script) {
        if (s) play(s);
        else play(lay_text({tile_text(10, 10, 10, 255), tile_text(40, 10, 10, 128), tile_text(10, 30, 10, 64)}));
        if (s && std::string(s).rfind("grout_color_change", 0) == 0) {
            ASSERT_EQ(recorded(id_grout_color_change).size(), 1u);
            // Byte 8 is the first after the header, which makes it the top byte of the stored
            // colour.
            EXPECT_EQ(recorded(id_grout_color_change)[0][8], 0xFF);  // stored with its top byte
        }
        steps.push_back(take());
    }
    ASSERT_EQ(tile_count(p), 0u);
    // The last of the six snapshots is the current state, so the first undo is compared with index
    // 4 and the fifth with index 0. The opening init_mosaic is not undone.
    for (size_t i = steps.size() - 1; i > 0; --i) {
        undo();
        EXPECT_EQ(test_support::canvas_pixels(p), steps[i - 1].canvas) << "undo to step " << i - 1;
        EXPECT_EQ(tiles_of(p), steps[i - 1].tiles) << "undo to step " << i - 1;
    }
    for (size_t i = 1; i < steps.size(); ++i) {
        redo();
        EXPECT_EQ(test_support::canvas_pixels(p), steps[i].canvas) << "redo to step " << i;
        EXPECT_EQ(tiles_of(p), steps[i].tiles) << "redo to step " << i;
    }
}

// Tiles can belong to the picture's list or to an undo record that holds erased ones. This checks
// that dropping the records and then closing the documents frees both sorts once and leaves the
// pool empty.
TEST_F(mosaic_scripts, records_free_their_tiles_and_the_picture_the_rest) {
    picture* p = open(80, 50);
    play("init_mosaic grout_color red 0 green 0 blue 64\n");
    play(lay_text({tile_text(10, 10, 10, 255), tile_text(40, 10, 10, 128)}));
    play("erase_tiles tiles 1\n  tile_location x 45.00 y 15.00\nend_erase_tiles\n");
    ASSERT_EQ(tile_count(p), 1u);
    // The kind-27 record's tiles stay in the picture; the kind-28 one's go with it.
    free_picture_undo_records(p);
    EXPECT_EQ(tile_count(p), 1u);
    EXPECT_EQ(as_tile(p->tile_list.next)->color, 0xFF0000u);
    // New records are made after the old ones were freed, so at closing time one tile is held by
    // an erase record and another is in the picture.
    play("erase_tiles tiles 1\n  tile_location x 15.00 y 15.00\nend_erase_tiles\n");
    play(lay_text({tile_text(10, 30, 10, 64)}));
    EXPECT_LT(pool_free_bytes(), 0);
    // Closes document windows until none is left to close; the pool can balance to 0 only after
    // that.
    while (close_document_window()) {
    }
    EXPECT_EQ(pool_free_bytes(), 0);
    EXPECT_FALSE(mosaic_test::alerted("VLRFREE"));
}

// Resizing has to scale the outlines, the grout and the style's measures together, while a margin
// only shifts the outlines. Undo must restore the exact list in both cases.
TEST_F(mosaic_scripts, resizing_scales_the_tiles_and_margins_move_them) {
    picture* p = open(80, 50);
    play("init_mosaic grout_color red 0 green 0 blue 64\n");
    play(lay_text({tile_text(10, 10, 10, 255), tile_text(40, 10, 10, 128)}));
    const std::vector<int64_t> before = tiles_of(p);
    play("resize_image scale 2\n");
    ASSERT_EQ(p->width, 160);
    const mosaic_tile* t = as_tile(p->tile_list.next);
    // At scale 2 the corner at 10 goes to 20, the lower bound 20 to 40, the grout bound 8 to 16
    // and the style's width 10 to 20.
    EXPECT_EQ(t->outline->points[0].x, px(20));
    EXPECT_EQ(t->outline->max_y, px(40));
    EXPECT_EQ(t->grout->min_x, px(16));
    const tile_style* s = find_style_in(p, t->style);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, px(20));
    undo();
    EXPECT_EQ(p->width, 80);
    EXPECT_EQ(tiles_of(p), before);

    // A top margin of 10 through dialog 163 moves every tile down 10.
    for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
    ui_test::type("10");
    ui_test::special_key(host::kQtKeyReturn);
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    ASSERT_TRUE(canvas_size_dialog(p, &top, &left, &bottom, &right));
    ASSERT_EQ(top, 10);
    ASSERT_TRUE(enlarge_document_canvas(p, top, left, bottom, right));
    t = as_tile(p->tile_list.next);
    // The tile's top goes from 10 to 20 and its grout's from 8 to 18. The last tile's left side
    // stays at 40, as nothing was added on the left.
    EXPECT_EQ(t->outline->min_y, px(20));
    EXPECT_EQ(t->grout->min_y, px(18));
    EXPECT_EQ(as_tile(p->tile_list.prev)->outline->min_x, px(40));
    undo();
    EXPECT_EQ(tiles_of(p), before);
}

// A cancel during the start has to leave the canvas, the grout colour, the recording and the undo
// list as they were, and must not prevent a later start.
TEST_F(mosaic_scripts, a_cancelled_start_leaves_the_picture_and_records_nothing) {
    picture* p = open(60, 300);
    const std::vector<uint32_t> before = test_support::canvas_pixels(p);
    // Command-period while the canvas is being saved (a played script would stop at once).
    set_command_period_probe([] { return true; });
    EXPECT_FALSE(init_mosaic_with(0x090909));
    set_command_period_probe(nullptr);
    EXPECT_EQ(test_support::canvas_pixels(p), before);
    EXPECT_TRUE(recorded(id_init_mosaic).empty());
    EXPECT_EQ(newest_undo_record(p), nullptr);
    EXPECT_EQ(p->grout_color, 0u);
    // The cancel leaves the abort flag set; it is cleared here so that the next script can run.
    set_user_abort(0);
    play("init_mosaic grout_color red 9 green 9 blue 9\n");
    EXPECT_EQ(test_support::canvas_pixels(p)[0], 0x090909u);
}

TEST_F(mosaic_scripts, laying_along_a_rectangle_selection) {
    picture* p = open(80, 60);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    // A Rect is given as top, left, bottom, right, with the last two exclusive. The selected
    // pixels are rows 10 to 49 and columns 10 to 69, which gives the border values checked below.
    p->node.bounds = Rect{10, 10, 50, 70};
    p->node.selected = 1;
    lay_tiles_along_selection();
    ASSERT_GT(tiles_of(p).size(), 0u);
    // Every tile lies along the rectangle's border, within a tile width of it.
    expect_tiles_along(p, 10, 69, 10, 49);
    // However many tiles the border takes, they go into one lay record and one undo record of kind
    // 27.
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);
    EXPECT_EQ(newest_undo_record(p)->kind, 27);
}

// Handlers called with op_describe report their record field by field through a callback. The test
// counts the reports and checks that the first and last addresses lie within the record's body.
TEST_F(mosaic_scripts, descriptions_walk_every_field_and_stop_at_a_damaged_count) {
    struct seen_t {
        std::vector<uint16_t> kinds;
        std::vector<uint32_t> addresses;
    } seen;
    reset_describing();
    describing().shown[0] = 1;
    describing().context = &seen;
    // The lambda captures nothing, so the local seen reaches it through the context pointer.
    describing().callback = [](const param_descriptor& d, int, void* context) {
        auto* s = static_cast<seen_t*>(context);
        s->kinds.push_back(d.kind);
        s->addresses.push_back(d.address);
        return true;
    };
    struct {
        std::string text;
        script_handler handler;
        size_t fields;
    } cases[] = {
        {lay_text({tile_text(10, 10, 10, 255)}), lay_tiles, 1 + 11 + 16},
        {"erase_tiles tiles 2\n  tile_location x 1.00 y 2.00\n  tile_location x 3.00 y 4.00\nend_erase_tiles\n",
         erase_tiles, 5},
        {"color_tiles tiles 1\n  tile_location x 1.00 y 2.00 color red 1 green 2 blue 3\nend_color_tiles\n",
         color_tiles, 4},
        {"grout_color_change red 1 green 2 blue 3\n", grout_color_change, 1},
        {"respect_edge is 0\n", respect_edge, 1},
    };
    for (const auto& c : cases) {
        for (bool damaged : {false, true}) {
            bytes data = compile(c.text);
            // The patch applies to records longer than 12 bytes, those with a count at byte 8. The
            // two single-value records are 12 and 10 bytes long and stay intact, so their handlers
            // must succeed in both passes.
            if (damaged && data.size() > 12) be::put32(&data[8], 1000000);
            seen = seen_t{};
            script_session* s = open_memory_session(data.data(), uint32_t(data.size()));
            script_record_header h;
            ASSERT_EQ(session_get_header(s, &h), 0);
            // Reading the header first leaves the session at the body, so this is the address of
            // the first field. The body is the record's size less the 8 header bytes, which sets
            // the upper limit below.
            const uint32_t start = session_get_address(s);
            const bool multi = c.handler == lay_tiles || c.handler == erase_tiles || c.handler == color_tiles;
            EXPECT_EQ(c.handler(op_describe, s, &h, nullptr, 0), !(damaged && multi)) << c.text;
            session_close(s);
            dispose_script_session(s);
            if (damaged) continue;
            EXPECT_EQ(seen.kinds.size(), c.fields) << c.text;
            ASSERT_FALSE(seen.addresses.empty());
            EXPECT_EQ(seen.addresses.front(), start);
            EXPECT_LT(seen.addresses.back(), start + uint32_t(data.size()) - 8);
        }
    }
    // Drops the pointer to the local seen before it goes out of scope.
    reset_describing();
}

TEST_F(mosaic_scripts, filling_a_frisket_selection_lays_rings_inside_its_outline) {
    auto selected_rectangle = [](picture* p) {
        const FixedPoint pts[4] = {{px(10), px(10)}, {px(70), px(10)}, {px(70), px(50)}, {px(10), px(50)}};
        frisket* f = new_polygon_frisket(pts, 4, frisket_selected | frisket_in_mask);
        if (!f) return false;
        // Inserting after the list's last link appends the frisket to the picture's list.
        list_insert(p->frisket_list.prev, &f->links);
        p->frisket_display_mode = 2;  // shown as outlines: the friskets are the selection
        return true;
    };
    // Along the frisket, tiles go down just inside its outline.
    picture* along = open(80, 60);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    ASSERT_TRUE(selected_rectangle(along));
    lay_tiles_along_selection();
    const size_t one_ring = tile_count(along);
    EXPECT_GT(one_ring, 10u);
    // The expected lines are half a pixel less than the frisket's corners at 10, 70 and 50.
    expect_tiles_along(along, 9.5, 69.5, 9.5, 49.5);
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);

    // Filling lays rings from half a tile inside the outline, each shrunk from the last, until
    // the outline turns inside out: more than the first ring holds.
    picture* p = open(80, 60);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    ASSERT_TRUE(selected_rectangle(p));
    // The log is emptied just before the fill, so the check after it covers the fill alone.
    reset_stand_in_calls();
    fill_selection_with_tiles();
    EXPECT_TRUE(stand_in_calls().empty());
    EXPECT_GT(tile_count(p), 15u);
    size_t inner = 0;
    for (list_node* n = p->tile_list.next; n != &p->tile_list; n = n->next) {
        const tile_outline* o = as_tile(n)->outline;
        const double cx = (o->min_x + o->max_x) / 131072.0, cy = (o->min_y + o->max_y) / 131072.0;
        EXPECT_TRUE(cx > 10 && cx < 70 && cy > 10 && cy < 50) << cx << "," << cy;
        // Adds 1 for a tile whose centre is more than 12 pixels from all four sides (10 + 12 = 22,
        // 70 - 12 = 58, 50 - 12 = 38), too deep for the outermost ring.
        inner += cx > 22 && cx < 58 && cy > 22 && cy < 38;
    }
    EXPECT_GT(inner, 0u);  // the second ring
}

// A vertical blanking task plays the hand: lay_tiles_by_hand keeps control until the button comes
// up, so the mouse has to be moved and released from outside the test's own flow.
TEST_F(mosaic_scripts, laying_by_hand_follows_the_drag) {
    picture* p = open(160, 80);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    // This is a length in bytes, used later to cut the init record off the front of the recording.
    const size_t records_before = recorded().size();
    init_tablet_sampling(false, 0);
    VBLTask task{};
    task.vblAddr = hand_drag::tick;
    ASSERT_EQ(VInstall(&task), noErr);
    auto drag = [&](Point from_local, int steps) {
        // LocalToGlobal converts from the current port, so the picture's window has to be made
        // current first.
        SetPort(p->window->window);
        Point g = from_local;
        LocalToGlobal(&g);
        hand_drag::at = g;
        hand_drag::steps = steps;
        hand_drag::dh = 4;
        hand_drag::dv = 0;
        ui_test::press(g);
        // Set last, because the tick does nothing while it is false; the drag can't advance before
        // the press is in place. With 25 steps of 4 the mouse travels 100 pixels to the right.
        hand_drag::down = true;
        lay_tiles_by_hand(nullptr);
        FlushEvents(everyEvent, 0);  // the release stays queued
        EXPECT_FALSE(hand_drag::down);
    };
    Point start_local{};
    image_to_window_pt(p, Point{40, 20}, &start_local);  // picture row 40, column 20
    drag(start_local, 25);
    const size_t laid = tile_count(p);
    EXPECT_GT(laid, 5u);
    // The lines at -100 and 1000 are out of reach of a picture 160 wide, so only the distance from
    // row 40 counts.
    expect_tiles_along(p, -100, 1000, 40, 40);
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);
    ASSERT_NE(newest_undo_record(p), nullptr);
    EXPECT_EQ(newest_undo_record(p)->kind, 27);
    // The recording played into a fresh picture (below) gives the same canvas.
    const bytes all = recorded();
    const std::string text =
        test_support::print_script_records(bytes(all.begin() + long(records_before), all.end()));
    const std::vector<uint32_t> canvas = test_support::canvas_pixels(p);

    // With tile width 0 a drag lays nothing.
    mosaic().settings.width = 0;
    drag(start_local, 25);
    EXPECT_EQ(tile_count(p), laid);
    EXPECT_EQ(recorded(id_lay_tiles).size(), 1u);
    // The task is a local variable that the blanking queue points to, so it has to be removed
    // before the function ends.
    VRemove(&task);
    reset_tablet_sampling();
    // The new picture becomes the current one, so the text plays into it. Equal pixels show that
    // the recording holds everything the drag laid.
    picture* copy = open(160, 80);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    play(text);
    EXPECT_EQ(tile_count(copy), laid);
    EXPECT_EQ(test_support::canvas_pixels(copy), canvas);
}

// Both tiles are black, so a red pixel in the window can come only from a selection outline.
TEST_F(mosaic_scripts, selected_tiles_are_outlined_in_red_in_the_window) {
    picture* p = open(80, 60);
    play("init_mosaic grout_color red 0 green 0 blue 0\n");
    play(lay_text({tile_text(10, 10, 10, 0), tile_text(40, 10, 10, 0)}));
    ASSERT_EQ(tile_count(p), 2u);
    // The flag is set directly, without a command, so the window has to be invalidated and updated
    // by hand before its pixels are read.
    as_tile(p->tile_list.next)->flags |= tile_selected;
    WindowPtr w = p->window->window;
    SetPort(w);
    InvalRect(&w->portRect);
    run_updates();
    auto at = [&](int16_t row, int16_t column) {
        Point local{};
        image_to_window_pt(p, Point{row, column}, &local);
        return ui_test::window_pixel(w, local) & 0xFFFFFF;
    };
    EXPECT_EQ(at(15, 10), 0xFF0000u);  // the selected tile's left side
    EXPECT_NE(at(15, 40), 0xFF0000u);  // the other's is not drawn
}

}  // namespace
