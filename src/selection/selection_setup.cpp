#include "selection/selection_setup.h"

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/services/alerts.h"

namespace {
selection_setup_state state;
}

selection_setup_state& selection_setup() { return state; }

void reset_selection_setup() {
    if (state.frisket_record) DisposePtr(state.frisket_record);
    if (state.frisket_a) DisposeHandle(state.frisket_a);
    if (state.frisket_b) DisposeHandle(state.frisket_b);
    if (state.colour_range_tables) DisposePtr(state.colour_range_tables);
    if (state.path_library > 0) CloseResFile(state.path_library);
    state = selection_setup_state{};
}

void init_frisket_tool() {
    if (!state.frisket_record) state.frisket_record = NewPtrClear(128);
    if (!state.frisket_a) state.frisket_a = NewHandle(10000);
    if (!state.frisket_b) state.frisket_b = NewHandle(5000);
}

void init_color_range_tables() {
    if (!state.colour_range_tables) state.colour_range_tables = NewPtrClear(7 * 256);
}

bool open_path_library(ConstStr255Param name, int16_t volume) {
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref == -1) ref = OpenRFPerm(name, volume, fsRdPerm);
    UseResFile(saved);
    if (ref == -1) {
        if (state.path_library > 0) return false;
        ParamText(nullptr, nullptr, nullptr, name);
        message_alert(119);
        return false;
    }
    if (state.path_library > 0 && state.path_library != ref) CloseResFile(state.path_library);
    state.path_library = ref;
    return true;
}
