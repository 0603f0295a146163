// The script engine: records parsed and played per second, text lines compiled per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/playback.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_print.h"
#include "script/text_reader.h"
#include "ui/alerts.h"

namespace {

// The item counts below are written out as 6,000, which is these six lines repeated 1,000 times.
// Adding or removing a line means changing both counts.
const char* const lines[] = {
    "start_random 12345\n",
    "color red 255 green 128 blue 0\n",
    "playback_reference_rectangle top 0 left 0 bottom 100 right 100\n",
    "instruction_string \"Paint the sky first\"\n",
    "view_rot_angle 1.570801\n",
    "is_tessaro_3\n",
};

// Records that play without a picture.
const char* const picture_free[] = {
    "start_random 12345\n",
    "color red 255 green 128 blue 0\n",
    "instruction_string \"Paint the sky first\"\n",
    "is_tessaro_3\n",
};

// Taking the array by reference lets the compiler deduce its length, so lists of different sizes
// work without passing a count.
template <size_t N>
std::string make_text(int repeats, const char* const (&from)[N]) {
    std::string text;
    for (int i = 0; i < repeats; ++i)
        for (const char* line : from) text += line;
    return text;
}

// Turns text into the bytes of a finished session. The bytes are copied out before the session is
// disposed of, so the result stands on its own and can be opened again many times.
std::vector<uint8_t> compile(const std::string& text) {
    script_session* s = new_script_session(session_kind_memory, 1);
    read_text_script(s, text.data(), text.size());
    // The session is finished before its block and used size are read, so that the copy covers the
    // completed script.
    session_finish(s);
    std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(*session_block(s)),
                             reinterpret_cast<uint8_t*>(*session_block(s)) + session_used_bytes(s));
    dispose_script_session(s);
    return out;
}

// Each benchmark calls this, and the library may enter a benchmark function several times, so the
// flag keeps the commands from being registered twice.
void setup() {
    static bool done = false;
    if (!done) {
        register_script_commands();
        done = true;
    }
}

void BM_compile_text_lines(benchmark::State& state) {
    setup();
    std::string text = make_text(1000, lines);
    for (auto _ : state) {
        auto bytes = compile(text);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * 6000);
    state.SetLabel("lines");
}
BENCHMARK(BM_compile_text_lines);

void BM_play_records(benchmark::State& state) {
    setup();
    // Compiled before the loop, so the timing covers opening and playing but not reading the text.
    auto bytes = compile(make_text(1000, picture_free));
    int64_t records = 0;
    for (auto _ : state) {
        script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
        start_playback_session(s, playback_from_library, nullptr);
        // Each step is counted as one record, and the loop ends when playback itself goes
        // inactive.
        while (playback().active) {
            playback_idle_step();
            ++records;
        }
    }
    state.SetItemsProcessed(records);
    state.SetLabel("records");
}
BENCHMARK(BM_play_records);

void BM_parse_records(benchmark::State& state) {
    setup();
    auto bytes = compile(make_text(1000, lines));
    for (auto _ : state) {
        script_session* s = open_memory_session(bytes.data(), uint32_t(bytes.size()));
        std::string out;
        convert_session_to_text(s, out);
        benchmark::DoNotOptimize(out.data());
        session_close(s);
        dispose_script_session(s);
    }
    // Counts one record for each of the 6,000 source lines.
    state.SetItemsProcessed(state.iterations() * 6000);
    state.SetLabel("records printed");
}
BENCHMARK(BM_parse_records);

}  // namespace
