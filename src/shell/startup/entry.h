#pragma once
// The entry point as the desktop has it: one copy at a time, the application's resources, the
// main window titled with the application title, the display check, then start-up and the
// event loop. Every way out ends with status 0.
#include <cstdint>
#include <string>
#include <vector>

constexpr int16_t app_title_string = 2176;
constexpr int16_t help_file_string = 2177;
constexpr int16_t error_caption_string = 2048;
constexpr int32_t display_free_memory_needed = 2097152;

// Start-up error codes of the display check and the porting layer.
enum : int16_t {
    startup_error_version = 1,
    startup_error_processor = 2,
    startup_error_mode = 3,
    startup_error_colours = 100,
    startup_error_palette = 101,
    startup_error_memory = 102,
};

struct entry_state {
    std::vector<std::string> command_line;
    std::string start_folder;
    std::string title;
    std::string help_file_path;
    std::string last_error_box;  // caption and text of the last start-up error shown
};
entry_state& entry();
void reset_entry();

// The whole program: returns the process status (0).
int tessaro_main(int argc, char** argv);

// Opens the application's resource files beside the executable and installs the byte-order
// hook. False when TESSARO4.RSR cannot be opened.
bool open_application_resources();
// The application title (string 2176), "" when missing.
std::string application_title();

// The display check's answer: 0 usable, else the error code. A depth of 15 or more passes, 8
// only with palette access; the free memory must be at least 2,097,152 bytes.
int16_t display_error(int16_t depth, bool palette_access, int64_t free_bytes);
// The text of a start-up error code (strings 2049 to 2056).
std::string startup_error_text(int16_t code);
// Shows the start-up error box (on standard error) and keeps its text.
void show_startup_error(int16_t code);
// The display check on the Toolbox screen; false after the error box.
bool check_display();
