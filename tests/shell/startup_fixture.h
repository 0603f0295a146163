#pragma once
// The start-up tests' fixture: an application folder of its own (the built resources and
// default files), a fresh home folder, the offscreen screen, and a reset of everything
// start-up touches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "brush/brush_setup.h"
#include "brush/commands/shape_controls.h"
#include "colour/colour_libraries.h"
#include "document/document_setup.h"
#include "effects/colour/preview_tables.h"
#include "effects/texture/light_library.h"
#include "effects/texture/lights.h"
#include "materials/library_openers.h"
#include "materials/material_libraries.h"
#include "mosaic/mosaic_pool.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/cubic_weights.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/text/strings.h"
#include "plugin/plugin_host.h"
#include "materials/image_hose.h"
#include "script/registry.h"
#include "script/library.h"
#include "script/brush_looks.h"
#include "palette/palette_table.h"
#include "script/palette_calls.h"
#include "script/playback.h"
#include "script/playback_controls.h"
#include "script/script_list.h"
#include "script/script_list_commands.h"
#include "script/script_list_window.h"
#include "script/script_setup.h"
#include "selection/frisket_tool.h"
#include "selection/selection_setup.h"
#include "shape/shape_buffers.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/tool_selection.h"
#include "shell/prefs/new_picture_dialog.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_file.h"
#include "shell/prefs/saved_folders.h"
#include "ui/alerts.h"
#include "shell/startup/entry.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/program_folder.h"
#include "shell/startup/startup.h"
#include "shell/startup/tablet_detection.h"
#include "shell/startup/window_procs.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"
#include "support/temp_dir.h"

namespace startup_test {

namespace fs = std::filesystem;

inline std::string built_dir() {
    const char* env = std::getenv("TESSARO_RESOURCE_DIR");
    return env ? env : TESSARO_BUILD_DIR;
}

// Closes every document window still open, without asking to save.
inline void close_open_documents() {
    auto& docs = document_windows().open_documents;
    while (!docs.empty()) {
        picture* p = docs.back();
        if (!p->window) break;
        make_document_current(p, p->port);
        if (!close_document_window(false)) break;
    }
}

// Everything start-up touches, back to the start (between tests).
inline void reset_all() {
    reset_palette_subsystem();  // start-up built them; a test may end without quitting
    reset_material_libraries();  // the pattern and nozzle the drawers chose, while tiles last
    shutdown_tile_manager();
    reset_startup();
    reset_event_loop();
    reset_window_procs();
    reset_entry();
    reset_brush_setup();
    reset_shape_controls();  // the shape preview back to the size range
    reset_colour_libraries();
    reset_document_setup();
    reset_preview_tables();
    reset_light_library();
    init_lighting();
    reset_library_openers();
    reset_material_libraries();  // the current pattern and nozzle a library gave at start-up
    reset_image_hose();
    reset_frisket_tool();  // its handles belong to the last test's picture
    reset_tool_selection();  // and the tool variants' icons to its palettes
    reset_mosaic_pool();
    reset_tile_pixmaps();
    reset_cubic_weight_table();
    reset_blend_noise();  // start-up fills the dither ring; tests after it expect it empty
    reset_plugin_host();
    reset_script_setup();
    reset_script_library();
    reset_playback();
    reset_playback_controls_state();
    reset_palette_calls();
    reset_brush_looks();
    reset_script_list();
    reset_script_list_commands();
    reset_script_list_window();
    reset_script_registry();
    reset_selection_setup();
    reset_shape_buffers();
    reset_tablet_detection();
    reset_menu_dispatch();
    reset_window_objects();
    reset_document_windows();   // its windows were closed, or went with the last screen
    current_picture = nullptr;  // the last test's document is gone with its windows
    reset_prefs();
    reset_prefs_file();
    reset_saved_folders();
    reset_new_picture_session();
    alerts_reset();
    ResetResourceManager();
    ResetFileManager();
    ForgetProgramFolders();
}

class startup_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        reset_all();
        // An application folder of its own, so a test can change its resources.
        fs::create_directories(app());
        for (const auto& e : fs::directory_iterator(built_dir())) {
            std::string name = e.path().filename().string();
            if (e.is_regular_file() && (name.ends_with(".RSR") || name.starts_with("Tessaro ")))
                fs::copy_file(e.path(), app() + "/" + name);
        }
        SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
        ASSERT_TRUE(ui_test::start(1024, 768));
    }
    void TearDown() override {
        close_open_documents();  // a test may leave its pictures open
        reset_all();
        ui_test::stop();
    }
    std::string app() const { return dir.file("app"); }
    std::string home_file(const char* name) const { return dir.file("home") + "/" + name; }

    bool start_program() {
        if (!open_application_resources()) return false;
        if (!init_toolbox()) return false;
        return init_application();
    }

    // Removes a resource from the application's resource file before start-up opens it.
    void remove_app_resource(OSType type, int16_t id) {
        int16_t ref = OpenResFileAtPath(app() + "/TESSARO4.RSR", fsRdWrPerm);
        ASSERT_GT(ref, 0);
        UseResFile(ref);
        Handle h = Get1Resource(type, id);
        ASSERT_NE(h, nullptr);
        RemoveResource(h);
        DisposeHandle(h);
        CloseResFile(ref);
    }

    // Before start-up: in the application folder's default file `name`, only the resources that
    // keep(type, id) accepts stay, so a test starts from a library of the contents it needs.
    template <class Keep>
    void trim_default_file(const char* name, Keep keep) {
        const int16_t ref = OpenResFileAtPath(app() + "/" + name, fsRdWrPerm);
        ASSERT_GT(ref, 0);
        UseResFile(ref);
        std::vector<ResType> types;
        for (int16_t t = 1; t <= Count1Types(); ++t) {
            ResType type = 0;
            Get1IndType(&type, t);
            types.push_back(type);
        }
        for (ResType type : types)
            for (int16_t i = Count1Resources(type); i >= 1; --i) {
                Handle h = Get1IndResource(type, i);
                int16_t id = 0;
                ResType kind = 0;
                Str255 resource_name;
                GetResInfo(h, &id, &kind, resource_name);
                if (keep(type, id)) continue;
                RemoveResource(h);
                DisposeHandle(h);
            }
        CloseResFile(ref);
        ResetResourceManager();
    }
    // Before start-up: the default file is not installed, so the home folder gets none.
    void without_default_file(const char* name) { fs::remove(app() + "/" + name); }

    // Seeds the home folder and adds a resource to its preferences file.
    void add_pref_resource(OSType type, int16_t id, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(open_application_resources());
        ASSERT_GT(seed_program_folder(), 0);
        int16_t ref = OpenResFileAtPath(home_file("Tessaro Settings"), fsRdWrPerm);
        ASSERT_GT(ref, 0);
        UseResFile(ref);
        Handle h = NewHandle(Size(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), *h);
        AddResource(h, type, id, nullptr);
        ASSERT_EQ(ResError(), noErr);
        CloseResFile(ref);
        ResetResourceManager();
    }

    test_support::TempDir dir;
};

}  // namespace startup_test
