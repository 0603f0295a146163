#pragma once
// Graphics ports: the current port, its origin, clipping and colours.
//
// A port draws into its own pixel map (portPixMap). OpenPort and OpenCPort make a port over
// a copy of the main device's map with portRect its bounds, a wide-open clip region and a
// wide-open visible region: offscreen ports clip only to their map's bounds and their clip
// region; the window layer narrows a window port's visRgn. Black on white, the pen at (0, 0),
// 1 by 1, patCopy, black pattern; text font 0, size 0 (12), plain, srcOr.
// A failure to get memory leaves QDError() at memFullErr and the port unusable (its regions
// null); ClosePort is still safe then.
#include "platform/draw/draw_types.h"

struct QDGlobals {
    Pattern white;
    Pattern black;
    Pattern gray;
    Pattern ltGray;
    Pattern dkGray;
};
extern const QDGlobals qd;

// Starts (or restarts) the drawing layer: no current port, a fresh device list.
void InitGraf();
OSErr QDError();  // the result of the last drawing call that can fail

// A port record is sizeof(GrafPort) bytes (more than the Toolbox's 108): allocate it as such.
void OpenPort(GrafPtr port);
void ClosePort(GrafPtr port);  // releases the port's regions and map, never its record
void OpenCPort(CGrafPtr port);
void CloseCPort(CGrafPtr port);

void SetPort(GrafPtr port);
void GetPort(GrafPtr* port);
GrafPtr current_port();  // the same as GetPort

// Moves the local coordinate system so portRect's top left is (h, v); the visible region
// and the map's bounds move with it, the clip region stays.
void SetOrigin(int16_t h, int16_t v);
void PortSize(int16_t width, int16_t height);
void MovePortTo(int16_t leftGlobal, int16_t topGlobal);
// The port draws into the given bits from now on: a bit map, or a pixel map (whose fields
// and a copy of whose colour table the port's own map takes; a port whose portPixMap was
// released and set to null gets a new map of its own first).
void SetPortBits(const BitMap* bits);
// The port draws into pm itself from now on (ClosePort disposes of portPixMap: a caller that
// keeps pm sets portPixMap to null before closing).
void SetPortPix(PixMapHandle pm);
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);

void ClipRect(const Rect* r);
void GetClip(RgnHandle rgn);  // copies the clip region into rgn
void SetClip(RgnHandle rgn);  // copies rgn into the clip region

void GlobalToLocal(Point* pt);
void LocalToGlobal(Point* pt);

void RGBForeColor(const RGBColor* c);
void RGBBackColor(const RGBColor* c);
void GetForeColor(RGBColor* c);
void GetBackColor(RGBColor* c);
void ForeColor(int32_t colour);  // blackColor, whiteColor, redColor ...
RGBColor old_colour_rgb(int32_t colour);  // the colour ForeColor gives for one of those
void BackColor(int32_t colour);
void BackPat(const Pattern* pat);

// For the drawing modules.
void set_qd_error(OSErr err);
