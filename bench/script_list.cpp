// The script list over a 10 MB script of small records: rows per second of a walk, and MB/s
// of moving the script's bytes for an insertion and a deletion at its middle.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/registry.h"
#include "script/script_file.h"
#include "script/script_list.h"
#include "script/script_list_commands.h"
#include "script/session.h"

namespace {

constexpr uint32_t script_bytes = 10u << 20;

// A library holding one script of 8-byte records, chosen for the list.
int16_t listed_script() {
    static int16_t n = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-bench-list-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        std::string made = mkdtemp(name.data()) ? name.data() : "/tmp";
        SetProgramFolders(made, made, made);
        register_script_commands();
        Str255 file;
        c_to_pstring("List.ssd", file);
        create_script_file(file, -1);
        script_file* f = open_script_file(file, -1, fsRdWrPerm);
        script_library().kind = 1;
        script_library().session_library = f;
        script_session* s = new_script_session(session_kind_paged, 1);
        const uint8_t record[8] = {0, 132, 0, 0, 0, 0, 0, 8};
        std::vector<uint8_t> piece(8192);
        for (size_t i = 0; i < piece.size(); i += 8) std::copy(record, record + 8, piece.begin() + long(i));
        for (uint32_t at = 0; at < script_bytes; at += uint32_t(piece.size()))
            session_write_raw(s, piece.data(), uint32_t(piece.size()), false, 0);
        session_finish(s);
        int16_t number = s->script_number;
        dispose_script_session(s);
        write_script_file_header(f);
        return number;
    }();
    script_list().chosen_script = uint16_t(n);
    return n;
}

void BM_walk_script_list(benchmark::State& state) {
    int16_t n = listed_script();
    int64_t rows = 0;
    for (auto _ : state) rows += walk_script_list(n, nullptr, nullptr, 1, false);
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_walk_script_list)->Unit(benchmark::kMillisecond);

// One 8-byte record put in or taken out at the middle: the half of the script behind it moves
// each time. The opposite move, which puts the script back, is left out of the timing. The
// moves go through the script file, so the rate is of the time they take, not of the CPU.
void move_at_middle(benchmark::State& state, bool inserting) {
    listed_script();
    const uint8_t record[8] = {0, 132, 0, 0, 0, 0, 0, 8};
    script_session* s = open_chosen_script(true);
    auto insert = [&] { return insert_script_bytes(s, script_bytes / 2, record, 8); };
    auto remove = [&] { return delete_script_bytes(s, script_bytes / 2, 8); };
    for (auto _ : state) {
        if (!inserting) {
            state.PauseTiming();
            insert();
            state.ResumeTiming();
        }
        if (!(inserting ? insert() : remove())) state.SkipWithError("the byte move failed");
        if (inserting) {
            state.PauseTiming();
            remove();
            state.ResumeTiming();
        }
    }
    close_list_session(s);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script_bytes / 2));
}

void BM_insert_script_bytes_at_middle(benchmark::State& state) { move_at_middle(state, true); }
BENCHMARK(BM_insert_script_bytes_at_middle)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_delete_script_bytes_at_middle(benchmark::State& state) { move_at_middle(state, false); }
BENCHMARK(BM_delete_script_bytes_at_middle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
