#pragma once
// The block-store targets' shared start: a folder of their own as the program's home, the
// input written there as a store file and opened.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "materials/library_store.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"

namespace store_fuzz {

inline std::string folder() {
    static std::string path = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/tessaro-fuzz-store-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        if (!mkdtemp(name.data())) std::abort();
        std::string made(name.data());
        SetProgramFolders(made, made, made);
        return made;
    }();
    return path;
}

// The input as the store file `name` (length-prefixed) in the home folder, opened; null when it
// does not open as a store.
inline library_store* open_input_store(const uint8_t* data, size_t size, const unsigned char* name) {
    const std::string file = folder() + "/" + std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return open_library_store(name, kHomeVRefNum);
}

}  // namespace store_fuzz
