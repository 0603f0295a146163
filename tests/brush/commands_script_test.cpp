// Brush settings and strokes played as text scripts on a real picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "brush/commands/brush_commands.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stroke/stroke_engine.h"
#include "brush/stroke/stroke_records.h"
#include "brush/variant/brush_variant.h"
#include "commands_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/bytes.h"
#include "ui/current_document.h"
#include "support/script_text.h"

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kWhite = 0xFFFFFF;

const std::string kNew =
    "new width 200 height 150 resolution   72.00000 width_unit 2 height_unit 2 resolution_unit 1 "
    "paper_color red 255 green 255 blue 255\n";

const std::string kBrush = test_support::single_pixel_pen_script;

// The padding and decimals must match what the printer writes, because the round-trip test
// searches the printed records for this whole text.
const std::string kStroke =
    "stroke_start\n"
    "pnt x   10.00 y   20.00 time 100 prs 0.25\n"
    "pnt x   15.00 y   20.00 time 101 prs 0.50\n"
    "pnt x   20.00 y   20.00 time 102 prs 0.75\n"
    "stroke_end\n";

class brush_commands : public brush_script_fixture {
protected:
    // Walks the recorded bytes by their eight-byte headers: kind at 0, setting at 2, and at 4 a
    // big-endian length that includes the header. Kinds 5 and 6 give 1000 plus their setting, so
    // setting 57 reads as 1057 and can't be mistaken for a plain kind.
    std::vector<uint32_t> records_ids(const script_test::bytes& b) {
        std::vector<uint32_t> ids;
        for (size_t at = 0; at + 8 <= b.size();) {
            uint32_t len = be::get32(&b[at + 4]);
            ids.push_back(be::get16(&b[at]) == 5 || be::get16(&b[at]) == 6 ? 1000 + be::get16(&b[at + 2])
                                                                            : be::get16(&b[at]));
            // A length below the header's own size would leave the walk in place or inside the
            // same header, so it stops here.
            if (len < 8) break;
            at += len;
        }
        return ids;
    }
};

