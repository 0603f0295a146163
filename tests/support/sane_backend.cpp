#include "support/sane_backend.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/scanner/scanner.h"
#include "support/temp_dir.h"

// The test backend leaks the buffer of its reader thread when a scan is cancelled midway;
// that is the virtual scanner's own, and is not reported. It is loaded here for good before
// SANE loads it, so that it is still there to be named when the leaks are looked for.
// fontconfig keeps its configuration for the life of the process once Qt has painted text
// (the main window's menu bar, as start-up lets it settle): not a leak of ours either.
extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\nleak:libfontconfig.so\n"; }

// SANE's reader threads (sanei_thread) ask for asynchronous cancellation, and the backend's
// sane_cancel cancels them: a thread stopped anywhere can die holding the loader's or the
// allocator's locks, and the next thread or dlclose of the program then waits for ever (the
// leak checker's bookkeeping widens the window). In the test programs the threads are
// cancelled where they wait instead, as deferred cancellation does.
extern "C" int pthread_setcanceltype(int type, int* old) {
    using setter = int (*)(int, int*);
    static const auto real = reinterpret_cast<setter>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    (void)type;
    return real ? real(PTHREAD_CANCEL_DEFERRED, old) : 0;
}

namespace test_support {

namespace {

// The backend's settings as it ships them; a test's lines come after and win. Every one is
// written, as the backend kept loaded keeps what it last read for any left out.
const char* const backend_defaults =
    "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\nthree-pass false\n"
    "three-pass-order RGB\nresolution_min 1.0\nresolution_max 1200.0\nresolution_quant 1.0\n"
    "resolution 50.0\ntest-picture \"Solid black\"\ninvert-endianess false\nread-limit false\n"
    "read-limit-size 1\nread-delay false\nread-delay-duration 1000\nread-status-code \"Default\"\n"
    "fuzzy-parameters false\nppl-loss 0\nnon-blocking false\nselect-fd false\nenable-test-options false\n"
    "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";

// One folder for the whole test program: the backend, kept loaded, reads its test.conf from
// the folder it first saw, so every test writes the files of this one.
const TempDir& program_folder() {
    static TempDir dir;
    return dir;
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The next number of a PNM header, passing blanks and comments.
bool header_number(const std::string& b, size_t* at, int* out) {
    while (*at < b.size() && (std::isspace(static_cast<unsigned char>(b[*at])) || b[*at] == '#')) {
        if (b[*at] == '#')
            while (*at < b.size() && b[*at] != '\n') ++*at;
        else
            ++*at;
    }
    const size_t from = *at;
    while (*at < b.size() && std::isdigit(static_cast<unsigned char>(b[*at]))) ++*at;
    if (*at == from) return false;
    *out = std::atoi(b.substr(from, *at - from).c_str());
    return true;
}

bool read_pnm(const std::string& path, scanned_image* out) {
    std::ifstream in(path, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 2 || b[0] != 'P' || b[1] < '4' || b[1] > '6') return false;
    const char kind = b[1];
    size_t at = 2;
    int w = 0, h = 0, maxval = 1;
    if (!header_number(b, &at, &w) || !header_number(b, &at, &h)) return false;
    if (kind != '4' && !header_number(b, &at, &maxval)) return false;
    ++at;  // the one blank before the samples
    const int channels = kind == '6' ? 3 : 1;
    const size_t sample_bytes = maxval > 255 ? 2 : 1;
    const size_t row_bytes = kind == '4' ? size_t(w + 7) / 8 : size_t(w) * channels * sample_bytes;
    if (w < 1 || h < 1 || b.size() < at + row_bytes * size_t(h)) return false;
    auto sample = [&](size_t i) -> uint32_t {
        const auto* p = reinterpret_cast<const uint8_t*>(b.data() + at);
        if (sample_bytes == 1) return p[i];
        const uint32_t v = uint32_t(p[2 * i]) << 8 | p[2 * i + 1];  // big-endian in the file
        return (v * 255u + 32767u) / 65535u;
    };
    out->width = w;
    out->height = h;
    out->pixels.clear();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (kind == '4') {
                const auto byte = uint8_t(b[at + size_t(y) * row_bytes + size_t(x) / 8]);
                out->pixels.push_back((byte >> (7 - x % 8)) & 1 ? 0 : 0xFFFFFF);
                continue;
            }
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * size_t(channels);
            out->pixels.push_back(channels == 3 ? sample(i) << 16 | sample(i + 1) << 8 | sample(i + 2)
                                                : sample(i) * 0x010101u);
        }
    return true;
}

}  // namespace

sane_folder::sane_folder(const std::string& test_conf, bool with_backend) {
    static void* const backend = dlopen(TESSARO_SANE_BACKENDS "/libsane-test.so.1", RTLD_NOW | RTLD_NODELETE);
    (void)backend;
    write_text(program_folder().file("dll.conf"), with_backend ? "test\n" : "");
    write_text(program_folder().file("test.conf"), backend_defaults + test_conf);
    if (const char* old = std::getenv("SANE_CONFIG_DIR")) {
        saved_ = old;
        had_saved_ = true;
    }
    setenv("SANE_CONFIG_DIR", path().c_str(), 1);
    scanner::shutdown();
}

std::string sane_folder::path() const { return program_folder().path().string(); }

sane_folder::~sane_folder() {
    scanner::shutdown();
    if (had_saved_)
        setenv("SANE_CONFIG_DIR", saved_.c_str(), 1);
    else
        unsetenv("SANE_CONFIG_DIR");
}

bool have_scanimage() { return std::system("scanimage --version > /dev/null 2>&1") == 0; }

bool scanimage(const std::string& device, const std::string& options, scanned_image* out) {
    TempDir dir;
    const std::string file = dir.file("scan.pnm");
    const std::string command =
        "scanimage -d '" + device + "' --format=pnm " + options + " -o '" + file + "' 2> '" + dir.file("err") + "'";
    if (std::system(command.c_str()) != 0) return false;
    return read_pnm(file, out);
}

}  // namespace test_support
