/*
 * Makes and describes the pixel maps that CopyBits draws from: 32-bit direct ones and 8-bit grey
 * ones. new_pixmap_32 allocates pixels along with its map and is paired with dispose_pixmap_32.
 * The other makers return a map with empty bounds and no pixels, which the caller then points at
 * memory of its own through the size and base setters. The setters refuse a negative or too wide
 * size and leave the map unchanged.
 */
#include "picture/display/pixel_maps.h"

#include <cstddef>

#include "platform/core/memory.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"

namespace {

bool size_fits(int16_t height, int16_t width, int bytes_per_pixel) {
    return height >= 0 && width >= 0 && int32_t(width) * bytes_per_pixel <= max_pixmap_row_bytes;
}

// A map from the layer with its colour table released: 32-bit direct, empty bounds.
PixMapHandle new_direct_map() {
    PixMapHandle map = NewPixMap();
    if (!map) return nullptr;
    PixMap& m = **map;
    // Direct pixels carry their own colour, so the table that came with the map is not needed.
    if (m.pmTable) DisposeCTable(m.pmTable);
    m.pmTable = nullptr;
    m.pixelType = kDirectPixels;
    m.pixelSize = 32;
    m.cmpCount = 3;
    m.cmpSize = 8;
    m.bounds = Rect{0, 0, 0, 0};
    m.rowBytes = int16_t(kPixMapFlag);
    m.baseAddr = nullptr;
    return map;
}

}  // namespace

PixMapHandle new_pixmap_32(int16_t height, int16_t width) {
    if (!size_fits(height, width, 4)) return nullptr;
    PixMapHandle map = new_direct_map();
    if (!map) return nullptr;
    Ptr pixels = NewPtr(Size(width) * 4 * Size(height));
    if (!pixels) {
        DisposePixMap(map);
        return nullptr;
    }
    set_pixmap_size_and_base(map, height, width, pixels);
    return map;
}

void dispose_pixmap_32(PixMapHandle* map) {
    if (!*map) return;
    // Frees the pixels as well, so the base must have come from NewPtr, as in new_pixmap_32, and
    // not be borrowed.
    DisposePtr((**map)->baseAddr);
    (**map)->baseAddr = nullptr;
    DisposePixMap(*map);
    *map = nullptr;
}

PixMapHandle new_pixmap_32_empty() { return new_direct_map(); }

bool set_pixmap_size(PixMapHandle map, int16_t height, int16_t width) {
    if (!map || !*map || !size_fits(height, width, 4)) return false;
    (**map).bounds = Rect{0, 0, height, width};
    (**map).rowBytes = int16_t(kPixMapFlag | uint16_t(width * 4));
    return true;
}

bool set_pixmap_size_and_base(PixMapHandle map, int16_t height, int16_t width, Ptr base) {
    if (!set_pixmap_size(map, height, width)) return false;
    (**map).baseAddr = base;
    return true;
}

PixMapHandle new_pixmap_gray8() {
    PixMapHandle map = NewPixMap();
    if (!map) return nullptr;
    PixMap& m = **map;
    m.pixelType = kIndexedPixels;
    m.pixelSize = 8;
    m.cmpCount = 1;
    m.cmpSize = 8;
    m.bounds = Rect{0, 0, 0, 0};
    m.rowBytes = int16_t(kPixMapFlag);
    m.baseAddr = nullptr;
    auto table = reinterpret_cast<Handle>(m.pmTable);
    if (!table) {
        DisposePixMap(map);
        return nullptr;
    }
    SetHandleSize(table, Size(offsetof(ColorTable, ctTable) + 256 * sizeof(ColorSpec)));
    if (MemError() != noErr) {
        DisposePixMap(map);
        return nullptr;
    }
    // Reached afresh through the map, because resizing the table may have moved memory since m was
    // taken.
    ColorTable& t = **(**map).pmTable;
    t.ctSeed = GetCTSeed();
    t.ctFlags = 0;
    // The index of the last entry, not the number of entries.
    t.ctSize = 255;
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
        // 32896.
        auto grey = uint16_t(i * 257);
        t.ctTable[i].value = int16_t(i);
        t.ctTable[i].rgb = RGBColor{grey, grey, grey};
    }
    return map;
}

bool set_pixmap8_size_and_base(PixMapHandle map, int16_t height, int16_t width, Ptr base) {
    if (!map || !*map || !size_fits(height, width, 1)) return false;
    (**map).bounds = Rect{0, 0, height, width};
    (**map).rowBytes = int16_t(kPixMapFlag | uint16_t(width));
    (**map).baseAddr = base;
    return true;
}

void set_fore_color_rgb(uint32_t colour) {
    RGBColor c{uint16_t(((colour >> 16) & 255) * 257), uint16_t(((colour >> 8) & 255) * 257),
               uint16_t((colour & 255) * 257)};
    RGBForeColor(&c);
}
