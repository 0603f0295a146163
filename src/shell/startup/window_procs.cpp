/*
 * Ties the host's window, menu, drop and quit callbacks to the program's own handlers.
 * install_window_procs registers them; afterwards the host and the dialog code call in here.
 * Quitting goes through do_quit first, and the quit request is sent as a menu command only when it
 * agrees. The shared state remembers an earlier close request and whether a repaint is running.
 */
#include "shell/startup/window_procs.h"

#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/app_messages.h"
#include "platform/events/events.h"
#include "network/ring_session.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/startup/event_loop.h"
#include "platform/dialogs/standard_file.h"
#include "shell/startup/help_menu.h"
#include "shell/startup/quit.h"
#include "shell/startup/startup.h"
#include "shell/windows/clipboard.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/window_objects.h"

namespace {

window_procs_state state;

constexpr uint16_t quit_request = 0xFFFF;

void queue_command_q() {
    EventRecord e;
    e.what = keyDown;
    e.message = 0x51;  // 'Q'
    e.modifiers = cmdKey;
    events::post(e);
}

// File > Quit: quitting, then the quit request.
bool quit_command() {
    if (!do_quit()) return false;
    host::menu_command(quit_request);
    return true;
}

}  // namespace

window_procs_state& window_procs() { return state; }
void reset_window_procs() { state = window_procs_state{}; }

int quit_hook() { return do_quit() ? 1 : 0; }

bool main_window_close() {
    // The first close request only sets the flag; one arriving while it is set also posts
    // Command-Q, before do_quit is asked.
    if (state.close_requested)
        queue_command_q();
    else
        state.close_requested = true;
    if (quit_hook()) host::menu_command(quit_request);
    // False is returned even when quitting was accepted, since the quit travels as the menu
    // command instead.
    return false;
}

bool query_end_session() {
    // Only the answer is returned here; no quit request is sent, and the menu bar is redrawn
    // either way.
    bool ok = quit_hook() != 0;
    DrawMenuBar();
    return ok;
}

bool update_window_object(WindowPtr window) {
    window_object* obj = window ? get_window_object(window) : nullptr;
    // A draw method that leads back here is turned away before BeginUpdate, so updates do not
    // nest.
    if (!obj || state.repaint_busy) return false;
    state.repaint_busy = true;
    GrafPtr saved;
    GetPort(&saved);
    BeginUpdate(window);
    SetPort(window);
    EventRecord e{};
    e.what = updateEvt;
    e.message = window_token(window);
    // Without a draw method the update is still begun and ended, which clears the update region,
    // and the result is true.
    if (obj->methods.draw) obj->methods.draw(obj, &e);
    EndUpdate(window);
    SetPort(saved);
    state.repaint_busy = false;
    return true;
}

void open_dropped_files(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    for (const std::string& path : paths) {
        FSSpec spec;
        // A path that fails here or at OpenWD is skipped and the remaining files are still opened.
        if (!spec_for_opened_path(path, &spec)) continue;
        int16_t wd = 0;
        // The working directory number stands for volume and folder together, so the single volume
        // argument below is enough to locate the file.
        if (OpenWD(spec.vRefNum, spec.parID, 0, &wd) != noErr) continue;
        uint8_t flag = 0;
        open_startup_document(spec.name, wd, 0, &flag);
    }
}

// The ring network's messages reach it as the main window's messages 0x464 to 0x46B.
static long main_window_app_message(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Both ends are included, so 0x464 and 0x46B are passed on while 0x463 and 0x46C give 0.
    if (message >= 0x464 && message <= 0x46B) return ring_window_message(nullptr, message, wparam, lparam);
    return 0;
}

void install_window_procs() {
    set_app_message_handler(&main_window_app_message);
    host::set_close_hook(&main_window_close);
    host::set_drop_handler(&open_dropped_files);
    stdfile::set_long_name_handler(&report_long_file_name);
    host::set_quit_handler(&post_quit_message);
    set_quit_handler(&quit_command);
    // A menu about to open: the system clipboard is taken in and the Edit menu brought up to
    // date first.
    install_clipboard_hook();
    menus::set_setup_hook([] {
        check_system_clipboard();
        adjust_edit_menu();
    });
    install_help_menu();
    dialogs::set_background_update(&update_window_object);
    dialogs::set_background_activate(&draw_window_icon_strip);
}
