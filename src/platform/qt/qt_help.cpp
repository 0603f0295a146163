#include "platform/qt/qt_help.h"

#include <filesystem>
#include <string_view>

#include "platform/qt/qt_host.h"

namespace {

// A file path as the path of a file address: bytes other than the unreserved ones and the
// path's own punctuation are percent-encoded, so "#", "?" and "%" in a folder name stay
// part of the path.
std::string encode_path(const std::string& path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     std::string_view("-._~/!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

namespace help {

std::string help_file_path(const std::string& folder, const std::string& name) {
    std::filesystem::path leaf(name);
    return (std::filesystem::path(folder) / leaf.stem()).string() + ".html";
}

std::string help_address(const std::string& path, uint16_t command, uint32_t data) {
    std::string url = "file://" + encode_path(std::filesystem::absolute(path).string());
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
