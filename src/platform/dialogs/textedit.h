#pragma once
// A small TextEdit for edit-text fields: one line of text in a rectangle, typing, selection
// (click, shift-click, arrows), cut, copy and paste, a blinking caret.
//
// The text lives in a handle (hText) that may be shared with its owner: a dialog's edit item
// keeps the same handle as its text.
#include "platform/draw/draw_types.h"

struct TERec {
    Rect destRect;
    Rect viewRect;
    int16_t selStart;
    int16_t selEnd;
    int16_t teLength;
    Handle hText;
    bool ownsText;
    bool active;
    bool caretShown;
    uint32_t caretTime;
    GrafPtr inPort;
    int16_t txFont;
    int16_t txSize;
};
using TEPtr = TERec*;
using TEHandle = TERec**;

constexpr int16_t kTEMaxLength = 32000;

// In the current port.
TEHandle TENew(const Rect* destRect, const Rect* viewRect);
void TEDispose(TEHandle te);
// Makes `text` (a handle the caller keeps) the record's text; the selection goes to its end.
void TEUseText(Handle text, TEHandle te);
void TESetText(const void* text, int32_t length, TEHandle te);
Handle TEGetText(TEHandle te);
void TESetSelect(int32_t selStart, int32_t selEnd, TEHandle te);  // clamped to the text
void TEKey(int16_t key, TEHandle te);
void TEClick(Point local, Boolean extend, TEHandle te);
void TEActivate(TEHandle te);
void TEDeactivate(TEHandle te);
void TEIdle(TEHandle te);
void TEUpdate(const Rect* rUpdate, TEHandle te);
void TECut(TEHandle te);
void TECopy(TEHandle te);
void TEPaste(TEHandle te);
void TEDelete(TEHandle te);
void TEInsert(const void* text, int32_t length, TEHandle te);

// The TextEdit scrap (what cut and copy keep, what paste inserts); also kept on the
// clipboard as 'TEXT'.
Handle TEScrapHandle();
int32_t TEGetScrapLength();

namespace textedit {
void reset();  // empties the scrap (tests)
}
