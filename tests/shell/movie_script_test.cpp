// Movie > Apply Script to Frames in the running program: a stored script played into every
// frame of a movie in turn, each frame stored, the movie back at the frame that was current.
#include "script_road_fixture.h"

#include "document/movie/frame_runs.h"
#include "document/movie/frame_stack.h"
#include "picture/tiles/tile_access.h"
#include "ui/alerts.h"
#include "platform/qt/qt_host.h"
#include "ui/current_document.h"
#include "support/script_text.h"

using namespace startup_test;

namespace {

class shell_movie_script : public shell_script_road {
protected:
    void SetUp() override {
        shell_script_road::SetUp();
        ASSERT_TRUE(start_program());
    }
    static uint32_t pixel_of_frame(frame_stack* s, int32_t frame) {
        frame_stack_move_to(frame, false);
        uint32_t v = 0;
        read_tile_row(&s->owner->canvas, 2, 3, 1, &v);
        return v & 0xFFFFFF;
    }
};

TEST_F(shell_movie_script, a_script_is_played_into_every_frame) {
    ui_test::answer_file_dialog(dir.file("home") + "/Script.frm");
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(new_frame_stack(8, 6, 72.0, 1, 1, 1, 0x00FF0000, 3));
    frame_stack* s = frame_stack_of(current_picture);
    ASSERT_NE(s, nullptr);
    frame_stack_move_to(1, false);
    bool ok = false;
    const std::vector<uint8_t> negative = test_support::compile_script_text("negative\n", &ok);
    ASSERT_TRUE(ok);
    const int16_t script = store_script("Negative", negative);
    ASSERT_GE(script, 0);
    EXPECT_TRUE(apply_script_to_frames(uint16_t(script)));
    EXPECT_EQ(s->current, 1);
    for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(pixel_of_frame(s, f), 0x00FFFFu) << f;
    // Cancelled in the library: nothing runs.
    EXPECT_FALSE(apply_script_to_frames(0xFFFF));
}

}  // namespace

namespace {

// A script played into the frames redraws the movie's window between its records: before the
// second record plays, the window shows what the first did.
TEST_F(shell_movie_script, the_window_shows_each_record_before_the_next_plays) {
    ui_test::answer_file_dialog(dir.file("home") + "/Shown.frm");
    ui_test::special_key(host::kQtKeyReturn);
    ASSERT_TRUE(new_frame_stack(40, 30, 72.0, 1, 1, 1, 0x00FF0000, 1));
    picture* p = current_picture;
    for (int i = 0; i < 5; ++i) event_loop_pass();  // the window drawn red
    bool ok = false;
    const std::vector<uint8_t> script = test_support::compile_script_text("negative\nnegative\n", &ok);
    ASSERT_TRUE(ok);
    const int16_t stored = store_script("Negative", script);
    ASSERT_GE(stored, 0);
    // Between records the playback asks for command-period: what the window shows then. The
    // second record puts back what the first did, so only a redraw between them shows it.
    static picture* shown;
    static long most_cyan;
    shown = p;
    most_cyan = 0;
    set_command_period_probe([] {
        long cyan = 0;
        const Rect r = shown->port->portRect;
        for (int16_t y = r.top; y < r.bottom; ++y)
            for (int16_t x = r.left; x < r.right; ++x)
                cyan += (ui_test::window_pixel(shown->port, Point{y, x}) & 0xFFFFFF) == 0x00FFFFu;
        most_cyan = std::max(most_cyan, cyan);
        return false;
    });
    EXPECT_TRUE(apply_script_to_frames(uint16_t(stored)));
    set_command_period_probe(nullptr);
    EXPECT_GE(most_cyan, 40 * 30);
}

}  // namespace
