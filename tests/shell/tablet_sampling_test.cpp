// Pen sampling: the task stores the mouse or the tablet once a tick, the conversion turns raw
// levels and tilts into 0..1.0 values through the tables, and tablet events reach it through Qt.
#include "brush/stroke/tablet_sampling.h"

#include <gtest/gtest.h>

#include "base/fixed_math.h"
#include "brush/stroke/tracking_settings.h"
#include "platform/core/bytes.h"
#include "platform/events/events.h"
#include "platform/events/tablet.h"
#include "platform/testing/test_interface.h"
#include "platform/time/ticks.h"

namespace {

constexpr Fixed kOne = 0x10000;

class shell_tablet_sampling : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        reset_tablet_sampling();
        reset_stroke_response();
    }
    void TearDown() override {
        reset_tablet_sampling();
        reset_stroke_response();
        ui_test::stop();
    }
    // A tablet in use with `levels` pressure levels and threshold `threshold`.
    void use_tablet(int16_t levels, int8_t threshold, bool tilt, bool angles) {
        uint8_t* b = tablet::info();
        be::put16(b + 42, uint16_t(levels));
        b[53] = uint8_t(threshold);
        init_tablet_sampling(true, levels);
        tablet_sampler().tilt_supported = tilt;
        tablet_sampler().tilt_as_angles = angles;
        tablet_sampler().tilt_built = false;
        build_tablet_tables(1);
    }
    static tablet_sample raw(uint16_t pressure, uint16_t tx, uint16_t ty) {
        tablet_sample s;
        s.source = 1;
        s.pressure = pressure;
        s.tilt_x = tx;
        s.tilt_y = ty;
        return s;
    }
    static Fixed pressure_of(const tablet_sample& s) {
        Fixed p = 0;
        convert_sample(s, nullptr, nullptr, &p, nullptr, nullptr);
        return p;
    }
};

TEST_F(shell_tablet_sampling, the_mouse_is_sampled_every_tick_at_full_pressure) {
    init_tablet_sampling(false, 0);
    ui_test::move(Point{40, 30});
    start_sampling();
    ui_test::advance_clock(3);
    Fixed x, y, pressure, tilt, bearing;
    uint32_t time;
    int n = 0;
    while (get_next_sample(&x, &y, &pressure, &time, &tilt, &bearing)) {
        ++n;
        EXPECT_EQ(x, 30 * kOne);
        EXPECT_EQ(y, 40 * kOne);
        EXPECT_EQ(pressure, kOne);
        EXPECT_EQ(tilt, 0);
        EXPECT_EQ(bearing, 0);
    }
    EXPECT_EQ(n, 3);
    stop_sampling();
    EXPECT_FALSE(tablet_sampler().task_installed);
}

TEST_F(shell_tablet_sampling, pressure_and_tilt_tables) {
    // Threshold 10 of 1023 levels: at or below it no pressure, the top level full pressure, and
    // a raw level past the table is held to its end.
    use_tablet(1023, 10, false, true);
    EXPECT_EQ(pressure_of(raw(0, 90, 90)), 0);
    EXPECT_EQ(pressure_of(raw(10, 90, 90)), 0);
    EXPECT_GT(pressure_of(raw(11, 90, 90)), 0);
    EXPECT_EQ(pressure_of(raw(1023, 90, 90)), kOne);
    EXPECT_EQ(pressure_of(raw(60000, 90, 90)), kOne);
    // A one-level tablet presses fully whatever it reports.
    use_tablet(1, 0, false, true);
    EXPECT_EQ(pressure_of(raw(0, 90, 90)), kOne);
    EXPECT_EQ(pressure_of(raw(900, 90, 90)), kOne);

    // Tilt as angles: (azimuth, altitude) -> (tilt, bearing).
    use_tablet(1023, 0, true, true);
    struct Angles {
        uint16_t azimuth, altitude;
        Fixed tilt, bearing;
    } angles[] = {{90, 90, 0, 0}, {90, 15, 65535, 0}, {91, 90, 0, 65338}, {0, 60, 26220, 16380},
                  {90, uint16_t(-5), 65535, 0}};
    for (const Angles& a : angles) {
        Fixed tilt, bearing;
        convert_sample(raw(500, a.azimuth, a.altitude), nullptr, nullptr, nullptr, &tilt, &bearing);
        EXPECT_EQ(tilt, a.tilt) << a.azimuth << " " << a.altitude;
        EXPECT_EQ(bearing, a.bearing) << a.azimuth << " " << a.altitude;
    }

    // Tilt as components: (0, 0) upright; multiples of 7 fall on the grid's 5-degree cells.
    use_tablet(1023, 0, true, false);
    struct Components {
        int8_t x, y;
        Fixed tilt, bearing;
    } components[] = {{0, 0, 0, 0}, {7, 0, 17 * 256, 0}, {0, 7, 17 * 256, 63 * 256}, {14, 0, 34 * 256, 0},
                      {-7, 0, 17 * 256, 127 * 256}};
    for (const Components& c : components) {
        Fixed tilt, bearing;
        convert_sample(raw(500, uint8_t(c.x), uint8_t(c.y)), nullptr, nullptr, nullptr, &tilt, &bearing);
        EXPECT_EQ(tilt, c.tilt) << int(c.x) << " " << int(c.y);
        EXPECT_EQ(bearing, c.bearing) << int(c.x) << " " << int(c.y);
    }
    // Between cells the values lie between the cells' values; out-of-range components are held.
    Fixed tilt, bearing;
    convert_sample(raw(500, 3, 0), nullptr, nullptr, nullptr, &tilt, &bearing);
    EXPECT_GT(tilt, 0);
    EXPECT_LT(tilt, 17 * 256);
    convert_sample(raw(500, uint8_t(int8_t(-128)), uint8_t(int8_t(127))), nullptr, nullptr, nullptr, &tilt, &bearing);
    EXPECT_LE(tilt, 255 * 256);
}

