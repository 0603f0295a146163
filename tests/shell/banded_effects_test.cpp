// The pixels of the effects whose rows are worked apart, held as a hash over a table of
// seeded cases, and the same bytes from one thread and from eight.
#include <cstdint>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/colour/adjust_colours.h"
#include "effects/colour/colour_mask.h"
#include "effects/colour/posterize.h"
#include "effects/colour/surface_effects.h"
#include "effects/colour/video_legal.h"
#include "effects/effect_frame.h"
#include "effects/texture/focus_filters.h"
#include "effects/texture/lights.h"
#include "effects/texture/negative.h"
#include "picture/pixelops/blend_noise.h"
#include "platform/threads/worker_pool.h"

namespace {

// Folds each pixel into the hash byte by byte, lowest byte first, by shifting and not by reading
// memory, so the result does not depend on the machine's byte order. The order of pixels counts as
// well as their values. The recorded hashes in the tables below rest on the starting value, the
// multiplier and this byte order; changing any of them invalidates them all.
uint64_t fnv1a(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) {
            // The exclusive-or comes before the multiplication, which wraps modulo 2^64 by the
            // rules of unsigned arithmetic.
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// Shared ground of the tests below: noise makes a repeatable input, one_and_eight runs an effect
// on it under both thread counts, and fnv1a reduces the one-thread canvas to the number held in a
// table. A failure therefore tells apart a result that depends on the threads from one that has
// changed for both.
class banded_effects : public colour_effects_fixture {
protected:
    // A picture of seeded noise, mask byte included, `flat` in 256 pixels left as the one
    // before it (runs where the running sums do not change).
    picture* noise(int16_t width, int16_t height, uint32_t seed, int flat) {
        picture* p = open(width, height);
        std::vector<uint32_t> row(size_t(p->width));
        // Both values carry on from row to row, so a run of equal pixels can continue from the end
        // of one row into the start of the next. A run at the very start of the picture repeats
        // the initial 0.
        uint32_t x = seed, last = 0;
        for (int16_t y = 0; y < p->height; ++y) {
            for (auto& v : row) {
                // A linear congruential step in wrapping 32-bit arithmetic, so a seed gives the
                // same pixels everywhere.
                x = x * 1664525u + 1013904223u;
                // Bits 4 to 11 of the new number decide between a repeat and a fresh pixel. With
                // flat 0 no pixel is repeated on purpose; with flat 200 about 200 of 256, or 78
                // percent, are.
                v = int((x >> 4) & 0xFF) < flat ? last : x;
                last = v;
            }
            write_tile_row(&p->canvas, y, 0, p->width, row.data());
        }
        return p;
    }
    void TearDown() override {
        // one_and_eight leaves the count at 8, so it is reset here, before the base class tears
        // down, and does not carry over into later tests.
        set_worker_thread_count(0);
        colour_effects_fixture::TearDown();
    }
    // The canvas after `run` on a fresh noise picture, with one thread and with eight: the
    // two must agree byte for byte; the one-thread canvas is answered.
    template <typename Run>
    std::vector<uint32_t> one_and_eight(int16_t width, int16_t height, uint32_t seed, int flat, Run run) {
        std::vector<uint32_t> canvas[2];
        // Each pass opens a new picture from the same seed, so both start from equal pixels. State
        // kept outside the picture is not reset here: a run that uses any must set it itself, or
        // the second pass would start from what the first left.
        for (int i = 0; i < 2; ++i) {
            set_worker_thread_count(i == 0 ? 1 : 8);
            picture* p = noise(width, height, seed, flat);
            run(p);
            canvas[i] = canvas_of(p);
            // This is an EXPECT because the fatal ASSERT forms need a function returning void, and
            // this one returns the canvas.
            EXPECT_TRUE(close_document_window());
        }
        EXPECT_TRUE(canvas[0] == canvas[1]) << "eight threads differ from one";
        return canvas[0];
    }
};

// One row of the focus table. The values second and third go to focus_filter unchanged, after the
// radius; part selects an inner rectangle instead of the whole picture.
struct focus_case {
    int16_t mode;
    float radius, second, third;
    bool through_mask, mask_view, part;
    uint64_t hash;
};

TEST_F(banded_effects, FocusFiltersKeepTheirBytes) {
    const focus_case cases[] = {
        {focus_soften, 1, 0, 1, false, false, false, 0xece5bf9bf41f40e3ull},
        {focus_soften, 2.5f, 0, 1, false, false, true, 0xb280372cdf1e9a58ull},
        {focus_soften, 7.5f, 0, 1, true, false, false, 0x733afe6ef7b46c89ull},
        {focus_soften, 20, 0, 1, false, false, false, 0xcf93a11ce3fec2f4ull},
        {focus_soften, 60, 0, 1, false, false, true, 0x67585c762635d6b0ull},
        {focus_soften, 4, 0, 1, false, true, false, 0x3d9b98995fa4f25eull},
        {focus_highpass, 3, 0, 1, false, false, false, 0xfbab7e4f02c89c44ull},
        {focus_highpass, 5, 0, 1, true, false, true, 0xc081c1ff099158bull},
        {focus_sharpen, 3, 0.5f, 1, false, false, false, 0x37db5122fb9b5c4eull},
        {focus_sharpen, 12, 1, 0.25f, true, false, false, 0x9b8e71ce422e5788ull},
        {focus_sharpen, 2, 1, 1, false, true, true, 0x569f5fde05e64cb6ull},
        {focus_motion_blur, 10, 0.7f, 0.3f, false, false, false, 0xa346205f7d4e8144ull},
        {focus_motion_blur, 20, 2.0f, 0.05f, true, false, true, 0x86c200509ee9d012ull},
    };
    uint32_t seed = 11;
    for (const focus_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " radius " << c.radius);
        // The seed follows the position in the table: the first case gets 12, the last 24.
        // Inserting or moving a case changes the input of those after it, and so their hashes; new
        // cases belong at the end.
        ++seed;
        // Seeds divisible by 3 (12, 15, 18, 21 and 24) get the picture with long runs, the others
        // pure noise.
        const auto canvas = one_and_eight(600, 70, seed, seed % 3 == 0 ? 200 : 0, [&c](picture* p) {
            p->mask_view = c.mask_view;
            // Rect is given as top, left, bottom, right, so the part leaves a border on all four
            // sides whose pixels enter the hash too.
            const Rect rect = c.part ? Rect{5, 7, 60, 590} : Rect{0, 0, p->height, p->width};
            ASSERT_TRUE(focus_filter(c.mode, p, rect, c.radius, c.second, c.third, c.through_mask, false));
            p->mask_view = 0;
        });
        // On a mismatch the actual hash is printed in the form the table uses.
        EXPECT_EQ(fnv1a(canvas), c.hash) << std::hex << "0x" << fnv1a(canvas) << "ull";
    }
}

// The colour and tone effects over chunks of rows: the plain, mask-view and through-the-mask
// forms, uniform and modulated, and the dithered ones that keep their rows in order.
TEST_F(banded_effects, ColourAndToneEffectsKeepTheirBytes) {
    struct colour_case {
        const char* name;
        bool through_mask, mask_view;
        // A plain function pointer, so the lambdas in the table can capture nothing; settings
        // reach the effects through their state objects, written anew on each run.
        void (*run)(picture* p, const effect_area& area);
        uint64_t hash;
    };
    const colour_case cases[] = {
        {"negative", false, false, [](picture* p, const effect_area& a) { negative_rect(p, &a.rect, a.through_mask); }, 0x414fd53d0779a205ull},
        {"negative", true, false, [](picture* p, const effect_area& a) { negative_rect(p, &a.rect, a.through_mask); }, 0xc3923cc8c2d17d38ull},
        {"negative", false, true, [](picture* p, const effect_area& a) { negative_rect(p, &a.rect, a.through_mask); }, 0xa18436ae1c962b56ull},
        {"posterize", false, false, [](picture* p, const effect_area& a) { posterize_rows(p, &a.rect, 5, a.through_mask, false); }, 0x9b28fe1f19da7760ull},
        {"posterize", true, true, [](picture* p, const effect_area& a) { posterize_rows(p, &a.rect, 3, a.through_mask, false); }, 0xa373eda4d09e264dull},
        {"video legal", true, false, [](picture*, const effect_area& a) { video_legal_pass(a, false); }, 0x5f0199c67cec5500ull},
        {"colour mask", false, false, [](picture* p, const effect_area& a) { color_mask_rows(p, a.rect, true, false); }, 0x34161806b24933dfull},
        {"adjust uniform", true, false, [](picture*, const effect_area& a) {
             adjust_colors_state() = adjust_colors_settings{0.1, 0.3, -0.2, 1};
             adjust_colors_rows(a, false);
         }, 0xd422e997dedc2117ull},
        {"adjust by mask", false, false, [](picture*, const effect_area& a) {
             adjust_colors_state() = adjust_colors_settings{-0.2, -0.4, 0.25, 3};
             adjust_colors_rows(a, false);
         }, 0xe14335f1e382cc7eull},
        {"dye uniform", true, false, [](picture*, const effect_area& a) {
             dye_concentration_state() = dye_concentration_settings{1.5, 0.5, 1};
             dye_concentration_rows(a, false);
         }, 0x49714c023e392184ull},
        {"overlay density", false, false, [](picture*, const effect_area& a) {
             color_overlay_state() = color_overlay_settings{0.6, 1, 0};
             color_overlay_rows(a, false);
         }, 0xe12ebb75d485dc80ull},
        {"overlay away", true, false, [](picture*, const effect_area& a) {
             color_overlay_state() = color_overlay_settings{-0.4, 1, 1};
             color_overlay_rows(a, false);
         }, 0x90bd2eb14f0706acull},
        {"overlay cover", true, false, [](picture*, const effect_area& a) {
             color_overlay_state() = color_overlay_settings{0.5, 1, 1};
             color_overlay_rows(a, false);
         }, 0xdea83fbe80d53fa9ull},
    };
    uint32_t seed = 40;
    for (const colour_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (c.through_mask ? " through the mask" : "")
                                        << (c.mask_view ? " in mask view" : ""));
        ++seed;
        const auto canvas = one_and_eight(300, 150, seed, 0, [&c](picture* p) {
            // The cursor outlives the picture, so it goes back to 0 before each pass; otherwise
            // the eight-thread pass would begin where the one-thread pass stopped.
            blend_noise_ring.cursor = 0;
            p->mask_view = c.mask_view;
            effect_area a;
            a.document = a.target = p;
            // Inside the 300 by 150 picture this leaves 3 rows above, 9 below, 5 columns on the
            // left and 3 on the right, so a write outside the area changes the hash.
            a.rect = Rect{3, 5, 141, 297};
            a.through_mask = c.through_mask;
            c.run(p, a);
            p->mask_view = 0;
        });
        EXPECT_EQ(fnv1a(canvas), c.hash) << std::hex << "0x" << fnv1a(canvas) << "ull";
    }
}

