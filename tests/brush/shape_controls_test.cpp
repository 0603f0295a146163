// The shape's reaction to a change (rebuilt at once, or Build offered) and its read-outs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "brush/commands/brush_commands.h"
#include "brush/commands/method_controls.h"
#include "brush/commands/shape_controls.h"
#include "base/fixed_math.h"
#include "brush/dabs/bristle_dabs.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "commands_fixture.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "platform/core/fixmath.h"
#include "base/resource_byte_order.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/current_document.h"
#include "platform/text/strings.h"

namespace {

constexpr Fixed kOne = 0x10000;

class brush_shape_controls : public brush_script_fixture {
protected:
    void SetUp() override {
        brush_script_fixture::SetUp();
        reset_shape_controls();
        pen_block& pen = current_pen();
        pen.min_size = 2 * kOne;
        pen.max_size = 8 * kOne;
        pen.percent_of_size = 0x18000;
        pen.thinness = kOne;
        pen.brush_tip = 1;
        apply_derived_angle_fields();
        build_brush_dabs(current_pen());
        start_recording();
    }
    void TearDown() override {
        reset_shape_controls();
        brush_script_fixture::TearDown();
    }
    // The setting slots recorded so far.
    std::vector<int> settings() {
        std::vector<int> out;
        const script_test::bytes b = recorded();
        for (size_t at = 0; at + 8 <= b.size();) {
            const uint32_t len = be::get32(&b[at + 4]);
            out.push_back(be::get16(&b[at + 2]));
            if (len < 8) break;
            at += len;
        }
        return out;
    }
};

TEST_F(brush_shape_controls, OnlyAShapeChangeOffersBuildAndAQuickOneBuildsAtOnce) {
    current_method().penetration = kOne / 3;
    brush_shape_changed();
    EXPECT_FALSE(build_button_enabled());

    const Fixed kept = current_pen().percent_of_size;
    current_pen().percent_of_size = 0x14000;
    brush_shape_changed();
    EXPECT_TRUE(build_button_enabled());
    current_pen().percent_of_size = kept;
    brush_shape_changed();
    EXPECT_FALSE(build_button_enabled());
    EXPECT_TRUE(settings().empty());

    // One size, no angle range: built now and recorded as `build`.
    current_pen().min_size = current_pen().max_size = 6 * kOne;
    brush_shape_changed();
    EXPECT_FALSE(build_button_enabled());
    EXPECT_EQ(Fixed(built_pen_block().max_size), 6 * kOne);
    EXPECT_EQ(settings(), std::vector<int>{33});

    // A captured dab type with nothing captured waits for Build.
    current_pen().pen_flags = uint16_t(current_pen().pen_flags | pen_captured_dab);
    ASSERT_EQ(dab_masks().captured, nullptr);
    brush_shape_changed();
    EXPECT_TRUE(build_button_enabled());
    EXPECT_EQ(settings().size(), 1u);
}

TEST_F(brush_shape_controls, PercentTexts) {
    const struct {
        int32_t n;
        const char* text;
    } rows[] = {{0, "  0%"}, {-5, " -5%"}, {100, "100%"}, {7, "  7%"},       {42, " 42%"},
                {-42, "-42%"}, {-420, "-420%"}, {1500, "1500%"}, {-1500, "-1500%"}};
    for (const auto& r : rows) {
        Str255 text;
        percent_text(r.n, text);
        EXPECT_EQ(pstring_to_std(text), r.text) << r.n;
    }
}

}  // namespace

namespace {

// The preview of a round brush of one size, 24 pixels, in a 40 x 40 area: the centre black,
// the edge where the zoom puts it, white beyond; at 12 times the whole area is inside the dab.
TEST_F(brush_shape_controls, ThePreviewShowsTheDabAtTheDocumentZoom) {
    pen_block& pen = current_pen();
    pen.min_size = pen.max_size = 24 * kOne;
    picture doc{};
    picture* saved = current_picture;
    current_picture = &doc;
    Handle q = new_quick_pic(40, 40);
    ASSERT_NE(q, nullptr);
    const struct {
        int16_t zoom;
        int16_t inside, outside;  // offsets from the centre that are black and white
    } rows[] = {{-8, 1, 3}, {-1, 11, 13}, {0, 19, 0}, {8, 19, 0}};
    Rect all{0, 0, 40, 40};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zoom);
        doc.zoom = r.zoom;
        draw_shape_preview(q, &all);
        const uint32_t* px = quick_pic_pixels(q);
        EXPECT_EQ(px[20 * 40 + 20] & 0xFFFFFF, 0u);
        EXPECT_EQ(px[20 * 40 + 20 + r.inside] & 0xFFFFFF, 0u);
        if (r.zoom < 0) {
            EXPECT_EQ(px[20 * 40 + 20 + r.outside] & 0xFFFFFF, 0xFFFFFFu);
        }
    }
    EXPECT_EQ(shape_preview_zoom(-8), FixRatio(1, 12));
    EXPECT_EQ(shape_preview_zoom(8), 12 * kOne);
    EXPECT_EQ(shape_preview_zoom(9), 0);
    // Two sizes: the band between them mid grey.
    pen.min_size = 4 * kOne;
    pen.max_size = 12 * kOne;
    doc.zoom = 0;
    draw_shape_preview(q, &all);
    EXPECT_EQ(quick_pic_pixels(q)[20 * 40 + 28] & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(quick_pic_pixels(q)[20 * 40 + 22] & 0xFFFFFF, 0u);
    // Single-pixel dabs: one black pixel in the middle.
    pen.pen_flags |= pen_single_pixel;
    draw_shape_preview(q, &all);
    int black = 0;
    for (int i = 0; i < 40 * 40; ++i) black += (quick_pic_pixels(q)[i] & 0xFFFFFF) == 0;
    EXPECT_EQ(black, 1);
    pen.pen_flags &= uint16_t(~pen_single_pixel);
    DisposeHandle(q);
    current_picture = saved;
}

