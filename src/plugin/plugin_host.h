#pragma once
// The plug-in host as start-up and the menus see it: scanners and cameras (plugin/
// scanner_source.h, through SANE), the modules of the plug-in folder, their commands and the
// menus that list them, and the three counts that decide the File and Effects items.
//
// Menu 50 (under File item 14) lists the acquire commands, then the export commands. Each
// filter category, in the order it first appears, gets one of the menus 60 to 79, headed by an
// item of the Effects menu from item 13 on; with no filter the Effects menu keeps its single
// disabled "Plug-in Filters" item there.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/menus/menus.h"
#include "plugin/scanner_source.h"
#include "plugin/tessaro_plugin.h"

constexpr int16_t plugin_menu_id = 50;
constexpr int16_t first_filter_menu_id = 60;
constexpr int16_t filter_menu_limit = 20;  // menus 60 to 79
constexpr int16_t first_filter_item = 13;  // of the Effects menu
constexpr int16_t plugin_file_item = 14;   // of the File menu

// One command of a loaded module.
struct plugin_command {
    int32_t module = 0;  // index into plugin_host_state::modules
    uint32_t index = 0;  // in the module's table
    int32_t kind = 0;
    std::string category;
    std::string name;
};

struct plugin_module {
    std::string name;  // the file's leaf name
    void* handle = nullptr;
    uint32_t (*run)(uint32_t index, tessaro_host* host) = nullptr;
};

struct filter_menu {
    std::string category;
    std::vector<plugin_command> commands;  // items 1 on
};

struct plugin_host_state {
    bool started = false;
    int16_t acquire_count = 0;
    int16_t export_count = 0;
    int16_t filter_count = 0;
    std::string folder;  // the folder last scanned
    std::vector<plugin_module> modules;
    std::vector<plugin_command> menu_50;  // acquire commands, then export commands
    std::vector<filter_menu> filter_menus;
};
plugin_host_state& plugin_host();
// Closes every module, takes the plug-in menus away and unloads SANE (tests).
void reset_plugin_host();
// Scans the plug-in folder (the chosen one, else "plugins" in the user's Tessaro folder) and
// builds the menus and counts.
void init_plugins();
// No built-in art plug-in exists: nothing is registered.
void register_builtin_plugins();

// Closes what an earlier scan loaded, loads the modules of `folder` and builds the menus and
// counts again. Modules that cannot be used, and filter categories past the twentieth, are
// named in one coded alert ('INIT').
void scan_plugin_folder(const std::string& folder);

// Appends an item whose text is taken as it stands (AppendMenu would read ';', '/', '(' as
// marks).
void append_literal_item(MenuHandle menu, const std::string& text);

// The default folder: "plugins" in the user's Tessaro folder.
std::string default_plugin_folder();

// Checks a module's table; false with the reason in *why ("version 2", "65 commands", ...).
bool check_plugin_table(const tessaro_plugin_table* table, std::string* why);

// The command of an item of menu 50 or of a filter menu; null when there is none.
const plugin_command* plugin_menu_command(int16_t menu, int16_t item);
// The installed filter of that category and name; null when there is none.
const plugin_command* find_plugin_filter(const std::string& category, const std::string& name);
// The number of the last filter menu (59 with none).
int16_t last_plugin_menu();
