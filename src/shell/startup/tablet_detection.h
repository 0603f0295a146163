#pragma once
// The pen tablet: found at start-up through its driver, closed at quit.
#include <cstdint>

#include "platform/core/types.h"

struct tablet_detection_state {
    uint8_t tablet_present = 0;
    uint8_t capability_a = 0;  // bit 1 of the driver's flag byte
    uint8_t capability_b = 0;  // then bit 5 of it
    int16_t driver = 0;
    const uint8_t* tablet_info = nullptr;
    // The tool choice the pen starts with (198 bytes, as save_tool_choice keeps them): the
    // brush tool, sub-tool 0, a volume, the library name and the brush and variant names of
    // string list 29 entries 1 and 2. Made when the tablet is present.
    Ptr tablet_record = nullptr;
};
tablet_detection_state& tablet_detection();
void reset_tablet_detection();

// Opens ".Wacom" and asks for its information block; a tablet is present when the block's
// signature (byte 36) is 'TBLT'. No driver, a failing call or another signature: no tablet.
void detect_tablet();
// Closes the driver and frees the tablet record.
void close_tablet();