TEST_F(shell_tablet_sampling, bad_samples_and_bad_tablets) {
    use_tablet(1023, 0, false, false);
    // A packet marked bad stores nothing, and the wait gives up after 20 ticks.
    tablet::info()[52] = 0xC0;
    start_sampling();
    uint32_t before = TickCount();
    wait_for_sample();
    EXPECT_TRUE(sample_queue_empty());
    EXPECT_EQ(TickCount() - before, 20u);
    stop_sampling();

    // A tablet of no extent neither divides by zero nor overruns: positions land on the
    // screen's left and top.
    uint8_t* b = tablet::info();
    be::put16(b + 88, 0);
    be::put16(b + 90, 0);
    tablet::info()[52] = 0x80;
    be::put16(b + 62, 65000);  // past the levels
    start_sampling();
    sample_pen(nullptr);
    Fixed x, y, pressure;
    ASSERT_TRUE(get_next_sample(&x, &y, &pressure, nullptr, nullptr, nullptr));
    EXPECT_EQ(x, Fixed(int16_t(be::get16(b + 92))) * kOne);
    EXPECT_EQ(pressure, kOne);
    stop_sampling();

    // A full ring keeps overwriting its newest slot.
    start_sampling();
    for (int i = 0; i < kSampleRingSlots + 20; ++i) sample_pen(nullptr);
    int n = 0;
    while (get_next_sample(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) ++n;
    EXPECT_EQ(n, kSampleRingSlots - 1);
}

TEST_F(shell_tablet_sampling, tablet_events_through_qt) {
    use_tablet(kTabletPressureLevels, 0, true, true);
    start_sampling();
    host::TabletInput in;
    in.x = 100;
    in.y = 80;
    in.pressure = 0.5;
    in.x_tilt = 30;
    in.y_tilt = 0;
    in.kind = 0;
    ui_test::tablet(in);
    ui_test::step();
    sample_pen(nullptr);
    Fixed x, y, pressure, tilt, bearing;
    ASSERT_TRUE(get_next_sample(&x, &y, &pressure, nullptr, &tilt, &bearing));
    EXPECT_EQ(x, 100 * kOne);
    EXPECT_EQ(y, 80 * kOne);
    EXPECT_EQ(pressure, pressure_response(be::get16(tablet::info() + 62)));
    EXPECT_NE(pressure, kOne);
    EXPECT_EQ(tilt, 26220);
    EXPECT_EQ(bearing, 16380);

    // The pen leaves: the mouse paints on at full pressure.
    ui_test::tablet_proximity(false);
    ui_test::step();
    EXPECT_EQ(tablet::info()[52] & 0x80, 0);
    ui_test::move(Point{20, 10});
    sample_pen(nullptr);
    ASSERT_TRUE(get_next_sample(&x, &y, &pressure, nullptr, &tilt, &bearing));
    EXPECT_EQ(x, 10 * kOne);
    EXPECT_EQ(pressure, kOne);
    ui_test::tablet_proximity(true);
    ui_test::step();
    EXPECT_EQ(tablet::info()[52] & 0xC0, 0x80);
}

}  // namespace
