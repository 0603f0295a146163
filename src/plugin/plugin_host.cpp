/*
 * Loads plug-in modules from a folder and turns their command tables into menus and lookups. A
 * scan removes the old menus, closes the old modules, then opens each listed file, checks its
 * table and files its commands; counting and menu building come last, once the lists are complete.
 * Everything is held in one static state, where commands refer to modules by index, so both are
 * emptied together. Menu choices and scripts get pointers into that state, which hold only until
 * the next scan.
 */
#include "plugin/plugin_host.h"

#include <cstring>

#include <algorithm>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/modules/module_files.h"
#include "platform/text/strings.h"
#include "plugin/plugin_folder.h"
#include "ui/alerts.h"

namespace {

plugin_host_state state;

constexpr int16_t file_menu = 186;
constexpr int16_t effects_menu = 167;
constexpr int16_t coded_alert = 1;
constexpr uint32_t init_code = four_cc("INIT");
const char* const no_filters_text = "Plug-in Filters";

// A submenu hangs on its item through two fields: the command character marks the item as
// hierarchical and the mark holds the submenu's menu number. Passing 0 clears both.
void set_submenu(MenuHandle menu, int16_t item, int16_t submenu) {
    SetItemCmd(menu, item, submenu ? hMenuCmd : 0);
    SetItemMark(menu, item, submenu);
}

// Works from the installed menus, not from the state, so it does not matter what the last scan
// managed to build. The loop covers 50 and 60 to 79, skipping the numbers between, which are not
// this host's.
void dispose_plugin_menus() {
    for (int16_t id = plugin_menu_id; id < first_filter_menu_id + filter_menu_limit; ++id) {
        if (id > plugin_menu_id && id < first_filter_menu_id) continue;
        if (MenuHandle m = GetMHandle(id)) DisposeMenu(m);
    }
    if (MenuHandle file = GetMHandle(file_menu); file && CountMItems(file) >= plugin_file_item)
        set_submenu(file, plugin_file_item, 0);
    if (MenuHandle effects = GetMHandle(effects_menu)) {
        // Deleting from the bottom up keeps the numbers of the items still to be deleted
        // unchanged.
        for (int16_t i = CountMItems(effects); i >= first_filter_item; --i) DeleteMenuItem(effects, i);
        // The placeholder returns only when exactly the 12 fixed items remain.
        if (CountMItems(effects) == first_filter_item - 1) append_literal_item(effects, no_filters_text);
    }
}

// Commands and counts go with the modules: a command left behind would index a module that is
// gone.
void close_modules() {
    for (plugin_module& m : state.modules) modules::close_module(m.handle);
    state.modules.clear();
    state.menu_50.clear();
    state.filter_menus.clear();
    state.acquire_count = state.export_count = state.filter_count = 0;
}

void build_menus() {
    if (!state.menu_50.empty()) {
        if (MenuHandle m = NewMenu(plugin_menu_id, reinterpret_cast<const unsigned char*>("\x07Plug-in"))) {
            for (const plugin_command& c : state.menu_50) append_literal_item(m, c.name);
            InsertMenu(m, hierMenu);
            if (MenuHandle file = GetMHandle(file_menu); file && CountMItems(file) >= plugin_file_item)
                set_submenu(file, plugin_file_item, plugin_menu_id);
        }
    }
    MenuHandle effects = GetMHandle(effects_menu);
    if (effects && !state.filter_menus.empty()) {
        // Clears the placeholder before the category items are added from item 13 on.
        for (int16_t i = CountMItems(effects); i >= first_filter_item; --i) DeleteMenuItem(effects, i);
        for (size_t i = 0; i < state.filter_menus.size(); ++i) {
            const filter_menu& f = state.filter_menus[i];
            // The number follows the category's position, so the third category gets 62. That
            // stays true when an earlier menu could not be made, and plugin_menu_command relies on
            // it.
            const auto id = int16_t(first_filter_menu_id + int16_t(i));
            Str255 title;
            c_to_pstring(f.category.c_str(), title);
            MenuHandle m = NewMenu(id, title);
            if (!m) continue;
            for (const plugin_command& c : f.commands) append_literal_item(m, c.name);
            InsertMenu(m, hierMenu);
            append_literal_item(effects, f.category);
            // The item just appended is the last one, so the item count is its number.
            set_submenu(effects, CountMItems(effects), id);
        }
    }
    DrawMenuBar();
}

// Files the module's commands under menu 50 or their filter menu. Categories past the
// twentieth are noted in `skipped` once each.
void file_commands(int32_t module, const tessaro_plugin_table* table, std::vector<std::string>* skipped) {
    for (uint32_t i = 0; i < table->count; ++i) {
        const tessaro_plugin_command& t = table->commands[i];
        plugin_command c;
        c.module = module;
        c.index = i;
        c.kind = t.kind;
        c.category = t.category;
        c.name = t.name;
        if (c.kind != TESSARO_PLUGIN_FILTER) {
            state.menu_50.push_back(c);
            continue;
        }
        filter_menu* menu = nullptr;
        for (filter_menu& f : state.filter_menus)
            if (f.category == c.category) menu = &f;
        if (!menu && state.filter_menus.size() < size_t(filter_menu_limit)) {
            state.filter_menus.push_back({c.category, {}});
            // The pointer is taken after the push, which may have moved the vector's elements.
            menu = &state.filter_menus.back();
        }
        if (!menu) {
            bool named = false;
            for (const std::string& s : *skipped) named |= s == c.category;
            if (!named) skipped->push_back(c.category);
            continue;
        }
        menu->commands.push_back(c);
    }
}

// Adds to the counts without zeroing them, so close_modules must have run first. The partition is
// stable: acquire and export commands each keep the order in which they were loaded.
void count_commands() {
    // Acquire commands come first in menu 50.
    std::stable_partition(state.menu_50.begin(), state.menu_50.end(),
                          [](const plugin_command& c) { return c.kind == TESSARO_PLUGIN_ACQUIRE; });
    for (const plugin_command& c : state.menu_50)
        ++(c.kind == TESSARO_PLUGIN_ACQUIRE ? state.acquire_count : state.export_count);
    for (const filter_menu& f : state.filter_menus) state.filter_count = int16_t(state.filter_count + f.commands.size());
}

}  // namespace

