/*
 * Makes brush icons as PICT resources, and drawer icons from them as QVBI resources under the same
 * id. A brush icon starts as a block of 32-bit pixels, sampled from the current picture or filled
 * with white, which record_brush_icon turns into a picture; update_brush_icons later scales such
 * pictures down through make_look_icon and drops drawer icons whose picture has gone. Drawing goes
 * through in_pixel_port, which puts the caller's port back. The resource lookups see only the
 * current file: saving and updating switch to the library and back, while add_blank_brush_icon
 * works in whichever file its caller made current.
 */
#include "brush/library/brush_icons.h"

#include <algorithm>
#include <cstring>

#include "brush/library/variant_library.h"
#include "brush/stroke/dab_laying.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/draw/shapes.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

constexpr ResType kIconType = four_cc("PICT");
constexpr ResType kDrawerIconType = four_cc("QVBI");
constexpr int16_t kFirstUserIconId = 32;
constexpr int16_t kReplaceIconAlert = 8;

// Gives the lowest unused id from 32 up in the current resource file, or 0 when none is left,
// which callers take as failure. Loading is off during the lookup because only the existence of
// the resource matters. The 32-bit counter lets the loop end after 32767, where a 16-bit one could
// not pass the limit.
int16_t first_free_icon_id() {
    for (int32_t id = kFirstUserIconId; id <= INT16_MAX; ++id) {
        SetResLoad(false);
        Handle h = Get1Resource(kIconType, int16_t(id));
        SetResLoad(true);
        if (!h) return int16_t(id);
    }
    return 0;
}

// Runs `draw` with a colour port of our own over `pixels` (rows x columns, 32-bit) current,
// black on white; false when the map cannot be had.
template <class F>
bool in_pixel_port(Ptr pixels, int16_t rows, int16_t columns, F draw) {
    PixMapHandle map = NewPixMap();
    if (!map) return false;
    GrafPtr saved;
    GetPort(&saved);
    CGrafPort port{};
    OpenCPort(&port);
    (*map)->baseAddr = pixels;
    (*map)->rowBytes = int16_t((columns * 4) | 0x8000);
    (*map)->bounds = Rect{0, 0, rows, columns};
    SetPortBits(*map);
    PortSize(columns, rows);
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&black);
    RGBBackColor(&white);
    // True means only that the drawing ran; a caller that cares whether it succeeded must find out
    // inside `draw`.
    draw(*map);
    CloseCPort(&port);
    SetPort(saved);
    // This frees the map but not the pixels, which stay the caller's.
    DisposePixMap(map);
    return true;
}

}  // namespace

Handle make_look_icon(PicHandle pic) {
    // The picture header is a 2-byte size and then the frame's top, left, bottom and right, 2
    // bytes each: 10 bytes in all.
    if (!pic || GetHandleSize(pic) < 10) return nullptr;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(*pic);
    auto at = [&](int i) { return int16_t(uint16_t(b[i] << 8 | b[i + 1])); };
    // Taken in 32 bits, so extreme frames do not wrap: a bottom of 32767 with a top of -32768
    // gives 65535 rows, not -1.
    const int32_t rows = int32_t(at(6)) - at(2), columns = int32_t(at(8)) - at(4);
    // The frame comes from a file: a picture of no size, or of one past what a quick pic holds,
    // makes no icon.
    if (rows <= 0 || columns <= 0 || rows > kLargestIconSource || columns > kLargestIconSource) return nullptr;
    Handle full = new_quick_pic(int16_t(rows), int16_t(columns));
    if (!full) return nullptr;
    HLock(full);
    const Rect frame{0, 0, int16_t(rows), int16_t(columns)};
    const bool drawn = in_pixel_port(reinterpret_cast<Ptr>(quick_pic_pixels(full)), int16_t(rows), int16_t(columns),
                                     [&](PixMap*) {
                                         // Erasing first leaves white wherever the picture draws
                                         // nothing.
                                         EraseRect(&frame);
                                         DrawPicture(pic, &frame);
                                     });
    HUnlock(full);
    Handle icon = drawn ? quick_pic_resize(full, kLookIconSize, kLookIconSize) : nullptr;
    // If the resize hands back the same handle, that handle is the result and must survive.
    // Otherwise, and also when the drawing failed, the full-size copy is freed here.
    if (icon != full) DisposeHandle(full);
    return icon;
}

