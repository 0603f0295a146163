// Start-up to the first event: the whole built program, from fork to its exit at the first
// null event (TESSARO_EXIT_AT_FIRST_IDLE), under the offscreen platform. Cold: a fresh data
// and cache folder each time, so the program folder is seeded as on a first start. Warm: one
// folder for every run, seeded once before timing.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Each measurement forks and executes the real program with a rebuilt environment, reads its
// standard output through a pipe until it closes, and reaps the process. run_program returns the
// wall time and accepts it only if the status is 0 and ready_line was printed. time_start calls it
// once per iteration, with either one shared folder or a new temp_root, and hands the seconds to
// the library as manual time. The first failure stops the benchmark with its message.
extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* ready_line = "Tessaro: first null event";

// The built program: <build>/tessaro beside <build>/bench/bench_startup.
std::string program_path() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Two steps up from the executable: /b/bench/bench_startup gives /b, hence /b/tessaro. An
    // empty result tells time_start to skip.
    return (self.parent_path().parent_path() / "tessaro").string();
}

// ok is set only after every check has passed; otherwise error holds the reason. seconds may be
// filled in even for a failed run.
struct run_result {
    bool ok = false;
    double seconds = 0;
    std::string error;
};

// Runs the program once with its data and cache folders under `root`.
run_result run_program(const std::string& program, const fs::path& root) {
    run_result r;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        // Inherited values of these five names are dropped so that the ones appended below are the
        // sole definitions. TESSARO_RESOURCE_DIR is dropped and not set again.
        std::string v = *e;
        for (const char* name : {"QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=",
                                 "TESSARO_EXIT_AT_FIRST_IDLE=", "TESSARO_RESOURCE_DIR="})
            if (v.rfind(name, 0) == 0) v.clear();
        if (!v.empty()) env.push_back(v);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_DATA_HOME=" + (root / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (root / "cache").string());
    env.push_back("TESSARO_EXIT_AT_FIRST_IDLE=1");
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until execve. Building
    // it before the fork leaves the child only a few system calls to make.
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    int out[2];
    if (pipe(out) != 0) {
        r.error = "pipe failed";
        return r;
    }
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execve(program.c_str(), argv, envp.data());
        // _exit ends the child without running the exit handlers or flushing the stdio buffers
        // copied from the parent. The status 127 is what the check below reads as a failed start.
        _exit(127);
    }
    // The parent must give up its write end, or read would never report the end of the output.
    close(out[1]);
    if (pid < 0) {
        close(out[0]);
        r.error = std::string("fork failed: ") + std::strerror(errno);
        return r;
    }
    std::string printed;
    char buf[512];
    // Reading to the end keeps the child from blocking on a full pipe. The text is gathered whole
    // because ready_line may arrive split over two reads.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        printed.append(buf, size_t(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Taken after waitpid, so the time covers the program's shutdown as well.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // 127 is tested first because the next test, for any status but 0, would match it too.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        r.error = "cannot start " + program;
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        r.error = "the program did not exit with status 0";
    else if (printed.find(ready_line) == std::string::npos)
        r.error = "no first null event (another copy running?)";
    else
        r.ok = true;
    return r;
}

struct temp_root {
    fs::path path;
    temp_root() {
        std::string tmpl = (fs::temp_directory_path() / "tessaro-bench-XXXXXX").string();
        // mkdtemp replaces the X's in tmpl itself, so path is copied only on success; an empty
        // path tells the destructor to remove nothing.
        if (mkdtemp(tmpl.data())) path = tmpl;
    }
    ~temp_root() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

void time_start(benchmark::State& state, bool warm) {
    const std::string program = program_path();
    if (program.empty() || !fs::exists(program)) {
        state.SkipWithError("the tessaro program is not built beside bench/");
        return;
    }
    temp_root shared;
    if (warm) {
        run_result seed = run_program(program, shared.path);  // the first start seeds
        if (!seed.ok) {
            state.SkipWithError(seed.error.c_str());
            return;
        }
    }
    for (auto _ : state) {
        run_result r;
        if (warm) {
            r = run_program(program, shared.path);
        } else {
            // Removed at the end of this block, when the program has already been waited for and
            // its time taken, so the clean-up is not measured.
            temp_root fresh;
            r = run_program(program, fresh.path);
        }
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
    }
}

void BM_StartupCold(benchmark::State& state) { time_start(state, false); }
void BM_StartupWarm(benchmark::State& state) { time_start(state, true); }

}  // namespace

BENCHMARK(BM_StartupCold)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupWarm)->UseManualTime()->Unit(benchmark::kMillisecond);