plugin_host_state& plugin_host() { return state; }

void reset_plugin_host() {
    // The handles are in the state, so the modules are closed before the state is replaced.
    close_modules();
    state = plugin_host_state{};
    shutdown_twain();
}

void append_literal_item(MenuHandle menu, const std::string& text) {
    // AppendMenu interprets its text, so a plain "x" is appended first and SetItem then replaces
    // it with the real name.
    AppendMenu(menu, reinterpret_cast<const unsigned char*>("\x01x"));
    Str255 p;
    c_to_pstring(text.c_str(), p);
    SetItem(menu, CountMItems(menu), p);
}

void init_plugins() {
    state.started = true;
    scan_plugin_folder(chosen_plugin_folder());
}

void register_builtin_plugins() {}

std::string default_plugin_folder() { return HomeFolderPath() + "/plugins"; }

// Runs before anything in the table is used; file_commands and the scan depend on what it has
// established. The reason is optional, so a null why is accepted.
bool check_plugin_table(const tessaro_plugin_table* table, std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (!table) return fail("no table");
    // The version comes first because the meaning of the other fields depends on it.
    if (table->version != TESSARO_PLUGIN_INTERFACE_VERSION)
        return fail("interface version " + std::to_string(table->version));
    if (table->count == 0 || table->count > TESSARO_PLUGIN_MAX_COMMANDS)
        return fail(std::to_string(table->count) + " commands");
    if (!table->commands || !table->run) return fail("an incomplete table");
    for (uint32_t i = 0; i < table->count; ++i) {
        const tessaro_plugin_command& c = table->commands[i];
        if (c.kind < TESSARO_PLUGIN_ACQUIRE || c.kind > TESSARO_PLUGIN_FILTER)
            return fail("a command of kind " + std::to_string(c.kind));
        for (const char* text : {c.category, c.name}) {
            // A terminator must lie within the field, since file_commands later copies both names
            // as C strings. This holds for the category of acquire and export commands too, though
            // theirs may be empty.
            const void* end = std::memchr(text, 0, TESSARO_PLUGIN_NAME_BYTES);
            if (!end) return fail("a name over 63 bytes");
        }
        if (!c.name[0] || (c.kind == TESSARO_PLUGIN_FILTER && !c.category[0]))
            return fail("an empty name");
    }
    return true;
}

