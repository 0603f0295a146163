// The paged script file: a script of 8 MB written and read through a kind-1 session, in MB/s,
// beside plain write and read of the same bytes to a file of its own. Writing includes the
// syncs of the header writes at each page crossing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/script_file.h"
#include "script/session.h"

namespace {

// Compares the paged script file with plain system calls, moving the same 8 MB in the same
// 8,192-byte pieces. The paged runs start from a newly made library file, which write_script fills
// through a session; the read run then opens that script by its number. The plain runs share one
// file in the same temporary folder. The loops count on the total being a whole number of pieces,
// here 1,024.
constexpr uint32_t script_bytes = 8u << 20;
constexpr uint32_t piece = 8192;  // what a put hands over at a time

const std::string& folder() {
    static std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaro-bench-paged-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        // mkdtemp rewrites the X characters in place, so it needs a writable buffer with a closing
        // zero, not the string's constant data.
        name.push_back(0);
        std::string made = mkdtemp(name.data()) ? name.data() : "/tmp";
        SetProgramFolders(made, made, made);
        return made;
    }();
    return path;
}

const std::vector<uint8_t>& data() {
    static std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> v(script_bytes);
        // The first term repeats every 256 bytes; the second adds 1 every 2,048 bytes, so
        // neighbouring 2,048-byte blocks differ. Byte 0 is 0 and byte 2,048 is 1.
        for (uint32_t i = 0; i < script_bytes; ++i) v[i] = uint8_t(i * 31 + (i >> 11));
        return v;
    }();
    return bytes;
}

// Fills the caller's name buffer and returns the newly opened file, which the caller must close.
// The bare folder() call comes first because it sets the program folders on first use. The old
// file and its journal are both removed, so nothing of an earlier iteration is carried over.
script_file* fresh_library(Str255 name) {
    folder();
    c_to_pstring("Bench.ssd", name);
    forget_script_files();
    std::filesystem::remove(folder() + "/Bench.ssd");
    std::filesystem::remove(folder() + "/Bench.ssd.journal");
    create_script_file(name, -1);
    script_file* f = open_script_file(name, -1, fsRdWrPerm);
    script_library().session_library = f;
    return f;
}

int16_t write_script(script_file* f) {
    script_library().session_library = f;
    script_session* s = new_script_session(session_kind_paged, 1);
    for (uint32_t at = 0; at < script_bytes; at += piece) session_write_raw(s, data().data() + at, piece, false, 0);
    session_finish(s);
    // The number is copied out before the session is disposed of; BM_paged_read needs it to open
    // the script again.
    int16_t n = s->script_number;
    dispose_script_session(s);
    write_script_file_header(f);
    return n;
}

void BM_paged_write(benchmark::State& state) {
    Str255 name;
    for (auto _ : state) {
        state.PauseTiming();
        // Making the empty library is left out of the time, while the header write in write_script
        // and the closing of the file are counted.
        script_file* f = fresh_library(name);
        state.ResumeTiming();
        write_script(f);
        close_script_file(f);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * script_bytes);
}
BENCHMARK(BM_paged_write)->Unit(benchmark::kMillisecond);

void BM_paged_read(benchmark::State& state) {
    Str255 name;
    script_file* f = fresh_library(name);
    // Written once, ahead of the timed loop; each iteration then opens a new session and reads
    // from the start.
    int16_t n = write_script(f);
    std::vector<uint8_t> out(piece);
    for (auto _ : state) {
        script_session* s = open_script_session(session_kind_paged, n, 1, nullptr);
        for (uint32_t at = 0; at < script_bytes; at += piece) script_session_get_bytes(s, out.data(), piece);
        session_close(s);
        dispose_script_session(s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * script_bytes);
    close_script_file(f);
}
BENCHMARK(BM_paged_read)->Unit(benchmark::kMillisecond);

// The same bytes with plain write (one sync at the end) and read.
void BM_plain_write(benchmark::State& state) {
    std::string path = folder() + "/plain.bin";
    for (auto _ : state) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (uint32_t at = 0; at < script_bytes; at += piece)
            if (write(fd, data().data() + at, piece) != ssize_t(piece)) state.SkipWithError("write");
        fdatasync(fd);
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * script_bytes);
}
BENCHMARK(BM_plain_write)->Unit(benchmark::kMillisecond);

void BM_plain_read(benchmark::State& state) {
    // This file is the one BM_plain_write leaves behind, so that benchmark has to run first;
    // registering it earlier gives that order.
    std::string path = folder() + "/plain.bin";
    std::vector<uint8_t> out(piece);
    for (auto _ : state) {
        int fd = open(path.c_str(), O_RDONLY);
        for (uint32_t at = 0; at < script_bytes; at += piece)
            if (read(fd, out.data(), piece) != ssize_t(piece)) state.SkipWithError("read");
        close(fd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * script_bytes);
}
BENCHMARK(BM_plain_read)->Unit(benchmark::kMillisecond);

}  // namespace
