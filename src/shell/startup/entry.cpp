/*
 * Takes the program from its command line to the event loop and back out again. The resource files
 * are opened first, because the title, the help file name and the error texts are strings in them.
 * Then come the single-instance claim, the main window, the window procedures and the display
 * check, and only a passed check leads to application_main. What is learned on the way is kept in
 * one global record.
 */
#include "shell/startup/entry.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/core/memory.h"
#include "platform/draw/devices.h"
#include "platform/files/file_paths.h"
#include "platform/qt/qt_help.h"
#include "platform/qt/qt_host.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "base/resource_byte_order.h"
#include "shell/startup/startup.h"
#include "shell/startup/window_procs.h"

namespace {

entry_state state;

constexpr int main_window_width = 1280;
constexpr int main_window_height = 800;

// A missing string resource gives an empty string, which callers can test for.
std::string string_resource(int16_t id) {
    StringHandle h = GetString(id);
    if (!h || !*h) return {};
    return pstring_to_std(*h);
}

// The claim to be the single instance is given up last, after the host has stopped.
void shutdown_main_window() {
    help::WinHelp(state.help_file_path, help::kHelpQuit, 0);
    host::stop();
    host::release_single_instance();
}

}  // namespace

entry_state& entry() { return state; }
void reset_entry() { state = entry_state{}; }

bool open_application_resources() {
    // Installed before either file is opened, so that it is in place for every resource read from
    // them.
    install_resource_byte_order_hook();
    const std::string folder = ApplicationFolderPath();
    // The result is not looked at: start-up goes on without this file, but not without the next
    // one.
    OpenResFileAtPath(folder + "/ASIPORT.RSR", fsRdPerm);
    int16_t app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
    if (app <= 0) return false;
    UseResFile(app);
    return true;
}

std::string application_title() { return string_resource(app_title_string); }

// Depth is judged before memory. Depth 4 gives 100, depth 8 without palette access 101, and depth
// 8 with it but 1 MB free gives 102.
int16_t display_error(int16_t depth, bool palette_access, int64_t free_bytes) {
    bool usable = depth >= 15 || (depth == 8 && palette_access);
    if (!usable) return depth == 8 ? startup_error_palette : startup_error_colours;
    if (free_bytes < display_free_memory_needed) return startup_error_memory;
    return 0;
}

std::string startup_error_text(int16_t code) {
    // Codes without a text of their own, 0 among them, keep this general one.
    int16_t id = 2056;
    switch (code) {
    case startup_error_version: id = 2049; break;
    case startup_error_processor: id = 2050; break;
    case startup_error_mode: id = 2051; break;
    case startup_error_colours: id = 2052; break;
    case startup_error_palette: id = 2053; break;
    case startup_error_memory: id = 2054; break;
    default: break;
    }
    std::string text = string_resource(id);
    // Covers a resource file that lacks the string.
    if (text.empty()) text = "Problem during initialization. Tessaro cannot be run.";
    return text;
}

void show_startup_error(int16_t code) {
    std::string caption = string_resource(error_caption_string);
    state.last_error_box = caption + ": " + startup_error_text(code);
    std::fprintf(stderr, "Tessaro: %s\n", state.last_error_box.c_str());
}

bool check_display() {
    // Without a main device or its pixel map the depth counts as 32, so the memory test alone
    // decides.
    int16_t depth = 32;
    if (GDHandle main = GetMainDevice(); main && (*main)->gdPMap)
        depth = (*(*main)->gdPMap)->pixelSize;
    // Palette access is taken as given at depth 8, so such a screen passes the depth test here.
    int16_t code = display_error(depth, depth == 8, FreeMem());
    if (code == 0) return true;
    show_startup_error(code);
    return false;
}

int tessaro_main(int argc, char** argv) {
    // The program name is skipped, and an argc of 0 gives an empty list.
    state.command_line.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    // With an error code to fill, a failed lookup leaves the folder empty and throws nothing.
    std::error_code ec;
    state.start_folder = std::filesystem::current_path(ec).string();
    SetDefaultProgramFolders();
    if (!open_application_resources()) {
        // Written out literally, since the strings are in the file that failed to open.
        std::fprintf(stderr, "Tessaro: Problem during initialization. Tessaro cannot be run.\n");
        return 0;
    }
    state.title = application_title();
    if (!host::claim_single_instance(state.title)) return 0;  // the first copy comes forward
    if (!host::start(state.title, main_window_width, main_window_height, true)) {
        // Code 0 selects the general text.
        show_startup_error(0);
        host::release_single_instance();
        return 0;
    }
    state.help_file_path = help::help_file_path(ApplicationFolderPath(), string_resource(help_file_string));
    install_window_procs();
    // A failed check skips the program itself but still goes through the shutdown below.
    if (check_display()) {
        set_startup_files(state.command_line);
        application_main();
    }
    shutdown_main_window();
    ResetResourceManager();
    return 0;
}