void scan_plugin_folder(const std::string& folder) {
    // The menus go before the modules, so no menu item outlasts the command behind it.
    dispose_plugin_menus();
    close_modules();
    state.folder = folder;
    const modules::folder_listing listing = modules::list_module_files(folder);
    if (listing.folder_refused) {
        // Anyone who may write the folder could put code there that the program would run.
        count_commands();
        // With every list empty this adds no menus and just redraws the menu bar.
        build_menus();
        const std::string detail = std::string("No plug-in is loaded: the plug-in folder is ") +
                                   modules::refusal_text(listing.folder_why) + " (" + folder + ").";
        alert_with_code(coded_alert, init_code, detail.c_str());
        return;
    }
    std::vector<std::string> bad;
    for (const modules::refused_file& r : listing.refused)
        bad.push_back(r.name + " (" + modules::refusal_text(r.why) + ")");
    std::vector<std::string> skipped;
    for (const modules::module_file& f : listing.files) {
        std::string error;
        void* handle = modules::open_module(f, &error);
        if (!handle) {
            bad.push_back(f.name + " (" + error.substr(0, 60) + ")");
            continue;
        }
        auto entry = reinterpret_cast<tessaro_plugin_entry_proc>(modules::module_symbol(handle, TESSARO_PLUGIN_ENTRY_NAME));
        const tessaro_plugin_table* table = entry ? entry() : nullptr;
        // This text stands when the entry symbol is absent; otherwise check_plugin_table replaces
        // it with its own reason.
        std::string why = "no entry";
        if (!entry || !check_plugin_table(table, &why)) {
            modules::close_module(handle);
            bad.push_back(f.name + " (" + why + ")");
            continue;
        }
        // The module is stored before its commands are filed, so size() - 1 is its index: 0 for
        // the first one loaded. Its run pointer is usable only while the handle stays open.
        state.modules.push_back({f.name, handle, table->run});
        file_commands(int32_t(state.modules.size() - 1), table, &skipped);
    }
    count_commands();
    build_menus();
    // A scan with nothing to report ends silently; otherwise all problems share one alert.
    if (bad.empty() && skipped.empty()) return;
    std::string detail;
    if (!bad.empty()) {
        detail = "Not loaded:";
        for (size_t i = 0; i < bad.size(); ++i) detail += (i ? ", " : " ") + bad[i];
        detail += ".";
    }
    if (!skipped.empty()) {
        detail += detail.empty() ? "" : " ";
        detail += "Over 20 filter menus, not listed:";
        for (size_t i = 0; i < skipped.size(); ++i) detail += (i ? ", " : " ") + skipped[i];
        detail += ".";
    }
    alert_with_code(coded_alert, init_code, detail.c_str());
}

// Items count from 1 and vectors from 0: menu 62, item 3 is filter_menus[2].commands[2]. Item 0 or
// a number past the end gives null.
const plugin_command* plugin_menu_command(int16_t menu, int16_t item) {
    if (item < 1) return nullptr;
    const auto i = size_t(item - 1);
    if (menu == plugin_menu_id) return i < state.menu_50.size() ? &state.menu_50[i] : nullptr;
    const int m = menu - first_filter_menu_id;
    if (m < 0 || size_t(m) >= state.filter_menus.size()) return nullptr;
    const auto& commands = state.filter_menus[size_t(m)].commands;
    return i < commands.size() ? &commands[i] : nullptr;
}

// Both names must match exactly. If two modules offer the same pair, the one loaded first is
// found.
const plugin_command* find_plugin_filter(const std::string& category, const std::string& name) {
    for (const filter_menu& f : state.filter_menus) {
        if (f.category != category) continue;
        for (const plugin_command& c : f.commands)
            if (c.name == name) return &c;
    }
    return nullptr;
}

// Three categories give 60 - 1 + 3 = 62.
int16_t last_plugin_menu() { return int16_t(first_filter_menu_id - 1 + int16_t(state.filter_menus.size())); }