// Takes over `pixels` and frees it on every path. The copy is drawn into a scratch block only
// because recording needs a port to draw in; the result is the recorded picture.
Handle record_brush_icon(Handle pixels) {
    Handle shown = NewHandle(Size(kBrushIconWidth) * kBrushIconHeight * 4);
    if (!shown) {
        DisposeHandle(pixels);
        return nullptr;
    }
    const Rect frame{0, 0, kBrushIconHeight, kBrushIconWidth};
    PixMap source{};
    source.baseAddr = *pixels;
    // Four bytes a pixel; the top bit marks the record as a PixMap rather than a BitMap.
    source.rowBytes = int16_t((kBrushIconWidth * 4) | 0x8000);
    source.bounds = frame;
    source.pixelType = 16;
    source.pixelSize = 32;
    source.cmpCount = 3;
    source.cmpSize = 8;
    PicHandle pic = nullptr;
    in_pixel_port(*shown, kBrushIconHeight, kBrushIconWidth, [&](PixMap* map) {
        pic = OpenPicture(&frame);
        if (!pic) return;
        CopyBits(&source, map, &frame, &frame, srcCopy, nullptr);
        ClosePicture();
        // A recording that failed part way is thrown away, so the caller gets null rather than a
        // damaged picture.
        if (QDError() != noErr) {
            KillPicture(pic);
            pic = nullptr;
        }
    });
    DisposeHandle(shown);
    DisposeHandle(pixels);
    return pic;
}

Handle make_brush_icon() {
    picture* p = current_picture;
    if (!p || p->width <= 0 || p->height <= 0) return nullptr;
    Rect r = p->node.selected ? p->node.bounds : Rect{0, 0, p->height, p->width};
    // An empty selection falls back to the whole picture.
    if (r.right <= r.left || r.bottom <= r.top) r = Rect{0, 0, p->height, p->width};
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    Handle pixels = NewHandle(Size(kBrushIconWidth) * kBrushIconHeight * 4);
    if (!pixels) return nullptr;
    const Fixed step_h = FixRatio(int16_t(w), kBrushIconWidth), step_v = FixRatio(int16_t(h), kBrushIconHeight);
    // The sample size grows with the reduction, in whole steps: an area 9 times the icon's height
    // gives 3.0 in 16.16, and one less than 3 times its height gives 0.
    const Fixed size = Fixed((h / kBrushIconHeight) / 3) << 16;
    uint32_t* out = reinterpret_cast<uint32_t*>(*pixels);
    for (int32_t row = 0; row < kBrushIconHeight; ++row)
        for (int32_t column = 0; column < kBrushIconWidth; ++column) {
            // The product is 64-bit because column times a 16.16 step can pass 32 bits. The shift
            // drops the fraction: a step of 2.5 takes columns 0 to 3 to offsets 0, 2, 5 and 7.
            const int16_t x = int16_t(r.left + ((int64_t(column) * step_h) >> 16));
            const int16_t y = int16_t(r.top + ((int64_t(row) * step_v) >> 16));
            out[row * kBrushIconWidth + column] = sample_color_at(p, x, y, size) & 0xFFFFFF;
        }
    return record_brush_icon(pixels);
}

Handle make_blank_icon() {
    Handle pixels = NewHandle(Size(kBrushIconWidth) * kBrushIconHeight * 4);
    if (!pixels) return nullptr;
    uint32_t* out = reinterpret_cast<uint32_t*>(*pixels);
    std::fill(out, out + kBrushIconWidth * kBrushIconHeight, 0xFFFFFFu);
    return record_brush_icon(pixels);
}

