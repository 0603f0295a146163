#pragma once
// The headless test interface: runs the layer's event handling in this process under Qt's
// offscreen platform and drives it as a user would. For tests only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/dialogs/dialogs.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/draw_types.h"
#include "platform/qt/qt_host.h"

namespace ui_test {

// Starts Qt offscreen (unless another platform is set) with a main window whose client area
// is width by height, an empty event queue and the virtual clock at `start_ticks`.
bool start(int width = 1024, int height = 768, uint32_t start_ticks = 1000);
void stop();  // the window goes, the clock runs real again, the queue and menus are emptied

// Mouse, in global (Toolbox screen) coordinates; each goes through Qt.
void press(Point where, uint16_t modifiers = 0);
void move(Point where, uint16_t modifiers = 0);  // a drag while the button is down
void release(Point where, uint16_t modifiers = 0);
void click(Point where, uint16_t modifiers = 0);
// While the button is down: after `polls` StillDown polls of a tool's loop the mouse moves to
// `where` and is let go there, so a loop that tracks the press sees it move before it ends.
void release_after_polls(Point where, int polls, uint16_t modifiers = 0);

// The mouse wheel turned at `where`: `vertical` and `horizontal` in eighths of a degree, 120
// a notch, positive away from the user and to the left.
void wheel(Point where, int vertical, int horizontal = 0, uint16_t modifiers = 0);

// Keys: a printable character, or a Qt key (host::kQtKey...). Press and release.
void key(char c, uint16_t modifiers = 0);
void special_key(int qt_key, uint16_t modifiers = 0);
void type(const std::string& text);
// Keys typed faster than the program takes them: each press and release is posted to Qt's
// queue at once, and they all arrive together at the program's next look for input.
void type_ahead(const std::string& text, uint16_t modifiers = 0);

// A menu choice through the native menu bar (false when the item cannot be chosen).
bool choose_menu(int16_t menuID, int16_t item);

void drop_files(const std::vector<std::string>& paths, Point where);
void tablet(const host::TabletInput& sample);
void tablet_proximity(bool near, bool eraser = false);
// Whether the tablet driver finds a stylus (on after start).
void set_stylus_present(bool present);
// Another program becomes active (false) or this one again (true), as the desktop switches:
// the application state the layer answers, and the suspend or resume it hands the program.
void set_application_active(bool active);

// Pixels (0x00RRGGBB): of the screen at a global point, or of a window at a point local to
// its port. 0 outside.
uint32_t screen_pixel(Point global);
uint32_t window_pixel(GrafPtr window, Point local);

// Answers for the next file dialogs (a full path; "" cancels) and colour pickers (in turn).
// A dialog with no answer waiting is cancelled. The last file request is kept.
void answer_file_dialog(const std::string& path);
void answer_colour_picker(bool ok, RGBColor colour);
// The next open dialog that offers it is ended by its new-file button.
void answer_file_dialog_new_file();
const stdfile::FileRequest& last_file_request();

// The hooked open dialog: the steps the next one takes, in turn (selecting a file by its full
// path, pressing OK, Cancel or one of the program's items), and what it showed. After the last
// step a dialog still open is cancelled. With no steps queued a file answer waiting
// (answer_file_dialog) selects its file and presses OK; with none it is cancelled at once.
struct open_dialog_step {
    enum kind_t { select, ok, cancel, press } kind = ok;
    std::string path;
    int16_t item = 0;
};
void answer_open_dialog(const std::vector<open_dialog_step>& steps);
// The open dialog as the running program shows it (not the queued answers): opened in `start`,
// `typed` put in its name field and Open pressed. True when that chose a file (*chosen);
// false when the dialog stayed, showing *folder.
bool type_into_open_dialog(const std::string& start, const std::string& typed, stdfile::open_dialog_hook& hook,
                           std::string* folder, std::string* chosen);
struct open_dialog_seen {
    std::vector<std::pair<int16_t, std::string>> texts;  // every text set, in order
    std::vector<std::pair<int16_t, bool>> checks, enabled;
    std::vector<uint32_t> preview;                      // 122 x 122, as last drawn
    int preview_draws = 0;                              // draw_preview calls
    bool ended_ok = false;
    std::string text(int16_t item) const;               // the item's last text
    bool is_enabled(int16_t item) const;                // enabled unless last disabled
};
const open_dialog_seen& last_open_dialog();

// Alerts: each one shown is recorded (its id, kind and texts with the parameters in place)
// and answered with the next queued item; with none queued it runs on injected input.
void answer_alert(int16_t item);
const std::vector<dialogs::AlertShown>& alerts_shown();

// The system clipboard's image: set as another program would, or read (0x00RRGGBB rows from
// the top; false when it holds none).
void set_clipboard_image(int width, int height, const std::vector<uint32_t>& pixels);
bool clipboard_image(int* width, int* height, std::vector<uint32_t>* pixels);

// Lets Qt deliver what is pending; the clock stands still.
void step();
void advance_clock(uint32_t ticks);

}  // namespace ui_test
