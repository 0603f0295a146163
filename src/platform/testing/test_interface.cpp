#include "platform/testing/test_interface.h"

#include <cstdlib>

#include "platform/events/events.h"
#include "platform/events/tablet.h"
#include "platform/menus/menus.h"
#include "platform/time/ticks.h"

namespace ui_test {

bool start(int width, int height, uint32_t start_ticks) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    events::reset();
    tablet::reset();
    SetVirtualClock(true);
    SetTicks(start_ticks);
    if (!host::start("Tessaro test", width, height)) return false;
    host::process_events();
    return true;
}

void stop() {
    host::stop();
    events::reset();
    menus::reset();
    tablet::reset();
    SetVirtualClock(false);
}

void press(Point where, uint16_t modifiers) { host::inject_mouse(1, where, modifiers); }
void move(Point where, uint16_t modifiers) { host::inject_mouse(0, where, modifiers); }
void release(Point where, uint16_t modifiers) { host::inject_mouse(2, where, modifiers); }

void click(Point where, uint16_t modifiers) {
    press(where, modifiers);
    release(where, modifiers);
}

void key(char c, uint16_t modifiers) {
    std::string text(1, c);
    int qt_key = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : uint8_t(c);
    host::inject_key(qt_key, text, modifiers, false, false);
    host::inject_key(qt_key, text, modifiers, false, true);
}

void special_key(int qt_key, uint16_t modifiers) {
    host::inject_key(qt_key, std::string(), modifiers, false, false);
    host::inject_key(qt_key, std::string(), modifiers, false, true);
}

void type(const std::string& text) {
    for (char c : text) key(c, (c >= 'A' && c <= 'Z') ? shiftKey : 0);
}

bool choose_menu(int16_t menuID, int16_t item) { return host::inject_menu_choice(menuID, item); }

void drop_files(const std::vector<std::string>& paths, Point where) { host::inject_drop(paths, where); }

void tablet(const host::TabletInput& sample) { host::inject_tablet(sample); }

void step() { host::process_events(); }

void advance_clock(uint32_t ticks) { AdvanceTicks(ticks); }

}  // namespace ui_test
