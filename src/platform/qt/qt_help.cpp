#include "platform/qt/qt_help.h"

#include <filesystem>

#include "platform/qt/qt_host.h"

namespace help {

std::string help_file_path(const std::string& folder, const std::string& name) {
    std::filesystem::path leaf(name);
    return (std::filesystem::path(folder) / leaf.stem()).string() + ".html";
}

std::string help_address(const std::string& path, uint16_t command, uint32_t data) {
    std::string url = "file://" + std::filesystem::absolute(path).string();
    switch (command) {
    case kHelpContents: return url;
    case kHelpContext: return url + "#context-" + std::to_string(data);
    case kHelpOnHelp: return url + "#using-help";
    default: return std::string();
    }
}

bool available(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec) && host::can_open_urls();
}

bool WinHelp(const std::string& path, uint16_t command, uint32_t data) {
    if (command == kHelpQuit) return true;
    std::string url = help_address(path, command, data);
    if (url.empty() || !available(path)) return false;
    return host::open_url(url);
}

}  // namespace help
