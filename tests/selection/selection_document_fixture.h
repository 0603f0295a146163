/*
 * Gives tests a picture with known pixels in a document window, and ways to drive it by script and
 * read back the result. A test calls `open`, then `start_recording` if it wants a record, then
 * `play`, and at the end compares `canvas_of` or `recorded_text`. Script text is compiled to
 * bytes, opened as a memory session and stepped until playback stops. Undo, recording, colours and
 * playback are shared program state, so they are reset around each test.
 */
#pragma once
// A document window over a patterned picture for the selection commands' tests: the script
// recorder, played text and bytes, the dialog's clicks and the canvas read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "colour/fill_kernels.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/undo_engine.h"
#include "picture/tiles/undo_records.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/testing/test_interface.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "selection/selection_fixture.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/document_window_fixture.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "support/script_text.h"
#include "support/selection_builders.h"

namespace selection_test {

using bytes = std::vector<uint8_t>;
using pixels = std::vector<uint32_t>;

inline uint32_t pattern(int x, int y) {
    // The colour bytes hold x and y, so a moved pixel tells where it came from, up to 256 in each
    // direction. The top byte, the mask, varies as well: (1, 2) gives 7 + 6 = 13 and the pixel
    // 0x0D010240.
    return (uint32_t((x * 7 + y * 3) & 0xFF) << 24) | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 0x40u;
}

inline void click_dialog_item(int16_t item) {
    DialogPtr d = FrontWindow();
    // `LocalToGlobal` converts from the current port, so the dialog must be made current first.
    // The click lands 5 pixels inside the item's box.
    SetPort(d);
    Rect box = dialog_item_box(d, item);
    Point at{int16_t(box.top + 5), int16_t(box.left + 5)};
    LocalToGlobal(&at);
    ui_test::press(at);
    ui_test::release(at);
}

class selection_document_fixture : public document_fixture {
protected:
    void SetUp() override {
        document_fixture::SetUp();
        reset_undo_pool();
        init_undo_pool();
        register_script_commands();
        recording().recording_suppressed = 0;
        alert_log_clear();
        reset_fill_settings();
        reset_gradation();
        reset_clone_source();
        reset_current_colors();
    }
    void TearDown() override {
        // The recorder ends before playback and the sessions are reset, and the undo pool goes
        // last, after the base fixture has torn down the document.
        recorder.reset();
        reset_playback();
        reset_session_list();
        reset_clone_source();
        document_fixture::TearDown();
        reset_undo_pool();
    }
    picture* open(int16_t width, int16_t height) {
        // `new_picture` takes the height first, the reverse of this method's own order.
        picture* p = new_picture(height, width);
        EXPECT_NE(p, nullptr);
        p->whole_rect = Rect{0, 0, height, width};
        p->paper_colour = 0xFFFFFF;
        pixels row(static_cast<size_t>(width));
        for (int16_t y = 0; y < height; ++y) {
            for (int16_t x = 0; x < width; ++x) row[size_t(x)] = pattern(x, y);
            write_tile_row(&p->canvas, y, 0, width, row.data());
        }
        EXPECT_TRUE(open_document_window(p));
        current_picture = p;
        return p;
    }
    static pixels canvas_of(picture* p) {
        // Pixels are stored row by row, so (x, y) is at index y * width + x.
        pixels out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
    static uint32_t at(picture* p, int16_t x, int16_t y) {
        uint32_t v = 0;
        read_tile_row(&p->canvas, y, x, 1, &v);
        return v;
    }
    static void put(picture* p, int16_t x, int16_t y, uint32_t v) { write_tile_row(&p->canvas, y, x, 1, &v); }
    // A picture drawn from rows of text, each character's pixel given by `pixel_of`.
    template <typename PixelOf>
    picture* open_drawn(const std::vector<std::string>& rows, PixelOf&& pixel_of) {
        // The first row sets the width, so there must be at least one row and none may be longer
        // than the first.
        picture* p = open(int16_t(rows[0].size()), int16_t(rows.size()));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[y].size(); ++x) put(p, int16_t(x), int16_t(y), pixel_of(rows[y][x]));
        return p;
    }
    // The mask as rows of text: 's' where the byte is 0 (selected), '.' elsewhere.
    static std::string selected_text(picture* p) {
        std::string out;
        for (int16_t y = 0; y < p->height; ++y) {
            for (int16_t x = 0; x < p->width; ++x) out += (at(p, x, y) >> 24) == 0 ? 's' : '.';
            out += '\n';
        }
        return out;
    }
    void start_recording() { recorder = std::make_unique<test_support::recorded_script>(); }
    std::string recorded_text() {
        // Reading the recording also ends it: a second call without `start_recording` gives an
        // empty result.
        bytes b = recorder ? recorder->take() : bytes{};
        recorder.reset();
        return test_support::print_script_records(b);
    }
    bytes recorded_bytes() {
        bytes b = recorder ? recorder->take() : bytes{};
        recorder.reset();
        return b;
    }
    static void play(const std::string& text) {
        bool ok = false;
        bytes b = test_support::compile_script_text(text, &ok);
        ASSERT_TRUE(ok) << text;
        play_bytes(b);
    }
    static void play_bytes(bytes b) {
        // The session is opened on the memory of `b`, a by-value parameter that lives until the
        // loop below has finished.
        script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
        ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
        // The limit of 100 idle steps turns a script that never finishes into a failed check
        // instead of a hang.
        for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
        EXPECT_FALSE(playback().active);
    }
    std::unique_ptr<test_support::recorded_script> recorder;
};

}  // namespace selection_test
