/*
 * Places new dialogs on the main screen below the menu bar, and moves a window away from floating
 * palettes that overlap it. Placement needs only the dialog's port size, while the palette search
 * compares whole frames in global coordinates and converts the chosen spot to a content corner,
 * which MoveWindow expects. Without a main device, neither moves anything.
 */
#include "ui/dialog_placement.h"

#include <vector>

#include "platform/core/rects.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"

// A 400 by 200 dialog on a 1024 by 768 screen at 0, 0, with h 20 and percent 50, gets left 624 / 2
// = 312 and top 20 + 548 * 50 / 100 = 294.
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

namespace {

// The frames of the shown floating windows (the palettes) other than `w`, global.
std::vector<Rect> floating_frames(WindowPtr w) {
    std::vector<Rect> frames;
    for (WindowPeek p = peek(FrontWindow()); p; p = p->nextWindow) {
        // The window itself is skipped, since a palette would otherwise always overlap its own
        // frame.
        if (reinterpret_cast<WindowPtr>(p) == w || !p->visible || !p->strucRgn) continue;
        if (p->procID == floatProc || p->procID == floatZoomProc) frames.push_back((*p->strucRgn)->rgnBBox);
    }
    return frames;
}

bool meets_any(const Rect& r, const std::vector<Rect>& frames) {
    Rect meet;
    for (const Rect& f : frames)
        if (SectRect(&r, &f, &meet)) return true;
    return false;
}

}  // namespace

void move_clear_of_palettes(WindowPtr w) {
    GDHandle device = GetMainDevice();
    if (!w || !device || !peek(w)->strucRgn) return;
    const std::vector<Rect> frames = floating_frames(w);
    const Rect frame = (*peek(w)->strucRgn)->rgnBBox;
    if (!meets_any(frame, frames)) return;
    // The content's corner lies this far inside the frame.
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Point corner{w->portRect.top, w->portRect.left};
    LocalToGlobal(&corner);
    SetPort(saved);
    // For a frame at top 100, left 50 and a content corner at 120, 51, the insets are 20 and 1.
    const int16_t inset_v = int16_t(corner.v - frame.top), inset_h = int16_t(corner.h - frame.left);
    const int16_t width = int16_t(frame.right - frame.left), height = int16_t(frame.bottom - frame.top);
    const Rect& screen = (*device)->gdRect;
    constexpr int16_t step = 16;
    // Tries frame positions row by row, so the highest free spot wins, then the leftmost. When
    // none is free the window stays where it was.
    for (int32_t top = screen.top + GetMBarHeight(); top + height <= screen.bottom; top += step)
        for (int32_t left = screen.left; left + width <= screen.right; left += step) {
            const Rect at{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
            if (meets_any(at, frames)) continue;
            MoveWindow(w, int16_t(left + inset_h), int16_t(top + inset_v), false);
            return;
        }
}
