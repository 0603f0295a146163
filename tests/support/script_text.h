#pragma once
// Compiling and printing scripts in memory, for the test programs that link the script engine.
// Header-only, so test programs that do not (the platform's) never pull it in.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_print.h"
#include "script/text_reader.h"

namespace test_support {

using script_bytes = std::vector<uint8_t>;

// A script that sets up a single-pixel pen painting black: method 1 lays the current colour
// over every covered pixel with weight O / 2 (15-bit), one step per pixel, its opacity from the
// pen pressure.
inline const std::string single_pixel_pen_script =
    "color red 0 green 0 blue 0\n"
    "method 1\n"
    "concentration_slider 100 percent\n"
    "expression_palette_concentration 4\n"
    "dab_type 1\n"
    "size_slider    0.00000\n"
    "plus_or_minus_size_slider    0.00000\n"
    "thinness_slider 100 percent\n"
    "advance_slider    0.25000\n"
    "min_advance_slider    1.00000\n"
    "build\n";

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

// A memory session that receives every recording until taken: what the program records.
class recorded_script {
public:
    recorded_script() {
        session_ = new_script_session(session_kind_memory, 1);
        EXPECT_NE(session_, nullptr);
        if (session_) session_->flags |= session_recording;
    }
    ~recorded_script() {
        if (session_) dispose_script_session(session_);
    }
    recorded_script(const recorded_script&) = delete;
    recorded_script& operator=(const recorded_script&) = delete;
    // Finishes the session and gives its bytes; nothing more is recorded into it.
    script_bytes take() {
        if (!session_) return {};
        session_finish(session_);
        script_bytes b = session_bytes(session_);
        dispose_script_session(session_);
        session_ = nullptr;
        return b;
    }

private:
    script_session* session_ = nullptr;
};

// Bytes as the "  hex_data  " lines a text script carries them in, 64 a line.
inline std::string hex_data_text(const uint8_t* b, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (size_t at = 0; at < n; at += 64) {
        out += "  hex_data  ";
        for (size_t i = at; i < n && i < at + 64; ++i) {
            out += digits[b[i] >> 4];
            out += digits[b[i] & 15];
        }
        out += "\n";
    }
    return out;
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

// The records with command `id` in a script's bytes, whole, in order.
inline std::vector<script_bytes> records_with_id(const script_bytes& b, uint16_t id) {
    std::vector<script_bytes> out;
    for (size_t at = 0; at + 8 <= b.size();) {
        uint32_t len = be::get32(&b[at + 4]);
        if (len < 8 || at + len > b.size()) break;
        if (be::get16(&b[at]) == id) out.emplace_back(b.begin() + long(at), b.begin() + long(at + len));
        at += len;
    }
    return out;
}

// One field a record describes for the script list: its label (string list 24, or the
// menu's title), its offset in the script, its kind and limits.
struct described_field {
    std::string label;
    uint32_t address = 0;
    uint16_t kind = 0;
    uint32_t lower = 0, upper = 0;
    double lower_double = 0, upper_double = 0;
};
// The fields of every record of the bytes, in order; `ok` false when a handler refused one.
inline std::vector<described_field> describe_script_records(const script_bytes& b, bool* ok = nullptr) {
    static std::vector<described_field>* rows = nullptr;
    std::vector<described_field> out;
    rows = &out;
    reset_describing();
    describing().shown[0] = 1;
    describing().callback = [](const param_descriptor& d, int, void*) {
        rows->push_back({std::string(reinterpret_cast<const char*>(d.label + 1), d.label[0]), d.address, d.kind,
                         d.lower, d.upper, d.lower_double, d.upper_double});
        return true;
    };
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    script_record_header h;
    bool all = true;
    while (session_get_address(s) < b.size() && session_get_header(s, &h) == 0) {
        auto handler = handler_for_record(h);
        all = all && handler && handler(op_describe, s, &h, nullptr, 0);
        if (!all) break;
    }
    session_close(s);
    dispose_script_session(s);
    reset_describing();
    rows = nullptr;
    if (ok) *ok = all;
    return out;
}

// Compiles a text script and plays it to its end through the playback engine.
inline void play_script_text(const std::string& text) {
    bool ok = false;
    script_bytes bytes = compile_script_text(text, &ok);
    ASSERT_TRUE(ok) << text;
    script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
    EXPECT_FALSE(playback().active);
}

}  // namespace test_support

#include "script/playback.h"
#include "script/recording.h"

namespace test_support {

// A memory session that receives what commands record, as Record does (recording on).
inline script_session* start_recording_session() {
    recording().recording_suppressed = 0;
    script_session* s = new_script_session(session_kind_memory, 1);
    EXPECT_NE(s, nullptr);
    if (s) s->flags |= session_recording;
    return s;
}

// Plays script bytes as the event loop does, one record per null event, to the end.
inline void play_script_bytes(const script_bytes& bytes) {
    script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
    EXPECT_FALSE(playback().active);
}

// The same where memory may run short: false when the playback could not start.
inline bool try_play_script_bytes(const script_bytes& bytes) {
    script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
    if (!s || !start_playback_session(s, playback_from_library, nullptr)) return false;
    for (int i = 0; i < 100 && playback().active; ++i) playback_idle_step();
    return !playback().active;
}

}  // namespace test_support