// The real dab of a bristle brush is laid from the bristle layout, in either form, which is
// loaded only while it is drawn; a thin brush's size range is the same picture in both forms.
TEST_F(brush_shape_controls, TheRealDabOfABristleBrushShowsItsHairs) {
    pen_block& pen = current_pen();
    pen.pen_flags = uint16_t(pen.pen_flags | pen_bristle_dab);
    pen.min_size = pen.max_size = 12 * kOne;
    pen.thickness = kOne / 2;
    pen.clumpiness = 0;
    pen.hair_scale = 5 * kOne;
    picture doc{};
    picture* saved = current_picture;
    current_picture = &doc;
    Handle q = new_quick_pic(40, 40);
    ASSERT_NE(q, nullptr);
    Rect all{0, 0, 40, 40};
    auto dark = [&q] {
        int n = 0;
        for (int i = 0; i < 40 * 40; ++i) n += (quick_pic_pixels(q)[i] & 0xFF) < 0x80;
        return n;
    };
    // The program's own hair layout.
    const char* folder = std::getenv("TESSARO_RESOURCE_DIR");
    install_resource_byte_order_hook();
    const int16_t app = OpenResFileAtPath(std::string(folder ? folder : TESSARO_BUILD_DIR) + "/TESSARO4.RSR", fsRdPerm);
    ASSERT_GT(app, 0);
    UseResFile(app);
    toggle_shape_preview();
    ASSERT_EQ(shape_preview_shows_dab(), 1);
    for (uint8_t fpu : {1, 0}) {
        SCOPED_TRACE(int(fpu));
        bristle_dabs().fpu_present = fpu;
        draw_shape_preview(q, &all);
        EXPECT_GT(dark(), 20);
        EXPECT_EQ(bristle_layout_count(false), 0);
        EXPECT_EQ(bristle_layout_count(true), 0);
    }
    toggle_shape_preview();
    CloseResFile(app);

    // Half as thick as wide, sizes 4 to 12: across, the band between them is mid grey; down,
    // the same offset lies outside the largest dab.
    pen.pen_flags = uint16_t(pen.pen_flags & ~pen_bristle_dab);
    pen.min_size = 4 * kOne;
    pen.thinness = kOne / 2;
    pen.base_angle = 0;
    apply_derived_angle_fields();
    for (uint8_t fpu : {1, 0}) {
        SCOPED_TRACE(int(fpu));
        bristle_dabs().fpu_present = fpu;
        draw_shape_preview(q, &all);
        const uint32_t* px = quick_pic_pixels(q);
        EXPECT_EQ(px[20 * 40 + 20] & 0xFFFFFF, 0u);
        EXPECT_EQ(px[20 * 40 + 28] & 0xFFFFFF, 0x808080u);
        EXPECT_EQ(px[28 * 40 + 20] & 0xFFFFFF, 0xFFFFFFu);
    }
    bristle_dabs().fpu_present = 1;
    DisposeHandle(q);
    current_picture = saved;
}

// New blocks taken over (the method controls refreshed): Build dimmed, the size values from
// the new radii.
TEST_F(brush_shape_controls, NewBlocksDimBuildAndGiveTheSizeValues) {
    current_pen().percent_of_size = 0x14000;
    brush_shape_changed();
    ASSERT_TRUE(build_button_enabled());
    current_pen().min_size = 5 * kOne;
    current_pen().max_size = 20 * kOne;
    refresh_method_controls();
    EXPECT_FALSE(build_button_enabled());
    EXPECT_EQ(brush_sizes().size_value, (fixed_ln(5 * kOne) + fixed_ln(20 * kOne)) / 2);
    EXPECT_EQ(brush_sizes().plus_or_minus_value, fixed_ln(20 * kOne) - brush_sizes().size_value);
}

}  // namespace
