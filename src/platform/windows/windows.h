#pragma once
// The Window Manager on the Toolbox screen: one 32-bit pixel map on which every window
// (documents, floating palettes, dialogs) is drawn with its frame and stacked.
//
// Regions of a window record (strucRgn, contRgn, updateRgn) are in global coordinates; the
// port's visRgn is local. A window's port draws straight into the screen, clipped to what of
// its content shows. Windows keep three layers, front to back: dialogs (the dBox kinds),
// floating windows (kinds 48 and 56), and the others; bringing a window forward keeps it in
// its layer. The active window is the frontmost visible window outside the floating layer:
// each change of it queues a deactivate event for the old one and an activate event for the
// new one, and highlights them. Activate events come before update events; a window's update
// event stays due until BeginUpdate/EndUpdate (or ValidRect) empties its update region.
//
// An event's 32-bit message names its window by a token: EventWindow() gives the window back.
#include <cstdint>

#include "platform/draw/draw_types.h"
#include "platform/events/events.h"

struct ControlRecord;
namespace be {
class Reader;
}

struct WindowRecord {
    CGrafPort port;  // first: a window pointer is its port
    int16_t windowKind;
    Boolean visible;
    Boolean hilited;
    Boolean goAwayFlag;
    Boolean spareFlag;  // has a zoom box
    RgnHandle strucRgn;
    RgnHandle contRgn;
    RgnHandle updateRgn;
    int16_t procID;
    Str255 title;
    ControlRecord** controlList;
    WindowRecord* nextWindow;  // the next window behind, visible or not
    PicHandle windowPic;
    int32_t refCon;
    Rect userState;  // zoomed in (global content rectangle)
    Rect stdState;   // zoomed out
    uint32_t token;  // the window in event messages
    bool zoomed;
    bool own_storage;
};
using WindowPtr = GrafPtr;
using CWindowPtr = CGrafPtr;
using WindowPeek = WindowRecord*;
using WindowRef = WindowPtr;

inline WindowPeek peek(WindowPtr w) { return reinterpret_cast<WindowPeek>(w); }

// Window definitions.
enum : int16_t {
    documentProc = 0,
    dBoxProc = 1,
    plainDBox = 2,
    altDBoxProc = 3,
    noGrowDocProc = 4,
    movableDBoxProc = 5,
    zoomDocProc = 8,
    zoomNoGrow = 12,
    rDocProc = 16,
    floatZoomProc = 48,  // a floating palette with a zoom box
    floatProc = 56,      // a floating palette
};

// Window kinds.
enum : int16_t { dialogKind = 2, userKind = 8 };

// FindWindow parts.
enum : int16_t {
    inDesk = 0,
    inMenuBar = 1,
    inSysWindow = 2,
    inContent = 3,
    inDrag = 4,
    inGrow = 5,
    inGoAway = 6,
    inZoomIn = 7,
    inZoomOut = 8,
};

// Frame sizes: the title bar above the content, the border around it.
constexpr int16_t kTitleBarHeight = 19;
constexpr int16_t kFloatTitleHeight = 13;
constexpr int16_t kGrowBoxSize = 15;

#define kFirstWindowOfClass (reinterpret_cast<WindowPtr>(-1))

// Starts the screen (width by height, the menu bar strip at the top) with no windows.
// InitWindows uses the Qt client area's size when the host runs, else 1024 by 768.
void InitWindows();
void init_screen(int16_t width, int16_t height);
// The screen follows the main window's new size: its pixels are kept where they still fit,
// every window's port is moved onto the new pixel map, the desktop region follows and every
// window is drawn again (its content through an update event).
void resize_screen(int16_t width, int16_t height);
// The screen takes the main window's size when that has changed since it last did (every
// wait for events does this too).
void apply_pending_screen_size();

WindowPtr NewCWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                     int16_t procID, WindowPtr behind, Boolean goAwayFlag, int32_t refCon);
WindowPtr NewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                    int16_t procID, WindowPtr behind, Boolean goAwayFlag, int32_t refCon);
// From a 'WIND' resource: bounds, procID, visible, goAway, refCon, title. Null when missing.
WindowPtr GetNewCWindow(int16_t windowID, void* storage, WindowPtr behind);
WindowPtr GetNewWindow(int16_t windowID, void* storage, WindowPtr behind);

