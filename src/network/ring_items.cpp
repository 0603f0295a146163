#include "network/ring_items.h"

// No ring session runs in this build, so no peer can want the item.
bool ring_request_item(int16_t, const unsigned char*, const unsigned char*, const unsigned char*) { return false; }
