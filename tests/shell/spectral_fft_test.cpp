// The spectral texture's transforms against a direct sum in doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "effects/texture/spectral_fft.h"
#include "picture/tiles/tile_manager.h"
#include "shell/services/alerts.h"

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

}  // namespace
