// The user's road through the Script menu: record a painting session, name it, play it on a
// new picture from the scripts dialog through the event loop, and stop a long playback with
// Command-period, in a paged and in a resource-file library.
#include "script_road_fixture.h"

using namespace startup_test;

TEST_F(shell_script_road, a_recorded_session_plays_from_the_scripts_dialog_in_a_paged_library) {
    ASSERT_TRUE(start_program());
    ASSERT_EQ(script_library().kind, 1);
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    std::vector<uint32_t> painted = record_dots(p);
    play_dots_on_a_new_picture(painted);
}

TEST_F(shell_script_road, a_recorded_session_plays_from_the_scripts_dialog_in_a_resource_library) {
    ASSERT_TRUE(start_program());
    use_resource_library();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    std::vector<uint32_t> painted = record_dots(p);
    play_dots_on_a_new_picture(painted);
}
