/*
 * Implements push buttons, check boxes, radio buttons and scroll bars as handles chained from
 * their window's control list. Changes to a control's state end in redraw, which skips hidden
 * controls and draws in the owner's port with the port state put back afterwards. Scroll bar
 * drawing, hit testing and thumb dragging share one geometry, from bar_parts, track_length and
 * thumb_rect, so what is painted and what is hit agree. A click goes through FindControl or
 * TestControl to get a part code, and TrackControl then follows the mouse until release.
 */
#include "platform/controls/controls.h"

#include <algorithm>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/resources/resources.h"
#include "platform/time/ticks.h"

namespace {

// The useWFont bit is masked off, so a control created with it is still matched by its plain kind.
int16_t kind_of(ControlHandle c) { return int16_t((**c).procID & ~useWFont); }
// The longer side decides; a square bar counts as horizontal.
bool vertical(const Rect& r) { return (r.bottom - r.top) > (r.right - r.left); }

bool valid(ControlHandle c) { return c && *c; }

// Scroll bar pieces, in local coordinates.
struct BarParts {
    Rect up, down, track;
};

BarParts bar_parts(ControlHandle c) {
    const Rect& r = (**c).contrlRect;
    BarParts p;
    if (vertical(r)) {
        p.up = Rect{r.top, r.left, int16_t(r.top + kScrollArrow), r.right};
        p.down = Rect{int16_t(r.bottom - kScrollArrow), r.left, r.bottom, r.right};
        p.track = Rect{p.up.bottom, r.left, p.down.top, r.right};
    } else {
        p.up = Rect{r.top, r.left, r.bottom, int16_t(r.left + kScrollArrow)};
        p.down = Rect{r.top, int16_t(r.right - kScrollArrow), r.bottom, r.right};
        p.track = Rect{r.top, p.up.right, r.bottom, p.down.left};
    }
    return p;
}

// The distance the thumb can travel, not the length of the track: the thumb is as long as an arrow
// box, so that much is taken off. A bar too short for any travel gives 0.
int32_t track_length(ControlHandle c) {
    BarParts p = bar_parts(c);
    bool v = vertical((**c).contrlRect);
    int32_t len = v ? p.track.bottom - p.track.top : p.track.right - p.track.left;
    return std::max<int32_t>(0, len - kScrollArrow);
}

// The value a thumb at track offset `offset` (0 .. track length) stands for.
int16_t value_at(ControlHandle c, int32_t offset) {
    const ControlRecord& r = **c;
    int32_t len = track_length(c);
    if (len <= 0 || r.contrlMax <= r.contrlMin) return r.contrlMin;
    offset = std::clamp<int32_t>(offset, 0, len);
    int32_t range = int32_t(r.contrlMax) - r.contrlMin;
    // Adding half the length rounds to the nearest value. With a travel of 100 and a range of 0 to
    // 10, offset 37 gives (370 + 50) / 100 = 4, and offset 34 gives 3.
    return int16_t(r.contrlMin + (offset * range + len / 2) / len);
}

enum arrow_way { arrow_up, arrow_down, arrow_left, arrow_right };

// A solid arrow head in the middle of an end box, in the pen's colour: rows (or columns) of 1,
// 3, 5 and 7 pixels from its point.
void draw_arrow(const Rect& box, arrow_way way) {
    // Up and down arrows fill the same four rows: with cv = 10 the up arrow runs from its point in
    // row 8 to its base in row 11, the down arrow from its point in row 11 up to row 8.
    constexpr int16_t depth = 4;
    const int16_t cv = int16_t((box.top + box.bottom) / 2), ch = int16_t((box.left + box.right) / 2);
    for (int16_t i = 0; i < depth; ++i) {
        const int16_t from = int16_t(-i), to = i;
        switch (way) {
        case arrow_up: MoveTo(int16_t(ch + from), int16_t(cv - 2 + i)); LineTo(int16_t(ch + to), int16_t(cv - 2 + i)); break;
        case arrow_down: MoveTo(int16_t(ch + from), int16_t(cv + 1 - i)); LineTo(int16_t(ch + to), int16_t(cv + 1 - i)); break;
        case arrow_left: MoveTo(int16_t(ch - 2 + i), int16_t(cv + from)); LineTo(int16_t(ch - 2 + i), int16_t(cv + to)); break;
        case arrow_right: MoveTo(int16_t(ch + 1 - i), int16_t(cv + from)); LineTo(int16_t(ch + 1 - i), int16_t(cv + to)); break;
        }
    }
}

// Draws in the owner's port and leaves its pen, text and colours as they were.
void with_port(ControlHandle c, void (*draw)(ControlHandle)) {
    // RGBForeColor and RGBBackColor act on the current port, so the owner's colours must go back
    // before the caller's port is set again.
    GrafPtr saved = nullptr;
    GetPort(&saved);
    GrafPtr owner = (**c).contrlOwner;
    SetPort(owner);
    PenState pen;
    GetPenState(&pen);
    const int16_t font = owner->txFont, size = owner->txSize, mode = owner->txMode;
    const Style face = owner->txFace;
    const RGBColor fg = owner->rgbFgColor, bg = owner->rgbBkColor;
    draw(c);
    SetPenState(&pen);
    owner->txFont = font;
    owner->txSize = size;
    owner->txMode = mode;
    owner->txFace = face;
    RGBForeColor(&fg);
    RGBBackColor(&bg);
    SetPort(saved);
}

void draw_title(const ControlRecord& r, int16_t left, const Rect& box) {
    TextFont(0);
    TextSize(12);
    FontInfo fi;
    GetFontInfo(&fi);
    // Centres the text between ascent and descent: in a box 20 high with ascent 12 and descent 3
    // the baseline lies (20 + 12 - 3) / 2 = 14 below the top.
    int16_t base = int16_t(box.top + (box.bottom - box.top + fi.ascent - fi.descent) / 2);
    MoveTo(left, base);
    DrawString(r.contrlTitle);
}

void draw_control(ControlHandle c) {
    ControlRecord& r = **c;
    if (!r.contrlVis) return;
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF}, grey{0x8000, 0x8000, 0x8000};
    RGBForeColor(&black);
    RGBBackColor(&white);
    PenNormal();
    // A highlight of 255 marks the control inactive; other values name the part being pressed.
    bool inactive = r.contrlHilite == 255;
    Rect box = r.contrlRect;
    switch (kind_of(c)) {
    case pushButProc: {
        EraseRoundRect(&box, 16, 16);
        FrameRoundRect(&box, 16, 16);
        // Grey is set after the frame is drawn, so an inactive button keeps a black outline and
        // only its title is dimmed.
        if (inactive) RGBForeColor(&grey);
        int16_t width = StringWidth(r.contrlTitle);
        draw_title(r, int16_t(box.left + (box.right - box.left - width) / 2), box);
        RGBForeColor(&black);
        if (r.contrlHilite == inButton) {
            Rect in = box;
            // The inset keeps the inversion off the one-pixel frame, and the corners shrink by 2
            // to follow it.
            InsetRect(&in, 1, 1);
            InvertRoundRect(&in, 14, 14);
        }
        break;
    }
    case checkBoxProc:
    case radioButProc: {
        EraseRect(&box);
        int16_t mid = int16_t((box.top + box.bottom) / 2);
        // The mark is 12 by 12, from 2 to 14 pixels inside the left edge; the title starts at 18,
        // which leaves a gap of 4.
        Rect mark{int16_t(mid - 6), int16_t(box.left + 2), int16_t(mid + 6), int16_t(box.left + 14)};
        if (inactive) RGBForeColor(&grey);
        if (kind_of(c) == checkBoxProc) {
            FrameRect(&mark);
            if (r.contrlValue) {
                MoveTo(mark.left, mark.top);
                // The pen draws below and to the right of its position, so the strokes stop one
                // pixel short of the right and bottom edges to stay inside the mark.
                LineTo(int16_t(mark.right - 1), int16_t(mark.bottom - 1));
                MoveTo(int16_t(mark.right - 1), mark.top);
                LineTo(mark.left, int16_t(mark.bottom - 1));
            }
        } else {
            FrameOval(&mark);
            if (r.contrlValue) {
                Rect dot = mark;
                InsetRect(&dot, 3, 3);
                PaintOval(&dot);
            }
        }
        if (r.contrlHilite == inCheckBox) {
            Rect in = mark;
            InsetRect(&in, 1, 1);
            FrameRect(&in);
        }
        draw_title(r, int16_t(box.left + 18), box);
        RGBForeColor(&black);
        break;
    }
    case scrollBarProc: {
        BarParts p = bar_parts(c);
        EraseRect(&box);
        FrameRect(&box);
        // With no range there is nothing to scroll: the bar then has no grey track and no thumb,
        // and its arrows are grey, just as when it is inactive.
        bool live = !inactive && r.contrlMax > r.contrlMin;
        if (live) {
            Rect track = p.track;
            InsetRect(&track, 1, 1);
            FillRect(&track, &qd.ltGray);
            Rect thumb = controls::thumb_rect(c);
            EraseRect(&thumb);
            FrameRect(&thumb);
        }
        FrameRect(&p.up);
        FrameRect(&p.down);
        const bool v = vertical(r.contrlRect);
        if (!live) RGBForeColor(&grey);
        draw_arrow(p.up, v ? arrow_up : arrow_left);
        draw_arrow(p.down, v ? arrow_down : arrow_right);
        RGBForeColor(&black);
        // Inverted last, so that the frame and the arrow of the pressed end box are reversed
        // together.
        if (r.contrlHilite == inUpButton) InvertRect(&p.up);
        if (r.contrlHilite == inDownButton) InvertRect(&p.down);
        break;
    }
    default:
        break;
    }
}

