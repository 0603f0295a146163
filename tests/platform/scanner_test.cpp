// The scanner layer over SANE's test backend: the search with and without devices or SANE,
// the options read and brought to what the device allows, frames read to the end, and the
// statuses a device answers with, cancels included, handed on as results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scanner/scanner.h"
#include "support/sane_backend.h"

namespace {

using test_support::sane_folder;

// Keeps what a scan hands over; stops after `stop_after` rows when that is not 0.
struct collected : scanner::scan_sink {
    std::vector<scanner::frame> frames;
    std::vector<int32_t> ends;
    int rows = 0, stop_after = 0;
    bool begin_frame(const scanner::frame& f) override {
        frames.push_back(f);
        return true;
    }
    bool row(const scanner::frame&, int32_t, const uint8_t*) override {
        return ++rows != stop_after;
    }
    bool end_frame(const scanner::frame&, int32_t n) override {
        ends.push_back(n);
        return true;
    }
};

scanner::session* open_device(const std::string& name) {
    scanner::begin_search();
    scanner::session* s = nullptr;
    EXPECT_EQ(scanner::open(name, &s), scanner::status::good);
    return s;
}

TEST(platform_scanner, TheSearchFindsTheConfiguredDevicesOrNone) {
    struct {
        const char* test_conf;
        bool backend;
        const char* library;
        bool available;
        std::vector<std::string> names;
    } cases[] = {
        {"number_of_devices 2\n", true, "libsane.so.1", true, {"test:0", "test:1"}},
        {"number_of_devices 1\n", true, "libsane.so.1", true, {"test:0"}},
        {"", false, "libsane.so.1", true, {}},
        {"", true, "libsane-not-installed.so.1", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.test_conf);
        sane_folder folder(c.test_conf, c.backend);
        scanner::set_library_name(c.library);
        EXPECT_TRUE(scanner::search_finished());  // none begun
        scanner::begin_search();
        EXPECT_EQ(scanner::available(), c.available);
        EXPECT_TRUE(scanner::search_finished());
        std::vector<std::string> names;
        for (const scanner::device& d : scanner::devices()) names.push_back(d.name);
        EXPECT_EQ(names, c.names);
        if (!c.available) {
            scanner::session* s = nullptr;
            EXPECT_EQ(scanner::open("test:0", &s), scanner::status::no_library);
            EXPECT_EQ(s, nullptr);
            EXPECT_EQ(scanner::refresh_devices(), scanner::status::no_library);
        }
        scanner::set_library_name("libsane.so.1");
    }
}

TEST(platform_scanner, OptionsAreReadAndSettingsBroughtToWhatTheDeviceAllows) {
    sane_folder folder;
    scanner::session* s = open_device("test:0");
    ASSERT_NE(s, nullptr);
    scanner::device_options o;
    ASSERT_EQ(scanner::read_options(s, &o), scanner::status::good);
    EXPECT_TRUE(o.mode_settable && o.colour && o.grey);
    EXPECT_FALSE(o.colour_now);  // the backend starts in grey
    EXPECT_TRUE(o.resolution_settable);
    EXPECT_EQ(o.resolution.min, 1.0);
    EXPECT_EQ(o.resolution.max, 1200.0);
    EXPECT_TRUE(o.area_settable);
    EXPECT_EQ(o.x.max, 200.0);
    EXPECT_EQ(o.right, 80.0);
    EXPECT_EQ(o.bottom, 100.0);

    // 50.4 dpi is 50 in steps of 1; an area past the glass ends at its edge: 20 mm across at
    // 50 dpi is 39 pixels, and 200 - 185 = 15 mm down is 29.
    scanner::scan_settings want{50.4, true, 0, 185, 20, 260};
    ASSERT_EQ(scanner::apply(s, want), scanner::status::good);
    ASSERT_EQ(scanner::read_options(s, &o), scanner::status::good);
    EXPECT_TRUE(o.colour_now);
    EXPECT_EQ(o.resolution_now, 50.0);
    EXPECT_EQ(o.top, 185.0);
    EXPECT_EQ(o.bottom, 200.0);
    collected got;
    ASSERT_EQ(scanner::scan(s, &got), scanner::status::good);
    ASSERT_EQ(got.frames.size(), 1u);
    EXPECT_EQ(got.frames[0].kind, scanner::channel::rgb);
    EXPECT_EQ(got.frames[0].width, 39);
    EXPECT_EQ(got.frames[0].height, 29);
    EXPECT_EQ(got.ends, std::vector<int32_t>{29});
    scanner::close(s);
}

TEST(platform_scanner, StatusesOfTheDeviceAreResultsAndTheDeviceStaysUsable) {
    struct {
        const char* test_conf;
        int stop_after;
        scanner::status want;
        const char* words;
    } cases[] = {
        {"read-status-code \"SANE_STATUS_IO_ERROR\"\n", 0, scanner::status::io_error, "Error during device I/O"},
        {"read-status-code \"SANE_STATUS_JAMMED\"\n", 0, scanner::status::jammed, "Document feeder jammed"},
        {"read-status-code \"SANE_STATUS_NO_MEM\"\n", 0, scanner::status::no_memory, "Out of memory"},
        // Small, slow reads: the sink stops the scan at its fifth row.
        {"read-limit true\nread-limit-size 64\nread-delay true\nread-delay-duration 2000\n", 5,
         scanner::status::cancelled, "Operation was canceled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test_conf);
        sane_folder folder(std::string(test_support::sane_colour_pattern) + c.test_conf);
        scanner::session* s = open_device("test:0");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(scanner::apply(s, {50, true, 0, 0, 20, 40}), scanner::status::good);
        collected got;
        got.stop_after = c.stop_after;
        EXPECT_EQ(scanner::scan(s, &got), c.want);
        EXPECT_EQ(scanner::status_text(c.want), c.words);
        EXPECT_TRUE(got.ends.empty());
        if (c.stop_after) {
            EXPECT_EQ(got.rows, c.stop_after);
        }
        // The same device scans again afterwards.
        collected again;
        again.stop_after = 2;
        EXPECT_EQ(scanner::scan(s, &again), c.stop_after ? scanner::status::cancelled : c.want);
    }
}

}  // namespace
