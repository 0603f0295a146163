#pragma once
// Reading back scripts stored in a paged script file: their bytes and their record ids.
#include <cstdint>
#include <vector>

#include "platform/core/bytes.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/script_file.h"
#include "script/session.h"

namespace test_support {

// The whole stream of script n, read through a kind-1 session.
inline std::vector<uint8_t> paged_script_bytes(script_file* f, int16_t n) {
    std::vector<uint8_t> bytes(get_script_data_length(f, n));
    script_library().session_library = f;
    script_session* s = open_script_session(session_kind_paged, n, 1, nullptr);
    if (!s) return {};
    if (!bytes.empty() && !script_session_get_bytes(s, bytes.data(), uint32_t(bytes.size()))) bytes.clear();
    session_close(s);
    dispose_script_session(s);
    return bytes;
}

// The command ids of the records of script n, in order.
inline std::vector<uint16_t> paged_record_ids(script_file* f, int16_t n) {
    std::vector<uint8_t> bytes = paged_script_bytes(f, n);
    std::vector<uint16_t> ids;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        ids.push_back(be::get16(&bytes[at]));
        uint32_t length = be::get32(&bytes[at + 4]);
        if (length < 8) break;
        at += length;
    }
    return ids;
}

}  // namespace test_support
