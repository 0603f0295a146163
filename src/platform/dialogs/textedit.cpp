/*
 * Runs a one-line edit field held in a TERec. Edits copy the text out of its handle, build the new
 * text, store it back, collapse the selection to a caret and redraw the whole field; typing, cut,
 * paste, delete and insert all take that path through replace_selection. Selection ends are byte
 * offsets into the text. Copied text goes both to a private string and to the clipboard, and paste
 * prefers the clipboard. Drawing and measuring run inside in_port, because they depend on the
 * current port's font.
 */
#include "platform/dialogs/textedit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/events/scrap.h"
#include "platform/time/ticks.h"

namespace {

// The string is the real scrap. The handle is only a copy for callers, made on first request and
// owned here until reset.
struct TEState {
    std::string scrap;
    Handle scrap_handle = nullptr;
};

TEState& st() {
    static TEState s;
    return s;
}

bool valid(TEHandle te) { return te && *te; }

// The length comes from the handle and not from teLength, since an owner sharing the handle may
// have resized it. Working on a copy also keeps later steps independent of where the handle's
// block lies.
std::string text_of(TEHandle te) {
    TERec& r = **te;
    if (!r.hText || !*r.hText) return {};
    Size n = GetHandleSize(r.hText);
    return std::string(*r.hText, size_t(std::max<Size>(n, 0)));
}

bool store(TEHandle te, const std::string& text) {
    TERec& r = **te;
    if (!r.hText) return false;
    SetHandleSize(r.hText, Size(text.size()));
    // After a failed resize teLength is left alone and false tells the caller to leave the
    // selection too. The block is dereferenced only after the resize, which may move it.
    if (MemError() != noErr) return false;
    if (!text.empty()) std::memcpy(*r.hText, text.data(), text.size());
    r.teLength = int16_t(text.size());
    return true;
}

// Draws in the record's port with its font; the port is restored after.
template <typename Draw>
void in_port(TEHandle te, Draw draw) {
    TERec& r = **te;
    // Without a port the drawing step is not run at all, so results it would set keep their
    // starting values. The font settings stay in the record's port; only the choice of current
    // port is restored.
    if (!r.inPort) return;
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(r.inPort);
    TextFont(r.txFont);
    TextSize(r.txSize);
    TextFace(normal);
    draw();
    SetPort(saved);
}

// Measures the current port's font, so it must be called within in_port.
int16_t baseline(const TERec& r) {
    FontInfo fi;
    GetFontInfo(&fi);
    return int16_t(r.destRect.top + fi.ascent);
}

// Gives the horizontal position of the caret before the byte at offset. With destRect.left 10 and
// a first three bytes 21 wide, offset 3 gives 31.
int16_t x_of(TEHandle te, const std::string& text, int16_t offset) {
    offset = int16_t(std::clamp<int32_t>(offset, 0, int32_t(text.size())));
    return int16_t((**te).destRect.left + TextWidth(text.data(), 0, offset));
}

void redraw(TEHandle te) {
    in_port(te, [&] {
        TERec& r = **te;
        std::string text = text_of(te);
        RgnHandle old_clip = NewRgn();
        GetClip(old_clip);
        ClipRect(&r.viewRect);
        // The old picture must go first: the selection is shown by inverting, and inverting over
        // an already inverted area would turn it back.
        EraseRect(&r.viewRect);
        RGBColor black{0, 0, 0};
        RGBForeColor(&black);
        TextMode(srcOr);
        MoveTo(r.destRect.left, baseline(r));
        DrawText(text.data(), 0, int16_t(text.size()));
        if (r.active) {
            FontInfo fi;
            GetFontInfo(&fi);
            int16_t top = r.destRect.top, bottom = int16_t(r.destRect.top + fi.ascent + fi.descent);
            if (r.selStart != r.selEnd) {
                Rect sel{top, x_of(te, text, r.selStart), bottom, x_of(te, text, r.selEnd)};
                InvertRect(&sel);
            } else if (r.caretShown) {
                int16_t x = x_of(te, text, r.selStart);
                PenNormal();
                MoveTo(x, top);
                // The line includes its end point, hence the 1. With top 10, ascent 9 and descent
                // 3, bottom is 22 and the caret covers rows 10 to 21, the same rows as an inverted
                // selection.
                LineTo(x, int16_t(bottom - 1));
            }
        }
        SetClip(old_clip);
        DisposeRgn(old_clip);
    });
}

// Puts new text in place of the selection and leaves the caret after it. In "hello" with 1 to 3
// selected, "a" gives "halo" and the caret at 2. Both ends are limited to the present text, which
// may have become shorter through a shared handle. If the result is too long or cannot be stored,
// text and selection stay unchanged.
void replace_selection(TEHandle te, const std::string& with) {
    TERec& r = **te;
    std::string text = text_of(te);
    size_t a = size_t(std::min(r.selStart, r.selEnd)), b = size_t(std::max(r.selStart, r.selEnd));
    a = std::min(a, text.size());
    b = std::min(b, text.size());
    std::string next = text.substr(0, a) + with + text.substr(b);
    if (next.size() > size_t(kTEMaxLength)) return;  // too long: the text stays as it was
    if (!store(te, next)) return;
    r.selStart = r.selEnd = int16_t(a + with.size());
    // Showing the caret and restarting its time keeps it from blinking off right after an edit.
    r.caretShown = true;
    r.caretTime = TickCount();
    redraw(te);
}

void set_scrap(const std::string& s) {
    auto& st_ = st();
    st_.scrap = s;
    // PutScrap adds to what is on the clipboard, so older contents have to be emptied first.
    ZeroScrap();
    PutScrap(int32_t(s.size()), four_cc("TEXT"), s.data());
}

}  // namespace

