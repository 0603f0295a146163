/*
 * Keeps one current port and the last drawing error, and sets up, moves and closes the port
 * records that drawing goes through. Opening a port gives it its own pixel map and two regions and
 * makes it current on success; the setters after that act on the current port and do nothing
 * without one. The map's bounds tie local coordinates to the map's memory and to global ones, so
 * SetOrigin and MovePortTo change them and the two point conversions read them. Clip changes are
 * also passed to the picture recorder.
 */
#include "platform/draw/ports.h"

#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/devices.h"
#include "platform/draw/pict_record.h"
#include "platform/draw/region_data.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"

const QDGlobals qd = {
    {{0, 0, 0, 0, 0, 0, 0, 0}},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
    {{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}},
    {{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}},
};

namespace {

struct PortState {
    GrafPtr current = nullptr;
    OSErr error = noErr;
};
PortState ports;

constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

}  // namespace

// The default covers blackColor as well as unknown values, so a bad colour number draws in black.
RGBColor old_colour_rgb(int32_t c) {
    switch (c) {
        case whiteColor: return kWhite;
        case redColor: return RGBColor{0xFFFF, 0, 0};
        case greenColor: return RGBColor{0, 0xFFFF, 0};
        case blueColor: return RGBColor{0, 0, 0xFFFF};
        case cyanColor: return RGBColor{0, 0xFFFF, 0xFFFF};
        case magentaColor: return RGBColor{0xFFFF, 0, 0xFFFF};
        case yellowColor: return RGBColor{0xFFFF, 0xFFFF, 0};
        default: return kBlack;
    }
}

namespace {

// Overwrites the whole record without releasing handles it held, so a port that is still open
// needs ClosePort first.
void open_port(GrafPtr port, bool colour) {
    *port = GrafPort{};
    // The version is the one thing that differs between the two kinds of port opened here.
    port->portVersion = int16_t(colour ? 0xC000 : 0);
    ports.error = noErr;
    port->portPixMap = NewPixMap();
    GDHandle main = GetMainDevice();
    if (port->portPixMap && main && (*main)->gdPMap) CopyPixMap((*main)->gdPMap, port->portPixMap);
    port->visRgn = NewRgn();
    port->clipRgn = NewRgn();
    // ClosePort releases whichever parts were made and nulls the fields, so the caller is not left
    // with dangling handles.
    if (!port->portPixMap || !port->visRgn || !port->clipRgn) {
        ClosePort(port);
        ports.error = memFullErr;
        return;
    }
    port->portRect = (*port->portPixMap)->bounds;
    // 65534 pixels each way; port_clip_area cuts this down to the map's bounds at drawing time.
    SetRectRgn(port->visRgn, -32767, -32767, 32767, 32767);
    SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
    port->bkPat = qd.white;
    port->pnPat = qd.black;
    port->fillPat = qd.black;
    port->pnSize = Point{1, 1};
    port->pnMode = patCopy;
    port->txMode = srcOr;
    port->rgbFgColor = kBlack;
    port->rgbBkColor = kWhite;
    port->fgColor = blackColor;
    port->bkColor = whiteColor;
    // Set last, so a port that failed to open does not become current.
    ports.current = port;
}

}  // namespace

void InitGraf() {
    reset_picture_recording();
    reset_region_recording();
    reset_poly_recording();
    // The current port is forgotten, not closed: its regions and map still belong to whoever
    // opened it.
    ports = PortState{};
    reset_devices();
}

OSErr QDError() { return ports.error; }
void set_qd_error(OSErr err) { ports.error = err; }

void OpenPort(GrafPtr port) {
    if (port) open_port(port, false);
}

void OpenCPort(CGrafPtr port) {
    if (port) open_port(port, true);
}

void ClosePort(GrafPtr port) {
    if (!port) return;
    DisposeRgn(port->visRgn);
    DisposeRgn(port->clipRgn);
    DisposePixMap(port->portPixMap);
    // With null handles, rgn_px and port_view refuse the closed port instead of following freed
    // memory.
    port->visRgn = port->clipRgn = nullptr;
    port->portPixMap = nullptr;
    if (ports.current == port) ports.current = nullptr;
}

void CloseCPort(CGrafPtr port) { ClosePort(port); }

void SetPort(GrafPtr port) { ports.current = port; }
void GetPort(GrafPtr* port) {
    if (port) *port = ports.current;
}
GrafPtr current_port() { return ports.current; }

// portRect, the map's bounds and visRgn shift by the same amount, so the port stays over the same
// pixels under new numbers. With both left edges at 0, SetOrigin(10, 0) makes them 10, and local
// column 10 is now the map's column 0.
void SetOrigin(int16_t h, int16_t v) {
    GrafPtr p = ports.current;
    if (!p) return;
    int16_t dh = int16_t(h - p->portRect.left), dv = int16_t(v - p->portRect.top);
    OffsetRect(&p->portRect, dh, dv);
    if (p->portPixMap && *p->portPixMap) OffsetRect(&(*p->portPixMap)->bounds, dh, dv);
    OffsetRgn(p->visRgn, dh, dv);
}

