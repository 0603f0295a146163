/*
 * Turns pen samples into fields of one static information block and hands the program that block's
 * address. The program opens the driver, asks Status for the address once, and from then on reads
 * the block directly while update rewrites it in place. The host calls set_screen_area before
 * samples arrive, since update takes the mapping from the block itself. A change of pen end is
 * also posted to the event queue.
 */
#include "platform/events/tablet.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/core/bytes.h"
#include "platform/events/events.h"
#include "platform/time/ticks.h"

namespace {

constexpr int16_t kTabletRefNum = -33;
constexpr int16_t kStatusInfoCode = 20;

struct TabletState {
    uint8_t block[kTabletInfoSize] = {};
    bool open = false;
    bool eraser = false;
    // False until the first sample, which therefore counts as a change of pen end whichever end it
    // reports.
    bool seen_pen = false;
    bool stylus = false;  // a stylus is attached: the driver opens
};

TabletState& st() {
    static TabletState s;
    return s;
}

void init_block() {
    uint8_t* b = st().block;
    std::memset(b, 0, kTabletInfoSize);
    be::put32(b + 36, four_cc("TBLT"));
    b[40] = 0x10;
    b[41] = 0x02 | 0x20;
    be::put16(b + 42, uint16_t(kTabletPressureLevels));
    b[53] = 0;
}

bool block_ready() {
    // The static initializer runs init_block on the first call alone; later calls leave the
    // block's contents as they are.
    static bool once = [] {
        init_block();
        return true;
    }();
    return once;
}

bool same_name(ConstStr255Param name, const char* want) {
    if (!name) return false;
    size_t n = std::strlen(want);
    // The name is a Pascal string: its first byte is the length and the text starts at index 1.
    if (name[0] != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(name[1 + i]) != std::tolower(uint8_t(want[i]))) return false;
    return true;
}

uint16_t clamp16(double v) { return uint16_t(std::clamp(std::lround(v), 0L, 65535L)); }

}  // namespace

OSErr OpenDriver(ConstStr255Param name, int16_t* refNum) {
    if (!refNum) return paramErr;
    *refNum = 0;
    if (!same_name(name, ".Wacom") || !st().stylus) return -28;  // no such driver
    block_ready();
    st().open = true;
    *refNum = kTabletRefNum;
    return noErr;
}

OSErr CloseDriver(int16_t refNum) {
    if (refNum != kTabletRefNum || !st().open) return -28;
    st().open = false;
    return noErr;
}

OSErr Status(int16_t refNum, int16_t csCode, void* param) {
    if (refNum != kTabletRefNum || !st().open) return -28;
    if (csCode != kStatusInfoCode || !param) return -18;  // status not supported
    uint8_t* block = tablet::info();
    // Copies the pointer, not the block: param must have room for sizeof(uint8_t*) bytes.
    std::memcpy(param, &block, sizeof(block));
    return noErr;
}

namespace tablet {

void set_stylus_present(bool present) { st().stylus = present; }
bool stylus_present() { return st().stylus; }

uint8_t* info() {
    block_ready();
    return st().block;
}

void set_screen_area(const Rect& screen) {
    uint8_t* b = info();
    // The fields are read back as signed 16-bit numbers, hence the ceiling of 32767. A width of
    // 1920 pixels gives 7680 units.
    auto units = [](int pixels) { return uint16_t(std::clamp(pixels * kTabletUnitsPerPixel, 1, 32767)); };
    be::put16(b + 84, 0);
    be::put16(b + 86, 0);
    be::put16(b + 88, units(screen.right - screen.left));
    be::put16(b + 90, units(screen.bottom - screen.top));
    be::put16(b + 92, uint16_t(screen.left));
    be::put16(b + 94, uint16_t(screen.top));
    be::put16(b + 96, uint16_t(screen.right));
    be::put16(b + 98, uint16_t(screen.bottom));
}

void update(const Sample& sample) {
    uint8_t* b = info();
    auto& s = st();
    int16_t screen_left = int16_t(be::get16(b + 92));
    int16_t screen_top = int16_t(be::get16(b + 94));
    int16_t tablet_right = int16_t(be::get16(b + 88));
    int16_t tablet_bottom = int16_t(be::get16(b + 90));
    // With the screen's left edge at 100, x = 150.25 gives 50.25 * 4 = 201 units, so fractions of
    // a pixel survive.
    double tx = (sample.x - screen_left) * kTabletUnitsPerPixel;
    double ty = (sample.y - screen_top) * kTabletUnitsPerPixel;
    // Until set_screen_area has run, and again after reset, the right and bottom limits are 0 and
    // positions clamp to 0.
    be::put32(b + 68, std::clamp<uint32_t>(clamp16(tx), 0, uint16_t(tablet_right)));
    be::put32(b + 72, std::clamp<uint32_t>(clamp16(ty), 0, uint16_t(tablet_bottom)));
    be::put16(b + 62, clamp16(std::clamp(sample.pressure, 0.0, 1.0) * kTabletPressureLevels));
    be::put32(b + 64, TickCount());

    // Tilt as angles: the altitude above the tablet and the azimuth of the pen's lean.
    constexpr double kDeg = 3.14159265358979323846 / 180.0;
    // The tangent grows without bound towards 90 degrees, so the tilt stops at 89.
    double ax = std::tan(std::clamp(sample.x_tilt, -89.0, 89.0) * kDeg);
    double ay = std::tan(std::clamp(sample.y_tilt, -89.0, 89.0) * kDeg);
    double lean = std::atan(std::sqrt(ax * ax + ay * ay)) / kDeg;
    double altitude = 90.0 - lean;
    // An upright pen has no direction of lean and gets 90. Otherwise a tilt of 45 to the right
    // gives azimuth 0 and altitude 45; 45 towards the user gives -90, turned into 270 below.
    double azimuth = (ax == 0 && ay == 0) ? 90.0 : std::atan2(-ay, ax) / kDeg;
    if (azimuth < 0) azimuth += 360.0;
    be::put16(b + 80, clamp16(azimuth));
    be::put16(b + 82, clamp16(altitude));

    uint8_t status = sample.in_proximity ? 0x80 : 0x00;
    if (sample.eraser) status |= 0x20;
    b[52] = status;
    bool switched = !s.seen_pen || sample.eraser != s.eraser;
    s.eraser = sample.eraser;
    s.seen_pen = true;
    b[40] = sample.eraser ? 0x30 : 0x10;
    if (switched) {
        EventRecord e;
        e.what = osEvt;
        e.message = (mouseMovedMessage << 24) | 0x0C;
        // Point takes the vertical coordinate first.
        e.where = Point{int16_t(std::lround(sample.y)), int16_t(std::lround(sample.x))};
        e.modifiers = events::current_modifiers();
        events::post(e);
    }
}

// Bits 0xC0 are replaced and the rest kept, so the eraser bit from the last sample survives.
void enter_proximity() { info()[52] = uint8_t((info()[52] & ~0xC0) | 0x80); }

void leave_proximity() { info()[52] &= uint8_t(~0xC0); }

void reset() {
    auto& s = st();
    s.open = false;
    s.eraser = false;
    s.seen_pen = false;
    // The block is cleared in place, so an address handed out earlier still points at it. Stylus
    // presence is kept.
    init_block();
}

}  // namespace tablet
