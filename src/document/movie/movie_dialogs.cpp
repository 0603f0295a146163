/*
 * Runs the movie dialogs through one modal loop, run_movie_dialog, which turns radio items into
 * indexes and typed digits into checked numbers. The other functions here convert between a
 * caller's values and those indexes, and ask for the file of a new movie before its options.
 * Results may be used only when a call returns true.
 */
#include "document/movie/movie_dialogs.h"

#include <cstring>

#include "document/movie/frame_stack.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/text_files.h"

namespace {

void set_radio(DialogPtr d, int16_t first, int16_t last, int16_t on) {
    for (int16_t i = first; i <= last; ++i)
        if (Handle h = dialog_item_handle(d, i)) SetCtlValue(reinterpret_cast<ControlHandle>(h), i == on ? 1 : 0);
}

// Takes unsigned digits only, so an empty field, a sign or a space is refused. The limit of 9
// digits keeps the largest entry, 999999999, within int32_t before StringToNum converts it.
bool read_field(DialogPtr d, int16_t item, int32_t* out) {
    Str255 text;
    GetIText(dialog_item_handle(d, item), text);
    if (text[0] == 0 || text[0] > 9) return false;
    for (int i = 1; i <= text[0]; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    StringToNum(text, out);
    return true;
}

}  // namespace

bool run_movie_dialog(int16_t id, int16_t radio_first, int16_t radio_last, int16_t* choice,
                      movie_dialog_field* fields, int count, movie_dialog_check check, void* context,
                      int16_t radio2_first, int16_t radio2_last, int16_t* choice2, movie_dialog_chosen chosen) {
    DialogPtr d = get_new_dialog_centered(id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    int16_t on = choice ? int16_t(radio_first + *choice) : 0;
    int16_t on2 = choice2 ? int16_t(radio2_first + *choice2) : 0;
    if (choice) set_radio(d, radio_first, radio_last, on);
    // Called before the window is shown, so the dialog appears with the items that suit the first
    // choice.
    if (choice && chosen) chosen(d, *choice);
    if (choice2) set_radio(d, radio2_first, radio2_last, on2);
    for (int k = 0; k < count; ++k) {
        Str255 text;
        NumToString(fields[k].value, text);
        SetIText(dialog_item_handle(d, fields[k].item), text);
    }
    if (count > 0) SelIText(d, fields[0].item, 0, 32767);
    disable_all_menus();
    ShowWindow(d);
    outline_default_button(d);
    SetCursor(&kArrowCursor);
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        ModalDialog(nullptr, &hit);
        // Radio groups are tested before items 1 and 2, so a group must not include either of
        // those.
        if (choice && hit >= radio_first && hit <= radio_last) {
            on = hit;
            set_radio(d, radio_first, radio_last, on);
            if (chosen) chosen(d, int16_t(on - radio_first));
        } else if (choice2 && hit >= radio2_first && hit <= radio2_last) {
            on2 = hit;
            set_radio(d, radio2_first, radio2_last, on2);
        } else if (hit == 1) {
            bool valid = true;
            for (int k = 0; k < count && valid; ++k) {
                if (!fields[k].used) continue;
                int32_t v = 0;
                valid = read_field(d, fields[k].item, &v) && v >= fields[k].low && v <= fields[k].high;
                // Written back at once, so that check sees the typed numbers. A refused entry
                // followed by a cancel therefore leaves the caller's fields changed, while choice
                // and choice2 change only on success.
                if (valid) fields[k].value = v;
            }
            int16_t picked = choice ? int16_t(on - radio_first) : 0;
            if (valid && check) valid = check(picked, fields, count, context);
            if (valid) {
                if (choice) *choice = picked;
                if (choice2) *choice2 = int16_t(on2 - radio2_first);
                ok = true;
                break;
            }
            SysBeep(1);
        } else if (hit == 2 || hit <= 0) {
            break;  // cancelled (or no more input)
        }
    }
    DisposeDialog(d);
    adjust_menus();
    return ok;
}

// Dialog 169 also asks for the format; 170 is used when format is null. Frames visible, 2 to 5,
// become indexes 0 to 3 on items 3 to 6, and formats 1 to 4 become 0 to 3 on items 7 to 10: 3
// visible gives index 1, item 4.
bool frame_stack_options_dialog(int16_t* visible, uint16_t* format) {
    int16_t v = int16_t(*visible - 2);
    int16_t f = format ? int16_t(*format - 1) : 0;
    bool ok = format ? run_movie_dialog(169, 3, 6, &v, nullptr, 0, nullptr, nullptr, 7, 10, &f)
                     : run_movie_dialog(170, 3, 6, &v, nullptr, 0);
    if (!ok) return false;
    *visible = int16_t(v + 2);
    if (format) *format = uint16_t(f + 1);
    return true;
}

// The name, volume and presets are stored before the options dialog runs, so *c is already changed
// when that dialog is cancelled. Without with_format the format stays 1.
bool ask_new_frame_stack_file(frame_stack_choice* c, bool with_format) {
    Str255 prompt, name;
    GetIndString(prompt, 1, 6);
    GetIndString(name, 1, 275);
    file_reply reply;
    if (!ask_save_file(prompt, name, &reply) || reply.name[0] == 0) return false;
    // The extra byte is the Pascal string's length byte.
    std::memcpy(c->name, reply.name, size_t(reply.name[0]) + 1);
    c->volume = reply.volume;
    c->visible = 2;
    c->format = 1;
    return frame_stack_options_dialog(&c->visible, with_format ? &c->format : nullptr);
}
