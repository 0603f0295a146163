// A picture far larger than the program's memory: 10,000 x 10,000 pixels (406 MB of tiles)
// under a 64 MB budget, so that most of it lives in the scratch file. A script paints 200
// strokes across it and runs an effect on a selection, Edit > Undo takes five steps back, and
// the canvas is then the same, byte for byte, as the same work done under a 2 GB budget where
// every tile stays in memory. Quitting removes the scratch file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "picture/tiles/scratch_file.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "shell/startup/quit.h"
#include "shell/startup_fixture.h"
#include "support/script_text.h"

namespace {

using namespace startup_test;

constexpr int kSide = 10000;

// The picture, the single-pixel black pen, 200 strokes in a grid over the whole picture (each
// crossing a dozen tiles), a selection of 3,000 x 2,000 pixels and the negative of it.
std::string the_work() {
    std::string s =
        "new width 10000 height 10000 resolution   72.00000 width_unit 1 height_unit 1 resolution_unit 1 "
        "paper_color red 255 green 255 blue 255\n" +
        test_support::single_pixel_pen_script;
    uint32_t time = 100;
    for (int i = 0; i < 200; ++i) {
        const int x = 150 + (i % 20) * 480, y = 200 + (i / 20) * 960;
        s += "stroke_start\n";
        for (int k = 0; k <= 4; ++k) {
            char line[96];
            std::snprintf(line, sizeof line, "pnt x %8.2f y %8.2f time %u prs 1.00\n", double(x + k * 300),
                          double(y + k * 150 + (k % 2) * 90), time++);
            s += line;
        }
        s += "stroke_end\n";
    }
    s += "rectangle_selection top 2500 left 3000 bottom 4500 right 6000\nnegative\n";
    return s;
}

// Two independent 64-bit hashes of each row.
struct row_hash {
    uint64_t a, b;
    bool operator==(const row_hash&) const = default;
};

std::vector<row_hash> canvas_hashes(picture* p) {
    std::vector<row_hash> out;
    std::vector<uint32_t> row(size_t(p->width));
    for (int16_t y = 0; y < p->height; ++y) {
        read_tile_row(&p->canvas, y, 0, p->width, row.data());
        uint64_t a = 0xcbf29ce484222325ull, b = 0x9E3779B97F4A7C15ull;
        for (uint32_t v : row) {
            a = (a ^ v) * 0x100000001b3ull;
            b = (b + v) * 0xff51afd7ed558ccdull;
            b ^= b >> 29;
        }
        out.push_back({a, b});
    }
    return out;
}

class larger_than_memory : public startup_fixture {
protected:
    void TearDown() override {
        startup_fixture::TearDown();
        SetMemoryBudget(saved_budget);
    }
    // The work under `budget`; the canvas's row hashes after it and five undos.
    void work_under(size_t budget, std::vector<row_hash>* hashes, bool* paged) {
        close_open_documents();
        reset_all();
        ui_test::stop();
        SetMemoryBudget(budget);
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        ASSERT_TRUE(ui_test::start(1024, 768));
        ASSERT_TRUE(start_program());
        // Played as Playback plays a script, one record a null event, to its end.
        bool compiled = false;
        const test_support::script_bytes work = test_support::compile_script_text(the_work(), &compiled);
        ASSERT_TRUE(compiled);
        script_session* s = open_memory_session(work.data(), uint32_t(work.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        for (int i = 0; i < 100000 && playback().active; ++i) playback_idle_step();
        ASSERT_FALSE(playback().active);
        ASSERT_NE(current_picture, nullptr);
        ASSERT_EQ(current_picture->width, kSide);
        ASSERT_EQ(current_picture->height, kSide);
        for (int i = 0; i < 5; ++i) do_menu_command(pack_menu_choice(187, 1), 0);  // Edit > Undo
        *hashes = canvas_hashes(current_picture);
        *paged = scratch_blocks_in_use() > 0;
        EXPECT_TRUE(alert_log().empty()) << alert_log().front().text;
        EXPECT_FALSE(tile_io_error());
        // The scratch file lies on the volume the preferences name, else in the cache folder.
        auto scratch_files = [&] {
            int n = 0;
            for (const char* folder : {"home", "cache"}) n += std::filesystem::exists(dir.file(folder) + "/Tessaro Scratch");
            return n;
        };
        if (*paged) {
            EXPECT_EQ(scratch_files(), 1);
        }
        current_picture->modified = 0;
        EXPECT_TRUE(do_quit());
        EXPECT_EQ(scratch_files(), 0) << "the scratch file outlives the program";
    }
    const size_t saved_budget = GetMemoryBudget();
};

TEST_F(larger_than_memory, the_canvas_under_64_mb_equals_the_canvas_under_2_gb) {
    std::vector<row_hash> roomy, tight;
    bool roomy_paged = true, tight_paged = false;
    ASSERT_NO_FATAL_FAILURE(work_under(size_t(2) << 30, &roomy, &roomy_paged));
    ASSERT_NO_FATAL_FAILURE(work_under(size_t(64) << 20, &tight, &tight_paged));
    EXPECT_FALSE(roomy_paged);  // every tile stayed in memory
    EXPECT_TRUE(tight_paged);   // most went to the scratch file
    ASSERT_EQ(tight.size(), size_t(kSide));
    ASSERT_EQ(roomy.size(), size_t(kSide));
    int differ = 0, first = -1;
    for (int y = 0; y < kSide; ++y)
        if (!(tight[size_t(y)] == roomy[size_t(y)])) {
            if (first < 0) first = y;
            ++differ;
        }
    EXPECT_EQ(differ, 0) << "from row " << first;
    // The work left its marks: the rows are not all alike.
    int alike = 0;
    for (int y = 1; y < kSide; ++y) alike += roomy[size_t(y)] == roomy[0];
    EXPECT_LT(alike, kSide - 100);
}

}  // namespace
