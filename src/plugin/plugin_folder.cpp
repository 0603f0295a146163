/*
 * Keeps the user's choice of plug-in folder in a preferences resource and applies a new choice at
 * once. Reading and storing share usable_path, so a damaged or relative stored path gives way to
 * the default folder.
 */
#include "plugin/plugin_folder.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/dialogs/standard_file.h"
#include "platform/resources/resources.h"
#include "plugin/plugin_host.h"
#include "ui/menu_requests.h"
#include "ui/prefs_file.h"

namespace {

constexpr ResType folder_type = four_cc("PGIN");
constexpr Size longest_path = 1023;

bool usable_path(const std::string& path) {
    return !path.empty() && path.front() == '/' && path.size() <= size_t(longest_path) &&
           path.find('\0') == std::string::npos;
}

}  // namespace

std::string chosen_plugin_folder() {
    std::string path;
    if (prefs_file().file) {
        prefs_file_scope scope;
        if (Handle h = Get1Resource(folder_type, 0)) {
            const Size size = *h ? GetHandleSize(h) : 0;
            // The bytes are copied before the resource is released; an empty or oversized one
            // leaves the path empty, which usable_path rejects.
            if (size > 0 && size <= longest_path) path.assign(reinterpret_cast<const char*>(*h), size_t(size));
            ReleaseResource(h);
        }
    }
    return usable_path(path) ? path : default_plugin_folder();
}

bool store_plugin_folder(const std::string& path) {
    if (!usable_path(path) || !prefs_file().file) return false;
    return replace_prefs_resource(folder_type, 0, nullptr, path.data(), Size(path.size()));
}

void choose_plugin_folder(int16_t) {
    std::string path = chosen_plugin_folder();  // the chooser opens where the plug-ins are now
    if (!ChooseFolder(reinterpret_cast<const unsigned char*>("\x0fPlug-in folder:"), &path)) return;
    // The result is not consulted: the scan uses the chosen folder even when it could not be
    // stored.
    store_plugin_folder(path);
    scan_plugin_folder(path);
    adjust_menus();
}