// Does nothing and returns false if the brush already has an icon, as icons are matched to brushes
// by name.
bool add_blank_brush_icon(ConstStr255Param brush) {
    SetResLoad(false);
    const bool named = Get1NamedResource(kIconType, brush) != nullptr;
    SetResLoad(true);
    if (named) return false;
    const int16_t id = first_free_icon_id();
    Handle icon = id ? make_blank_icon() : nullptr;
    if (!icon) return false;
    AddResource(icon, kIconType, id, brush);
    if (ResError() != noErr) {
        DisposeHandle(icon);
        return false;
    }
    WriteResource(icon);
    // Once written, the icon is detached so that its handle is ordinary memory again and can be
    // disposed of.
    DetachResource(icon);
    DisposeHandle(icon);
    return true;
}

bool save_brush_icon(ConstStr255Param name) {
    const int16_t file = open_variant_library_file();
    if (file <= 0) return false;
    const int16_t saved = CurResFile();
    UseResFile(file);
    int16_t id = 0;
    bool declined = false;
    if (Handle old = Get1NamedResource(kIconType, name)) {
        // The old icon's id is kept for the new one, so a replacement stays under the same id.
        GetResInfo(old, &id, nullptr, nullptr);
        Str255 kind;
        GetIndString(kind, 1, id < kFirstUserIconId ? 128 : 129);
        ParamText(kind, nullptr, nullptr, nullptr);
        // The alert runs with the caller's resource file current; the library returns afterwards,
        // since the removal below acts on it.
        UseResFile(saved);
        declined = caution_alert_centered(kReplaceIconAlert) == 2;
        UseResFile(file);
        if (!declined) {
            // RemoveResource takes the icon out of the file but leaves its memory to be freed
            // here.
            RemoveResource(old);
            DisposeHandle(old);
        }
    }
    bool stored = false;
    if (!declined) {
        UseResFile(saved);
        Handle icon = make_brush_icon();
        UseResFile(file);
        if (icon) {
            // An id of 0 means there was no icon of this name, so a free id is looked for.
            if (id == 0) id = first_free_icon_id();
            if (id != 0) {
                AddResource(icon, kIconType, id, name);
                WriteResource(icon);
                stored = ResError() == noErr;
            } else {
                DisposeHandle(icon);
            }
        }
    }
    UpdateResFile(file);
    UseResFile(saved);
    return stored;
}

void update_brush_icons(int16_t file) {
    if (file <= 0) return;
    const int16_t saved = CurResFile();
    UseResFile(file);
    bool changed = false;
    // Counting once is enough: the loop adds only drawer icons, which leaves the brush icons'
    // indices alone.
    const int16_t icons = Count1Resources(kIconType);
    for (int16_t i = 1; i <= icons; ++i) {
        // With loading off, ids and names can be read without bringing in every picture; only one
        // that lacks a drawer icon is loaded below.
        SetResLoad(false);
        Handle pict = Get1IndResource(kIconType, i);
        int16_t id = 0;
        Str255 name{};
        if (pict) GetResInfo(pict, &id, nullptr, name);
        Handle shown = pict ? Get1Resource(kDrawerIconType, id) : nullptr;
        SetResLoad(true);
        if (!pict || shown) continue;
        LoadResource(pict);
        Handle made = *pict ? make_look_icon(pict) : nullptr;
        // The picture can go before the result is checked, as the drawer icon has a handle of its
        // own.
        ReleaseResource(pict);
        if (!made) continue;
        AddResource(made, kDrawerIconType, id, name);
        if (ResError() != noErr) {
            DisposeHandle(made);
            continue;
        }
        // Written before the release, which frees the memory; the file then holds the data.
        WriteResource(made);
        ReleaseResource(made);
        changed = true;
    }
    // Drawer icons whose brush icon has gone; from the end, as removing shifts the indices.
    for (int16_t i = Count1Resources(kDrawerIconType); i >= 1; --i) {
        SetResLoad(false);
        Handle shown = Get1IndResource(kDrawerIconType, i);
        int16_t id = 0;
        if (shown) GetResInfo(shown, &id, nullptr, nullptr);
        Handle pict = shown ? Get1Resource(kIconType, id) : nullptr;
        SetResLoad(true);
        if (shown && !pict) {
            RemoveResource(shown);
            DisposeHandle(shown);
            changed = true;
        }
    }
    // The file is updated only when an icon was added or removed.
    if (changed) UpdateResFile(file);
    UseResFile(saved);
}
