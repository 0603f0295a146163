/*
 * Runs the row kernels and slow reference loops on copies of the same pixels and demands bit-exact
 * equality. A random_case supplies density tables, colour, wet state and strengths; install() puts
 * them into the globals the kernels read, and make_rows() draws the pixel, canvas, coverage and
 * grain rows. The references take their strength forms from row_kernels() after that, so they
 * share the kernels' rounding of strengths and check only the per-pixel arithmetic. The last test
 * repeats method 22 with its tables armed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "brush/kernels/row_kernels.h"
#include "colour/current_colors.h"
#include "picture/pixelops/density_tables.h"

// The wet and soft-grain kernels against plain per-pixel loops written from their rules, in
// 64-bit arithmetic, over random tables, strengths, colours and rows of many lengths.
namespace {

enum class frisket { plain, fm, fc };

// The inputs of one trial: forward maps a channel value to a density and back maps a density to a
// channel value. The installed globals point into these vectors, so a case must outlive the kernel
// calls made with it.
struct random_case {
    // Written with "=" because a member initialiser cannot use parentheses, and {256} would make a
    // vector holding one element.
    std::vector<int16_t> forward = std::vector<int16_t>(256);
    std::vector<uint8_t> back = std::vector<uint8_t>(kDensityOutputEntries);
    uint32_t colour = 0;
    uint32_t wet_state = 0;
    Fixed grain_strength = 0, opacity = 0;
};

// For a top byte of 160 the factor is 160 in fm, 95 in fc and 255 in plain.
int64_t factor_of(frisket mode, uint32_t pixel) {
    const int64_t m = pixel >> 24;
    return mode == frisket::fm ? m : mode == frisket::fc ? 255 - m : 255;
}

// Applies wet rule 22, 23 or 24 to d in place. The frisket factor comes from the canvas pixel,
// because the top byte of a wet pixel holds its own state and not a mask. Each channel goes to a
// density, is changed there and comes back through the output table.
void reference_wet(int rule, frisket mode, const random_case& rc, const dab_strength_forms& f,
                   std::vector<uint32_t>& d, const std::vector<uint8_t>& k, const std::vector<uint8_t>& g,
                   const std::vector<uint32_t>& canvas) {
    const int64_t Oc = f.Oc, G257 = f.G257, G258 = f.G258, O257 = f.O257;
    for (size_t i = 0; i < d.size(); ++i) {
        uint32_t p = d[i];
        const bool empty = p == 0;
        // Rule 23 only thins paint that is there, so an empty pixel stays zero and does not turn
        // white.
        if (rule == 23 && empty) continue;
        const int64_t m = factor_of(mode, canvas[i]);
        // A factor of 0 leaves the whole pixel alone, top byte included; carrying on would still
        // rewrite the top byte.
        if (mode != frisket::plain && m == 0) continue;
        // An empty pixel is painted as if white. Its top byte is then not used, since t takes the
        // coverage directly.
        if (empty) p = 0xFFFFFFFFu;
        const uint32_t o = p >> 24, kk = k[i];
        // Odd bytes take precedence. An odd old byte gives way only to a smaller odd coverage, an
        // even one to an odd or a larger coverage: old 0x20 with 0x11 gives 0x11, but old 0x21
        // with 0x31 stays 0x21.
        uint32_t t;
        if (empty) t = kk;
        else if (o & 1) t = ((kk & 1) && kk < o) ? kk : o;
        else t = ((kk & 1) || kk > o) ? kk : o;
        // Bit 1 is replaced by the wet state, which must therefore be 0 or 2: a result of 5 with
        // state 2 is stored as 7.
        t = (t & ~2u) | rc.wet_state;
        // Grain is centred on 128, so that byte neither lightens nor darkens.
        const int64_t gg = int64_t(g[i]) - 128;
        uint32_t out = t << 24;
        for (int c = 0; c < 3; ++c) {
            const int64_t dd = rc.forward[(p >> (8 * c)) & 0xFF];
            const int64_t D = rc.forward[(rc.colour >> (8 * c)) & 0xFF];
            int64_t nd;
            if (rule == 22) {
                // A 15-bit weight, 32767 at full opacity; with m = 255 the frisket form gives the
                // same 32767.
                const int64_t w = mode == frisket::plain ? Oc >> 1 : (Oc * m) / 510;
                const int64_t s = mode == frisket::plain ? (Oc * G257) >> 16 : ((Oc >> 8) * G258 * m) >> 16;
                // The grain gain, where 256 means unchanged. At full strengths in the plain mode s
                // is 256, so v runs from 128 at grain 0 to 383 at grain 255.
                const int64_t v = uint16_t((s * gg + 65536) >> 8);
                const int64_t d1 = dd + (((D - dd) * w + 16384) >> 15);
                // With d1 = 400, s = 256 and grain 192, v is (256 x 64 + 65536) >> 8 = 320 and the
                // density becomes 500.
                nd = (d1 * v) >> 8;
            } else if (rule == 23) {
                // The share of density to remove, in 1/65536. The frisket product can reach 255 x
                // 255 x 65535, beyond a signed 32-bit value, so it needs the wider type.
                const int64_t v = mode == frisket::plain ? (Oc * kk * 257) >> 16 : (m * kk * Oc) >> 16;
                nd = (dd * (65535 - v) + 32768) >> 16;
            } else {
                // As in rule 22, 256 is neutral, and a grain strength of 0 gives 256 for every
                // grain byte. Opacity enters only in u.
                const int64_t h = uint16_t((gg * G257 + 65536) >> 8);
                const int64_t u = mode == frisket::plain ? (h * Oc) >> 16 : (h * m * O257) >> 16;
                // Density is added and not blended, so repeated dabs keep building up: at full
                // opacity and neutral grain u is 255, nearly the colour's whole density.
                nd = dd + ((u * D) >> 8);
            }
            EXPECT_TRUE(nd >= 0 && nd < kDensityOutputEntries) << "the case leaves the output table";
            // EXPECT_TRUE does not stop the function, so this return is what prevents a read
            // outside rc.back.
            if (nd < 0 || nd >= kDensityOutputEntries) return;
            out |= uint32_t(rc.back[size_t(nd)]) << (8 * c);
        }
        d[i] = out;
    }
}

// Unlike the wet rules, this blends channel values directly, keeps the top byte and takes the
// frisket factor from the painted pixel itself.
void reference_soft_grain(frisket mode, const random_case& rc, const dab_strength_forms& f,
                          std::vector<uint32_t>& d, const std::vector<uint8_t>& k, const std::vector<uint8_t>& g) {
    for (size_t i = 0; i < d.size(); ++i) {
        const uint32_t p = d[i];
        // The two forms are not interchangeable even at factor 255: with full coverage, grain and
        // opacity the plain weight is 32767 and the frisket weight 32512, which takes 0 only to
        // 253 on the way to 255.
        const int64_t w = mode == frisket::plain ? (int64_t(k[i]) * f.O516 * g[i] + 512) >> 10
                                                 : (factor_of(mode, p) * k[i] * g[i] * f.O257) >> 17;
        uint32_t out = p & 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            const int64_t ch = (p >> (8 * c)) & 0xFF, t = (rc.colour >> (8 * c)) & 0xFF;
            out |= uint32_t((ch + (((t - ch) * w + 16384) >> 15)) & 0xFF) << (8 * c);
        }
        d[i] = out;
    }
}

// The tables and colours are process-wide, and install() leaves pointers into a test's local case.
// TearDown puts the saved values back so that no later test follows pointers into freed vectors.
class brush_kernels_reference : public ::testing::Test {
protected:
    void SetUp() override {
        saved_tables_ = density_tables;
        saved_colours_ = current_colors();
        reset_row_kernels();
    }
    void TearDown() override {
        density_tables = saved_tables_;
        current_colors() = saved_colours_;
        reset_row_kernels();
    }

    // Densities up to the largest the loader accepts, so every rule's index stays in the table.
    random_case make_case() {
        random_case rc;
        for (auto& v : rc.forward) v = int16_t(rng_() % (kMaxDensity + 1));
        // Random output bytes have no order, so a density that is off by one will usually show as
        // a different channel value.
        for (auto& v : rc.back) v = uint8_t(rng_());
        rc.colour = rng_() & 0xFFFFFF;
        rc.wet_state = (rng_() & 1) ? 2 : 0;
        // Half of the draws are forced to exactly 0 or 1.0, the ends where rounding and clamping
        // matter; the rest fall anywhere between, both ends included.
        auto strength = [this]() -> Fixed {
            switch (rng_() % 4) {
            case 0: return 0;
            case 1: return 0x10000;
            default: return Fixed(rng_() % 0x10001);
            }
        };
        rc.grain_strength = strength();
        rc.opacity = strength();
        return rc;
    }
    void install(const random_case& rc) {
        density_tables.density_table = rc.forward.data();
        density_tables.density_output_table = rc.back.data();
        current_colors().current_color = rc.colour;
        row_kernels().wet_state = rc.wet_state;
        set_dab_strengths(rc.grain_strength, rc.opacity);
    }
    // Wet rows: empty pixels, odd and even top bytes; canvas mask bytes 0, 255 and between.
    void make_rows(size_t n) {
        pixels_.resize(n), canvas_.resize(n), coverage_.resize(n), grain_.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const uint32_t r = rng_();
            // One pixel in five is forced empty, to exercise the empty-pixel branches.
            pixels_[i] = r % 5 == 0 ? 0 : rng_();
            const uint32_t mask = r % 7 == 0 ? 0 : r % 7 == 1 ? 255 : (rng_() & 0xFF);
            canvas_[i] = (mask << 24) | (rng_() & 0xFFFFFF);
            coverage_[i] = uint8_t(rng_());
            grain_[i] = uint8_t(rng_());
        }
    }

    // The fixed seed makes failures repeatable. Each test gets a new fixture object and so starts
    // the sequence afresh.
    std::mt19937 rng_{20261227};
    std::vector<uint32_t> pixels_, canvas_;
    std::vector<uint8_t> coverage_, grain_;

private:
    DensityTablesState saved_tables_{};
    current_colors_state saved_colours_{};
};

// 63, 64 and 65 lie around a power of two, where a loop that works in blocks changes how it ends.
const size_t kLengths[] = {1, 2, 7, 31, 63, 64, 65, 120, 129, 300};

TEST_F(brush_kernels_reference, WetKernelsMatchThePlainRules) {
    struct member {
        int rule;
        frisket mode;
        row_kernel kernel;
    };
    const member members[] = {
        {22, frisket::plain, row_wet_22}, {22, frisket::fm, row_wet_22_fm}, {22, frisket::fc, row_wet_22_fc},
        {23, frisket::plain, row_wet_23}, {23, frisket::fm, row_wet_23_fm}, {23, frisket::fc, row_wet_23_fc},
        {24, frisket::plain, row_wet_24}, {24, frisket::fm, row_wet_24_fm}, {24, frisket::fc, row_wet_24_fc},
    };
    for (int trial = 0; trial < 40; ++trial) {
        const random_case rc = make_case();
        install(rc);
        // Taken after install(), which sets the strengths these forms are derived from.
        const dab_strength_forms f = row_kernels().dab_strengths;
        for (size_t n : kLengths) {
            make_rows(n);
            for (const member& mb : members) {
                std::vector<uint32_t> fast = pixels_, slow = pixels_;
                mb.kernel(fast.data(), coverage_.data(), grain_.data(), canvas_.data(), int32_t(n));
                reference_wet(mb.rule, mb.mode, rc, f, slow, coverage_, grain_, canvas_);
                ASSERT_EQ(fast, slow) << "method " << mb.rule << " mode " << int(mb.mode) << " length " << n
                                      << " trial " << trial;
            }
        }
    }
}

TEST_F(brush_kernels_reference, SoftGrainKernelsMatchThePlainRule) {
    struct member {
        frisket mode;
        row_kernel kernel;
    };
    const member members[] = {
        {frisket::plain, row_soft_grain}, {frisket::fm, row_soft_grain_fm}, {frisket::fc, row_soft_grain_fc}};
    for (int trial = 0; trial < 40; ++trial) {
        const random_case rc = make_case();
        install(rc);
        const dab_strength_forms f = row_kernels().dab_strengths;
        for (size_t n : kLengths) {
            make_rows(n);
            for (const member& mb : members) {
                std::vector<uint32_t> fast = pixels_, slow = pixels_;
                // No canvas is needed, as these kernels read the mask from the pixel they paint.
                mb.kernel(fast.data(), coverage_.data(), grain_.data(), nullptr, int32_t(n));
                reference_soft_grain(mb.mode, rc, f, slow, coverage_, grain_);
                ASSERT_EQ(fast, slow) << "mode " << int(mb.mode) << " length " << n << " trial " << trial;
            }
        }
    }
}

// Every coverage and grain byte at once, against every top byte, on the wet rules' plain
// members: the top-byte rule and the grain weights over their whole ranges.
TEST_F(brush_kernels_reference, WetKernelsOverEveryCoverageAndGrain) {
    random_case rc = make_case();
    // Fixed strengths of 0.75 and 0.5625 replace the random ones, which could be 0 and flatten the
    // weights under test.
    rc.grain_strength = 0xC000;
    rc.opacity = 0x9000;
    install(rc);
    const dab_strength_forms f = row_kernels().dab_strengths;
    const size_t n = 256 * 256;
    pixels_.resize(n), canvas_.assign(n, 0x80000000u), coverage_.resize(n), grain_.resize(n);
    // The low byte of i is the coverage and the next byte the grain, so each of the 65536 pairs
    // occurs once. The top byte follows the grain byte, and every third pixel is empty.
    for (size_t i = 0; i < n; ++i) {
        coverage_[i] = uint8_t(i);
        grain_[i] = uint8_t(i >> 8);
        pixels_[i] = i % 3 == 0 ? 0 : (uint32_t(i >> 8) << 24) | (rng_() & 0xFFFFFF);
    }
    const std::pair<int, row_kernel> plain[] = {{22, row_wet_22}, {23, row_wet_23}, {24, row_wet_24}};
    for (const auto& [rule, kernel] : plain) {
        std::vector<uint32_t> fast = pixels_, slow = pixels_;
        kernel(fast.data(), coverage_.data(), grain_.data(), canvas_.data(), int32_t(n));
        reference_wet(rule, frisket::plain, rc, f, slow, coverage_, grain_, canvas_);
        EXPECT_EQ(fast, slow) << "method " << rule;
    }
}

}  // namespace

namespace {

// Method 22 as a stroke paints it: armed, the kernel tables its rule once one set of inputs
// has painted a while. The tabled rows must match the rule as the plain ones do, for every
// coverage and grain, after the inputs change, and with density tables too steep to table.
TEST_F(brush_kernels_reference, ArmedWetKernelMatchesThePlainRule) {
    const size_t every = 256 * 256;
    // A failed ASSERT_EQ returns from this lambda only, so the later checks still run. The
    // strengths must be set before the call, because the forms are read from the globals and not
    // from rc.
    auto check = [&](const random_case& rc, const char* what) {
        const dab_strength_forms f = row_kernels().dab_strengths;
        // One long row (enough to table the rule), then rows of every length from the table.
        pixels_.resize(every), canvas_.assign(every, 0x80000000u), coverage_.resize(every), grain_.resize(every);
        for (size_t i = 0; i < every; ++i) {
            coverage_[i] = uint8_t(i);
            grain_[i] = uint8_t(i >> 8);
            // Channels stay at 127 or below, the range in which the steep case keeps its densities
            // small.
            pixels_[i] = i % 3 == 0 ? 0 : (uint32_t(i >> 8) << 24) | (rng_() & 0x7F7F7F);
        }
        std::vector<uint32_t> fast = pixels_, slow = pixels_;
        row_wet_22(fast.data(), coverage_.data(), grain_.data(), canvas_.data(), int32_t(every));
        reference_wet(22, frisket::plain, rc, f, slow, coverage_, grain_, canvas_);
        ASSERT_EQ(fast, slow) << what << ", the long row";
        for (size_t n : kLengths) {
            make_rows(n);
            // make_rows() draws full channels, so they are cut to the same range here; the top
            // byte is kept.
            for (uint32_t& p : pixels_) p &= 0xFF7F7F7Fu;
            std::vector<uint32_t> tabled = pixels_, plain = pixels_;
            row_wet_22(tabled.data(), coverage_.data(), grain_.data(), canvas_.data(), int32_t(n));
            reference_wet(22, frisket::plain, rc, f, plain, coverage_, grain_, canvas_);
            ASSERT_EQ(tabled, plain) << what << ", length " << n;
        }
    };
    for (int trial = 0; trial < 6; ++trial) {
        random_case rc = make_case();
        arm_kernel_tables(true);  // as a stroke starts: the tables of the last one are forgotten
        install(rc);
        check(rc, "a new case");
        // Flips one bit in each channel, so a table kept from the old colour would give wrong
        // pixels.
        rc.colour ^= 0x402010;  // the same tables, another colour
        install(rc);
        check(rc, "another colour");
        set_dab_strengths(rc.grain_strength / 2, rc.opacity / 3);
        // Keeps rc in step with what was just set. It must come second, or the strengths passed on
        // would be divided twice.
        rc.grain_strength /= 2, rc.opacity /= 3;
        check(rc, "other strengths");
    }
    // Densities past what the output table can index for some values: painting only the
    // others (and empty pixels, read as 255) must not read outside the table making one.
    random_case steep = make_case();
    // 255 keeps its density of 1020 because empty pixels are read as 255; values 128 to 254 get
    // 9000 and do not occur in the rows.
    for (int c = 0; c < 256; ++c) steep.forward[size_t(c)] = int16_t(c < 128 || c == 255 ? 4 * c : 9000);
    steep.colour &= 0x7F7F7F;
    steep.opacity = steep.grain_strength = 0x10000;
    arm_kernel_tables(true);
    install(steep);
    check(steep, "steep densities");
    // Arming lasts beyond the call, so it is switched off for whatever runs next.
    arm_kernel_tables(false);
}

}  // namespace