// The map and both regions keep their size, so enlarging portRect does not by itself open more
// pixels to drawing.
void PortSize(int16_t width, int16_t height) {
    GrafPtr p = ports.current;
    if (!p) return;
    p->portRect.right = int16_t(p->portRect.left + width);
    p->portRect.bottom = int16_t(p->portRect.top + height);
}

// Slides the map's bounds under a fixed portRect. With portRect.left 0 and leftGlobal 100,
// bounds.left becomes -100, and LocalToGlobal then turns local 0 into 0 - (-100) = 100.
void MovePortTo(int16_t leftGlobal, int16_t topGlobal) {
    GrafPtr p = ports.current;
    if (!p || !p->portPixMap || !*p->portPixMap) return;
    Rect& b = (*p->portPixMap)->bounds;
    // The size is taken first because b refers to the live bounds, which the next lines overwrite.
    int16_t w = int16_t(b.right - b.left), hgt = int16_t(b.bottom - b.top);
    b.left = int16_t(p->portRect.left - leftGlobal);
    b.top = int16_t(p->portRect.top - topGlobal);
    b.right = int16_t(b.left + w);
    b.bottom = int16_t(b.top + hgt);
}

// The map being replaced is not released, so a caller who wants it back must save its handle
// beforehand.
void SetPortPix(PixMapHandle pm) {
    if (ports.current) ports.current->portPixMap = pm;
}

void SetPortBits(const BitMap* bits) {
    GrafPtr p = ports.current;
    if (!p || !bits) return;
    if (!p->portPixMap) {
        p->portPixMap = NewPixMap();
        if (!p->portPixMap) {
            ports.error = memFullErr;
            return;
        }
    }
    if (!*p->portPixMap) return;
    PixMap* own = *p->portPixMap;
    if (is_pixmap(*bits)) {
        const PixMap* src = static_cast<const PixMap*>(bits);
        // The record copy below overwrites pmTable, so the port's own table is remembered here.
        CTabHandle keep = own->pmTable;
        CTabHandle copy = nullptr;
        if (src->pmTable && *src->pmTable) {
            Handle h = reinterpret_cast<Handle>(src->pmTable);
            // HandToHand puts a duplicate's handle in h; the port can later dispose of that
            // without touching the source's table.
            if (HandToHand(&h) == noErr) copy = reinterpret_cast<CTabHandle>(h);
        }
        *own = *src;
        // If the source has no table or duplicating it failed, the port goes on with its old one.
        own->pmTable = copy ? copy : keep;
        if (copy && keep) DisposeCTable(keep);
    } else {
        own->baseAddr = bits->baseAddr;
        own->rowBytes = bits->rowBytes;
        own->bounds = bits->bounds;
        own->pixelType = kIndexedPixels;
        own->pixelSize = 1;
        own->cmpCount = 1;
        own->cmpSize = 1;
    }
}

// Points at the port's own map record, not a copy, so it is good only while the port's map exists.
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
    if (!port || !port->portPixMap || !*port->portPixMap) return nullptr;
    const PixMap* pm = *port->portPixMap;
    return pm;
}

void ClipRect(const Rect* r) {
    if (!ports.current || !r) return;
    RectRgn(ports.current->clipRgn, r);
    record_clip();
}

void GetClip(RgnHandle rgn) {
    if (ports.current) CopyRgn(ports.current->clipRgn, rgn);
}

void SetClip(RgnHandle rgn) {
    if (!ports.current) return;
    CopyRgn(rgn, ports.current->clipRgn);
    record_clip();
}

void GlobalToLocal(Point* pt) {
    GrafPtr p = ports.current;
    if (!p || !pt || !p->portPixMap || !*p->portPixMap) return;
    // bounds.left and bounds.top are the local coordinates of global (0, 0): with bounds.left
    // -100, global 100 becomes local 0.
    const Rect& b = (*p->portPixMap)->bounds;
    pt->h = int16_t(pt->h + b.left);
    pt->v = int16_t(pt->v + b.top);
}

void LocalToGlobal(Point* pt) {
    GrafPtr p = ports.current;
    if (!p || !pt || !p->portPixMap || !*p->portPixMap) return;
    const Rect& b = (*p->portPixMap)->bounds;
    pt->h = int16_t(pt->h - b.left);
    pt->v = int16_t(pt->v - b.top);
}

void RGBForeColor(const RGBColor* c) {
    if (ports.current && c) ports.current->rgbFgColor = *c;
}
void RGBBackColor(const RGBColor* c) {
    if (ports.current && c) ports.current->rgbBkColor = *c;
}
void GetForeColor(RGBColor* c) {
    if (c) *c = ports.current ? ports.current->rgbFgColor : kBlack;
}
void GetBackColor(RGBColor* c) {
    if (c) *c = ports.current ? ports.current->rgbBkColor : kWhite;
}
// Sets both the old colour number and its RGB value; fill_shape reads the RGB one. RGBForeColor
// leaves the number as it was.
void ForeColor(int32_t colour) {
    if (!ports.current) return;
    ports.current->fgColor = colour;
    ports.current->rgbFgColor = old_colour_rgb(colour);
}
void BackColor(int32_t colour) {
    if (!ports.current) return;
    ports.current->bkColor = colour;
    ports.current->rgbBkColor = old_colour_rgb(colour);
}
void BackPat(const Pattern* pat) {
    if (ports.current && pat) ports.current->bkPat = *pat;
}
