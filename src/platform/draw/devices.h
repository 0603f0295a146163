#pragma once
// Pixel maps and graphics devices.
#include "platform/draw/draw_types.h"

// A 32-bit direct pixel map with empty bounds, no pixels and a one-entry colour table of its
// own; null when memory is short.
PixMapHandle NewPixMap();
// Releases the map and its colour table, never its pixels (they are the owner's).
void DisposePixMap(PixMapHandle pm);
// dst takes src's fields and a copy of its colour table.
void CopyPixMap(PixMapHandle src, PixMapHandle dst);

// Devices: the main device (a 32-bit map the window layer points at the screen) heads the
// device list from InitGraf on.
GDHandle NewGDevice(int16_t refNum, int32_t mode);  // a device over a fresh 32-bit map
void DisposeGDevice(GDHandle device);                // also unlinks it from the list
void AddGDevice(GDHandle device);                    // links it at the end of the list
GDHandle GetGDevice();
void SetGDevice(GDHandle device);
GDHandle GetMainDevice();
GDHandle GetDeviceList();
GDHandle GetNextDevice(GDHandle device);

// The current port and device together.
void GetGWorld(CGrafPtr* port, GDHandle* device);
void SetGWorld(CGrafPtr port, GDHandle device);

// Forgets every device and makes a fresh main device (InitGraf calls it).
void reset_devices();
