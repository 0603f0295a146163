#include "colour/colour_libraries.h"

#include <cstring>

#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/services/alerts.h"

namespace {

colour_libraries_state state;

int16_t open_library(ConstStr255Param name, int16_t volume, int16_t message) {
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref == -1) ref = OpenRFPerm(name, volume, fsRdPerm);
    UseResFile(saved);
    if (ref == -1) {
        ParamText(nullptr, nullptr, nullptr, name);
        message_alert(message);
    }
    return ref;
}

}  // namespace

colour_libraries_state& colour_libraries() { return state; }
void reset_colour_libraries() { state = colour_libraries_state{}; }

bool open_gradation_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library(name, volume, 314);
    if (ref == -1) return false;
    state.gradation_library = ref;
    return true;
}

bool open_weave_library(ConstStr255Param name, int16_t volume) {
    int16_t ref = open_library(name, volume, 313);
    if (ref == -1) return false;
    state.weave_library = ref;
    return true;
}

void load_color_set_file(int16_t, ConstStr255Param name, int16_t) {
    if (name) std::memcpy(state.color_set_name, name, size_t(name[0]) + 1);
}

bool confirm_save_color_set() { return true; }
