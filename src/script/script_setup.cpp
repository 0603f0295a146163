#include "script/script_setup.h"

#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"
#include "ui/menu_requests.h"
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
    if (state.main_support_file == 0) {
        state.main_support_file = ref;
        // The looks live in the main support file until another look file is chosen.
        if (script_library().brush_look_file <= 0) script_library().brush_look_file = ref;
    }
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
