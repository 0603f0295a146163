#pragma once
// Compiling and printing scripts in memory, for the test programs that link the script engine.
// Header-only, so test programs that do not (the platform's) never pull it in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_print.h"
#include "script/text_reader.h"

namespace test_support {

using script_bytes = std::vector<uint8_t>;

// The bytes a memory session holds.
inline script_bytes session_bytes(script_session* s) {
    script_bytes out;
    Handle h = session_block(s);
    uint32_t n = session_used_bytes(s);
    if (h && n) out.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + n);
    return out;
}

// A memory script that receives what the commands record, as Record makes it.
inline script_session* new_recording_session() {
    register_script_commands();
    recording().recording_suppressed = 0;
    script_session* s = new_script_session(session_kind_memory, 1);
    if (s) s->flags |= session_recording;
    return s;
}

// Compiles a text script into a memory session's bytes; `ok` false on a parse error.
inline script_bytes compile_script_text(const std::string& text, bool* ok = nullptr) {
    script_session* s = new_script_session(session_kind_memory, 1);
    EXPECT_NE(s, nullptr);
    if (!s) return {};
    bool result = read_text_script(s, text.data(), text.size());
    if (ok) *ok = result;
    session_finish(s);
    script_bytes out = session_bytes(s);
    dispose_script_session(s);
    return out;
}

// Prints binary records as a text script; `reached_end` true when it read to the end.
inline std::string print_script_records(const script_bytes& data, bool* reached_end = nullptr) {
    script_session* s = open_memory_session(data.data(), uint32_t(data.size()));
    std::string out;
    bool end = convert_session_to_text(s, out);
    if (reached_end) *reached_end = end;
    session_close(s);
    dispose_script_session(s);
    return out;
}

}  // namespace test_support
