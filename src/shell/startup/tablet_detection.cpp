/*
 * Looks for a pen tablet through its driver and keeps what it finds in one shared state record.
 * Detection starts from a reset state and fills it only after the driver has opened, answered and
 * shown the right signature, so an early return leaves the state reading as no tablet.
 */
#include "shell/startup/tablet_detection.h"

#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/events/tablet.h"
#include "platform/text/strings.h"
#include "shell/commands/tool_choice.h"
#include "shell/commands/tool_selection.h"

namespace {
tablet_detection_state state;
constexpr int info_signature = 36;
constexpr int info_flags = 41;
constexpr int16_t tablet_strings = 29;

Ptr make_tablet_record() {
    Ptr r = NewPtrClear(tool_choice_size);
    if (!r) return nullptr;
    auto* b = reinterpret_cast<uint8_t*>(r);
    be::put16(b, uint16_t(tool_brush));
    be::put16(b + 2, 0);
    be::put16(b + 4, 0);
    for (int16_t i = 1; i <= 2; ++i) {
        Str255 s;
        GetIndString(s, tablet_strings, i);
        // Each name slot is 64 bytes, a length byte and up to 63 characters, so a longer string is
        // cut to stay out of the next slot. Slot 0 is not written and stays zero from NewPtrClear.
        const uint8_t n = s[0] > 63 ? 63 : s[0];
        uint8_t* at = b + tool_choice_names + 64 * i;
        at[0] = n;
        std::memcpy(at + 1, s + 1, n);
    }
    return r;
}

}  // namespace

tablet_detection_state& tablet_detection() { return state; }
void reset_tablet_detection() {
    if (state.tablet_record) DisposePtr(state.tablet_record);
    state = tablet_detection_state{};
}

void detect_tablet() {
    reset_tablet_detection();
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
    state.tablet_record = make_tablet_record();
    uint8_t flags = info[info_flags];
    // Bit 5 counts only when bit 1 is set: 0x22 sets both capabilities, 0x02 only the first, 0x20
    // neither.
    if (flags & 0x02) {
        state.capability_a = 1;
        state.capability_b = (flags & 0x20) ? 1 : 0;
    }
}

void close_tablet() {
    if (state.tablet_present) CloseDriver(state.driver);
    state.tablet_present = 0;
    if (state.tablet_record) DisposePtr(state.tablet_record);
    // Cleared so that a later reset or second close does not dispose of the record twice.
    state.tablet_record = nullptr;
}
