#pragma once
// The Toolbox-style basic types every caller of the platform layer uses.
#include <cstddef>
#include <cstdint>

using SInt8 = int8_t;
using UInt8 = uint8_t;
using SInt16 = int16_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using Boolean = bool;
using OSErr = int16_t;
using OSStatus = int32_t;
using OSType = uint32_t;
using ResType = uint32_t;
using Fixed = int32_t;  // 16.16
using Fract = int32_t;  // 2.30
using Size = int32_t;
using Ptr = char*;
using Handle = Ptr*;
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using StringHandle = unsigned char**;
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str32 = unsigned char[33];
using Str31 = unsigned char[32];
using ConstStr255Param = const unsigned char*;

struct Point {
    int16_t v;
    int16_t h;
};

struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

inline bool operator==(const Point& a, const Point& b) { return a.v == b.v && a.h == b.h; }
inline bool operator==(const Rect& a, const Rect& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// A four-character code from its text, first character in the high byte: four_cc("PTRP").
constexpr OSType four_cc(const char (&s)[5]) {
    return (OSType(uint8_t(s[0])) << 24) | (OSType(uint8_t(s[1])) << 16) |
           (OSType(uint8_t(s[2])) << 8) | OSType(uint8_t(s[3]));
}

// File permissions, of the File Manager's opens and of OpenRFPerm.
enum : SInt8 {
    fsCurPerm = 0,
    fsRdPerm = 1,
    fsWrPerm = 2,
    fsRdWrPerm = 3,
    fsRdWrShPerm = 4,
};

// Result codes the system tests.
enum : OSErr {
    noErr = 0,
    eofErr = -39,        // end of file
    posErr = -40,        // position before the start of a file
    tmfoErr = -42,       // too many files open
    fnfErr = -43,        // file not found
    wPrErr = -44,        // volume locked
    fLckdErr = -45,      // file locked
    dupFNErr = -48,      // file already exists
    opWrErr = -49,       // file already open for writing
    paramErr = -50,
    rfNumErr = -51,      // bad file or resource file reference number
    permErr = -54,       // permission denied
    dirFulErr = -33,
    dskFulErr = -34,     // disk full
    nsvErr = -35,        // no such volume
    ioErr = -36,
    bdNamErr = -37,
    fnOpnErr = -38,      // file not open
    dirNFErr = -120,     // folder not found
    memFullErr = -108,
    nilHandleErr = -109,
    memWZErr = -111,     // a block already freed
    memLockedErr = -117,
    resNotFound = -192,
    resFNotFound = -193,
    addResFailed = -194,
    rmvResFailed = -196,
    mapReadErr = -199,   // the resource map is damaged
    resAttrErr = -198,
    badResFileErr = -200 // the resource file is damaged (the layer's own code)
};
