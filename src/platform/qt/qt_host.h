#pragma once
// The Qt host: the native main window with its menu bar, whose client area shows the Toolbox
// screen, and the event backend that turns Qt input into event records.
//
// Plain C++ on purpose: only the .cpp files of this folder include Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace host {

// Starts Qt in this process when it is not running yet (under whatever platform
// QT_QPA_PLATFORM names; tests use offscreen), creates the main window with a client area of
// the given size, mirrors the menu model into its menu bar and becomes the event backend.
// False when Qt cannot start. A resizable client area (the program's main window) follows the
// window's size, which is first the desktop's work area; the test interface keeps it fixed.
bool start(const std::string& title, int width, int height, bool resizable = false);
void stop();  // removes the window and the backend (Qt itself stays up)
bool running();
// Shows the main window at `placed` (screen coordinates: top, left, bottom, right) or, with
// null, maximised over the desktop's work area.
void show_main_window(const Rect* placed = nullptr);
// The main window's frame on the screen; its state.
void main_window_rect(Rect* r);
bool main_window_maximised();
bool main_window_minimised();
void set_main_window_minimised(bool minimised);  // tests
// False while another program is active (Qt's application state is not active). Under the
// test interface the state is the test's own: active until a test says otherwise.
bool application_active();
void set_application_active_for_tests(bool active);
void clear_application_state_for_tests();  // back to Qt's own state

// The Toolbox screen as the client area shows it: 0x00RRGGBB pixels the window layer owns.
// The host only reads them when it paints.
void set_screen(const uint32_t* pixels, int width, int height, int row_bytes);
void screen_changed(const Rect& r);  // global coordinates
int client_width();
int client_height();
// The client area's new size after the user resized the main window, once: true when there is
// one to take (the window layer takes it between events).
bool take_pending_resize(int* width, int* height);
void resize_client(int width, int height);  // as the user would (tests)

// The native Help menu, last in the bar: items by command id (id 0 is a separator), each
// chosen item handed to `chosen`; disabled items are greyed.
struct HelpItem {
    int id = 0;
    std::string label;
    bool enabled = true;
};
void set_help_menu(const std::string& title, const std::vector<HelpItem>& items,
                   std::function<void(int id)> chosen);
bool choose_help_item(int id);  // as a click on it would (tests); false when absent or disabled

// Opening a document or address in the desktop's browser. can_open_urls is false when the
// desktop has no opener; a test may route opening to its own function.
bool can_open_urls();
bool open_url(const std::string& url);
void set_url_opener(std::function<bool(const std::string& url)> opener);  // null: the desktop

// Takes pending Qt input into the event queue (what the backend's pump does with 0 ticks).
void process_events();

// Files dropped on the main window arrive here (full paths, in the order given).
using DropHandler = std::function<void(const std::vector<std::string>& paths)>;
void set_drop_handler(DropHandler handler);

// The main window's close box asks this first; true lets the close go on, which then makes
// quit_requested() true.
void set_close_hook(std::function<bool()> hook);
bool quit_requested();

// The program's quit request (the menu-command entry's 0xFFFF): the handler (the program's
// quit message) runs from the next pump of events, never from inside the request.
void request_quit();
// The menu-command entry: 0xFFFF the quit request, 0 the About item (item 1 of the bar's
// first menu, delivered as its menu choice). False for other commands.
bool menu_command(uint16_t command);
void set_quit_handler(std::function<void()> handler);

// One copy at a time, by the application title: true when this is the only copy (it then
// listens for later starts and brings its window to the front for each); false when another
// copy runs, which has been asked to come to the front.
bool claim_single_instance(const std::string& title);
// Starts answering other copies (done by start() once the application object exists).
void watch_single_instance();
void release_single_instance();
void set_raise_handler(std::function<void()> raise);  // the default raises the main window
int raise_requests();

// Injection through Qt, for the test interface: each builds the Qt event and sends it to the
// client area (or the menu bar), exactly as the windowing system would.
void inject_mouse(int kind, Point global, uint16_t modifiers);  // kind: 1 press, 2 release, 0 move
// A key by its Qt key number and text; autorepeat for a held key; press and release.
void inject_key(int qt_key, const std::string& text, uint16_t modifiers, bool autorepeat,
                bool release);
// The same key posted to Qt's queue instead, to arrive with whatever else is pending at the
// next turn of the event loop, as keys typed faster than the program takes them do.
void post_key(int qt_key, const std::string& text, uint16_t modifiers, bool release);
// A wheel turned over a global point, in eighths of a degree per axis (120 a notch).
void inject_wheel(Point global, int vertical, int horizontal, uint16_t modifiers);
// Opens the bar menu holding `menuID` (running the set-up call) and chooses the item. False
// when the menu or item does not exist or the item is disabled.
bool inject_menu_choice(int16_t menuID, int16_t item);
void inject_drop(const std::vector<std::string>& paths, Point global);
struct TabletInput {
    double x = 0, y = 0;  // global
    double pressure = 0;
    double x_tilt = 0, y_tilt = 0;
    bool eraser = false;
    int kind = 0;  // 0 move, 1 press, 2 release
};
void inject_tablet(const TabletInput& input);
// The pen comes near the tablet or leaves it (Qt gives this to the application).
void inject_tablet_proximity(bool near, bool eraser);

// Whether the screen has the keyboard focus, and taking it away as a desktop may (tests).
bool screen_has_keyboard_focus();
void take_keyboard_focus_away();

// Qt key numbers the tests use (so they need no Qt header).
enum QtKey : int {
    kQtKeyEscape = 0x01000000,
    kQtKeyTab = 0x01000001,
    kQtKeyBacktab = 0x01000002,
    kQtKeyBackspace = 0x01000003,
    kQtKeyReturn = 0x01000004,
    kQtKeyEnter = 0x01000005,
    kQtKeyDelete = 0x01000007,
    kQtKeyHome = 0x01000010,
    kQtKeyEnd = 0x01000011,
    kQtKeyLeft = 0x01000012,
    kQtKeyUp = 0x01000013,
    kQtKeyRight = 0x01000014,
    kQtKeyDown = 0x01000015,
    kQtKeyPageUp = 0x01000016,
    kQtKeyPageDown = 0x01000017,
    kQtKeyShift = 0x01000020,
    kQtKeyF1 = 0x01000030,
};

// The character and key code of a Qt key (false for keys that give no event, such as a
// modifier alone). Exposed for tests.
bool translate_key(int qt_key, const std::string& text, uint16_t modifiers, uint8_t* character,
                   uint8_t* key_code);

}  // namespace host
