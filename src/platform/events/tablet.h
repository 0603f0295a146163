#pragma once
// The pen tablet driver: its information block, kept current from the window layer's tablet
// input, and the driver calls that hand it out.
//
// The block (kTabletInfoSize bytes) holds its fields big-endian at these offsets (read them
// with be::get16 / be::get32):
//   36 u32 signature 'TBLT'        40 u8 active tool: bits 0x30 both set for the eraser end
//   41 u8 flags: 0x02 tilt supported, 0x20 tilt given as angles (tilt x azimuth, tilt y
//      altitude, degrees)           42 i16 pressure levels (largest raw pressure)
//   52 u8 status: 0x80 a valid sample (pen in proximity), 0x20 the eraser end
//   53 i8 pressure threshold       62 u16 raw pressure   64 u32 time (ticks)
//   68 u32 x  72 u32 y (tablet units)  80 u16 tilt x  82 u16 tilt y
//   84..90 i16 tablet left, top, right, bottom
//   92..98 i16 screen left, top, right, bottom of the area the tablet maps to
#include <cstdint>

#include "platform/core/types.h"

constexpr int kTabletInfoSize = 128;
constexpr int16_t kTabletPressureLevels = 1023;
constexpr int kTabletUnitsPerPixel = 4;  // tablet coordinates are finer than the screen's

// Driver calls. OpenDriver(".Wacom") gives the tablet driver's reference number (negative),
// Status with code 20 stores the block's address at *param (a pointer-sized slot).
OSErr OpenDriver(ConstStr255Param name, int16_t* refNum);
OSErr CloseDriver(int16_t refNum);
OSErr Status(int16_t refNum, int16_t csCode, void* param);

namespace tablet {

uint8_t* info();  // the block (always present, whether or not the driver opens)

// Whether a stylus is attached: without one OpenDriver finds no driver. The host sets it from
// the input devices Qt lists; the test interface says there is one.
void set_stylus_present(bool present);
bool stylus_present();

// The area of the screen the tablet maps to (the Toolbox screen, global coordinates).
void set_screen_area(const Rect& screen);

struct Sample {
    double x = 0, y = 0;       // global screen coordinates, fractional
    double pressure = 0;       // 0..1
    double x_tilt = 0;         // degrees from vertical, -60..60 (positive to the right)
    double y_tilt = 0;         // degrees from vertical, positive towards the user
    bool eraser = false;
    bool in_proximity = true;
};
// Stores a sample into the block. A change of pen end posts the mouse-moved event (message
// bits 0x0C set) that tells the program to switch tools.
void update(const Sample& sample);
// The pen came near (the sample is valid until it leaves) or left.
void enter_proximity();
void leave_proximity();

void reset();

}  // namespace tablet