// Two lamps over a part of the picture, plain and blended through the mask.
TEST_F(banded_effects, LightingKeepsItsBytes) {
    const uint64_t hashes[2] = {0x5a97307c59626a74ull, 0x74a67f4f3b9599f1ull};
    for (int blend = 0; blend < 2; ++blend) {
        SCOPED_TRACE(blend);
        const auto canvas = one_and_eight(300, 150, 70u + uint32_t(blend), 0, [blend](picture* p) {
            blend_noise_ring.cursor = 0;
            // The lamps are not part of the picture, so the lighting is initialised before they
            // are added and again after the run, keeping one pass's lamps out of the next.
            init_lighting();
            ASSERT_NE(add_light(0.3f, 0.4f, 1.5f, 0.2f, -0.5f, 0.8f, 0.6f, 1.2f, 0xFFE0C0), nullptr);
            ASSERT_NE(add_light(0.8f, 0.7f, 0.9f, -0.6f, 0.1f, 0.5f, 1.1f, 0.7f, 0x4080FF), nullptr);
            ASSERT_TRUE(light_rect(p, Rect{3, 5, 141, 297}, blend != 0));
            init_lighting();
        });
        EXPECT_EQ(fnv1a(canvas), hashes[blend]) << std::hex << "0x" << fnv1a(canvas) << "ull";
    }
}

