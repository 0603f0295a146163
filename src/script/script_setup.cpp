#include "script/script_setup.h"

#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "shell/services/alerts.h"
#include "shell/services/stand_in_log.h"
#include "shell/commands/menu_enabling.h"
#include "platform/menus/menus.h"
#include "script/library.h"
#include "script/playback.h"
#include "script/recording_sessions.h"
#include "script/session.h"
#include "script/script_file.h"
#include <algorithm>

namespace {
script_setup_state state;
}

script_setup_state& script_setup() { return state; }

void reset_script_setup() {
    if (state.work_buffer) DisposePtr(state.work_buffer);
    state = script_setup_state{};
    // A clean start: the background recording and the open script files go unwritten.
    if (script_session* s = sessions().background_session) dispose_script_session(s);
    sessions().background_session = nullptr;
    reset_recording_sessions();
    forget_script_files();
}

bool open_session_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library_file(name, volume, 117);
    if (ref == -1) return false;
    // The first library opened is the main support file, which start-up keeps open.
    if (state.main_support_file == 0) state.main_support_file = ref;
    if (state.session_library > 0 && state.session_library != ref &&
        state.session_library != state.main_support_file)
        CloseResFile(state.session_library);
    state.session_library = ref;
    return true;
}

bool alloc_script_work_buffer() {
    if (!state.work_buffer) state.work_buffer = NewPtr(28800);
    if (state.work_buffer) return true;
    message_alert(11);
    return false;
}

uint16_t script_library_dialog(int16_t title_message) {
    note_stand_in("script_library_dialog", {title_message});
    return 0xFFFF;
}

void play_opened_script_file() {
    ++state.opened_script_plays;
    const library_state& lib = script_library();
    int16_t script = -1;
    uint16_t count = 0;
    if (script_file* f = paged_script_library()) {
        count = count_scripts(f);
        if (count == 1) script = script_slot_of_index(f, 0);
    } else if (lib.kind == 0 && lib.file > 0) {
        int16_t saved = CurResFile();
        UseResFile(lib.file);
        SetResLoad(false);
        count = uint16_t(std::max<int16_t>(Count1Resources(four_cc("RECS")), 0));
        if (count == 1) {
            int16_t id = 0;
            OSType type = 0;
            Str255 name;
            if (Handle h = Get1IndResource(four_cc("RECS"), 1)) {
                GetResInfo(h, &id, &type, name);
                script = id;
            }
        }
        SetResLoad(true);
        UseResFile(saved);
    }
    if (count > 1) {
        uint16_t chosen = script_library_dialog(-1);
        if (chosen == 0xFFFF) return;
        script = int16_t(chosen);
    }
    if (script < 0) return;
    disable_all_menus();
    HiliteMenu(9);
    if (start_playback(script, playback_from_library)) {
        // The controls show playing: no single step, no pause.
        playback().single_step = 0;
        playback().paused = 0;
    } else {
        adjust_menus();
    }
}
