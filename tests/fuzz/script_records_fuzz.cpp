// The binary record reader on arbitrary script bytes: headers (both forms) and typed field
// reads must stay inside the data and inside each record.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "script/records.h"
#include "script/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool compact = data[0] & 1;
    script_session* s = open_memory_session(data + 1, uint32_t(size - 1));
    if (!s) return 0;
    if (compact) s->flags |= session_compact;
    for (int records = 0; records < 10000; ++records) {
        script_record_header h;
        if (session_get_header(s, &h)) break;
        // Read the body as a mix of types chosen by the id, then whatever is left.
        uint8_t buffer[double_block_size + 16];
        unsigned char text[256];
        switch (h.id % 6) {
        case 0: session_get_bytes(s, buffer, 6, bo_short); break;
        case 1: session_get_bytes(s, buffer, 8, bo_double); break;
        case 2: session_get_bytes(s, buffer, 0, bo_double_block); break;
        case 3: session_get_pstring(s, text); break;
        case 4: session_get_record_body(s, h, buffer, sizeof buffer); break;
        default: session_get_bytes(s, buffer, 12, bo_long); break;
        }
        uint32_t before = session_get_address(s);
        session_end_record(s);
        if (session_get_address(s) < before) __builtin_trap();
    }
    session_close(s);
    dispose_script_session(s);
    return 0;
}
