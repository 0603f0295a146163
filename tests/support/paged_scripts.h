#pragma once
// Reading back scripts stored in a paged script file: their bytes and their record ids.
#include <cstdint>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "script/chunks.h"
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

// The whole stream of script n of a resource-file library: 'RECS' n, then the 'RECC' n+1,
// n+2, ... up to the first missing one.
inline std::vector<uint8_t> chunk_script_bytes(int16_t file, int16_t n) {
    std::vector<uint8_t> bytes;
    for (int id = n; id <= INT16_MAX; ++id) {
        Handle h = load_chunk(file, four_cc(id == n ? "RECS" : "RECC"), int16_t(id));
        if (!h) break;
        bytes.insert(bytes.end(), *h, *h + GetHandleSize(h));
        DisposeHandle(h);
    }
    return bytes;
}

// The command ids of the records in a script's bytes, in order.
inline std::vector<uint16_t> record_ids(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> ids;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        ids.push_back(be::get16(&bytes[at]));
        uint32_t length = be::get32(&bytes[at + 4]);
        if (length < 8) break;
        at += length;
    }
    return ids;
}

// The command ids of the records of script n, in order.
inline std::vector<uint16_t> paged_record_ids(script_file* f, int16_t n) { return record_ids(paged_script_bytes(f, n)); }

}  // namespace test_support
