#pragma once
// The program started with its script library: records a painted session from the Script
// menu, stores hand-made scripts, and acts inside the running scripts dialog.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/controls/lists.h"
#include "platform/core/bytes.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "script/library.h"
#include "script/library_commands.h"
#include "script/palette_calls.h"
#include "script/playback.h"
#include "script/playback_controls.h"
#include "script/recording_sessions.h"
#include "script/script_file.h"
#include "script/session.h"
#include "shell/startup/quit.h"
#include "startup_fixture.h"
#include "startup_painter.h"

namespace startup_test {

inline std::string menu_item_text(int16_t menu, int16_t item) {
    Str255 t;
    GetItem(GetMHandle(menu), item, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

inline std::string message(int16_t n) {
    Str255 t;
    GetIndString(t, 1, n);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}

// Inside the running scripts dialog: clicks the row that shows `name`, then presses Return.
inline void pick_in_scripts_dialog(const std::string& name, std::vector<std::string>* listed) {
    dialogs::queue_modal_idle_action([name, listed] {
        const scripts_dialog_view& v = scripts_dialog();
        ASSERT_NE(v.list, nullptr);
        int16_t row = -1;
        for (int16_t i = 0; i < LCountRows(v.list); ++i) {
            if (listed) listed->push_back(LGetCell(i, v.list));
            if (LGetCell(i, v.list) == name) row = i;
        }
        ASSERT_GE(row, 0);
        Point at{int16_t(v.list->rView.top + row * v.list->cell_height + 4), int16_t(v.list->rView.left + 10)};
        SetPort(v.dialog);
        LocalToGlobal(&at);
        ui_test::click(at);
    });
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
}

class shell_script_road : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        dialogs::set_modal_idle_limit(40);
    }
    void TearDown() override {
        // The documents close and the recordings end as at a quit.
        stop_playback(true);
        do_quit();
        dialogs::set_modal_idle_limit(0);
        startup_fixture::TearDown();
    }
    // A resource-file library of its own in place of the paged one start-up opened.
    void use_resource_library() {
        Str255 name;
        c_to_pstring("Scripts.qvs", name);
        ASSERT_EQ(CreateResFileAtPath(dir.file("home") + "/Scripts.qvs"), noErr);
        ASSERT_TRUE(open_script_library(name, -1, false));
        ASSERT_EQ(script_library().kind, 0);
    }

    // Stores raw records as a script of the current library; its number.
    int16_t store_script(const std::string& name, const std::vector<uint8_t>& bytes) {
        script_session* s = new_script_session(uint16_t(script_library().kind), 1);
        if (!s) return -1;
        session_write_raw(s, bytes.data(), uint32_t(bytes.size()), false, 0);
        session_finish(s);
        int16_t n = s->kind == session_kind_paged ? s->script_number : s->first_chunk_id;
        Str255 pname;
        c_to_pstring(name.c_str(), pname);
        name_library_script(n, pname);
        dispose_script_session(s);
        return n;
    }
    // A choice in the native menu bar, taken in by the event loop.
    void choose(int16_t menu, int16_t item) {
        ASSERT_TRUE(ui_test::choose_menu(menu, item)) << menu << " " << item;
        // Updates go first; the press in the menu bar follows them.
        auto press_waiting = [] {
            bool found = false;
            WalkEventQueue([&](const EventRecord& e) { return !(found = e.what == mouseDown); });
            return found;
        };
        for (int i = 0; i < 50 && press_waiting(); ++i) event_loop_pass();
    }

    // Records a stroke as "Dots" from the Script menu; the painted canvas.
    std::vector<uint32_t> record_dots(picture* p) {
        choose(30, 1);
        EXPECT_EQ(menu_item_text(30, 1), message(338));
        EXPECT_TRUE(two_state_button(record_button_number));
        EXPECT_TRUE(script_recording());
        painter paint{p};
        paint.mouse_stroke(20, 30, 150, 60);
        std::vector<uint32_t> painted = paint.canvas();
        EXPECT_LT(std::count(painted.begin(), painted.end(), painted[0]), long(painted.size()) - 100);
        dialogs::queue_modal_idle_action([] {
            ui_test::type("Dots");
            ui_test::special_key(host::kQtKeyReturn);
        });
        choose(30, 1);
        EXPECT_FALSE(script_recording());
        EXPECT_EQ(menu_item_text(30, 1), message(337));
        EXPECT_FALSE(two_state_button(record_button_number));
        Str255 dots;
        c_to_pstring("Dots", dots);
        EXPECT_GE(find_library_script(dots), 0);
        return painted;
    }

    // Plays "Dots" from Script > Play on a new picture through the event loop.
    void play_dots_on_a_new_picture(const std::vector<uint32_t>& painted) {
        picture* fresh = file_new();
        ASSERT_NE(fresh, nullptr);
        std::vector<std::string> listed;
        pick_in_scripts_dialog("Dots", &listed);
        choose(30, 2);
        EXPECT_NE(std::find(listed.begin(), listed.end(), "Dots"), listed.end());
        ASSERT_NE(playback().list, nullptr);
        EXPECT_TRUE(playback().active);
        EXPECT_TRUE(two_state_button(play_button_number));
        EXPECT_FALSE(menus::item_enabled(186, 1));  // the menus are off while it plays
        for (int i = 0; i < 20000 && playback().list; ++i) event_loop_pass();
        EXPECT_EQ(playback().list, nullptr);
        EXPECT_FALSE(two_state_button(play_button_number));
        EXPECT_TRUE(menus::item_enabled(186, 1));
        EXPECT_TRUE(painter{fresh}.canvas() == painted);
    }
};

}  // namespace startup_test
