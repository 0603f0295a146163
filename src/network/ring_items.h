#pragma once
// Asking the ring's peers whether they want an item (a library path, by code 233) before it is
// sent: true when they do. Outside a ring session there is nobody to ask: false.
#include <cstdint>

bool ring_request_item(int16_t request_code, const unsigned char* name1, const unsigned char* name2,
                       const unsigned char* name3);