TEST_F(brush_commands, a_played_stroke_paints_the_method_colour_inside_its_bounds) {
    ASSERT_TRUE(play_text(kNew));
    adopt_current_picture();
    picture* p = current_picture;
    ASSERT_EQ(p->width, 200);
    ASSERT_EQ(p->height, 150);
    std::vector<uint32_t> before = canvas();
    for (uint32_t px : before) ASSERT_EQ(px & 0xFFFFFF, kWhite);

    ASSERT_TRUE(play_text(kBrush));
    EXPECT_EQ(int(current_method().method), 1);
    EXPECT_EQ(current_pen().pen_flags & pen_single_pixel, pen_single_pixel);
    EXPECT_EQ(kernel_selection().current_dab_store, dab_store::pen_store);
    ASSERT_TRUE(play_text(kStroke));

    // Grey levels 255 + ((0 - 255) x w + 16384) >> 15 with w = pressure / 2: pressure 0.25 gives
    // 191, 0.5 gives 128, 0.75 gives 64.
    EXPECT_EQ(pixel(10, 20) & 0xFFFFFF, 0xBFBFBFu);
    // The weight is the 16.16 pressure halved to 15 bits: 0.5 is 32768, so w is 16384, and (-255 x
    // 16384 + 16384) >> 15 = -127, which leaves 255 - 127 = 128.
    EXPECT_EQ(pixel(15, 20) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(pixel(20, 20) & 0xFFFFFF, 0x404040u);
    // Starting at white makes the first dab prove itself darker than the paper. The strict fall
    // over all eleven pixels shows that pressure is interpolated between the three points.
    uint32_t last = 0xFF;
    std::vector<uint32_t> after = canvas();
    for (int y = 0; y < 150; ++y) {
        for (int x = 0; x < 200; ++x) {
            uint32_t v = after[size_t(y) * 200 + size_t(x)];
            if (y == 20 && x >= 10 && x <= 20) {
                uint32_t grey = v & 0xFF;
                EXPECT_EQ(v & 0xFFFFFF, grey * 0x010101u) << x;
                EXPECT_LT(grey, last) << x;  // darker with every dab
                last = grey;
            } else {
                ASSERT_EQ(v & 0xFFFFFF, kWhite) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(p->modified, 1);

    // The undo record saved the one tile the stroke touched; undo restores every byte.
    undo_record* r = newest_undo_record(p);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->saved_grid.entries, nullptr);
    for (int row = 0; row < r->saved_grid.down; ++row)
        for (int col = 0; col < r->saved_grid.across; ++col) {
            // Untouched tiles are visited too, so a stroke that saved more than it needed would
            // fail here.
            const tile_map_entry* e = map_entry(&r->saved_grid, col, row);
            bool saved = entry_has_disk_copy(*e);  // the tile's pixels were copied in
            EXPECT_EQ(saved, row == 0 && col == 0) << col << "," << row;
        }
    // `before` was taken ahead of the brush settings, so this also shows that they painted
    // nothing.
    apply_undo(false);
    EXPECT_EQ(canvas(), before);
}

TEST_F(brush_commands, played_records_print_and_read_back_unchanged) {
    ASSERT_TRUE(play_text(kNew));
    adopt_current_picture();
    start_recording();
    ASSERT_TRUE(play_text(kBrush + kStroke));
    script_test::bytes got = recorded();
    // dab_type records itself once in its setter and once more in the handler; single-pixel
    // dabs are a shape change that builds at once, so its setter records a build first.
    std::vector<uint32_t> want_ids = {7,    1003, 1002, 1022, 1033, 1057, 1057, 1025, 1026, 1031, 1009, 1010,
                                      1033, 1,    id_point_run, 3};
    // The three pnt lines come back as a single run record between the stroke's start (1) and end
    // (3). Printing expands the run into separate lines again, which is why kStroke is found whole
    // in the text below.
    EXPECT_EQ(records_ids(got), want_ids);
    bool end = false;
    std::string text = print(got, &end);
    EXPECT_TRUE(end);
    EXPECT_NE(text.find(kStroke), std::string::npos) << text;
    bool ok = false;
    // Compiling the printed text must give the very bytes that were recorded, so printing may lose
    // nothing a record holds.
    EXPECT_EQ(compile(text, &ok), got);
    EXPECT_TRUE(ok);
}

TEST_F(brush_commands, a_live_stroke_and_its_replay_paint_the_same_bytes) {
    ASSERT_TRUE(play_text(kNew + "start_random 12345\n" + kBrush));
    adopt_current_picture();
    current_method().expression_concentration = 1;
    current_method().concentration = kOne / 2;
    current_method().min_advance = kOne / 2;
    start_recording();
    std::vector<stroke_point> points;
    // Points move three pixels across each time while y cycles through five rows. Pressure climbs
    // from 64/256 = 0.25 to 224/256 = 0.875, so position and pressure both vary along the replayed
    // stroke.
    for (int i = 0; i < 21; ++i)
        points.push_back(stroke_point{(30 + 3 * i) * kOne, (40 + (i % 5)) * kOne, uint32_t(500 + 2 * i),
                                      Fixed(64 + 8 * i) * 256, 0, 0});
    stroke_first_point(points[0]);
    for (int i = 1; i < 21; ++i) stroke_next_point(points[size_t(i)]);
    end_stroke();
    std::vector<uint32_t> live = canvas();
    script_test::bytes stroke = recorded();
    std::vector<uint32_t> ids = records_ids(stroke);
    std::vector<uint32_t> want = {1, id_point_run, id_pnt, 3};
    EXPECT_EQ(ids, want);
    ASSERT_GT(stroke.size(), 16u);
    // The count follows the eight-byte start record and the run's own eight-byte header, at offset
    // 16. With 21 points, 20 fill the run and the last gets a pnt record of its own.
    EXPECT_EQ(be::get16(&stroke[8 + 8]), 20);  // the run holds 20 points

    // Neither the seed nor the brush script is played again. The match below therefore rests on
    // the settings still in the brush state and on what the stroke's records carry.
    ASSERT_TRUE(play_text(kNew));
    adopt_current_picture();
    EXPECT_NE(canvas(), live);
    play(stroke);
    EXPECT_EQ(canvas(), live);
}

TEST_F(brush_commands, settings_are_kept_and_recorded_as_played) {
    // Values outside the sliders: stored and recorded as played; the code that paints holds
    // them to what is safe, so that a stroke afterwards ends.
    const std::string played =
        "jitter_slider    5.00000\nthinness_slider 0 percent\nadvance_slider    0.00000\n"
        "brush_tip 9\nn_multi_slider   40.00000\nsize_slider   12.00000\n";
    bool ok = false;
    const script_test::bytes compiled = compile(played, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(play_text(kNew));
    adopt_current_picture();
    start_recording();
    play(compiled);
    // Equality with the compiled input shows that limits are not applied on the way into the
    // record: 40 bristles are recorded as 40.
    EXPECT_EQ(recorded(), compiled);
    EXPECT_EQ(Fixed(current_method().jitter), 5 * kOne);
    EXPECT_EQ(Fixed(current_pen().thinness), 0);
    EXPECT_EQ(Fixed(current_method().advance), 0);
    EXPECT_EQ(int(current_pen().brush_tip), 9);
    EXPECT_EQ(int(current_method().n_multi), 40);
    EXPECT_EQ(brush_sizes().size_value, 12 * kOne);
    // The mean radius is held at 750.
    const double mean = std::sqrt(double(current_pen().min_size) * double(current_pen().max_size)) / kOne;
    // The two radii are e^(size - spread) and e^(size + spread), so the spread cancels in their
    // geometric mean. Size 12 alone would give e^12, about 162755, far over the limit.
    EXPECT_NEAR(mean, 750.0, 1.0);

    // Jitter 5, advance 0, tip 9 and 40 bristles are still in force here, and play_text returns
    // only once the stroke has ended. The size goes back to 2, a radius of about 7.4, and `build`
    // makes the dabs before the stroke.
    ASSERT_TRUE(play_text("size_slider    2.00000\nthinness_slider 0 percent\nbuild\n" + kStroke));
    EXPECT_EQ(Fixed(current_pen().thinness), 0);
    ASSERT_TRUE(play_text("resaturation_slider 0 percent\nbrush_tip 0\ndab_type 5\n"));
    // Zero percent gives a full complement, held at 65535 rather than at 65536, which would not
    // fit in 16 bits.
    EXPECT_EQ(int(current_method().resaturation_complement), 65535);
    EXPECT_EQ(int(current_pen().brush_tip), 0);
}

TEST_F(brush_commands, stroke_type_and_bristle_values_record_as_their_controls_do) {
    struct row {
        const char* line;
        uint16_t setting;
        int records;  // the setter or release action records once, the handler once more
    };
    const row rows[] = {
        {"stroke_type 4\n", 58, 2},
        {"thickness_slider 40 percent\n", 59, 2},
        {"hair_scale_slider    7.50000\n", 61, 2},
    };
    start_recording();
    size_t seen = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        // Copies are taken before the line is played, so that stroke_type 4 can be shown to change
        // no byte of either block.
        const pen_block pen = current_pen();
        const method_block method = current_method();
        ASSERT_TRUE(play_text(r.line));
        std::vector<uint32_t> ids = records_ids(recorded());
        ASSERT_GE(ids.size(), seen);
        // recorded() returns everything since recording began, so only the ids after the first
        // `seen` belong to this row.
        EXPECT_EQ(std::vector<uint32_t>(ids.begin() + long(seen), ids.end()),
                  std::vector<uint32_t>(size_t(r.records), 1000u + r.setting));
        seen = ids.size();
        if (r.setting == 58) {
            EXPECT_EQ(std::memcmp(&pen, &current_pen(), sizeof pen), 0);
            EXPECT_EQ(std::memcmp(&method, &current_method(), sizeof method), 0);
        }
    }
    EXPECT_EQ(Fixed(current_pen().hair_scale), 7 * kOne + kOne / 2);
    // Resat taper: 10.0 is off; a value from a script far outside the slider stays in range.
    ASSERT_TRUE(play_text("resat_taper_slider   10.00000\n"));
    EXPECT_EQ(int(current_method().resat_taper_on), 0);
    ASSERT_TRUE(play_text("resat_taper_slider 30000.00000\nclone_jitter_amount_slider 30000.00000\n"));
    EXPECT_EQ(int(current_method().resat_taper_on), 1);
    // 30000 still fits in a 16.16 number, which ends just below 32768. The check for a positive
    // result would catch a conversion that wrapped round to a negative value.
    EXPECT_GT(Fixed(current_method().resat_taper), 0);
    EXPECT_EQ(int(current_method().clone_jitter_amount), 30000);
    ASSERT_TRUE(play_text("stroke_type 2\n"));
    EXPECT_EQ(stroke_type(), 2);
    ASSERT_TRUE(play_text("stroke_type 1\n"));
    // Type 1 shows in two places: the new-brush-model flag is off and multiple_bristles is 1.
    EXPECT_EQ(current_method().method_flags & method_new_brush_model, 0);
    EXPECT_EQ(int(current_method().multiple_bristles), 1);
    EXPECT_EQ(stroke_type(), 1);
}

TEST_F(brush_commands, size_and_dab_type_setters) {
    ASSERT_TRUE(play_text("size_slider    2.00000\nplus_or_minus_size_slider    0.50000\n"));
    // exp(1.5) and exp(2.5) within the fixed-point logarithm's rounding.
    EXPECT_NEAR(current_pen().min_size / 65536.0, 4.4817, 0.002);
    EXPECT_NEAR(current_pen().max_size / 65536.0, 12.1825, 0.004);
    const struct {
        int16_t type;
        uint16_t flags;
    } cases[] = {{1, pen_single_pixel}, {2, pen_bristle_dab}, {3, pen_captured_dab}, {0, 0}};
    for (const auto& c : cases) {
        // Set afresh for each case, so no result leans on the one before. The old shape bit must
        // go unless the case asks for it, while the nozzle bit must stay; type 0 leaves the nozzle
        // bit alone.
        current_pen().pen_flags = pen_nozzle | pen_single_pixel;
        set_dab_type(c.type);
        EXPECT_EQ(int(current_pen().pen_flags), pen_nozzle | c.flags) << c.type;
    }
    current_pen().pen_flags = pen_bristle_dab;
    // Type 5 is none of the four shapes above, and the setter leaves the flags as they were
    // instead of falling back to type 0.
    set_dab_type(5);
    EXPECT_EQ(int(current_pen().pen_flags), int(pen_bristle_dab));
}

}  // namespace