TEHandle TENew(const Rect* destRect, const Rect* viewRect) {
    if (!destRect || !viewRect) return nullptr;
    // The cleared block gives an inactive record with its selection at 0.
    auto te = reinterpret_cast<TEHandle>(NewHandleClear(Size(sizeof(TERec))));
    if (!te) return nullptr;
    Handle text = NewHandle(0);
    if (!text) {
        DisposeHandle(reinterpret_cast<Handle>(te));
        return nullptr;
    }
    TERec& r = **te;
    r.destRect = *destRect;
    r.viewRect = *viewRect;
    r.hText = text;
    r.ownsText = true;
    GetPort(&r.inPort);
    r.txFont = r.inPort ? r.inPort->txFont : 0;
    // A port text size of 0, or no port, gives 12.
    r.txSize = r.inPort && r.inPort->txSize ? r.inPort->txSize : 12;
    return te;
}

void TEDispose(TEHandle te) {
    if (!valid(te)) return;
    // Text taken over with TEUseText still belongs to its owner and is left alone.
    if ((**te).ownsText) DisposeHandle((**te).hText);
    DisposeHandle(reinterpret_cast<Handle>(te));
}

void TEUseText(Handle text, TEHandle te) {
    if (!valid(te) || !text) return;
    TERec& r = **te;
    // Handing the record its own handle must not dispose it, or hText would point to freed memory.
    // From here on the caller has to dispose the text.
    if (r.ownsText && r.hText != text) DisposeHandle(r.hText);
    r.hText = text;
    r.ownsText = false;
    r.teLength = int16_t(std::min<Size>(GetHandleSize(text), kTEMaxLength));
    r.selStart = r.selEnd = r.teLength;
}

// Replaces the whole text and puts the caret at its end, without drawing; the caller redraws. A
// null pointer empties the field whatever the length.
void TESetText(const void* text, int32_t length, TEHandle te) {
    if (!valid(te) || length < 0) return;
    length = std::min<int32_t>(length, kTEMaxLength);
    std::string s(static_cast<const char*>(text), size_t(text ? length : 0));
    if (!store(te, s)) return;
    (**te).selStart = (**te).selEnd = int16_t(s.size());
}

