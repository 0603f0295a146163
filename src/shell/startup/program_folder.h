#pragma once
// The user's program folder (the home folder), seeded on first start from the default files
// installed beside the executable.
#include <cstdint>

// Items of string list 3 naming the default files: the libraries start-up opens, the colour
// set it loads and the main support file.
enum : int16_t {
    names_brush_library = 2,
    names_paper_library = 4,
    names_path_library = 6,
    names_main_support_file = 8,
    names_portfolio = 27,
    names_colour_set = 29,
    names_pattern_library = 40,
    names_nozzle_library = 42,
};
inline constexpr int16_t kSeededNames[] = {names_main_support_file, names_brush_library,   names_paper_library,
                                           names_path_library,      names_portfolio,       names_colour_set,
                                           names_pattern_library,   names_nozzle_library};

// Creates the home folder when missing and copies into it each default file that it lacks
// (kSeededNames) from the application folder, with its file type and creator.
// Files already there are left alone. The number of files copied, or -1 when the folder
// cannot be made.
int seed_program_folder();
