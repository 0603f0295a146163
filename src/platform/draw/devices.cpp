/*
 * Creates, copies and releases pixel map and device records held in handles, and keeps the device
 * list with the current and main devices in one shared record. NewGDevice gets its map from
 * NewPixMap, and DisposeGDevice unlinks a device before giving the map back. The getters return
 * null until reset_devices or the add and set calls fill that record.
 */
#include "platform/draw/devices.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/draw/colour_tables.h"
#include "platform/draw/ports.h"

namespace {

struct DeviceState {
    GDHandle list = nullptr;
    GDHandle current = nullptr;
    GDHandle main = nullptr;
};
DeviceState devices;

// Leaves pmTable alone, so the caller must set it.
void init_pixmap32(PixMap* pm) {
    pm->baseAddr = nullptr;
    pm->rowBytes = int16_t(kPixMapFlag);
    pm->bounds = Rect{0, 0, 0, 0};
    pm->pmVersion = 0;
    pm->packType = 0;
    pm->packSize = 0;
    // 72 in 16.16 fixed point.
    pm->hRes = 72 << 16;
    pm->vRes = 72 << 16;
    pm->pixelType = kDirectPixels;
    pm->pixelSize = 32;
    pm->cmpCount = 3;
    pm->cmpSize = 8;
    pm->planeBytes = 0;
    pm->pmReserved = 0;
}

// HandToHand replaces h with a handle to a duplicate. Null means either no table or a failed copy.
CTabHandle copy_table(CTabHandle t) {
    if (!t || !*t) return nullptr;
    Handle h = reinterpret_cast<Handle>(t);
    if (HandToHand(&h) != noErr) return nullptr;
    return reinterpret_cast<CTabHandle>(h);
}

}  // namespace

PixMapHandle NewPixMap() {
    auto pm = reinterpret_cast<PixMapHandle>(NewHandleClear(Size(sizeof(PixMap))));
    if (!pm) return nullptr;
    init_pixmap32(*pm);
    CTabHandle t = NewColorTable(1);
    if (!t) {
        DisposeHandle(reinterpret_cast<Handle>(pm));
        return nullptr;
    }
    (*pm)->pmTable = t;
    return pm;
}

void DisposePixMap(PixMapHandle pm) {
    if (!pm) return;
    if (*pm && (*pm)->pmTable) DisposeCTable((*pm)->pmTable);
    DisposeHandle(reinterpret_cast<Handle>(pm));
}

void CopyPixMap(PixMapHandle src, PixMapHandle dst) {
    if (!src || !dst || !*src || !*dst || src == dst) return;
    // Duplicated before dst's old table is released. The whole-record assignment then brings in
    // src's table handle, which the last step replaces so that the maps do not share ownership.
    // The pixel address is copied as it is, so both maps use the same pixels.
    CTabHandle table = copy_table((*src)->pmTable);
    if ((*dst)->pmTable) DisposeCTable((*dst)->pmTable);
    **dst = **src;
    (*dst)->pmTable = table;
}

GDHandle NewGDevice(int16_t refNum, int32_t mode) {
    auto d = reinterpret_cast<GDHandle>(NewHandleClear(Size(sizeof(GDevice))));
    if (!d) return nullptr;
    PixMapHandle pm = NewPixMap();
    if (!pm) {
        DisposeHandle(reinterpret_cast<Handle>(d));
        return nullptr;
    }
    (*d)->gdRefNum = refNum;
    (*d)->gdMode = mode;
    (*d)->gdType = 2;
    (*d)->gdPMap = pm;
    return d;
}

void DisposeGDevice(GDHandle device) {
    if (!device) return;
    // Walking the links themselves lets the head and later devices be removed alike.
    for (GDHandle* link = &devices.list; *link; link = &(**link)->gdNextGD) {
        if (*link == device) {
            *link = (*device)->gdNextGD;
            break;
        }
    }
    // Falls back to the main device unless that is the one going, so this must run before main is
    // cleared.
    if (devices.current == device) devices.current = devices.main == device ? nullptr : devices.main;
    if (devices.main == device) devices.main = nullptr;
    DisposePixMap((*device)->gdPMap);
    DisposeHandle(reinterpret_cast<Handle>(device));
}

void AddGDevice(GDHandle device) {
    if (!device) return;
    GDHandle* link = &devices.list;
    while (*link) {
        // Adding a device twice would reset its link and cut off those after it.
        if (*link == device) return;
        link = &(**link)->gdNextGD;
    }
    (*device)->gdNextGD = nullptr;
    *link = device;
}

GDHandle GetGDevice() { return devices.current; }
void SetGDevice(GDHandle device) { devices.current = device; }
GDHandle GetMainDevice() { return devices.main; }
GDHandle GetDeviceList() { return devices.list; }
GDHandle GetNextDevice(GDHandle device) { return device ? (*device)->gdNextGD : nullptr; }

void GetGWorld(CGrafPtr* port, GDHandle* device) {
    if (port) GetPort(port);
    if (device) *device = devices.current;
}

void SetGWorld(CGrafPtr port, GDHandle device) {
    SetPort(port);
    // A null device keeps the current one.
    if (device) devices.current = device;
}

// Each disposal unlinks the head, which ends the loop. If the new device cannot be made, main and
// current are null and the list stays empty.
void reset_devices() {
    while (devices.list) DisposeGDevice(devices.list);
    devices = DeviceState{};
    devices.main = NewGDevice(0, 0);
    devices.current = devices.main;
    AddGDevice(devices.main);
}
