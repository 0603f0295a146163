// Damages a paged script file (one script of two pages with a picture block, a second deleted
// one) with the input's patches, opens it and, when it opens, reads every script through a
// session, reads the blocks, deletes a script, writes the header back and opens it again:
// what the opener accepted must read within the file and open again after its own write.
// Input: patches of 5 bytes each, a big-endian u24 file offset and a u16 value.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/script_file.h"
#include "script/session.h"

namespace {

const std::string& folder() {
    static std::string path = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/tessaro-fuzz-paged-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        const char* made = mkdtemp(name.data());
        return std::string(made ? made : "/tmp");
    }();
    static const bool cleaned = std::atexit([] { std::filesystem::remove_all(path); }) == 0;
    (void)cleaned;
    return path;
}

std::vector<uint8_t> read_all(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// The file every input starts from, made once through the program's own writer.
const std::vector<uint8_t>& seed_file(ConstStr255Param name) {
    static std::vector<uint8_t> bytes = [&] {
        std::string path = folder() + "/Scripts.ssd";
        std::filesystem::remove(path);
        create_script_file(name, -1);
        script_file* f = open_script_file(name, -1, fsRdWrPerm);
        std::vector<uint8_t> out;
        if (!f) return out;
        script_library().session_library = f;
        for (int k = 0; k < 2; ++k) {
            script_session* s = new_script_session(session_kind_paged, 1);
            if (!s) break;
            std::vector<uint8_t> data(70000 + 1000 * k);
            for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + k);
            session_write_raw(s, data.data(), uint32_t(data.size()), false, 0);
            session_finish(s);
            Handle block = NewHandleClear(Size(script_block_size));
            alloc_script_block(f, s->script_number, block);
            DisposeHandle(block);
            if (k == 1) delete_script(f, s->script_number);
            dispose_script_session(s);
        }
        write_script_file_header(f);
        close_script_file(f);
        script_library().session_library = nullptr;
        return read_all(path);
    }();
    return bytes;
}

void read_everything(script_file* f) {
    script_library().session_library = f;
    std::vector<uint8_t> buffer(40000);
    for (int16_t n = 0; n < int(script_count(f)); ++n) {
        if (get_script_time(f, n) == 0) continue;
        script_session* s = open_script_session(session_kind_paged, n, 1, nullptr);
        if (!s) continue;
        uint8_t peek[8];
        script_session_peek_bytes(s, peek, 8);
        while (script_session_get_bytes(s, buffer.data(), uint32_t(buffer.size()))) {
        }
        script_session_address(s, 65533);
        script_session_peek_bytes(s, peek, 8);
        session_close(s);
        dispose_script_session(s);
        Handle block = NewHandle(Size(script_block_size));
        read_script_block(f, n, block);
        DisposeHandle(block);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetProgramFolders(folder(), folder(), folder());
        return true;
    }();
    (void)ready;
    Str255 name = {11, 'S', 'c', 'r', 'i', 'p', 't', 's', '.', 's', 's', 'd'};
    std::vector<uint8_t> file = seed_file(name);
    if (file.empty()) return 0;
    for (size_t at = 0; at + 5 <= size; at += 5) {
        uint32_t offset = be::get24(data + at);
        if (offset + 2 <= file.size()) be::put16(&file[offset], be::get16(data + at + 3));
        else if (offset == 0xFFFFFF) file.resize(file.size() / 2);  // a file cut short
    }
    std::string path = folder() + "/Scripts.ssd";
    write_all(path, file);
    std::filesystem::remove(folder() + "/Scripts.ssd.journal");

    forget_script_files();
    if (script_file* f = open_script_file(name, -1, fsRdWrPerm)) {
        read_everything(f);
        if (script_count(f) > 0 && get_script_time(f, 0) != 0) delete_script(f, 0);
        write_script_file_header(f);
        close_script_file(f);
        // What the program wrote it must accept again.
        script_file* again = open_script_file(name, -1, fsRdWrPerm);
        if (!again) std::abort();
        read_everything(again);
        close_script_file(again);
    }
    script_library().session_library = nullptr;
    forget_script_files();
    reset_session_list();
    return 0;
}
