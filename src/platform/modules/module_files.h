#pragma once
// Plug-in module files: which files of the plug-in folder may be loaded, and loading them.
//
// A module runs as the program's own code, so only files the user put in the folder are
// ever opened: regular files named "*.so" directly in it (never in a sub-folder), owned by
// the user and writable by nobody else, in a folder that is itself the user's and writable by
// nobody else (else anyone could put a file there). A symbolic link is followed only when it
// ends on such a file in the same folder. The file is opened once without following links,
// checked through that descriptor and loaded through the same descriptor, so the file loaded
// is the file checked, whatever happens to its path meanwhile.
#include <functional>
#include <string>
#include <vector>

namespace modules {

// Why a "*.so" file of the folder is not loaded.
enum class refusal {
    not_regular,         // a folder, a device, a pipe
    link_outside,        // a symbolic link that ends outside the folder (or nowhere)
    not_owned,           // owned by another user
    writable_by_others,  // group or others may write it
    unreadable,
};
const char* refusal_text(refusal r);

struct module_file {
    std::string name;  // the leaf name
    std::string path;  // the real path inside the folder
};
struct refused_file {
    std::string name;
    refusal why;
};
struct folder_listing {
    bool folder_found = false;
    bool folder_refused = false;  // the folder is not the user's alone: nothing in it is listed
    refusal folder_why{};
    std::vector<module_file> files;     // loadable, sorted by name
    std::vector<refused_file> refused;  // "*.so" names that are not, sorted by name
};
// Files not ending in ".so" and sub-folders are passed over without a word.
folder_listing list_module_files(const std::string& folder);

// Loads a file of a listing (RTLD_NOW | RTLD_LOCAL), checking it again as it is opened.
// Null on failure, with the reason in *error.
void* open_module(const module_file& file, std::string* error);
// Tests: runs after a file has been checked and before it is loaded (null: nothing).
void set_checked_hook(std::function<void(const module_file&)> hook);
// The address of an exported symbol, or null.
void* module_symbol(void* module, const char* name);
void close_module(void* module);

}  // namespace modules