// A scroll bar is drawn only while its window is highlighted: an inactive window's frame
// drawing owns that strip, and a value change must not paint a live bar over it.
bool drawn_now(ControlHandle c) {
    return kind_of(c) != scrollBarProc || peek((**c).contrlOwner)->hilited;
}

// The one gate to drawing: hidden, ownerless or currently undrawable controls are passed over
// here, so callers can change a control first and call this without checking.
void redraw(ControlHandle c) {
    if (valid(c) && (**c).contrlVis && (**c).contrlOwner && drawn_now(c)) with_port(c, draw_control);
}

void erase_control(ControlHandle c) {
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort((**c).contrlOwner);
    Rect r = (**c).contrlRect;
    EraseRect(&r);
    // The area is also invalidated, so the next update of the window can repaint whatever the
    // control covered.
    InvalRect(&r);
    SetPort(saved);
}

void set_value_clamped(ControlHandle c, int32_t value) {
    ControlRecord& r = **c;
    // The upper bound is never taken below the minimum, since std::clamp needs ordered bounds. The
    // value arrives as 32 bits and is narrowed only after clamping.
    int16_t v = int16_t(std::clamp<int32_t>(value, r.contrlMin, std::max(r.contrlMin, r.contrlMax)));
    // An unchanged value costs no redraw.
    if (v == r.contrlValue) return;
    r.contrlValue = v;
    redraw(c);
}

