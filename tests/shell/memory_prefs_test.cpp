// Edit > Preferences > Memory: the half tile pool gives its upper buffers back on OK; Cancel
// changes nothing.
#include "document_window_fixture.h"

#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/qt/qt_host.h"
#include "ui/prefs_record.h"

namespace {

class shell_memory_prefs : public document_fixture {
protected:
    // A 16 MB budget, so that the pool can grow to its full size.
    void SetUp() override {
        document_fixture::SetUp();
        shutdown_tile_manager();
        SetMemoryBudget(16 << 20);
        ASSERT_TRUE(init_tile_manager());
    }
    void TearDown() override {
        document_fixture::TearDown();
        SetMemoryBudget(budget);
    }
    const size_t budget = GetMemoryBudget();
};

TEST_F(shell_memory_prefs, the_half_pool_releases_the_buffers_above_half_and_cancel_keeps_all) {
    // Grow the pool past its half with a picture of many tiles.
    picture* big = new_picture(1200, 2400);
    ASSERT_NE(big, nullptr);
    std::vector<uint32_t> row(2400, 0xFF112233u);
    for (int16_t y = 0; y < 1200; ++y) write_tile_row(&big->canvas, y, 0, 2400, row.data());
    const tile_pool_info full = tile_pool_state();
    ASSERT_GT(full.pool_count, full.half_count);
    const Size free_before = FreeMem();
    prefs().pref_flags = 0;

    dialogs::queue_modal_idle_action([] { click_item(4); });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    do_menu_command(pack_menu_choice(189, 7), 0);
    EXPECT_EQ(prefs().pref_flags, 0u);
    EXPECT_EQ(tile_pool_state().pool_cap, full.pool_cap);

    dialogs::queue_modal_idle_action([] { click_item(4); });
    dialogs::queue_modal_idle_action([] { click_item(5); });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(189, 7), 0);
    EXPECT_EQ(prefs().pref_flags, uint32_t(pref_half_tile_pool | pref_memory_option_a));
    const tile_pool_info half = tile_pool_state();
    EXPECT_EQ(half.pool_cap, full.half_count);
    EXPECT_LE(half.pool_count, full.half_count);
    // (full - half) buffers of 57,632 bytes came back (less what the dialog itself kept).
    EXPECT_LE(half.pool_count, full.half_count);
    EXPECT_GE(FreeMem() - free_before, Size(full.pool_count - full.half_count) * 57632 - 8192);
    release_picture(big);
}

}  // namespace
