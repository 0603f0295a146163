/*
 * Runs the modal dialogs that ask for a mask command's values. Both kinds work on local copies and
 * write through the caller's pointers only once OK is accepted, so a cancel, a null pointer or a
 * dialog that can't be loaded changes nothing and returns false. The feather and soften choices
 * share number_dialog and differ only in dialog number, limits and check box; the generate choice
 * runs its own loop because it has a pop-up to track.
 */
#include "selection/mask_dialogs.h"

#include <cstdio>

#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "ui/number_fields.h"
#include "shell/windows/floating_windows.h"

namespace {

constexpr int16_t ok_item = 1;
constexpr int16_t cancel_item = 2;
constexpr int16_t generate_dialog = 118;
constexpr int16_t source_label_item = 3;
constexpr int16_t source_item = 4;
constexpr int16_t inverted_item = 5;
constexpr int16_t source_menu = 127;
constexpr int16_t feather_dialog = 191;
constexpr int16_t number_item = 3;
constexpr int16_t check_item = 4;
constexpr int16_t feather_too_large = 403;
constexpr double dialog_feather_limit = 50.0;
constexpr double typed_feather_limit = 127.0;
constexpr int16_t soften_dialog = 192;
constexpr double most_soften_radius = 10000.0;

ControlHandle control_of(DialogPtr d, int16_t item) { return reinterpret_cast<ControlHandle>(dialog_item_handle(d, item)); }

int16_t run_modal() {
    int16_t hit = 0;
    // The flag is raised only while ModalDialog runs, so it is down again whenever a hit is
    // handled, including while an alert is shown.
    display_flags().modal_dialog_up = 1;
    ModalDialog(dialog_background_filter, &hit);
    display_flags().modal_dialog_up = 0;
    return hit;
}

// A dialog of one 16.16 number in item 3, shown with two decimals, and, when `check` is given,
// a check box in item 4. OK takes a number of 0 to `typed_limit`; above `most` it shows alert
// `too_large` and stays. False on cancel, both values left as they were.
bool number_dialog(int16_t id, Fixed* value, double typed_limit, double most, int16_t too_large, uint8_t* check) {
    if (!value) return false;
    DialogPtr d = get_new_dialog_centered(id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    char shown[32];
    // 16.16 to decimal: 0x18000 is 98304, and 98304 / 65536 shows as 1.50.
    std::snprintf(shown, sizeof shown, "%.2f", *value / 65536.0);
    Str255 text;
    c_to_pstring(shown, text);
    set_item_text(d, number_item, text);
    SelIText(d, number_item, 0, 32767);
    uint8_t flag = check && *check ? 1 : 0;
    if (ControlHandle c = check ? control_of(d, check_item) : nullptr) SetCtlValue(c, flag);
    ShowWindow(d);
    outline_default_button(d);
    bool taken = false;
    for (;;) {
        const int16_t hit = run_modal();
        // A hit of zero or less names no item and ends the loop as a cancel does; otherwise the
        // loop could spin on it.
        if (hit == cancel_item || hit <= 0) break;
        if (check && hit == check_item) {
            flag = flag ? 0 : 1;
            if (ControlHandle c = control_of(d, check_item)) SetCtlValue(c, flag);
            continue;
        }
        if (hit != ok_item) continue;
        double typed = 0;
        get_item_text(d, number_item, text);
        // Text that doesn't parse within the typed limit leaves the dialog up without a word; only
        // a number that parses but exceeds `most` gets the alert. For the feather, 60 brings the
        // alert and 200 just stays.
        if (!parse_double_in_range(text, &typed, 0.0, typed_limit)) continue;
        if (typed > most) {
            message_alert(too_large);
            continue;
        }
        *value = Fixed(typed * 65536.0 + 0.5);
        // Reached only with an accepted number, so the number and the flag change together or not
        // at all.
        if (check) *check = flag;
        taken = true;
        break;
    }
    DisposeDialog(d);
    return taken;
}

}  // namespace

bool generate_mask_choice(uint16_t* source, uint8_t* inverted, generate_sources_offered offered) {
    if (!source || !inverted) return false;
    DialogPtr d = get_new_dialog_centered(generate_dialog, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    // A stored source outside 1 to 6, such as the initial 0, opens the dialog on 4, luminance.
    uint16_t value = *source >= 1 && *source <= 6 ? *source : 4;
    uint8_t flag = *inverted ? 1 : 0;
    dialog_popup popup;
    clear_dialog_popups(d);
    // The pop-up is given the address of the local `value`, which must outlive it; the caller's
    // source is written only after OK.
    install_dialog_popup(&popup, d, 0, source_item, source_label_item, source_menu, nullptr, &value, nullptr, true);
    if (MenuHandle m = GetMHandle(source_menu)) {
        // Each item is set either way on every call, because the menu is looked up by number and
        // may still carry the state of an earlier dialog.
        for (int16_t item : {2, 5}) offered.clone_source ? EnableItem(m, item) : DisableItem(m, item);
        offered.clone_source && offered.clone_mask ? EnableItem(m, 3) : DisableItem(m, 3);
    }
    if (ControlHandle c = control_of(d, inverted_item)) SetCtlValue(c, flag);
    ShowWindow(d);
    outline_default_button(d);
    int16_t hit = 0;
    for (;;) {
        hit = run_modal();
        if (hit == ok_item || hit == cancel_item || hit <= 0) break;
        if (hit == source_item) {
            track_dialog_popup(&popup);
        } else if (hit == inverted_item) {
            flag = flag ? 0 : 1;
            if (ControlHandle c = control_of(d, inverted_item)) SetCtlValue(c, flag);
        }
    }
    dispose_dialog_popups(d);
    DisposeDialog(d);
    if (hit != ok_item) return false;
    *source = value;
    *inverted = flag;
    return true;
}

bool feather_mask_choice(Fixed* feather) {
    return number_dialog(feather_dialog, feather, typed_feather_limit, dialog_feather_limit, feather_too_large, nullptr);
}

bool super_soften_choice(Fixed* radius, uint8_t* wraps) {
    // Checked here because number_dialog takes a null check pointer to mean a dialog without a
    // check box.
    if (!wraps) return false;
    // Both limits are the same, so a number above the second never gets past the parser and the
    // alert number 0 is never used.
    return number_dialog(soften_dialog, radius, most_soften_radius, most_soften_radius, 0, wraps);
}