void link(ControlHandle c, WindowPtr owner) {
    WindowPeek w = peek(owner);
    // New controls go to the head of the window's list, as the Toolbox does.
    (**c).nextControl = reinterpret_cast<ControlHandle>(w->controlList);
    w->controlList = reinterpret_cast<ControlRecord**>(c);
}

void unlink(ControlHandle c) {
    WindowPeek w = peek((**c).contrlOwner);
    // Points at the link itself rather than at a control, so removing the head of the list and
    // removing a later control are the same store.
    ControlHandle* at = reinterpret_cast<ControlHandle*>(&w->controlList);
    while (*at) {
        if (*at == c) {
            *at = (**c).nextControl;
            return;
        }
        at = &(***at).nextControl;
    }
}

}  // namespace

ControlHandle NewControl(WindowPtr owner, const Rect* bounds, ConstStr255Param title, Boolean visible,
                         int16_t value, int16_t min, int16_t max, int16_t procID, int32_t refCon) {
    if (!owner || !bounds) return nullptr;
    auto c = reinterpret_cast<ControlHandle>(NewHandleClear(Size(sizeof(ControlRecord))));
    if (!c) return nullptr;
    ControlRecord& r = **c;
    r.contrlOwner = owner;
    r.contrlRect = *bounds;
    r.contrlVis = visible ? 255 : 0;
    r.contrlMin = min;
    // A maximum below the minimum is raised to it, which also keeps the bounds of the clamp below
    // in order.
    r.contrlMax = std::max(min, max);
    r.contrlValue = std::clamp(value, r.contrlMin, r.contrlMax);
    r.procID = procID;
    r.contrlRfCon = refCon;
    // Pascal string: the length byte is copied with the text, so a title of 5 characters takes 6
    // bytes.
    if (title) std::memcpy(r.contrlTitle, title, size_t(title[0]) + 1);
    link(c, owner);
    redraw(c);
    return c;
}