Handle TEGetText(TEHandle te) { return valid(te) ? (**te).hText : nullptr; }

void TESetSelect(int32_t selStart, int32_t selEnd, TEHandle te) {
    if (!valid(te)) return;
    TERec& r = **te;
    int32_t len = int32_t(text_of(te).size());
    // Limiting comes before narrowing to 16 bits, so any large end means the end of the text: 0 to
    // 100000 over five bytes selects 0 to 5.
    r.selStart = int16_t(std::clamp<int32_t>(selStart, 0, len));
    r.selEnd = int16_t(std::clamp<int32_t>(selEnd, 0, len));
    if (r.selStart > r.selEnd) std::swap(r.selStart, r.selEnd);
    if (r.active) redraw(te);
}

void TEKey(int16_t key, TEHandle te) {
    if (!valid(te)) return;
    TERec& r = **te;
    uint8_t ch = uint8_t(key);
    int16_t len = int16_t(text_of(te).size());
    switch (ch) {
    case 8:  // backspace
        // A bare caret is widened by one byte so that the common replacement deletes it: caret 3
        // becomes selection 2 to 3, then caret 2. At the start of the text nothing is removed.
        if (r.selStart == r.selEnd && r.selStart > 0) --r.selStart;
        replace_selection(te, "");
        break;
    case 127:  // forward delete
        if (r.selStart == r.selEnd && r.selEnd < len) ++r.selEnd;
        replace_selection(te, "");
        break;
    case 28:  // left
        // With a range selected, the arrow only collapses it to its left end; a bare caret moves
        // one byte and stops at 0.
        r.selStart = r.selEnd = int16_t(r.selStart == r.selEnd ? std::max(0, r.selStart - 1) : r.selStart);
        redraw(te);
        break;
    case 29:  // right
        r.selStart = r.selEnd = int16_t(r.selStart == r.selEnd ? std::min<int>(len, r.selEnd + 1) : r.selEnd);
        redraw(te);
        break;
    case 30:
    case 31:
    case 13:
    case 3:
    case 9:
    case 27:
        break;  // one line: no vertical moves, no line breaks
    default:
        if (ch >= 32) replace_selection(te, std::string(1, char(ch)));
    }
}

void TEClick(Point local, Boolean extend, TEHandle te) {
    if (!valid(te)) return;
    std::string text = text_of(te);
    int16_t at = 0;
    in_port(te, [&] {
        // The offset whose caret position lies nearest the click.
        int16_t best = 0, best_dist = 32767;
        // Runs up to and including the text's length, so the place after the last byte can be hit.
        // The strict comparison gives a tie to the earlier offset: with carets at 10 and 18, a
        // click at 14 picks the first.
        for (int16_t i = 0; i <= int16_t(text.size()); ++i) {
            int16_t d = int16_t(std::abs(x_of(te, text, i) - local.h));
            if (d < best_dist) {
                best = i;
                best_dist = d;
            }
        }
        at = best;
    });
    TERec& r = **te;
    // With 2 to 6 selected, a click at 9 keeps 2 as the anchor and gives 2 to 9; a click at 3
    // keeps 6 and gives 3 to 6.
    if (extend) {
        // Extends from the end of the selection farther from the click.
        int16_t anchor = (std::abs(at - r.selStart) > std::abs(at - r.selEnd)) ? r.selStart : r.selEnd;
        r.selStart = std::min(anchor, at);
        r.selEnd = std::max(anchor, at);
    } else {
        r.selStart = r.selEnd = at;
    }
    // A drag extends the selection.
    while (WaitMouseUp()) {
        uint32_t t;
        Delay(1, &t);
    }
    r.caretShown = true;
    r.caretTime = TickCount();
    redraw(te);
}