// The fields a 'WIND' and a 'DLOG' resource begin with (the reader's failed() tells damage).
struct WindowTemplate {
    Rect bounds{};
    int16_t procID = 0;
    bool visible = false;
    bool goAway = false;
    int32_t refCon = 0;
};
WindowTemplate read_window_template(be::Reader& r);
void CloseWindow(WindowPtr w);    // the record stays the caller's when it gave the storage
void DisposeWindow(WindowPtr w);  // also frees the record the layer allocated

void ShowWindow(WindowPtr w);
void HideWindow(WindowPtr w);
void ShowHide(WindowPtr w, Boolean show);
void SelectWindow(WindowPtr w);
void BringToFront(WindowPtr w);
void SendBehind(WindowPtr w, WindowPtr behind);  // null: to the back of its layer
void HiliteWindow(WindowPtr w, Boolean hilite);
WindowPtr FrontWindow();  // the frontmost visible window
WindowPtr FrontNonFloatingWindow();

int16_t FindWindow(Point where, WindowPtr* w);
void MoveWindow(WindowPtr w, int16_t hGlobal, int16_t vGlobal, Boolean front);
void SizeWindow(WindowPtr w, int16_t width, int16_t height, Boolean fUpdate);
void DragWindow(WindowPtr w, Point startPt, const Rect* boundsRect);
// Tracks an outline of rgn until release; the offset moved (v high, h low), or 0x80008000
// when the mouse ended outside slopRect. axis 0 both, 1 horizontal only, 2 vertical only.
int32_t DragGrayRgn(RgnHandle rgn, Point startPt, const Rect* limitRect, const Rect* slopRect,
                    int16_t axis, void (*actionProc)());
// The new content size (height high, width low) within sizeRect's limits, 0 when unchanged.
int32_t GrowWindow(WindowPtr w, Point startPt, const Rect* sizeRect);
void ZoomWindow(WindowPtr w, int16_t partCode, Boolean front);
Boolean TrackBox(WindowPtr w, Point thePt, int16_t partCode);
Boolean TrackGoAway(WindowPtr w, Point thePt);
void DrawGrowIcon(WindowPtr w);

void SetWTitle(WindowPtr w, ConstStr255Param title);
void GetWTitle(WindowPtr w, Str255 title);
void SetWRefCon(WindowPtr w, int32_t refCon);
int32_t GetWRefCon(WindowPtr w);
int16_t GetWKind(WindowPtr w);

void BeginUpdate(WindowPtr w);
void EndUpdate(WindowPtr w);
// In the current port's local coordinates.
void InvalRect(const Rect* r);
void InvalRgn(RgnHandle rgn);
void ValidRect(const Rect* r);
void ValidRgn(RgnHandle rgn);

void CalcVis(WindowPtr w);
void CalcVisBehind(WindowPtr startWindow, RgnHandle clobberedRgn);
// Draws the window's frame and erases (and invalidates) its content within clobberedRgn.
void PaintOne(WindowPtr w, RgnHandle clobberedRgn);
void PaintBehind(WindowPtr startWindow, RgnHandle clobberedRgn);

RgnHandle GetGrayRgn();  // the desktop: the screen below the menu bar
void GetWMgrPort(GrafPtr* port);
void GetMouse(Point* where);  // local to the current port

WindowPtr EventWindow(const EventRecord& event);  // for update and activate events
uint32_t window_token(WindowPtr w);
WindowPtr window_from_token(uint32_t token);

// The screen's pixels (0x00RRGGBB), for the host and the test interface.
namespace screen {
const uint32_t* pixels();
int16_t width();
int16_t height();
int32_t row_bytes();
uint32_t pixel(Point global);  // 0 outside
}  // namespace screen

namespace windows {
void reset();  // disposes of every window and restarts the screen (tests)
}
