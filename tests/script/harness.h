#pragma once
// The script test harness: compiles text scripts into sessions, plays them through the real
// playback engine on a real picture, and reads back the records, the alerts and the pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "support/temp_dir.h"

struct picture;
struct script_session;
struct alert_record;

namespace script_test {

using bytes = std::vector<uint8_t>;

// Big-endian record builders for hand-made scripts.
bytes header(uint16_t id, uint16_t sub, uint32_t length);
void append(bytes& to, const bytes& more);

class ScriptHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Compiles a text script into a memory session's bytes; `ok` false on a parse error.
    bytes compile(const std::string& text, bool* ok = nullptr);
    // Compiles a text script into the script library under `name`; its script number, or -1.
    int16_t store(const std::string& name, const std::string& text);
    // Stores raw record bytes in the library under `name`.
    int16_t store_bytes(const std::string& name, const bytes& data);
    // Prints binary records as a text script.
    std::string print(const bytes& data, bool* reached_end = nullptr);

    // Plays bytes (or a stored script) as the event loop does, one record per null event,
    // until the playback is over; the number of steps taken.
    int play(const bytes& data, int max_steps = 10000);
    int play_stored(int16_t script_number, int max_steps = 10000);
    int run_event_loop(int max_steps);

    // A recording session (flags 2 and 64) that collects what plays record.
    void start_recording();
    bytes recorded();

    // A document picture of the size, made current; the whole picture is its working rect.
    picture* make_picture(int16_t height, int16_t width);
    void select_rect(const Rect& r);
    uint32_t pixel(int16_t x, int16_t y);

    // The alerts shown since the test began.
    const std::vector<alert_record>& alerts();
    bool saw_message(int16_t n);
    bool saw_text(const std::string& text);

    test_support::TempDir dir;
    int16_t library = -1;
    script_session* recording = nullptr;
    picture* document = nullptr;
    bool tiles_started = false;
};

}  // namespace script_test
