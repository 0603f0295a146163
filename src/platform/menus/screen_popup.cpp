/*
 * Draws a menu straight onto the screen and follows the mouse over it until the button comes up. A
 * call takes a snapshot of the menu through menus::view, works out its rectangle, saves the pixels
 * there, draws, then inverts the row under the mouse. The saving has to come before the drawing,
 * and both ways out of the tracking loop put the pixels back. Drawing and hit-testing share one
 * geometry: row_rect turns an item number into its row, item_at turns a point into an item number.
 */
#include "platform/menus/screen_popup.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/core/rects.h"
#include "platform/draw/quickdraw.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"

namespace {

// The system font at size 12 in the screen's port, put back as it was.
class ScreenText {
public:
    ScreenText() {
        GetPort(&saved_);
        GetWMgrPort(&port_);
        SetPort(port_);
        font_ = port_->txFont;
        size_ = port_->txSize;
        face_ = port_->txFace;
        GetPenState(&pen_);
        GetForeColor(&fg_);
        GetBackColor(&bg_);
        TextFont(0);
        TextSize(12);
        TextFace(0);
    }
    // The setters act on the current port, so the saved port comes back last, once the screen's
    // port has its own state again.
    ~ScreenText() {
        SetPenState(&pen_);
        RGBForeColor(&fg_);
        RGBBackColor(&bg_);
        TextFont(font_);
        TextSize(size_);
        TextFace(face_);
        SetPort(saved_);
    }
    ScreenText(const ScreenText&) = delete;
    ScreenText& operator=(const ScreenText&) = delete;

private:
    GrafPtr saved_ = nullptr;
    GrafPtr port_ = nullptr;
    int16_t font_ = 0, size_ = 0;
    Style face_ = 0;
    PenState pen_{};
    RGBColor fg_{}, bg_{};
};

// Text beyond 255 bytes is cut, because the length must fit in byte 0.
void to_pstring(const std::string& text, Str255 out) {
    size_t n = std::min<size_t>(text.size(), 255);
    out[0] = uint8_t(n);
    std::copy_n(text.begin(), n, out + 1);
}

bool is_separator(const menus::Item& item) { return item.text == "-"; }

// StringWidth measures in the current port, so a ScreenText must be alive in the caller. A widest
// item of 60 pixels gives 60 + 14 + 16 = 90; a menu without items gives 30.
int16_t menu_width(const menus::MenuView& view) {
    int32_t widest = 0;
    Str255 s;
    for (const auto& item : view.items) {
        to_pstring(item.text, s);
        widest = std::max<int32_t>(widest, StringWidth(s));
    }
    return int16_t(std::min<int32_t>(widest + kPopUpTextInset + kPopUpRightMargin, 4000));
}

// Pixels of the screen kept while the menu covers them.
class SavedBits {
public:
    // The map's bounds equal the screen rectangle, so one rectangle addresses both sides of the
    // copy. An empty rectangle leaves pixels_ empty, which restore() takes as nothing to do.
    explicit SavedBits(const Rect& r) : rect_(r) {
        int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
        if (w <= 0 || h <= 0) return;
        pixels_.assign(size_t(w) * size_t(h), 0);
        map_ = PixMap{};
        map_.baseAddr = reinterpret_cast<Ptr>(pixels_.data());
        map_.rowBytes = int16_t(kPixMapFlag | uint16_t(w * 4));
        map_.bounds = r;
        map_.pixelType = kDirectPixels;
        map_.pixelSize = 32;
        map_.cmpCount = 3;
        map_.cmpSize = 8;
        GrafPtr screen = nullptr;
        GetWMgrPort(&screen);
        CopyBits(GetPortBitMapForCopyBits(screen), &map_, &rect_, &rect_, srcCopy, nullptr);
    }
    void restore() {
        if (pixels_.empty()) return;
        GrafPtr screen = nullptr;
        GetWMgrPort(&screen);
        CopyBits(&map_, GetPortBitMapForCopyBits(screen), &rect_, &rect_, srcCopy, nullptr);
    }

private:
    Rect rect_;
    std::vector<uint32_t> pixels_;
    PixMap map_{};
};

// Items count from 1. With menu.top at 40, item 3 has its row from 40 + 1 + 32 = 73 to 89. The
// sides stay inside the frame and shadow, so inverting a row leaves them alone.
Rect row_rect(const Rect& menu, int16_t item) {
    int16_t top = int16_t(menu.top + 1 + (item - 1) * kPopUpItemHeight);
    return Rect{top, int16_t(menu.left + 1), int16_t(top + kPopUpItemHeight), int16_t(menu.right - 2)};
}

void draw_check(const Rect& row) {
    int16_t x = int16_t(row.left + 3), y = int16_t(row.top + 8);
    PenSize(2, 2);
    MoveTo(x, y);
    LineTo(int16_t(x + 3), int16_t(y + 3));
    LineTo(int16_t(x + 8), int16_t(y - 4));
    PenNormal();
}

void draw_menu(const menus::MenuView& view, const Rect& menu) {
    PenNormal();
    ForeColor(blackColor);
    BackColor(whiteColor);
    // The body is one pixel smaller each way; the shadow takes the last row and column.
    Rect body = menu;
    body.right = int16_t(body.right - 1);
    body.bottom = int16_t(body.bottom - 1);
    EraseRect(&body);
    FrameRect(&body);
    MoveTo(int16_t(menu.left + 2), int16_t(menu.bottom - 1));
    LineTo(int16_t(menu.right - 1), int16_t(menu.bottom - 1));
    LineTo(int16_t(menu.right - 1), int16_t(menu.top + 2));
    FontInfo fi{};
    GetFontInfo(&fi);
    RGBColor grey{0x8888, 0x8888, 0x8888}, black{0, 0, 0};
    Str255 s;
    for (size_t i = 0; i < view.items.size(); ++i) {
        // Rows past the menu's (screen-clipped) bottom are not drawn.
        if (menu.top + 1 + int32_t(i) * kPopUpItemHeight >= menu.bottom) break;
        const menus::Item& item = view.items[i];
        Rect row = row_rect(menu, int16_t(i + 1));
        if (is_separator(item)) {
            RGBForeColor(&grey);
            int16_t y = int16_t((row.top + row.bottom) / 2);
            MoveTo(row.left, y);
            LineTo(int16_t(row.right - 1), y);
            RGBForeColor(&black);
            continue;
        }
        bool enabled = view.enabled && item.enabled;
        RGBForeColor(enabled ? &black : &grey);
        // With hMenuCmd the mark holds a submenu's id, so it must not show as a check.
        if (item.mark != 0 && item.cmd != hMenuCmd) draw_check(row);
        to_pstring(item.text, s);
        // Centres the text in the row: ascent 12 and descent 3 leave 1 spare pixel, halved to 0,
        // so the baseline is row.top + 12.
        int16_t base = int16_t(row.top + (kPopUpItemHeight - fi.ascent - fi.descent) / 2 + fi.ascent);
        MoveTo(int16_t(row.left + kPopUpTextInset), base);
        DrawString(s);
        RGBForeColor(&black);
    }
}

// The inverse of row_rect: with menu.top at 40, v = 73 gives 32 / 16 + 1 = item 3. Zero means
// nothing to highlight or choose.
int16_t item_at(const menus::MenuView& view, const Rect& menu, Point where) {
    Rect inside{int16_t(menu.top + 1), int16_t(menu.left + 1), int16_t(menu.bottom - 2), int16_t(menu.right - 2)};
    if (!PtInRect(where, &inside)) return 0;
    int16_t item = int16_t((where.v - inside.top) / kPopUpItemHeight + 1);
    if (item < 1 || size_t(item) > view.items.size()) return 0;
    const menus::Item& it = view.items[size_t(item - 1)];
    if (!view.enabled || !it.enabled || is_separator(it)) return 0;
    return item;
}

}  // namespace

