/*
 * Gives each picture test a fresh tile manager, undo pool and alert log under a chosen memory
 * budget and a virtual clock. SetUp sets the folders and the budget before it starts the tile
 * manager. Tests get pictures through make_picture, which records them so that TearDown can
 * release them while the manager is still running. TearDown then puts the earlier budget back and
 * turns the virtual clock off.
 */
#pragma once
// A clean tile manager and undo pool over a temporary cache folder, with a memory budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/tiles/picture.h"
#include "picture/tiles/scratch_file.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/time/ticks.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "support/temp_dir.h"

class TilesTest : public ::testing::Test {
public:
    // A pixel from its position, for fills that can be checked anywhere.
    static uint32_t pattern(int32_t x, int32_t y, uint32_t salt = 0) {
        // Both multipliers are odd, so no two x in a row give the same value. With salt 0 the
        // pixel at (0, 0) is 0, the same as an unwritten one.
        return (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ salt;
    }

    static uint32_t pixel(tile_map* map, int16_t x, int16_t y) {
        uint32_t v = 0xDEADBEEF;
        read_tile_row(map, y, x, 1, &v);
        return v;
    }

protected:
    // Budget in bytes for the test; set before SetUp runs (in the derived constructor).
    size_t budget = size_t(256) << 20;

    void SetUp() override {
        saved_budget_ = GetMemoryBudget();
        ResetFileManager();
        SetProgramFolders(dir_.file("home"), dir_.file("app"), dir_.file("cache"));
        SetVirtualClock(true);
        SetTicks(1000);
        SetMemoryBudget(budget);
        current_picture = nullptr;
        reset_undo_pool();
        ASSERT_TRUE(init_tile_manager());
        alert_log_clear();
    }

    // Undo records go before their picture, and pictures before the manager that holds their
    // tiles. The count is zeroed so that one release frees the picture, however many references a
    // test left.
    void TearDown() override {
        for (picture* p : pictures_) {
            if (current_picture == p) current_picture = nullptr;
            free_picture_undo_records(p);
            p->ref_count = 0;
            release_picture(p);
        }
        reset_undo_pool();
        shutdown_tile_manager();
        ResetFileManager();
        SetMemoryBudget(saved_budget_);
        SetVirtualClock(false);
    }

    picture* make_picture(int16_t height, int16_t width) {
        picture* p = new_picture(height, width);
        if (p) pictures_.push_back(p);
        return p;
    }

    // For a picture the test has released itself; without this, TearDown would release it again.
    void forget(picture* p) { std::erase(pictures_, p); }

    bool alerted(const std::string& text) const {
        for (const auto& a : alert_log())
            if (a.text == text) return true;
        return false;
    }
    int message_count(int16_t n) const {
        int k = 0;
        for (const auto& a : alert_log())
            if (a.kind == alert_kind::message && a.number == n) ++k;
        return k;
    }

    std::string cache_file() const {
        const unsigned char* name = scratch_file_name();
        return dir_.file("cache") + "/" + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }

    test_support::TempDir dir_;

private:
    size_t saved_budget_ = 0;
    std::vector<picture*> pictures_;
};

class SmallMemoryTilesTest : public TilesTest {
protected:
    SmallMemoryTilesTest() { budget = size_t(8) << 20; }
};
