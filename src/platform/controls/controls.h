#pragma once
// The Control Manager: push buttons, check boxes, radio buttons and scroll bars in a window,
// drawn in the window's port (local coordinates).
#include "platform/windows/windows.h"

struct ControlRecord;
using ControlPtr = ControlRecord*;
using ControlHandle = ControlRecord**;
using ControlActionProc = void (*)(ControlHandle control, int16_t part);

struct ControlRecord {
    ControlHandle nextControl;
    WindowPtr contrlOwner;
    Rect contrlRect;
    uint8_t contrlVis;     // 255 visible, 0 hidden
    uint8_t contrlHilite;  // 0 active, a part highlighted, 255 inactive
    int16_t contrlValue;
    int16_t contrlMin;
    int16_t contrlMax;
    int16_t procID;
    ControlActionProc contrlAction;
    int32_t contrlRfCon;
    Str255 contrlTitle;
};

enum : int16_t {
    pushButProc = 0,
    checkBoxProc = 1,
    radioButProc = 2,
    useWFont = 8,
    scrollBarProc = 16,
};

// Parts.
enum : int16_t {
    inButton = 10,
    inCheckBox = 11,
    inUpButton = 20,
    inDownButton = 21,
    inPageUp = 22,
    inPageDown = 23,
    inThumb = 129,
};

constexpr int16_t kScrollArrow = 16;  // the arrows and the thumb are this long

ControlHandle NewControl(WindowPtr owner, const Rect* bounds, ConstStr255Param title, Boolean visible,
                         int16_t value, int16_t min, int16_t max, int16_t procID, int32_t refCon);
// From a 'CNTL' resource: rect, value, visible, max, min, procID, refCon, title.
ControlHandle GetNewControl(int16_t controlID, WindowPtr owner);
void DisposeControl(ControlHandle c);
void KillControls(WindowPtr owner);

void DrawControls(WindowPtr owner);
void Draw1Control(ControlHandle c);
void ShowControl(ControlHandle c);
void HideControl(ControlHandle c);
void MoveControl(ControlHandle c, int16_t h, int16_t v);
void SizeControl(ControlHandle c, int16_t w, int16_t h);
void HiliteControl(ControlHandle c, int16_t hiliteState);

void SetCtlValue(ControlHandle c, int16_t value);  // kept within min and max
int16_t GetCtlValue(ControlHandle c);
void SetCtlMin(ControlHandle c, int16_t min);
int16_t GetCtlMin(ControlHandle c);
void SetCtlMax(ControlHandle c, int16_t max);  // below min it becomes min
int16_t GetCtlMax(ControlHandle c);
void SetCTitle(ControlHandle c, ConstStr255Param title);
void GetCTitle(ControlHandle c, Str255 title);
void SetCRefCon(ControlHandle c, int32_t refCon);
int32_t GetCRefCon(ControlHandle c);
void SetCtlAction(ControlHandle c, ControlActionProc action);

// The part of a visible, active control under the local point (0 for none), the control in *c.
int16_t FindControl(Point where, WindowPtr w, ControlHandle* c);
int16_t TestControl(ControlHandle c, Point where);
// Follows the mouse until release. Arrows and page parts call the action procedure (the one
// given, else the control's) once and again while the button stays down in the part; the
// thumb follows the mouse and sets the value on release. The part when released inside, else 0.
int16_t TrackControl(ControlHandle c, Point where, ControlActionProc action);

namespace controls {
// The thumb's rectangle of a scroll bar (empty when the bar has no range).
Rect thumb_rect(ControlHandle c);
}
