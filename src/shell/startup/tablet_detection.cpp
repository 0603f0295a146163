#include "shell/startup/tablet_detection.h"

#include "platform/core/bytes.h"
#include "platform/events/tablet.h"
#include "platform/text/strings.h"

namespace {
tablet_detection_state state;
constexpr int info_signature = 36;
constexpr int info_flags = 41;
}  // namespace

tablet_detection_state& tablet_detection() { return state; }
void reset_tablet_detection() { state = tablet_detection_state{}; }

void detect_tablet() {
    state = tablet_detection_state{};
    Str255 name;
    c_to_pstring(".Wacom", name);
    int16_t ref = 0;
    if (OpenDriver(name, &ref) != noErr) return;
    uint8_t* info = nullptr;
    if (Status(ref, 20, &info) != noErr || !info) return;
    if (be::get32(info + info_signature) != four_cc("TBLT")) return;
    state.driver = ref;
    state.tablet_info = info;
    state.tablet_present = 1;
    uint8_t flags = info[info_flags];
    if (flags & 0x02) {
        state.capability_a = 1;
        state.capability_b = (flags & 0x20) ? 1 : 0;
    }
}

void close_tablet() {
    if (state.tablet_present) CloseDriver(state.driver);
    state.tablet_present = 0;
}