ControlHandle GetNewControl(int16_t controlID, WindowPtr owner) {
    Handle h = GetResource(four_cc("CNTL"), controlID);
    if (!h || !*h) return nullptr;
    be::Reader rd(*h, size_t(GetHandleSize(h)));
    Rect r;
    r.top = rd.i16();
    r.left = rd.i16();
    r.bottom = rd.i16();
    r.right = rd.i16();
    int16_t value = rd.i16();
    bool visible = rd.u8() != 0;
    rd.skip(1);
    // The resource stores the maximum before the minimum, while NewControl takes the minimum
    // first.
    int16_t max = rd.i16();
    int16_t min = rd.i16();
    int16_t proc = rd.i16();
    int32_t ref = rd.i32();
    unsigned char title[256];
    title[0] = rd.u8();
    rd.bytes(title + 1, title[0]);
    // The reader's failure state is tested once, after the last field, so a resource that is too
    // short creates no control.
    if (rd.failed()) return nullptr;
    return NewControl(owner, &r, title, visible, value, min, max, proc, ref);
}

void DisposeControl(ControlHandle c) {
    if (!valid(c)) return;
    if ((**c).contrlVis) erase_control(c);
    // Unlinking finds the list through the control's owner, so it has to come before the handle is
    // disposed of.
    unlink(c);
    DisposeHandle(reinterpret_cast<Handle>(c));
}

void KillControls(WindowPtr owner) {
    if (!owner) return;
    // Each disposal unlinks the control at the head, which is what moves this loop on to the next
    // one.
    WindowPeek w = peek(owner);
    while (w->controlList) DisposeControl(reinterpret_cast<ControlHandle>(w->controlList));
}

void DrawControls(WindowPtr owner) {
    if (!owner) return;
    // Drawn from the oldest, so later controls come out on top.
    std::vector<ControlHandle> list;
    // The list runs from newest to oldest, so it is gathered first and then walked backwards.
    for (auto c = reinterpret_cast<ControlHandle>(peek(owner)->controlList); c; c = (**c).nextControl)
        list.push_back(c);
    for (auto it = list.rbegin(); it != list.rend(); ++it) redraw(*it);
}

void Draw1Control(ControlHandle c) { redraw(c); }

void ShowControl(ControlHandle c) {
    if (!valid(c) || (**c).contrlVis) return;
    (**c).contrlVis = 255;
    redraw(c);
}

void HideControl(ControlHandle c) {
    if (!valid(c) || !(**c).contrlVis) return;
    erase_control(c);
    (**c).contrlVis = 0;
}

void MoveControl(ControlHandle c, int16_t h, int16_t v) {
    if (!valid(c)) return;
    bool vis = (**c).contrlVis;
    // Hidden while it still has its old rectangle, so the old place is the one erased; ShowControl
    // then draws at the new one.
    if (vis) HideControl(c);
    Rect& r = (**c).contrlRect;
    OffsetRect(&r, int16_t(h - r.left), int16_t(v - r.top));
    if (vis) ShowControl(c);
}

void SizeControl(ControlHandle c, int16_t w, int16_t h) {
    if (!valid(c)) return;
    bool vis = (**c).contrlVis;
    // As in MoveControl, the old area is erased before the rectangle changes. The top left corner
    // stays where it is.
    if (vis) HideControl(c);
    Rect& r = (**c).contrlRect;
    r.right = int16_t(r.left + w);
    r.bottom = int16_t(r.top + h);
    if (vis) ShowControl(c);
}