// Around the largest neighbourhood whose three sums share one word (sums of white just under
// 2^21), a white picture stays white and a black one black.
TEST_F(banded_effects, TheLargestSharedWordSumsStayExact) {
    bool below = false, above = false;
    for (float radius : {50.5f, 51.1f, 51.2f, 51.4f, 52.0f}) {
        SCOPED_TRACE(radius);
        // Adds up the pixels in all spans of the neighbourhood for this radius.
        int n = 0;
        for (const auto& s : focus_neighbourhood(radius, 0.0f, 1.0f)) n += s.count;
        // The limit comes from 8224 * 255 = 2097120, just under 2^21 = 2097152, while 8225 * 255 =
        // 2097375 is over it. Three sums of 21 bits take 63 bits and fit one 64-bit word.
        below |= n <= 8224;
        above |= n > 8224;
        // The third colour puts a zero channel between two full ones, so a carry out of one sum
        // into its neighbour would show.
        for (uint32_t colour : {0xFFFFFFFFu, 0x00000000u, 0x80FF00FFu}) {
            picture* p = open(140, 120);
            fill(p, [](int, int) { return 0u; });
            std::vector<uint32_t> row(size_t(p->width), colour);
            for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
            ASSERT_TRUE(focus_filter(focus_soften, p, Rect{0, 0, p->height, p->width}, radius, 0, 1, false, false));
            // Averaging a uniform picture must give the same colour back, top byte included. The
            // ASSERT stops at the first wrong pixel instead of reporting thousands.
            for (uint32_t q : canvas_of(p)) ASSERT_EQ(q, colour);
            ASSERT_TRUE(close_document_window());
        }
    }
    // Guards the list of radii itself: if the neighbourhood's shape changes so that all counts
    // fall on one side of 8224, the test fails instead of quietly no longer covering the switch.
    EXPECT_TRUE(below && above);
}

}  // namespace
