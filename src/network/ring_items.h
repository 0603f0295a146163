#pragma once
// Asking the ring's peers whether they need a library item that a recorded command names, so
// that its body can be recorded before the command.
#include <cstdint>

#include "platform/core/types.h"

enum : int16_t {
    ring_item_variant = 4,
    ring_item_paper = 8,
    ring_item_portfolio = 103,
    ring_item_nozzle = 162,
    ring_item_pattern = 163,
    ring_item_path = 233,
};

// Outside an active session false at once. Otherwise asks every peer and waits up to 600 ticks
// for the answers, giving the ring its turns: true when a peer needs the item; false when none
// does, on command-period (no alert), or on time-out (message 527).
bool ring_request_item(int16_t code, ConstStr255Param name1, ConstStr255Param name2, ConstStr255Param name3);

// Whether this site holds the item, by the check-only store operation for its code against
// the library folder and the ring folder; codes whose store is not here answer that it does.
bool ring_site_has_item(int16_t code, ConstStr255Param name1, ConstStr255Param name2, ConstStr255Param name3);

// A body of `bytes` that a peer lacks: when sending it round the ring would take more than 20
// ticks, the alert asks first with the estimate as ^1; true when its second button declines.
bool ring_send_declined(int16_t alert, uint32_t bytes);
