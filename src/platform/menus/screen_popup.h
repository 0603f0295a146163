#pragma once
// Pop-up menus drawn and tracked in the Toolbox screen, and the menu size they use.
//
// The menu opens with the marked item's row at the given point (moved to stay on the screen
// below the menu bar), one kPopUpItemHeight row per item in the system font at size 12, a
// frame with a one-pixel shadow. It follows the mouse until the button comes up and gives the
// enabled item under the mouse then (a separator, a disabled item or a point outside: 0).
// The screen under the menu is put back as it was.
#include <functional>

#include "platform/core/types.h"
#include "platform/menus/menus.h"

constexpr int16_t kPopUpItemHeight = 16;
constexpr int16_t kPopUpTextInset = 14;  // text left of the row, room for the mark
constexpr int16_t kPopUpRightMargin = 16;

// Width and height of the menu as the pop-up draws it (menuWidth, menuHeight).
void CalcMenuSize(MenuHandle menu);

namespace menus {
// Where the pop-up of `menuID` opens for (top, left) with `popUpItem` marked, in global
// coordinates (empty when the menu is unknown).
Rect screen_popup_rect(int16_t menuID, Point where, int16_t popUpItem);
// The packed choice, 0 when none.
int32_t track_screen_popup(int16_t menuID, Point where, int16_t popUpItem);
// The same, while the mouse stays in the menu or in `stay` (global): when it leaves both and
// `leave` answers true for the point, the menu closes at once with popup_left_region and the
// point in `left_at`.
constexpr int32_t popup_left_region = -1;
int32_t track_screen_popup_within(int16_t menuID, Point where, int16_t popUpItem, const Rect* stay,
                                  const std::function<bool(Point)>& leave, Point* left_at);
}  // namespace menus
