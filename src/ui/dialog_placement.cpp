#include "ui/dialog_placement.h"

#include "platform/draw/devices.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"

void placed_position(const Rect& screen, int16_t h, int16_t w, int16_t v, int16_t percent,
                     int16_t* left, int16_t* top) {
    // Signed divisions that round toward zero, as C's are.
    int32_t below = screen.top + h;
    *left = int16_t(screen.left + ((screen.right - screen.left) - w) / 2);
    *top = int16_t(below + (((screen.bottom - below) - v) * int32_t(percent)) / 100);
}

DialogPtr get_new_dialog_placed(int16_t dialog_id, void* storage, WindowPtr behind, int16_t percent) {
    DialogPtr d = GetNewDialog(dialog_id, storage, behind);
    if (!d) return nullptr;
    GDHandle device = GetMainDevice();
    if (!device) return d;
    const Rect& port = d->portRect;
    int16_t left = 0, top = 0;
    placed_position((*device)->gdRect, GetMBarHeight(), int16_t(port.right - port.left),
                    int16_t(port.bottom - port.top), percent, &left, &top);
    MoveWindow(d, left, top, true);
    return d;
}

DialogPtr get_new_dialog_centered(int16_t dialog_id, void* storage, WindowPtr behind) {
    return get_new_dialog_placed(dialog_id, storage, behind, 50);
}
