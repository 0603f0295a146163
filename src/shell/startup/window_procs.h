#pragma once
// What the main window decides on the desktop's side: closing it (which quits), files dropped
// on it, and the program's quit message that ends the event loop.
#include <string>
#include <vector>

#include "platform/windows/windows.h"

struct window_procs_state {
    bool close_requested = false;  // set by the first close of the main window, never cleared
    bool repaint_busy = false;     // update_window_object is under way
};
window_procs_state& window_procs();
void reset_window_procs();

// do_quit as 0 or 1.
int quit_hook();
// The main window's close box: the first close only marks the request, each later one also
// queues Command-Q; then quit_hook, and when it agrees the quit request goes to the layer,
// whose quit message ends the event loop. The window itself stays: false.
bool main_window_close();
// The session's end asks the same as quitting.
bool query_end_session();
// Draws a window through its window object between BeginUpdate and EndUpdate, with an update
// event record; false when the window has no object or a repaint is already under way.
// ModalDialog hands it the updates of the windows behind the dialog.
bool update_window_object(WindowPtr window);
// Files dropped on a window, opened in the order given; paths that cannot be named are skipped.
void open_dropped_files(const std::vector<std::string>& paths);
// Connects the close box, the drop handler, the quit message, File > Quit and the menu set-up
// to the main window.
void install_window_procs();
