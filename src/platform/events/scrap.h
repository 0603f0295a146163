#pragma once
// The Scrap Manager: the clipboard as typed entries ('TEXT', 'PICT', the program's own types).
//
// The desk scrap is the program's; the window layer keeps 'TEXT' in step with the system
// clipboard (the host's clipboard hooks), and the program's clipboard conversion hook is
// called with its selectors around that.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

struct ScrapStuff {
    int32_t scrapSize;
    Handle scrapHandle;  // the entries: type (4), length (4), data padded to even, big-endian
    int16_t scrapCount;  // changes with every ZeroScrap
    int16_t scrapState;
};
using PScrapStuff = ScrapStuff*;

enum : OSErr { noScrapErr = -100, noTypeErr = -102 };

PScrapStuff InfoScrap();
int32_t ZeroScrap();
int32_t PutScrap(int32_t length, ResType type, const void* source);
// The entry of `type` into hDest (resized); its length, or noTypeErr. *offset gets where the
// entry's data starts in the scrap.
int32_t GetScrap(Handle hDest, ResType type, int32_t* offset);
int32_t UnloadScrap();
int32_t LoadScrap();

// The program's clipboard conversion: 0 take the clipboard in, 1 put the program's out,
// 2 size, 3 suspend, 4 resume.
using ClipboardHook = int32_t (*)(int16_t selector);
void SetClipboardHook(ClipboardHook hook);

namespace scrap {

// The system clipboard's side, set by the host (null: no system clipboard). Images travel
// as device-independent bitmaps: the 40-byte BITMAPINFOHEADER, any colour table, the rows.
struct SystemClipboard {
    std::string (*get_text)() = nullptr;
    void (*set_text)(const std::string& text) = nullptr;
    bool (*get_dib)(std::vector<uint8_t>* dib) = nullptr;  // false: no image
    void (*set_dib)(const std::vector<uint8_t>& dib) = nullptr;
};
// The 'PICT' entry of a DIB: a 10-byte header (u16 total size, low 16 bits; i16 0, 0;
// i16 height, width) before it. Width and height come from the header; false when the DIB is
// shorter than its header.
bool pict_from_dib(const std::vector<uint8_t>& dib, std::vector<uint8_t>* pict);
void set_system_clipboard(const SystemClipboard& clipboard);

// The system clipboard changed (another program copied): its text becomes the scrap and the
// program's hook takes it in (selector 0).
void system_clipboard_changed();
// The program goes to the background (the scrap is put out, selector 1, then 3) or comes back
// (selector 4).
void suspend();
void resume();

void reset();  // empties the scrap and releases its handle (tests)

}  // namespace scrap
