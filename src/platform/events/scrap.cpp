/*
 * Keeps the clipboard as a list of typed entries and mirrors that list into one handle in the
 * classic layout. ZeroScrap and PutScrap change the list and then rebuild the handle; GetScrap
 * reads the list, so bytes written straight into the handle do not reach it. Text and pictures go
 * out to the system clipboard as they are put, and system_clipboard_changed brings them in through
 * the same two calls. The functions share one static state, without locking.
 */
#include "platform/events/scrap.h"

#include <cstring>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"

namespace {

struct Entry {
    ResType type;
    std::vector<uint8_t> data;
};

struct ScrapState {
    std::vector<Entry> entries;
    ScrapStuff info{0, nullptr, 0, 1};
    ClipboardHook hook = nullptr;
    scrap::SystemClipboard system;
    // Set while system_clipboard_changed fills the scrap, so that PutScrap does not send the same
    // data straight back out.
    bool importing = false;
};

ScrapState& st() {
    static ScrapState s;
    return s;
}

// The scrap handle holds the entries in the classic layout, big-endian.
void rebuild_handle() {
    auto& s = st();
    std::vector<uint8_t> bytes;
    be::Appender a(bytes);
    for (const auto& e : s.entries) {
        a.u32(e.type);
        a.u32(uint32_t(e.data.size()));
        a.bytes(e.data.data(), e.data.size());
        // Odd data gets a pad byte, but the stored length stays the true one: 5 bytes of text take
        // 8 + 6 = 14.
        if (e.data.size() & 1) a.u8(0);
    }
    if (!s.info.scrapHandle) s.info.scrapHandle = NewHandle(0);
    if (!s.info.scrapHandle) return;
    SetHandleSize(s.info.scrapHandle, Size(bytes.size()));
    if (MemError() != noErr) return;
    if (!bytes.empty()) std::memcpy(*s.info.scrapHandle, bytes.data(), bytes.size());
    s.info.scrapSize = int32_t(bytes.size());
}

}  // namespace

PScrapStuff InfoScrap() {
    if (!st().info.scrapHandle) rebuild_handle();
    return &st().info;
}

int32_t ZeroScrap() {
    auto& s = st();
    s.entries.clear();
    ++s.info.scrapCount;
    rebuild_handle();
    return noErr;
}

int32_t PutScrap(int32_t length, ResType type, const void* source) {
    if (length < 0 || (length > 0 && !source)) return paramErr;
    auto& s = st();
    Entry e;
    e.type = type;
    e.data.assign(static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + length);
    // Appended without looking for an earlier entry of the same type. GetScrap returns the first
    // match, so replacing an entry needs ZeroScrap first.
    s.entries.push_back(std::move(e));
    rebuild_handle();
    if (type == four_cc("TEXT") && s.system.set_text && !s.importing)
        s.system.set_text(std::string(static_cast<const char*>(source), size_t(length)));
    // A picture goes out as the DIB behind its 10-byte header.
    if (type == four_cc("PICT") && s.system.set_dib && !s.importing && length > 10) {
        const auto* b = static_cast<const uint8_t*>(source);
        s.system.set_dib(std::vector<uint8_t>(b + 10, b + length));
    }
    return noErr;
}

int32_t GetScrap(Handle hDest, ResType type, int32_t* offset) {
    auto& s = st();
    int32_t at = 0;
    for (const auto& e : s.entries) {
        // Steps over the type and length, so the offset points at the data. With 5 bytes of TEXT
        // before a PICT, the offsets are 8 and 8 + 6 + 8 = 22.
        at += 8;
        if (e.type == type) {
            if (offset) *offset = at;
            if (hDest) {
                SetHandleSize(hDest, Size(e.data.size()));
                if (MemError() != noErr) return memFullErr;
                if (!e.data.empty()) std::memcpy(*hDest, e.data.data(), e.data.size());
            }
            return int32_t(e.data.size());
        }
        at += int32_t((e.data.size() + 1) & ~size_t(1));
    }
    return noTypeErr;
}

int32_t UnloadScrap() { return noErr; }
int32_t LoadScrap() { return noErr; }

void SetClipboardHook(ClipboardHook hook) { st().hook = hook; }

namespace scrap {

void set_system_clipboard(const SystemClipboard& clipboard) { st().system = clipboard; }

bool pict_from_dib(const std::vector<uint8_t>& dib, std::vector<uint8_t>* pict) {
    if (dib.size() < 40 || !pict) return false;
    const uint32_t width = le::get32(dib.data() + 4), height = le::get32(dib.data() + 8);
    // A negative height marks a bitmap stored top row first; the picture header takes its
    // magnitude.
    const int32_t h = int32_t(height) < 0 ? -int32_t(height) : int32_t(height);
    pict->assign(10, 0);
    be::put16(pict->data(), uint16_t(dib.size() + 10));
    be::put16(pict->data() + 6, uint16_t(h));
    be::put16(pict->data() + 8, uint16_t(width));
    pict->insert(pict->end(), dib.begin(), dib.end());
    return true;
}

void system_clipboard_changed() {
    auto& s = st();
    if (!s.system.get_text) return;
    std::string text = s.system.get_text();
    s.importing = true;
    ZeroScrap();
    std::vector<uint8_t> dib, pict;
    if (s.system.get_dib && s.system.get_dib(&dib) && pict_from_dib(dib, &pict))
        PutScrap(int32_t(pict.size()), four_cc("PICT"), pict.data());
    // With no picture either, empty text still goes in as a TEXT entry of length 0; beside a
    // picture it is left out.
    if (!text.empty() || pict.empty()) PutScrap(int32_t(text.size()), four_cc("TEXT"), text.data());
    s.importing = false;
    if (s.hook) s.hook(0);
}

void suspend() {
    auto& s = st();
    if (s.hook) {
        s.hook(1);
        s.hook(3);
    }
}

void resume() {
    auto& s = st();
    if (s.hook) s.hook(4);
}

void reset() {
    auto& s = st();
    s.entries.clear();
    s.info.scrapCount = 0;
    s.hook = nullptr;
    s.system = SystemClipboard{};
    DisposeHandle(s.info.scrapHandle);
    // A null handle makes the next rebuild_handle allocate a new one.
    s.info.scrapHandle = nullptr;
    s.info.scrapSize = 0;
}

}  // namespace scrap
