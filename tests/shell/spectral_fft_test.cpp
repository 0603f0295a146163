// The spectral texture's transforms against a direct sum in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "base/random.h"
#include "colour/fast_vector.h"
#include "effects/texture/spectral_fft.h"
#include "effects/texture/spectral_texture.h"
#include "picture/tiles/tile_manager.h"
#include "ui/alerts.h"

namespace {

std::vector<std::complex<double>> direct(const std::vector<complex_f>& x, bool forward) {
    const size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    const double sign = forward ? -1 : 1;
    for (size_t k = 0; k < n; ++k) {
        std::complex<double> sum = 0;
        for (size_t t = 0; t < n; ++t)
            sum += std::complex<double>(x[t].re, x[t].im) * std::polar(1.0, sign * 2 * M_PI * double(k * t) / double(n));
        out[k] = sum / std::sqrt(double(n));
    }
    return out;
}

TEST(shell_spectral_fft, BothWaysMatchTheDirectSum) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-1, 1);
    for (int32_t n : {1, 2, 4, 8, 64, 256}) {
        for (bool forward : {false, true}) {
            std::vector<complex_f> x(static_cast<size_t>(n));
            for (auto& e : x) e = {d(gen), d(gen)};
            const auto want = direct(x, forward);
            fft_1d(x.data(), n, forward);
            double largest = 0;
            for (const auto& w : want) largest = std::max(largest, std::abs(w));
            for (int32_t k = 0; k < n; ++k) {
                ASSERT_NEAR(x[size_t(k)].re, want[size_t(k)].real(), 1e-4 * largest) << n << " " << forward << " " << k;
                ASSERT_NEAR(x[size_t(k)].im, want[size_t(k)].imag(), 1e-4 * largest) << n << " " << forward << " " << k;
            }
        }
    }
    reset_fft_tables();
}

TEST(shell_spectral_fft, TheGridGoesThereAndBack) {
    ASSERT_TRUE(init_tile_manager());
    const int32_t n = 16;
    std::vector<complex_f> grid(size_t(n * n)), before;
    for (int32_t i = 0; i < n * n; ++i) grid[size_t(i)] = {float((i * 37) % 11), float((i * 5) % 7) - 3};
    before = grid;
    fft_2d(grid.data(), n, true, true);
    // The mean lands in element (0, 0), scaled by n (1 / sqrt(n) each way).
    double sum = 0;
    for (const auto& e : before) sum += e.re;
    EXPECT_NEAR(grid[0].re, sum / n, 1e-3);
    fft_2d(grid.data(), n, false, true);
    for (size_t i = 0; i < grid.size(); ++i) {
        ASSERT_NEAR(grid[i].re, before[i].re, 1e-4) << i;
        ASSERT_NEAR(grid[i].im, before[i].im, 1e-4) << i;
    }
    reset_fft_tables();
    shutdown_tile_manager();
}

// How many numbers the generator gave between two states (at most `limit`).
int64_t draws_between(int32_t from, int32_t to, int64_t limit) {
    random_set_state(from);
    int64_t k = 0;
    while (random_get_seed() != to && k <= limit) {
        random_next();
        ++k;
    }
    return k;
}

TEST(shell_spectral_texture, TheBandDrawsOnlyForItsCoefficientsAndOneStateGivesOneTexture) {
    ASSERT_TRUE(init_tile_manager());
    const int16_t n = 64;
    std::vector<uint32_t> a(size_t(n * n)), b(size_t(n * n)), c(size_t(n * n));
    // Feature size 0.25 (f = 4), softness 0.25: A = 28 x 0.75 + 4 = 25.
    random_set_state(12345);
    ASSERT_TRUE(render_spectral_texture(-1.5f, 0.25f, 0.25f, n, nullptr, true, a.data(), 1));
    const int32_t after = random_get_seed();
    int64_t inside = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) {
            const double r = fast_distance(std::min(i, n - i), std::min(j, n - j)) / 65536.0;
            inside += r >= 0.875 * 4 && r <= 1.125 * 25;
        }
    EXPECT_EQ(draws_between(12345, after, int64_t(n) * n), inside);
    // The same state and settings give the same texture; another state another.
    random_set_state(12345);
    ASSERT_TRUE(render_spectral_texture(-1.5f, 0.25f, 0.25f, n, nullptr, true, b.data(), 1));
    EXPECT_EQ(a, b);
    random_set_state(999);
    ASSERT_TRUE(render_spectral_texture(-1.5f, 0.25f, 0.25f, n, nullptr, true, c.data(), 1));
    EXPECT_NE(a, c);
    // Grey in all four bytes in mode 1; in mode 2 green, blue and the mask carry it.
    bool spread = false;
    for (uint32_t v : a) {
        ASSERT_EQ(v, (v & 0xFF) * 0x01010101u);
        spread |= (v & 0xFF) == 0 || (v & 0xFF) == 255;
    }
    EXPECT_TRUE(spread);  // normalised: the extremes are reached
    random_set_state(12345);
    ASSERT_TRUE(render_spectral_texture(-1.5f, 0.25f, 0.25f, n, nullptr, true, b.data(), 2));
    for (size_t i = 0; i < b.size(); ++i) {
        ASSERT_EQ(b[i] & 0xFF, a[i] & 0xFF) << i;
        ASSERT_EQ((b[i] >> 8) & 0xFF, a[i] & 0xFF) << i;
        ASSERT_EQ(b[i] >> 24, a[i] & 0xFF) << i;
    }
    reset_fft_tables();
    shutdown_tile_manager();
}

TEST(shell_spectral_texture, EqualMagnitudesGiveBlackAndABadEdgeIsRefused) {
    ASSERT_TRUE(init_tile_manager());
    const int16_t n = 32;
    // f = 1000: the band removes every coefficient but (0, 0), so the magnitudes are all equal.
    std::vector<uint32_t> out(size_t(n * n), 0xDEADBEEF);
    random_set_state(777);
    ASSERT_TRUE(render_spectral_texture(-1.5f, 0.001f, 0.0f, n, nullptr, true, out.data(), 1));
    EXPECT_EQ(random_get_seed(), 777);  // nothing drawn
    for (uint32_t v : out) ASSERT_EQ(v, 0u);
    // An edge that is no power of two: the user is told, nothing is written.
    alert_log_clear();
    std::vector<uint32_t> none(100 * 100, 7);
    EXPECT_FALSE(render_spectral_texture(-1.5f, 1.0f, 0.0f, 100, nullptr, true, none.data(), 1));
    ASSERT_EQ(alert_log().size(), 1u);
    EXPECT_EQ(alert_log()[0].number, 11);
    EXPECT_EQ(none[0], 7u);
    reset_fft_tables();
    shutdown_tile_manager();
}

}  // namespace