void TEActivate(TEHandle te) {
    if (!valid(te)) return;
    (**te).active = true;
    (**te).caretShown = true;
    (**te).caretTime = TickCount();
    redraw(te);
}

// The selection itself is kept, so activating the field again shows it as before.
void TEDeactivate(TEHandle te) {
    if (!valid(te)) return;
    (**te).active = false;
    redraw(te);
}

void TEIdle(TEHandle te) {
    if (!valid(te) || !(**te).active) return;
    TERec& r = **te;
    if (TickCount() - r.caretTime >= GetCaretTime()) {
        r.caretShown = !r.caretShown;
        r.caretTime = TickCount();
        // A selected range shows no caret, so the flag flips without a needless redraw.
        if (r.selStart == r.selEnd) redraw(te);
    }
}

void TEUpdate(const Rect*, TEHandle te) {
    if (valid(te)) redraw(te);
}

void TECopy(TEHandle te) {
    if (!valid(te)) return;
    TERec& r = **te;
    std::string text = text_of(te);
    // The text may have been shortened through its handle since the selection was made.
    size_t a = std::min(size_t(std::max<int16_t>(r.selStart, 0)), text.size());
    // Negative offsets are raised to 0 before the conversion, which would otherwise make them
    // huge.
    size_t b = std::min(size_t(std::max<int16_t>(r.selEnd, 0)), text.size());
    // Copying an empty selection leaves scrap and clipboard as they were.
    if (a >= b) return;
    set_scrap(text.substr(a, b - a));
}

void TECut(TEHandle te) {
    if (!valid(te) || (**te).selStart == (**te).selEnd) return;
    // The copy has to come first, since the replacement removes the text and collapses the
    // selection.
    TECopy(te);
    replace_selection(te, "");
}

void TEPaste(TEHandle te) {
    if (!valid(te)) return;
    // The clipboard's text when there is some, else what the last cut or copy kept.
    Handle h = NewHandle(0);
    int32_t offset = 0;
    std::string s = st().scrap;
    if (h) {
        int32_t n = GetScrap(h, four_cc("TEXT"), &offset);
        // A missing or empty clipboard text, or an error, leaves the private scrap in s.
        if (n > 0) s.assign(*h, size_t(n));
        DisposeHandle(h);
    }
    // One line: a line break ends what is pasted.
    size_t cut = s.find_first_of("\r\n");
    // "ab" followed by a line break and "cd" pastes "ab". Text that starts with a break pastes
    // nothing but still deletes the selection.
    if (cut != std::string::npos) s.resize(cut);
    replace_selection(te, s);
}

void TEDelete(TEHandle te) {
    if (valid(te)) replace_selection(te, "");
}

void TEInsert(const void* text, int32_t length, TEHandle te) {
    if (!valid(te) || !text || length <= 0) return;
    TERec& r = **te;
    // Collapsing the selection to its start makes the text go in without replacing anything: with
    // 1 to 3 of "hello" selected, "X" gives "hXello" and the caret at 2.
    r.selEnd = r.selStart;
    replace_selection(te, std::string(static_cast<const char*>(text), size_t(length)));
}

// Refills the same handle from the string at each call, so a caller must not dispose it, and
// changes made in it never reach a paste.
Handle TEScrapHandle() {
    auto& s = st();
    if (!s.scrap_handle) s.scrap_handle = NewHandle(0);
    if (s.scrap_handle) {
        SetHandleSize(s.scrap_handle, Size(s.scrap.size()));
        if (MemError() == noErr && !s.scrap.empty()) std::memcpy(*s.scrap_handle, s.scrap.data(), s.scrap.size());
    }
    return s.scrap_handle;
}

int32_t TEGetScrapLength() { return int32_t(st().scrap.size()); }

namespace textedit {
void reset() {
    st().scrap.clear();
    DisposeHandle(st().scrap_handle);
    st().scrap_handle = nullptr;
}
}  // namespace textedit