// The height is rows only: 5 items give 80, while screen_popup_rect adds 3 for frame and shadow.
// The cap of 1000 items keeps it within 16 bits.
void CalcMenuSize(MenuHandle menu) {
    if (!menu || !*menu) return;
    menus::MenuView view;
    if (!menus::view((**menu).menuID, &view)) {
        // A menu outside the menu list: its items through the Menu Manager.
        view.items.clear();
        int16_t n = CountMItems(menu);
        Str255 t;
        for (int16_t i = 1; i <= n; ++i) {
            GetItem(menu, i, t);
            view.items.push_back(menus::Item{std::string(reinterpret_cast<const char*>(t + 1), t[0])});
        }
    }
    ScreenText text;
    (**menu).menuWidth = menu_width(view);
    (**menu).menuHeight = int16_t(std::min<size_t>(view.items.size(), 1000) * kPopUpItemHeight);
}

namespace menus {

Rect screen_popup_rect(int16_t menuID, Point where, int16_t popUpItem) {
    MenuView view;
    if (!menus::view(menuID, &view) || view.items.empty()) return Rect{0, 0, 0, 0};
    int16_t width;
    {
        ScreenText text;
        width = menu_width(view);
    }
    int32_t height = int32_t(view.items.size()) * kPopUpItemHeight + 3;  // frame and shadow
    // An item number out of range opens the menu at its first row.
    int32_t marked = (popUpItem >= 1 && size_t(popUpItem) <= view.items.size()) ? popUpItem : 1;
    // Puts the marked row's top at where.v: for v = 200 and item 3, top is 200 - 1 - 32 = 167, and
    // row 3 starts at 167 + 1 + 32 = 200.
    int32_t top = where.v - 1 - (marked - 1) * kPopUpItemHeight;
    int32_t left = where.h;
    int32_t sw = screen::width(), sh = screen::height();
    int32_t w = width + 3;
    top = std::min<int32_t>(top, sh - height);
    // Applied after the bottom limit, so a menu too tall for the screen starts under the menu bar
    // and loses its last rows instead.
    top = std::max<int32_t>(top, kMenuBarHeight);
    left = std::min<int32_t>(left, sw - w);
    left = std::max<int32_t>(left, 0);
    // A menu taller or wider than the screen is cut off at its edges.
    return Rect{int16_t(top), int16_t(left), int16_t(std::min<int32_t>(top + height, sh)),
                int16_t(std::min<int32_t>(left + w, sw))};
}

int32_t track_screen_popup(int16_t menuID, Point where, int16_t popUpItem) {
    // Without a region or a test the early exit cannot happen, so popup_left_region is not
    // returned here.
    return track_screen_popup_within(menuID, where, popUpItem, nullptr, nullptr, nullptr);
}

int32_t track_screen_popup_within(int16_t menuID, Point where, int16_t popUpItem, const Rect* stay,
                                  const std::function<bool(Point)>& leave, Point* left_at) {
    MenuView view;
    if (!menus::view(menuID, &view) || view.items.empty()) return 0;
    Rect menu = screen_popup_rect(menuID, where, popUpItem);
    if (EmptyRect(&menu)) return 0;
    SavedBits saved(menu);
    ScreenText text;
    draw_menu(view, menu);
    int16_t lit = 0;
    auto hilite = [&](int16_t item) {
        // Inverting a row twice gives back its pixels, so lit must name the one inverted row; a
        // second call for the same item would switch it off.
        if (item == lit) return;
        if (lit) {
            Rect r = row_rect(menu, lit);
            InvertRect(&r);
        }
        if (item) {
            Rect r = row_rect(menu, item);
            InvertRect(&r);
        }
        lit = item;
    };
    Point at{};
    while (WaitMouseUp()) {
        GetGlobalMouse(&at);
        hilite(item_at(view, menu, at));
        // leave is asked only for points outside both rectangles, while the menu is still showing
        // and the screen's port is current.
        if (stay && leave && !PtInRect(at, &menu) && !PtInRect(at, stay) && leave(at)) {
            saved.restore();
            if (left_at) *left_at = at;
            return popup_left_region;
        }
        uint32_t t;
        // Waits a tick between passes so that the loop does not spin.
        Delay(1, &t);
    }
    // Read again because the mouse may have moved since the last pass, or the button was up before
    // the first.
    GetGlobalMouse(&at);
    int16_t chosen = item_at(view, menu, at);
    saved.restore();
    return chosen ? pack_menu_choice(menuID, chosen) : 0;
}

}  // namespace menus
