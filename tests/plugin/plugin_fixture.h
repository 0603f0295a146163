#pragma once
// Headless fixture of the plug-in host: the effect fixture's document window, menus, undo
// pool and recording session, the Preferences menu, and a plug-in folder ("plugins" in the
// test's Tessaro folder) the tests fill with the modules built beside them.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin/plugin_host.h"
#include "shell/tone_effects_fixture.h"

namespace plugin_test {

namespace fs = std::filesystem;

inline std::string built_module(const std::string& name) {
    return std::string(TESSARO_PLUGIN_MODULES) + "/" + name + ".so";
}

// Copies a built module into `folder` as `as` (its own name when empty), mode 0755.
inline void install_module(const std::string& folder, const std::string& name, std::string as = "") {
    if (as.empty()) as = name + ".so";
    const std::string to = folder + "/" + as;
    fs::copy_file(built_module(name), to, fs::copy_options::overwrite_existing);
    chmod(to.c_str(), 0755);
}

inline void install_good_modules(const std::string& folder) {
    for (const char* m : {"test_filters", "test_acquire", "test_export"}) install_module(folder, m);
}
inline void install_bad_modules(const std::string& folder) {
    for (const char* m : {"bad_no_entry", "bad_version", "bad_count", "bad_name"}) install_module(folder, m);
}

inline std::string item_text(int16_t menu, int16_t item) {
    MenuHandle m = GetMHandle(menu);
    if (!m) return "<no menu>";
    Str255 t;
    GetItem(m, item, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
}
inline int16_t item_submenu(int16_t menu, int16_t item) {
    int16_t mark = 0;
    if (MenuHandle m = GetMHandle(menu)) GetItemMark(m, item, &mark);
    return mark;
}

// The coded alerts shown, in order.
inline std::vector<alert_record> coded_alerts() {
    std::vector<alert_record> out;
    for (const alert_record& a : alert_log())
        if (a.kind == alert_kind::coded) out.push_back(a);
    return out;
}

}  // namespace plugin_test

class plugin_fixture : public tone_effects_fixture {
protected:
    void SetUp() override {
        tone_effects_fixture::SetUp();
        InsertMenu(GetMenu(189), hierMenu);
        reset_plugin_host();
        folder = dir.file("home") + "/plugins";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        reset_plugin_host();
        for (const char* v : {"TESSARO_TEST_BAD_CALL", "TESSARO_TEST_ACQUIRE_SIZE", "TESSARO_TEST_EXPORT_FILE"})
            unsetenv(v);
        tone_effects_fixture::TearDown();
    }
    // The good modules scanned, the alert log cleared.
    void scan_good() {
        plugin_test::install_good_modules(folder);
        scan_plugin_folder(folder);
        ASSERT_EQ(plugin_host().filter_count, 3);
        alert_log_clear();
    }
    std::string folder;
};
