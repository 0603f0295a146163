/*
 * Builds a colour port by hand around a pixel map without pixels, and remembers which port and
 * device were current at each opening. The records are found by port, so nested scratch ports each
 * restore their own saved pair.
 */
#include "ui/scratch_port.h"

#include <algorithm>
#include <vector>

#include "platform/core/memory.h"
#include "platform/draw/devices.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"

namespace {

struct saved_world {
    CGrafPtr scratch = nullptr;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
};

std::vector<saved_world>& open_ports() {
    static std::vector<saved_world> s;
    return s;
}

}  // namespace

CGrafPtr open_scratch_port() {
    saved_world saved;
    // Taken before OpenCPort, which makes the new port current.
    GetGWorld(&saved.port, &saved.device);
    auto port = reinterpret_cast<CGrafPtr>(NewPtrClear(Size(sizeof(CGrafPort))));
    if (!port) return nullptr;
    OpenCPort(port);
    if (QDError() != noErr || !port->portPixMap || !*port->portPixMap) {
        CloseCPort(port);
        DisposePtr(reinterpret_cast<Ptr>(port));
        SetGWorld(saved.port, saved.device);
        return nullptr;
    }
    const Rect bounds{-scratch_port_extent, -scratch_port_extent, scratch_port_extent,
                      scratch_port_extent};
    PixMap& m = **port->portPixMap;
    m.baseAddr = nullptr;
    // The flag in the high bits marks this as a pixel map rather than an old-style bitmap; the row
    // length itself is zero.
    m.rowBytes = int16_t(kPixMapFlag);
    m.bounds = bounds;
    m.pixelType = kDirectPixels;
    m.pixelSize = 32;
    m.cmpCount = 3;
    m.cmpSize = 8;
    port->portRect = bounds;
    // Both regions are widened to the full bounds, or drawing and measuring would be clipped to
    // the area OpenCPort set up.
    RectRgn(port->visRgn, &bounds);
    RectRgn(port->clipRgn, &bounds);
    saved.scratch = port;
    open_ports().push_back(saved);
    SetPort(port);
    return port;
}

void close_scratch_port(CGrafPtr port) {
    auto& list = open_ports();
    auto it = std::find_if(list.begin(), list.end(),
                           [port](const saved_world& w) { return w.scratch == port; });
    // Null or a port without a record is ignored, and the current port stays as it is.
    if (!port || it == list.end()) return;
    saved_world saved = *it;
    list.erase(it);
    CloseCPort(port);
    DisposePtr(reinterpret_cast<Ptr>(port));
    SetGWorld(saved.port, saved.device);
}
