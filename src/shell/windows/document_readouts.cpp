/*
 * Builds read-out texts as length-prefixed strings, whose first byte limits them to 255
 * characters. The rotation text takes its format from a resource, turns the angle into digits and
 * has the format filler join the two, while the zoom label is copied from a menu item.
 */
#include "shell/windows/document_readouts.h"

#include <cstring>

#include "platform/menus/menus.h"
#include "platform/text/strings.h"
#include "ui/current_document.h"
#include "shell/windows/view_tools.h"

namespace {

void append(Str255 out, const unsigned char* text, size_t n) {
    // With 250 characters in out and 10 to add, the room is 5 and only the first five are copied.
    size_t room = 255 - out[0];
    if (n > room) n = room;
    std::memcpy(out + 1 + out[0], text, n);
    out[0] = uint8_t(out[0] + n);
}

}  // namespace

void fill_message_format(const unsigned char* format, std::initializer_list<const unsigned char*> args,
                         Str255 out) {
    out[0] = 0;
    if (!format) return;
    const unsigned char* next_arg[8] = {};
    size_t count = 0;
    for (const unsigned char* a : args)
        if (count < 8) next_arg[count++] = a;
    size_t used = 0;
    const unsigned char* f = format + 1;
    const size_t n = format[0];
    for (size_t i = 0; i < n; ++i) {
        if (f[i] == '%' && i + 1 < n) {
            unsigned char c = f[i + 1];
            if (c == '%') {
                append(out, f + i, 1);
                ++i;
                continue;
            }
            if (c == 's' || c == 'd') {
                // A placeholder with no argument left is dropped from the text. The format "%d%%"
                // with the argument "45" gives "45%".
                const unsigned char* a = used < count ? next_arg[used] : nullptr;
                ++used;
                if (a) append(out, a + 1, a[0]);
                ++i;
                continue;
            }
        }
        append(out, f + i, 1);
    }
}

void zoom_label(int16_t level, Str255 out) {
    out[0] = 0;
    if (level < -8 || level > 8) return;
    const auto item = int16_t(level + 9);
    if (MenuHandle m = GetMHandle(zoom_popup_menu)) {
        if (item <= CountMItems(m)) GetItem(m, item, out);
        return;
    }
    // The menu is not installed, so it is loaded just for this label and disposed of here; an
    // installed one is left alone.
    MenuHandle m = GetMenu(zoom_popup_menu);
    if (!m) return;
    if (item <= CountMItems(m)) GetItem(m, item, out);
    DisposeMenu(m);
}

void rotation_readout_text(Str255 out) {
    Str255 format, number;
    GetIndString(format, 1, current_picture ? 373 : 372);
    NumToString(current_picture ? rotation_readout_degrees() : 0, number);
    fill_message_format(format, {number}, out);
}
