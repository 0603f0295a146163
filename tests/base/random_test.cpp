/*
 * Checks the random generator: its exact sequence, its seeding from the tick count and the values
 * derived from its states. A state set by hand skips the seeding; otherwise the first use seeds
 * it.
 */
#include "base/random.h"

#include <gtest/gtest.h>

#include "platform/time/ticks.h"

namespace {

// Generator state and clock are global, so both are reset around each test; the virtual clock lets
// SetTicks choose the seed.
class base_random : public ::testing::Test {
protected:
    void SetUp() override {
        random_reset();
        SetVirtualClock(true);
    }
    void TearDown() override {
        random_reset();
        SetVirtualClock(false);
    }
};

TEST_F(base_random, ParkMillerSequence) {
    random_set_state(1);
    EXPECT_TRUE(random_seeded());
    EXPECT_EQ(random_next(), 16807);
    EXPECT_EQ(random_next(), 282475249);
    EXPECT_EQ(random_next(), 1622650073);
    // Reading the seed returns the current state without advancing it.
    EXPECT_EQ(random_get_seed(), 1622650073);
    // The modulus less one maps to the modulus less 16807 (16807 * -1 mod m).
    random_set_state(2147483646);
    EXPECT_EQ(random_next(), 2147483647 - 16807);
}

TEST_F(base_random, SeedsFromTheTickCountOnFirstUse) {
    SetTicks(0);
    EXPECT_FALSE(random_seeded());
    // A tick count of 0 is replaced by a fixed seed, because multiplying a zero state would yield
    // zero forever.
    EXPECT_EQ(random_get_seed(), 0x1234567);
    EXPECT_TRUE(random_seeded());
    SetTicks(777);
    EXPECT_EQ(random_get_seed(), 0x1234567);  // seeded once only

    random_reset();
    SetTicks(500);
    EXPECT_EQ(random_next(), 500 * 16807);
}

TEST_F(base_random, WordsAndDeviations) {
    // Words are bits 15..30 of the new states 16807, 282475249, 1622650073.
    random_set_state(1);
    EXPECT_EQ(random_word(), 0);
    EXPECT_EQ(random_word(), 8620);
    EXPECT_EQ(random_word(), 49519);
    // Their mean 19379 lies 13389 from 32768.
    random_set_state(1);
    // The distance is doubled, 2 * 13389 = 26778, so the results below are even.
    EXPECT_EQ(random_deviation(), 26778);

    random_set_state(12345);
    for (int i = 0; i < 20000; ++i) {
        uint16_t d = random_deviation();
        ASSERT_LE(d, 65534);
        ASSERT_EQ(d % 2, 0);
    }
}

}  // namespace
