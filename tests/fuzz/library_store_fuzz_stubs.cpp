// What the block-store fuzz build leaves out: alerts and the volume flush.
#include <cstdint>

#include "platform/core/types.h"

int16_t text_alert(const char*) { return 1; }
OSErr flush_volume(int16_t) { return 0; }
