#include "effects/texture/lighting_setup.h"

#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/services/alerts.h"

namespace {
lighting_setup_state state;
}

lighting_setup_state& lighting_setup() { return state; }
void reset_lighting_setup() { state = lighting_setup_state{}; }

bool open_lighting_library(ConstStr255Param name, int16_t volume) {
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref == -1) ref = OpenRFPerm(name, volume, fsRdPerm);
    UseResFile(saved);
    if (ref == -1) {
        ParamText(nullptr, nullptr, nullptr, name);
        message_alert(312);
        return false;
    }
    state.lighting_library = ref;
    return true;
}

void init_lighting_defaults() {
    state.light_count = 0;
    const Fixed three_tenths = 0x4CCD;  // 0.3
    state.defaults[0] = state.defaults[1] = state.defaults[2] = three_tenths;
    state.defaults[3] = 0x10000;
}
