/*
 * Runs a modal loop that asks for one short name and hands it back only when OK is hit with an
 * acceptable text. Optional hooks let the caller fill, serve and close further items.
 */
#include "ui/name_dialog.h"

#include <cstring>

#include "platform/dialogs/dialogs.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"

namespace {
constexpr int16_t item_ok = 1;
constexpr int16_t item_cancel = 2;
constexpr int16_t item_name = 3;
}  // namespace

bool ask_short_name(int16_t dialog_id, const unsigned char* initial, unsigned char* name,
                    const name_dialog_hooks* hooks) {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    Str255 text;
    // Copies the length byte and the characters; a Str255 has room for the longest length, 255.
    std::memcpy(text, initial, size_t(initial[0]) + 1);
    if (Handle h = dialog_item_handle(d, item_name)) SetIText(h, text);
    SelIText(d, item_name, 0, 32767);
    if (hooks && hooks->opened) hooks->opened(d);
    ShowWindow(d);
    outline_default_button(d);
    bool named = false;
    for (;;) {
        // OK is dimmed while the name is empty.
        if (Handle h = dialog_item_handle(d, item_name)) GetIText(h, text);
        if (Handle ok = dialog_item_handle(d, item_ok))
            HiliteControl(reinterpret_cast<ControlHandle>(ok), text[0] ? 0 : 255);
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        if (hit == item_ok) {
            // Read again, because typing goes on inside ModalDialog after the read at the top of
            // the loop.
            if (Handle h = dialog_item_handle(d, item_name)) GetIText(h, text);
            if (text[0] == 0) continue;
            // 31 characters pass and 32 do not; `name` stays untouched until a text is accepted.
            if (text[0] >= 32) {
                message_alert(335);
                continue;
            }
            std::memcpy(name, text, size_t(text[0]) + 1);
            named = true;
            break;
        }
        // `hit` starts at 0, so a ModalDialog that reports no item ends the loop like Cancel.
        if (hit == item_cancel || hit <= 0) break;
        if (hooks && hooks->item_hit) hooks->item_hit(d, hit);
    }
    if (hooks && hooks->closing) hooks->closing(d);
    DisposeDialog(d);
    return named;
}
