#pragma once
// Application start-up: the managers, the machine check, the support files and libraries, the
// splash dialog, the cursors, the menu bar and every module's set-up, in a fixed order, up to
// the first event.
//
// A fatal start-up failure shows its alert and makes init_toolbox or init_application return
// false; the caller then ends the program (what ExitToShell does).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/draw_types.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "shell/prefs/saved_folders.h"

constexpr int startup_cursor_count = 85;
constexpr int cursor_table_size = 33;
constexpr int bar_menu_count = 8;
constexpr int hierarchical_menu_count = 34;

// The cursor ids in load order, the ids of the 33-entry cursor table in index order, and the
// menus of the bar and the hierarchical menus in insertion order.
extern const int16_t startup_cursor_ids[startup_cursor_count];
extern const int16_t cursor_table_ids[cursor_table_size];
extern const int16_t bar_menu_ids[bar_menu_count];
extern const int16_t hierarchical_menu_ids[hierarchical_menu_count];

struct startup_state {
    uint16_t startup_tick_tables[2][25] = {};
    uint8_t large_memory = 0;
    int16_t app_resource_file = 0;
    int16_t default_volume = 0;
    folder_ref home_folder;
    char decimal_separator = '.';
    Rect screen_rect{};
    Rect second_screen_rect{};
    bool has_second_screen = false;
    Rect desktop_bounds{};
    int16_t palette_layout_width = 0;
    Rect wide_open_rect{};
    uint8_t gestalt_available = 0;
    uint8_t has_fpu = 0;
    uint8_t os_dispatch_available = 0;
    int16_t main_data_file = -1;
    Handle palette_locations = nullptr;
    bool palette_locations_stored = false;
    CursHandle cursors[startup_cursor_count] = {};
    CursHandle cursor_table[cursor_table_size] = {};
    CCrsrHandle colour_cursor = nullptr;
    DialogPtr splash_dialog = nullptr;
    unsigned char* version_line = nullptr;
    RgnHandle desktop_copy = nullptr;
    RgnHandle work_regions[3] = {};
    RgnHandle mouse_region = nullptr;
    const uint8_t* first_pattern = nullptr;
    Handle pattern_list = nullptr;
    MenuHandle bar_menus[bar_menu_count] = {};
    MenuHandle hierarchical_menus[hierarchical_menu_count] = {};
    uint32_t window_menu_table[32] = {};
    int16_t window_menu_base = 0;
    int16_t undo_levels = 5;
    bool startup_failed = false;    // a required library could not be opened
    bool interface_built = false;   // build_interface_objects succeeded
    std::vector<int16_t> missing_menus;  // menus of the bar without a resource (skipped)
    std::vector<std::string> trace;       // the set-up calls made, in order
};

startup_state& startup();
void reset_startup();

// Records a set-up call in the trace (the module set-up calls of start-up do this).
void startup_trace(const char* call);

// Fills the tick tables, then init_toolbox, init_application and the event loop; returns when
// the program ends (false when start-up failed and the program must end at once).
bool application_main();
// Managers, screens, window list, decimal separator; then check_machine. False when the
// machine check failed (its alert shown).
bool init_toolbox();
bool check_machine();
// Everything else up to the first event. False when start-up must end the program.
bool init_application();

// The cursor resource `id`; null after the text alert when it is missing.
CursHandle load_cursor(int16_t id);
void make_version_line();
void draw_version_item(DialogPtr dialog, int16_t item);
// The menu bar: the 8 menus of the bar and the 34 hierarchical ones. A menu without its
// resource is skipped.
void build_menu_bar();

// Opens one file given at start-up or dropped on a window.
void open_startup_document(ConstStr255Param name, int16_t volume, int16_t print_flag,
                           uint8_t* flag);
// The FSSpec of a path given at start-up or dropped; false when it has none, after
// alert 347 with its name when the name is longer than an FSSpec holds (63 bytes).
bool spec_for_opened_path(const std::string& path, FSSpec* spec);
// Alert 347 with a file's name (cut to 255 bytes).
void report_long_file_name(const std::string& name);
// The files named on the command line (full paths), handed on before init_application.
void set_startup_files(const std::vector<std::string>& paths);
