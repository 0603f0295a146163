#pragma once
// The drawing layer's records: colours, colour tables, bit and pixel maps, regions, ports,
// graphics devices, polygons and pictures.
//
// Coordinates are local to a port: a map's `bounds` gives the local coordinates of its top-left
// pixel, so the pixel at local (v, h) is row v - bounds.top, column h - bounds.left.
// 32-bit pixels are 0x00RRGGBB words (the top byte carries nothing and is written 0 by the
// colour-setting modes); 8-bit pixels index the map's colour table; 1-bit maps hold bits
// most significant first, a 1 bit meaning black (foreground).
#include <cstdint>

#include "platform/core/types.h"

struct RGBColor {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};

struct Pattern {
    uint8_t pat[8];
};

// Text styles for TextFace.
using Style = uint8_t;
enum : Style { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16,
               condense = 32, extend = 64 };

// Transfer modes.
enum : int16_t {
    srcCopy = 0, srcOr = 1, srcXor = 2, srcBic = 3,
    notSrcCopy = 4, notSrcOr = 5, notSrcXor = 6, notSrcBic = 7,
    patCopy = 8, patOr = 9, patXor = 10, patBic = 11,
    notPatCopy = 12, notPatOr = 13, notPatXor = 14, notPatBic = 15,
    transparent = 36,
    ditherCopy = 64
};

// The old eight colours of ForeColor and BackColor.
enum : int32_t {
    blackColor = 33, whiteColor = 30, redColor = 205, greenColor = 341, blueColor = 409,
    cyanColor = 273, magentaColor = 137, yellowColor = 69
};

struct ColorSpec {
    int16_t value;
    RGBColor rgb;
};

// A colour table: ctSize is the number of entries less one.
struct ColorTable {
    int32_t ctSeed;
    int16_t ctFlags;
    int16_t ctSize;
    ColorSpec ctTable[256];
};
using CTabPtr = ColorTable*;
using CTabHandle = ColorTable**;

// rowBytes has bit 0x8000 set for a pixel map; the low 14 bits are the row length in bytes.
struct BitMap {
    Ptr baseAddr;
    int16_t rowBytes;
    Rect bounds;
};

constexpr uint16_t kPixMapFlag = 0x8000;
inline int32_t row_bytes_of(const BitMap& m) { return int32_t(uint16_t(m.rowBytes) & 0x3FFF); }
inline bool is_pixmap(const BitMap& m) { return (uint16_t(m.rowBytes) & kPixMapFlag) != 0; }

constexpr int16_t kIndexedPixels = 0;
constexpr int16_t kDirectPixels = 16;

struct PixMap : BitMap {
    int16_t pmVersion;
    int16_t packType;
    int32_t packSize;
    Fixed hRes;
    Fixed vRes;
    int16_t pixelType;  // 0 indexed, 16 direct
    int16_t pixelSize;  // 1, 8 or 32
    int16_t cmpCount;
    int16_t cmpSize;
    int32_t planeBytes;
    CTabHandle pmTable;  // owned by the map
    int32_t pmReserved;
};
using PixMapPtr = PixMap*;
using PixMapHandle = PixMap**;

struct RegionData;  // the region's shape, private to the region module

struct Region {
    int16_t rgnSize;  // 10 for a rectangle (or an empty region), more otherwise
    Rect rgnBBox;
    RegionData* data;
};
using RgnPtr = Region*;
using RgnHandle = Region**;

struct Polygon {
    int16_t polySize;
    Rect polyBBox;
    int16_t count;    // points in polyPoints
    Point polyPoints[1];
};
using PolyPtr = Polygon*;
using PolyHandle = Polygon**;

// A picture: the stored bytes, starting with the 16-bit size and the frame.
struct Picture {
    int16_t picSize;
    Rect picFrame;
};
using PicHandle = Handle;

struct PenState {
    Point pnLoc;
    Point pnSize;
    int16_t pnMode;
    Pattern pnPat;
};

struct FontInfo {
    int16_t ascent;
    int16_t descent;
    int16_t widMax;
    int16_t leading;
};

struct GrafPort;

// Routines a port may replace. getPicProc feeds DrawPicture the picture's bytes after the
// 10-byte header when the port has one.
struct QDProcs {
    void (*getPicProc)(void* dataPtr, int16_t byteCount);
};

struct GrafPort {
    int16_t device;
    PixMapHandle portPixMap;  // the port's own map, released with the port
    int16_t portVersion;      // 0xC000 for a colour port
    Rect portRect;
    RgnHandle visRgn;
    RgnHandle clipRgn;
    Pattern bkPat;
    Pattern pnPat;
    Pattern fillPat;
    Point pnLoc;
    Point pnSize;
    int16_t pnMode;
    int16_t pnVis;  // 0 shown, negative hidden
    int16_t txFont;
    Style txFace;
    int16_t txMode;
    int16_t txSize;
    Fixed spExtra;
    RGBColor rgbFgColor;
    RGBColor rgbBkColor;
    int32_t fgColor;
    int32_t bkColor;
    QDProcs* grafProcs;
    int32_t refCon;
};
using GrafPtr = GrafPort*;
using CGrafPort = GrafPort;
using CGrafPtr = GrafPort*;

struct GDevice {
    int16_t gdRefNum;
    int16_t gdID;
    int16_t gdType;  // 0 indexed, 2 direct
    PixMapHandle gdPMap;
    int32_t gdRefCon;
    GDevice** gdNextGD;
    Rect gdRect;
    int32_t gdMode;
};
using GDPtr = GDevice*;
using GDHandle = GDevice**;
