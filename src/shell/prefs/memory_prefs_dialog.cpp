/*
 * Runs a modal dialog that edits the low 16 bits of the preference flags in a local copy and sets
 * the controls again from that copy after each hit. Cancel therefore only drops the copy. OK
 * writes the bits back to the record, passes the port option on, changes the tile pool if its
 * setting moved, and stores the record last.
 */
#include "shell/prefs/memory_prefs_dialog.h"

#include <cstdint>

#include "picture/tiles/tile_manager.h"
#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "ui/display_flags.h"
#include "shell/prefs/porting_options.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_record.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"

namespace {

constexpr int16_t dialog_id = 53;
enum : int16_t { item_full = 3, item_half = 4, item_option_a = 5, item_option_b = 6, item_port = 7 };
constexpr uint32_t port_option_bit = 0x1000;

void set_control(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

uint32_t flag_of(int16_t item) {
    return item == item_option_a ? pref_memory_option_a : item == item_option_b ? pref_memory_option_b : pref_port_option;
}

void show(DialogPtr d, uint32_t flags) {
    set_control(d, item_half, flags & pref_half_tile_pool);
    set_control(d, item_full, !(flags & pref_half_tile_pool));
    for (int16_t item : {item_option_a, item_option_b, item_port}) set_control(d, item, flags & flag_of(item));
}

}  // namespace

void memory_preferences_dialog() {
    prefs_record& p = prefs();
    uint32_t flags = p.pref_flags & 0xFFFF;
    // Read before the record changes, so that OK can tell whether the pool setting really moved.
    const bool was_half = p.pref_flags & pref_half_tile_pool;
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    show(d, flags);
    ShowWindow(d);
    outline_default_button(d);
    int16_t hit = 0;
    for (;;) {
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == ok || hit == cancel || hit == 0) break;
        if (hit == item_full) flags &= ~pref_half_tile_pool;
        if (hit == item_half) flags |= pref_half_tile_pool;
        // Items 5 to 7 each flip their own bit, while the full and half items set or clear one
        // shared bit, so hitting the same one twice changes nothing.
        if (hit >= item_option_a && hit <= item_port) flags ^= flag_of(hit);
        show(d, flags);
    }
    DisposeDialog(d);
    if (hit != ok) return;
    // The upper 16 bits stay as the record has them: 0xABCD0021 with flags 0x0005 becomes
    // 0xABCD0005.
    p.pref_flags = (p.pref_flags & 0xFFFF0000u) | flags;
    porting_option_call(0, 0, port_option_bit, (flags & pref_port_option) ? port_option_bit : 0);
    const bool half = flags & pref_half_tile_pool;
    // Turning the half pool on gives back the buffers above half the pool at once.
    if (half != was_half) set_tile_half_memory(half);
    store_prefs();
}