void HiliteControl(ControlHandle c, int16_t state) {
    // Returning when the state is unchanged lets TrackControl call this on every poll without
    // flicker.
    if (!valid(c) || (**c).contrlHilite == uint8_t(state)) return;
    (**c).contrlHilite = uint8_t(state);
    redraw(c);
}

void SetCtlValue(ControlHandle c, int16_t value) {
    if (valid(c)) set_value_clamped(c, value);
}
int16_t GetCtlValue(ControlHandle c) { return valid(c) ? (**c).contrlValue : 0; }

void SetCtlMin(ControlHandle c, int16_t min) {
    if (!valid(c)) return;
    ControlRecord& r = **c;
    r.contrlMin = min;
    // A new minimum pushes the maximum and value up: setting 20 on a range of 0 to 10 makes both
    // 20.
    if (r.contrlMax < min) r.contrlMax = min;
    if (r.contrlValue < min) r.contrlValue = min;
    redraw(c);
}
int16_t GetCtlMin(ControlHandle c) { return valid(c) ? (**c).contrlMin : 0; }

void SetCtlMax(ControlHandle c, int16_t max) {
    if (!valid(c)) return;
    ControlRecord& r = **c;
    // The maximum does not push the minimum down: asking for 5 when the minimum is 10 stores 10.
    // To move a range downwards, set the minimum first.
    r.contrlMax = std::max(max, r.contrlMin);
    if (r.contrlValue > r.contrlMax) r.contrlValue = r.contrlMax;
    redraw(c);
}
int16_t GetCtlMax(ControlHandle c) { return valid(c) ? (**c).contrlMax : 0; }

// A null title leaves the control with an empty one.
void SetCTitle(ControlHandle c, ConstStr255Param title) {
    if (!valid(c)) return;
    (**c).contrlTitle[0] = 0;
    if (title) std::memcpy((**c).contrlTitle, title, size_t(title[0]) + 1);
    redraw(c);
}

// The caller's buffer must hold the length byte and the text; it receives an empty string when the
// control is not valid.
void GetCTitle(ControlHandle c, Str255 title) {
    if (!title) return;
    title[0] = 0;
    if (valid(c)) std::memcpy(title, (**c).contrlTitle, size_t((**c).contrlTitle[0]) + 1);
}

void SetCRefCon(ControlHandle c, int32_t refCon) {
    if (valid(c)) (**c).contrlRfCon = refCon;
}
int32_t GetCRefCon(ControlHandle c) { return valid(c) ? (**c).contrlRfCon : 0; }
void SetCtlAction(ControlHandle c, ControlActionProc action) {
    if (valid(c)) (**c).contrlAction = action;
}

// Returns the part under a point given in the owner's local coordinates, or 0 for a miss and for
// hidden or inactive controls.
int16_t TestControl(ControlHandle c, Point where) {
    if (!valid(c)) return 0;
    const ControlRecord& r = **c;
    if (!r.contrlVis || r.contrlHilite == 255 || !PtInRect(where, &r.contrlRect)) return 0;
    switch (kind_of(c)) {
    case pushButProc: return inButton;
    case checkBoxProc:
    case radioButProc: return inCheckBox;
    case scrollBarProc: {
        if (r.contrlMax <= r.contrlMin) return 0;
        BarParts p = bar_parts(c);
        if (PtInRect(where, &p.up)) return inUpButton;
        if (PtInRect(where, &p.down)) return inDownButton;
        Rect thumb = controls::thumb_rect(c);
        if (PtInRect(where, &thumb)) return inThumb;
        // The arrow boxes and the thumb are ruled out by now, so the point is on the track and
        // only its side of the thumb matters.
        bool before = vertical(r.contrlRect) ? where.v < thumb.top : where.h < thumb.left;
        return before ? inPageUp : inPageDown;
    }
    default: return 0;
    }
}

