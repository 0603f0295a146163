// A brush stroke painted on a selected shape in the running program, recorded and played on a
// new picture: the played stroke turns the shape into a floater as the press did and lays the
// same dabs there, and the playback's own recording carries the conversion.
#include "script_road_fixture.h"

#include <algorithm>

#include "script/records.h"
#include "shape/shape_conversion.h"
#include "support/paged_scripts.h"
#include "support/script_text.h"

using namespace startup_test;

namespace {

class shell_stroke_on_shape : public shell_script_road {
protected:
    void SetUp() override {
        shell_script_road::SetUp();
        ASSERT_TRUE(start_program());
    }
    // The current floater of the document when it is a picture layer.
    static picture* current_floater(picture* doc) {
        cruiser* c = doc ? doc->current_cruiser : nullptr;
        return c && c != &doc->node && c->type == cruiser_picture ? as_picture(c) : nullptr;
    }
    static std::vector<uint32_t> pixels(picture* p) {
        std::vector<uint32_t> out(size_t(p->width) * size_t(p->height));
        for (int16_t y = 0; y < p->height; ++y)
            read_tile_row(&p->canvas, y, 0, p->width, out.data() + size_t(y) * size_t(p->width));
        return out;
    }
};

TEST_F(shell_stroke_on_shape, a_stroke_recorded_on_a_shape_replays_onto_its_floater_byte_for_byte) {
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    script_session* recorder = test_support::start_recording_session();
    ASSERT_NE(recorder, nullptr);
    test_support::play_script_text("make_shape type 101 top 20 left 30 bottom 90 right 150 flags 2\n");
    ASSERT_NE(p->current_cruiser, nullptr);
    ASSERT_EQ(p->current_cruiser->type, cruiser_shape);
    painter{p}.mouse_stroke(40, 30, 130, 70);
    session_finish(recorder);
    const test_support::script_bytes script = test_support::session_bytes(recorder);
    dispose_script_session(recorder);
    picture* live = current_floater(p);
    ASSERT_NE(live, nullptr);
    const Rect live_bounds = live->node.bounds;
    const std::vector<uint32_t> live_pixels = pixels(live), live_canvas = pixels(p);
    ASSERT_EQ(test_support::records_with_id(script, id_convert_to_floater).size(), 0u);

    picture* q = file_new();
    ASSERT_NE(q, nullptr);
    ASSERT_NE(q, p);
    script_session* replay = test_support::start_recording_session();
    test_support::play_script_bytes(script);
    session_finish(replay);
    const test_support::script_bytes replayed = test_support::session_bytes(replay);
    dispose_script_session(replay);
    picture* played = current_floater(q);
    ASSERT_NE(played, nullptr);
    EXPECT_EQ(played->node.bounds, live_bounds);
    EXPECT_TRUE(pixels(played) == live_pixels);
    EXPECT_TRUE(pixels(q) == live_canvas);
    // The conversion is in the playback's recording, before the stroke it serves.
    const std::vector<uint16_t> ids = test_support::record_ids(replayed);
    const auto converted = std::find(ids.begin(), ids.end(), id_convert_to_floater);
    ASSERT_NE(converted, ids.end());
    EXPECT_LT(converted - ids.begin(), std::find(ids.begin(), ids.end(), uint16_t(1)) - ids.begin());
}

}  // namespace
