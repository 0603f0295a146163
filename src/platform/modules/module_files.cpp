#include "platform/modules/module_files.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace modules {
namespace {

std::function<void(const module_file&)> checked_hook;
// The descriptor each loaded module was loaded through, kept open while it is loaded: the
// loader knows a module by the name it was opened under, so no later module may be opened
// under the same "/proc/self/fd/N" while this one is in.
std::vector<std::pair<void*, int>> loaded_through;

bool ends_with_so(std::string_view name) {
    return name.size() > 3 && name.substr(name.size() - 3) == ".so";
}

std::string real_path(const std::string& path) {
    char buffer[PATH_MAX];
    if (!realpath(path.c_str(), buffer)) return {};
    return buffer;
}

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The user's alone: owned by the user, writable by nobody else.
bool check_owner(const struct stat& s, refusal* why) {
    if (s.st_uid != geteuid()) {
        *why = refusal::not_owned;
        return false;
    }
    if (s.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = refusal::writable_by_others;
        return false;
    }
    return true;
}

// The checks on what a descriptor or a path names.
bool check_status(const struct stat& s, refusal* why) {
    if (!S_ISREG(s.st_mode)) {
        *why = refusal::not_regular;
        return false;
    }
    return check_owner(s, why);
}

// Where the entry `name` of `folder` (a real path) ends, when it may be loaded.
bool check_entry(const std::string& folder, const std::string& name, std::string* path, refusal* why) {
    const std::string full = folder + "/" + name;
    struct stat s{};
    if (lstat(full.c_str(), &s) != 0) {
        *why = refusal::unreadable;
        return false;
    }
    std::string target = full;
    if (S_ISLNK(s.st_mode)) {
        target = real_path(full);
        if (target.empty() || parent_of(target) != folder) {
            *why = refusal::link_outside;
            return false;
        }
        if (stat(target.c_str(), &s) != 0) {
            *why = refusal::unreadable;
            return false;
        }
    }
    if (!check_status(s, why)) return false;
    *path = target;
    return true;
}

}  // namespace

const char* refusal_text(refusal r) {
    switch (r) {
    case refusal::not_regular: return "not a file";
    case refusal::link_outside: return "a link out of the folder";
    case refusal::not_owned: return "owned by another user";
    case refusal::writable_by_others: return "writable by others";
    case refusal::unreadable: return "unreadable";
    }
    return "refused";
}

folder_listing list_module_files(const std::string& folder) {
    folder_listing out;
    const std::string root = real_path(folder);
    if (root.empty()) return out;
    DIR* dir = opendir(root.c_str());
    if (!dir) return out;
    out.folder_found = true;
    struct stat folder_status{};
    out.folder_why = refusal::unreadable;
    if (fstat(dirfd(dir), &folder_status) != 0 || !check_owner(folder_status, &out.folder_why)) {
        out.folder_refused = true;
        closedir(dir);
        return out;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (!ends_with_so(name)) continue;
        std::string path;
        refusal why{};
        if (check_entry(root, name, &path, &why))
            out.files.push_back({name, path});
        else
            out.refused.push_back({name, why});
    }
    closedir(dir);
    std::sort(out.files.begin(), out.files.end(), [](auto& a, auto& b) { return a.name < b.name; });
    std::sort(out.refused.begin(), out.refused.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return out;
}

void* open_module(const module_file& file, std::string* error) {
    auto fail = [&](const char* why) -> void* {
        if (error) *error = why;
        return nullptr;
    };
    if (file.path.empty() || file.path.front() != '/') return fail("not an absolute path");
    // The checked file is the one loaded: opened once without following a link, checked
    // through the descriptor and loaded through the same descriptor.
    const int fd = open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("cannot be opened");
    struct stat s{};
    refusal why{};
    if (fstat(fd, &s) != 0 || !check_status(s, &why)) {
        close(fd);
        return fail(refusal_text(why));
    }
    if (checked_hook) checked_hook(file);
    const std::string through = "/proc/self/fd/" + std::to_string(fd);
    dlerror();
    void* module = dlopen(through.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        close(fd);
        const char* text = dlerror();
        return fail(text ? text : "cannot be loaded");
    }
    loaded_through.emplace_back(module, fd);
    return module;
}

void set_checked_hook(std::function<void(const module_file&)> hook) { checked_hook = std::move(hook); }

void* module_symbol(void* module, const char* name) {
    return module && name ? dlsym(module, name) : nullptr;
}

void close_module(void* module) {
    if (!module) return;
    dlclose(module);
    for (auto it = loaded_through.begin(); it != loaded_through.end(); ++it) {
        if (it->first != module) continue;
        close(it->second);
        loaded_through.erase(it);
        break;
    }
}

}  // namespace modules
