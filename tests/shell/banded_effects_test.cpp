// The pixels of the effects whose rows are worked apart, held as a hash over a table of
// seeded cases, and the same bytes from one thread and from eight.
#include <cstdint>
#include <vector>

#include "colour_effects_fixture.h"
#include "effects/texture/focus_filters.h"
#include "platform/threads/worker_pool.h"

namespace {

uint64_t fnv1a(const std::vector<uint32_t>& pixels) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : pixels)
        for (int i = 0; i < 4; ++i) {
            h ^= (p >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

class banded_effects : public colour_effects_fixture {
protected:
    // A picture of seeded noise, mask byte included, `flat` in 256 pixels left as the one
    // before it (runs where the running sums do not change).
    picture* noise(int16_t width, int16_t height, uint32_t seed, int flat) {
        picture* p = open(width, height);
        std::vector<uint32_t> row(size_t(p->width));
        uint32_t x = seed, last = 0;
        for (int16_t y = 0; y < p->height; ++y) {
            for (auto& v : row) {
                x = x * 1664525u + 1013904223u;
                v = int((x >> 4) & 0xFF) < flat ? last : x;
                last = v;
            }
            write_tile_row(&p->canvas, y, 0, p->width, row.data());
        }
        return p;
    }
    void TearDown() override {
        set_worker_thread_count(0);
        colour_effects_fixture::TearDown();
    }
    // The canvas after `run` on a fresh noise picture, with one thread and with eight: the
    // two must agree byte for byte; the one-thread canvas is answered.
    template <typename Run>
    std::vector<uint32_t> one_and_eight(int16_t width, int16_t height, uint32_t seed, int flat, Run run) {
        std::vector<uint32_t> canvas[2];
        for (int i = 0; i < 2; ++i) {
            set_worker_thread_count(i == 0 ? 1 : 8);
            picture* p = noise(width, height, seed, flat);
            run(p);
            canvas[i] = canvas_of(p);
            EXPECT_TRUE(close_document_window());
        }
        EXPECT_TRUE(canvas[0] == canvas[1]) << "eight threads differ from one";
        return canvas[0];
    }
};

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
        ++seed;
        const auto canvas = one_and_eight(600, 70, seed, seed % 3 == 0 ? 200 : 0, [&c](picture* p) {
            p->mask_view = c.mask_view;
            const Rect rect = c.part ? Rect{5, 7, 60, 590} : Rect{0, 0, p->height, p->width};
            ASSERT_TRUE(focus_filter(c.mode, p, rect, c.radius, c.second, c.third, c.through_mask, false));
            p->mask_view = 0;
        });
        EXPECT_EQ(fnv1a(canvas), c.hash) << std::hex << "0x" << fnv1a(canvas) << "ull";
    }
}

}  // namespace
