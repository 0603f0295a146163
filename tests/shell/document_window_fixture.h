/*
 * Surrounds each derived test with a simulated screen, resource files, menus and fresh document
 * state. Setup opens the application's resources and a newly created preferences file before
 * anything reads menus or preferences, and starts the tile manager last, once the shared lists are
 * empty. Teardown closes the windows first, then undoes the rest. The static helpers stand in for
 * the event loop, turning a dialog item into a click and update events into draw calls.
 */
#pragma once
// Headless fixture for document windows and File > New: the application's resources and
// menus, an empty preferences file with the byte-order hook, the tile manager and an empty
// window list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "picture/display/tile_pixmaps.h"
#include "picture/tiles/tile_manager.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/testing/test_interface.h"
#include "platform/windows/windows.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/new_picture_dialog.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_file.h"
#include "base/resource_byte_order.h"
#include "ui/current_document.h"
#include "shell/windows/document_list.h"
#include "shell/windows/document_window.h"
#include "shell/windows/window_objects.h"
#include "support/temp_dir.h"

class document_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ui_test::start(640, 480));
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        std::string folder = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), folder, dir.file("cache"));
        ResetResourceManager();
        install_resource_byte_order_hook();
        InitMenus();
        // A failed assertion leaves SetUp at once; GoogleTest then skips the test body but still
        // runs TearDown, on a partial setup.
        int16_t app = OpenResFileAtPath(folder + "/TESSARO4.RSR", fsRdPerm);
        ASSERT_GT(app, 0);
        prefs_path = dir.file("prefs.rsr");
        ASSERT_EQ(CreateResFileAtPath(prefs_path), noErr);
        int16_t prefs_ref = OpenResFileAtPath(prefs_path, fsRdWrPerm);
        ASSERT_GT(prefs_ref, 0);
        // Opening a resource file makes it current, so the application's file is selected again
        // before the menus are fetched.
        UseResFile(app);
        set_prefs_files(prefs_ref, app, kHomeVRefNum);
        // A beforeID of 0 appends, so the menus stand in the order of this list.
        for (int16_t id : {1, 186, 187, 167, 174, 15, 184, 185}) InsertMenu(GetMenu(id), 0);
        reset_menu_dispatch();
        reset_menu_enabling();
        reset_window_objects();
        init_window_list();
        reset_document_windows();
        reset_new_picture_session();
        list_init(&picture_list);
        current_picture = nullptr;
        prefs().default_units = 1;
        ASSERT_TRUE(init_tile_manager());
        ASSERT_TRUE(init_tile_pixmaps());
        dialogs::set_modal_idle_limit(200);
    }
    void TearDown() override {
        // Runs until no document is left, while the tiles holding the pictures' pixels still
        // exist.
        while (close_document_window()) {
        }
        dialogs::set_modal_idle_limit(0);
        reset_tile_pixmaps();
        shutdown_tile_manager();
        reset_window_objects();
        reset_document_windows();
        reset_prefs();
        reset_prefs_file();
        current_picture = nullptr;
        reset_menu_dispatch();
        reset_menu_enabling();
        InitMenus();
        ResetResourceManager();
        ForgetProgramFolders();
        ui_test::stop();
    }

    // A click on an item of the front dialog, near its left edge.
    static void click_item(int16_t item) {
        DialogPtr d = FrontWindow();
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // LocalToGlobal converts through the current port, so the dialog must be set first.
        SetPort(d);
        // Point takes v before h: a box with top 10, bottom 30 and left 40 gives v 20, h 46.
        Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 6)};
        LocalToGlobal(&at);
        ui_test::click(at);
    }

    // Delivers the waiting update events to the windows' objects, as the event loop does.
    static void run_updates() {
        EventRecord e{};
        // An interrupted draw can leave its window invalid and bring the event back, so the passes
        // stop at 50.
        for (int i = 0; i < 50 && GetNextEvent(updateMask, &e); ++i) {
            WindowPtr w = EventWindow(e);
            window_object* o = w ? get_window_object(w) : nullptr;
            // Empties the update region even when no draw method exists; otherwise the same event
            // would keep returning.
            BeginUpdate(w);
            SetPort(w);
            if (o && o->methods.draw) o->methods.draw(o, &e);
            EndUpdate(w);
        }
    }

    static std::string title_of(WindowPtr w) {
        Str255 t;
        GetWTitle(w, t);
        // Pascal string: t[0] is the length and the text starts at t[1].
        return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
    }

    test_support::TempDir dir;
    std::string prefs_path;
};
