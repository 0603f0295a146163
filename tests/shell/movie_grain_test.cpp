// The movie menu's grain movement in the running program: a script applied to the frames reads
// the paper grain at each frame's offsets, also after it loads the paper again.
#include "script_road_fixture.h"

#include "document/movie/frame_runs.h"
#include "document/movie/frame_stack.h"
#include "document/movie/movie_menu.h"
#include "materials/paper_texture.h"
#include "picture/tiles/tile_access.h"
#include "platform/qt/qt_host.h"
#include "ui/current_document.h"
#include "support/script_text.h"

using namespace startup_test;

namespace {

class shell_movie_grain : public shell_script_road {
protected:
    void SetUp() override {
        shell_script_road::SetUp();
        ASSERT_TRUE(start_program());
    }
    void TearDown() override {
        movie_options() = movie_menu_options{};
        shell_script_road::TearDown();
    }
    // The mask bytes of row 2 of the frame.
    static std::vector<uint8_t> mask_row(frame_stack* s, int32_t frame) {
        frame_stack_move_to(frame, false);
        std::vector<uint32_t> row(size_t(s->owner->width));
        read_tile_row(&s->owner->canvas, 2, 0, s->owner->width, row.data());
        std::vector<uint8_t> out;
        for (uint32_t v : row) out.push_back(uint8_t(v >> 24));
        return out;
    }
};

// Fixed steps of one column: each frame's grain is the last one's moved one column right, with
// the paper as it was and with the paper loaded again inside the script (a scale change).
TEST_F(shell_movie_grain, EachFrameReadsTheGrainAtItsOffsets) {
    ASSERT_GT(current_paper().width, 0);
    for (const char* text : {"generate_mask 1\n", "scale_slider 2.0\ngenerate_mask 1\n"}) {
        ui_test::answer_file_dialog(dir.file("home") + "/Grain.frm");
        ui_test::special_key(host::kQtKeyReturn);
        ASSERT_TRUE(new_frame_stack(40, 6, 72.0, 1, 1, 1, 0x00FFFFFF, 3));
        frame_stack* s = frame_stack_of(current_picture);
        ASSERT_NE(s, nullptr);
        movie_options().grain_mode = 2;
        movie_options().grain_h = 1;
        movie_options().grain_v = 0;
        bool ok = false;
        const std::vector<uint8_t> script = test_support::compile_script_text(text, &ok);
        ASSERT_TRUE(ok);
        const int16_t number = store_script("Grain", script);
        ASSERT_GE(number, 0);
        ASSERT_TRUE(apply_script_to_frames(uint16_t(number)));
        std::vector<std::vector<uint8_t>> frames;
        for (int32_t f = 0; f < 3; ++f) frames.push_back(mask_row(s, f));
        ASSERT_NE(*std::min_element(frames[0].begin(), frames[0].end()),
                  *std::max_element(frames[0].begin(), frames[0].end()))
            << text;
        for (int32_t f = 1; f < 3; ++f)
            for (size_t x = 1; x < frames[0].size(); ++x)
                ASSERT_EQ(frames[size_t(f)][x], frames[size_t(f) - 1][x - 1]) << text << " frame " << f << " x " << x;
        // After the run the grain is where it was outside movies.
        EXPECT_EQ(current_paper().column_offset, 0);
        EXPECT_EQ(current_paper().movie_column_offset, 0);
        while (close_document_window(false)) {
        }
    }
}

}  // namespace
