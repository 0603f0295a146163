// The table the palette side binds: the session controls reach the tape-recorder actions and
// the list's push buttons their commands.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/playback.h"
#include "script/palette_calls.h"
#include "script/script_palette_procedures.h"

TEST(script_palette_procedures, the_session_buttons_and_list_buttons_are_bound_once_each) {
    int n = 0;
    const script_palette_procedure* t = script_palette_procedures(&n);
    ASSERT_GT(n, 0);
    std::set<int> buttons, pushes;
    for (int i = 0; i < n; ++i) {
        EXPECT_TRUE(t[i].button || t[i].command) << t[i].name;
        if (t[i].kind == script_binding::two_state_button) {
            EXPECT_TRUE(buttons.insert(t[i].number).second);
        }
        if (t[i].kind == script_binding::push_button && t[i].number >= 0) {
            EXPECT_TRUE(pushes.insert(t[i].number).second);
        }
    }
    EXPECT_EQ(buttons, (std::set<int>{23, 24, 25, 26, 27}));
    EXPECT_EQ(pushes, (std::set<int>{5, 27, 32, 33, 35, 41, 43, 50}));

    // Stop with nothing recorded or playing releases its button and starts nothing.
    reset_palette_calls();
    reset_playback();
    set_script_button(23, true, true);
    for (int i = 0; i < n; ++i)
        if (std::string(t[i].name) == "stop_button") t[i].button(true);
    EXPECT_FALSE(two_state_button(23));
    EXPECT_EQ(playback().list, nullptr);
}