int16_t FindControl(Point where, WindowPtr w, ControlHandle* out) {
    if (out) *out = nullptr;
    if (!w) return 0;
    // Searched from the head, where the newest control is; DrawControls paints that one last, so
    // where controls overlap the topmost gets the click.
    for (auto c = reinterpret_cast<ControlHandle>(peek(w)->controlList); c; c = (**c).nextControl) {
        int16_t part = TestControl(c, where);
        if (part) {
            if (out) *out = c;
            return part;
        }
    }
    return 0;
}

int16_t TrackControl(ControlHandle c, Point where, ControlActionProc action) {
    if (!valid(c)) return 0;
    int16_t part = TestControl(c, where);
    if (!part) return 0;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort((**c).contrlOwner);
    // An action passed by the caller takes precedence over the one stored in the control.
    if (!action) action = (**c).contrlAction;
    auto mouse = [] {
        Point p;
        GetMouse(&p);
        return p;
    };
    int16_t result = 0;
    if (part == inThumb) {
        Rect thumb = controls::thumb_rect(c);
        bool v = vertical((**c).contrlRect);
        // The distance from the thumb's leading edge to the mouse, kept so that the thumb does not
        // jump. Pressed at 55 on a thumb at 50 it is 5; released at 95 with the track starting at
        // 16, the offset is 95 - 5 - 16 = 74.
        int32_t grab = v ? where.v - thumb.top : where.h - thumb.left;
        BarParts p = bar_parts(c);
        while (WaitMouseUp()) {
            uint32_t t;
            Delay(1, &t);
        }
        Point at = mouse();
        int32_t offset = v ? at.v - grab - p.track.top : at.h - grab - p.track.left;
        // The value changes once, on release, and no action is called for the thumb; the caller
        // reads the new value after inThumb comes back.
        set_value_clamped(c, value_at(c, offset));
        result = inThumb;
    } else if (part >= inUpButton && part <= inPageDown) {
        HiliteControl(c, part);
        // Called once at the press, so even a short click scrolls; the loop then repeats it about
        // once a tick. The action must leave the control in existence, as it is used again below.
        if (action) action(c, part);
        while (WaitMouseUp()) {
            uint32_t t;
            Delay(1, &t);
            // While paging, the thumb moves towards the mouse; once it is under it the part
            // becomes inThumb and the repeats stop.
            if (TestControl(c, mouse()) == part && action) action(c, part);
        }
        HiliteControl(c, 0);
        // The thumb may have come under the mouse meanwhile: inside the bar counts.
        result = PtInRect(mouse(), &(**c).contrlRect) ? part : 0;
    } else {
        HiliteControl(c, part);
        while (WaitMouseUp()) {
            uint32_t t;
            Delay(1, &t);
            // The highlight follows the mouse, so it goes out when the mouse leaves the control
            // and returns when it comes back.
            HiliteControl(c, TestControl(c, mouse()) == part ? part : 0);
        }
        HiliteControl(c, 0);
        // Releasing outside the control cancels the click and returns 0.
        result = TestControl(c, mouse()) == part ? part : 0;
    }
    SetPort(saved);
    return result;
}

namespace controls {

// Empty for anything but a scroll bar with a range, so PtInRect finds no point in it.
Rect thumb_rect(ControlHandle c) {
    if (!valid(c) || kind_of(c) != scrollBarProc) return Rect{0, 0, 0, 0};
    const ControlRecord& r = **c;
    if (r.contrlMax <= r.contrlMin) return Rect{0, 0, 0, 0};
    BarParts p = bar_parts(c);
    int32_t len = track_length(c);
    int32_t range = int32_t(r.contrlMax) - r.contrlMin;
    // The inverse of value_at, but rounded down: with a travel of 100 and a range of 0 to 10,
    // value 4 puts the thumb 40 pixels along. At the maximum the offset equals the travel, so the
    // thumb ends exactly where the track does.
    int32_t at = (int32_t(r.contrlValue) - r.contrlMin) * len / range;
    if (vertical(r.contrlRect)) {
        int16_t top = int16_t(p.track.top + at);
        return Rect{top, r.contrlRect.left, int16_t(top + kScrollArrow), r.contrlRect.right};
    }
    int16_t left = int16_t(p.track.left + at);
    return Rect{r.contrlRect.top, left, r.contrlRect.bottom, int16_t(left + kScrollArrow)};
}

}  // namespace controls
