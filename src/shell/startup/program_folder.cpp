/*
 * Copies default files from the application folder to the home folder one at a time. A file that
 * fails at some step is skipped and the rest are still tried.
 */
#include "shell/startup/program_folder.h"

#include <filesystem>
#include <system_error>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"

int seed_program_folder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path home = HomeFolderPath();
    fs::create_directories(home, ec);
    if (!fs::is_directory(home, ec)) return -1;
    int copied = 0;
    for (int16_t item : kSeededNames) {
        Str255 name;
        GetIndString(name, 3, item);
        std::string from, to;
        if (name[0] == 0 || !resolve_file_path(kApplicationVRefNum, 0, name, &from) ||
            !resolve_file_path(kHomeVRefNum, 0, name, &to))
            continue;
        if (fs::exists(to, ec) || !fs::is_regular_file(from, ec)) continue;
        // The copy grows under a .part name, so one cut short is not taken by the exists test
        // above for a finished file at the next start.
        const fs::path part = to + ".part";
        if (!fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec)) {
            fs::remove(part, ec);
            continue;
        }
        fs::rename(part, to, ec);
        if (ec) {
            fs::remove(part, ec);
            continue;
        }
        // Done after the rename because SetFInfo finds the file by its final name.
        FInfo info{};
        if (GetFInfo(name, kApplicationVRefNum, &info) == noErr && info.fdType != 0)
            SetFInfo(name, kHomeVRefNum, &info);
        ++copied;
    }
    return copied;
}
