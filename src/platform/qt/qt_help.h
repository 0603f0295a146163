#pragma once
// The program's help, opened in the desktop's browser: the help file beside the program is an
// HTML document, and the help commands open it at their places.
#include <cstdint>
#include <string>

namespace help {

enum : uint16_t {
    kHelpContext = 1,   // data: the context number
    kHelpQuit = 2,
    kHelpContents = 3,
    kHelpOnHelp = 4,
};

// The help document for the name the program gives (its stem with ".html") in `folder`.
std::string help_file_path(const std::string& folder, const std::string& name);
// The address a help command opens: the document, at "#context-N" for a context and at
// "#using-help" for help on help. Empty for commands that open nothing.
std::string help_address(const std::string& path, uint16_t command, uint32_t data);
// True when the document exists and the desktop can open it.
bool available(const std::string& path);
// Opens the help for the command; quitting the help closes nothing (the browser is the
// user's). False when the help cannot be shown.
bool WinHelp(const std::string& path, uint16_t command, uint32_t data);

}  // namespace help
