#pragma once
// Cursors: black-and-white 16 by 16 cursors from 'CURS' resources and colour ones from
// 'crsr', shown over the Toolbox screen by the window layer.
#include <functional>

#include "platform/draw/draw_types.h"

using Bits16 = uint16_t[16];

struct Cursor {
    Bits16 data;  // 1 bits black (where the mask is set), most significant bit leftmost
    Bits16 mask;  // 1 bits shown; data 0 with mask 1 is white
    Point hotSpot;
};
using CursPtr = Cursor*;
using CursHandle = Cursor**;

// A colour cursor: its black-and-white form and its 16 by 16 colour image.
struct CCrsr {
    Cursor bw;
    uint32_t pixels[256];  // 0x00RRGGBB, row by row
    bool has_colour;
};
using CCrsrPtr = CCrsr*;
using CCrsrHandle = CCrsr**;

enum : int16_t { iBeamCursor = 1, crossCursor = 2, plusCursor = 3, watchCursor = 4 };

extern const Cursor kArrowCursor;

// The 68-byte resource read into a handle of its own (null when missing or short).
CursHandle GetCursor(int16_t cursorID);
// The 'CURS' resource shown; false (the cursor kept) when it is missing.
bool show_cursor_resource(int16_t cursorID);
// The watch cursor (4) shown, when it is loaded.
void show_watch_cursor();
// 'crsr' with its pixel map and colour table, every offset checked (null when damaged).
CCrsrHandle GetCCursor(int16_t crsrID);
void DisposeCCursor(CCrsrHandle cursor);
void SetCursor(const Cursor* cursor);
void SetCCursor(CCrsrHandle cursor);
void InitCursor();  // the arrow, shown
void HideCursor();
void ShowCursor();
void ObscureCursor();

namespace cursors {

struct Shown {
    Cursor bw;
    uint32_t pixels[256];
    bool colour = false;
    bool visible = true;
    const void* source = nullptr;  // the Cursor or CCrsr record last set (tests ask which)
};
const Shown& current();

// The host shows the cursor: called on every change.
void set_observer(std::function<void(const Shown&)> observer);

// A colour cursor from the bytes of a 'crsr' resource (false when damaged). Exposed for tests.
bool decode_crsr(const uint8_t* data, size_t size, CCrsr* out);

void reset();

}  // namespace cursors
