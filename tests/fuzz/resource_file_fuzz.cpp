// Opens arbitrary bytes as a resource file, walks and loads every resource (through the
// program's byte-order conversion), saves a changed copy and checks that the copy opens again
// with the same resources.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "base/resource_byte_order.h"

namespace {

std::string temp_path() {
    static std::string path = [] {
        // In memory when the machine has it: every save syncs its file.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/tessaro-fuzz-rsrc-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        return std::string(name.data());
    }();
    static const bool cleaned = std::atexit([] { unlink(path.c_str()); }) == 0;
    (void)cleaned;
    return path;
}

bool write_input(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Loads every resource of the current file, in order; marks each changed when asked.
std::vector<std::vector<uint8_t>> walk(bool change) {
    std::vector<std::vector<uint8_t>> seen;
    for (int16_t t = 1; t <= Count1Types(); ++t) {
        ResType type = 0;
        Get1IndType(&type, t);
        for (int16_t i = 1; i <= Count1Resources(type); ++i) {
            Handle h = Get1IndResource(type, i);
            if (!h) continue;
            int16_t id = 0;
            Str255 name;
            GetResInfo(h, &id, nullptr, name);
            if (name[0] && Get1NamedResource(type, name) == nullptr) std::abort();
            if (Get1Resource(type, id) == nullptr) std::abort();
            if (SizeResource(h) != GetHandleSize(h)) std::abort();
            if (type == four_cc("STR#")) {
                Str255 s;
                GetIndString(s, id, 1);
                GetIndString(s, id, 300);
            }
            auto* p = reinterpret_cast<uint8_t*>(*h);
            seen.emplace_back(p, p + GetHandleSize(h));
            if (change) ChangedResource(h);
        }
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetMemoryBudget(size_t(64) << 20);
    const std::string path = temp_path();
    if (!write_input(path, data, size)) return 0;
    install_resource_byte_order_hook();  // the 62 types of library files are converted
    int16_t ref = OpenResFileAtPath(path, fsRdWrPerm);
    if (ref < 0) return 0;
    const auto first = walk(true);
    CloseResFile(ref);
    if (ResError() != noErr) {
        ResetResourceManager();
        return 0;
    }
    // What was written must open again, with the same resources.
    ref = OpenResFileAtPath(path, fsRdPerm);
    if (ref < 0) std::abort();
    if (walk(false) != first) std::abort();
    CloseResFile(ref);
    ResetResourceManager();
    return 0;
}
