/*
 * Plays the user for the layer's tests: mouse, key, wheel, drop and stylus input is handed to the
 * host's inject functions, while file, colour and alert dialogs are answered from queues that a
 * test fills beforehand. One static TestState holds those queues together with the records of what
 * was shown, and start connects it to the file, colour and alert code through install_answers.
 * That step empties the state, so answers have to be queued after start has returned. stop leaves
 * the state alone, so the records can still be read until the next start.
 */
#include "platform/testing/test_interface.h"

#include <cstdlib>
#include <deque>
#include <memory>

#include "platform/dialogs/dialogs.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/events/scrap.h"
#include "platform/events/tablet.h"
#include "platform/draw/devices.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_services.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"

namespace ui_test {

namespace {

struct TestState {
    std::deque<std::vector<open_dialog_step>> open_answers;
    open_dialog_seen open_seen;
    // Feeds two readers: the plain file chooser, and the hooked dialog when no step list is
    // queued. An empty string stands for Cancel.
    std::deque<std::string> file_answers;
    std::deque<std::pair<bool, RGBColor>> colour_answers;
    std::deque<int16_t> alert_answers;
    std::vector<dialogs::AlertShown> alerts;
};

// Built on first use. install_answers assigns a fresh value into this same object, so references
// handed out by alerts_shown and last_open_dialog stay bound but then show emptied records.
TestState& st() {
    static TestState s;
    return s;
}

// The hooked dialog played from its queued steps, drawing the preview whenever it is stale.
struct test_open_dialog : stdfile::open_dialog {
    std::string path;
    // Starts stale so that the first redraw after init draws the preview even when the hook did
    // not ask for it.
    bool stale = true, ended = false, ok = false;
    // Has to be set before the hook gets the dialog, as the setters below write through it
    // unchecked.
    open_dialog_seen* seen = nullptr;
    std::string selected_path() const override { return path; }
    void set_item_text(int16_t item, const std::string& text) override { seen->texts.emplace_back(item, text); }
    void set_item_check(int16_t item, bool on) override { seen->checks.emplace_back(item, on); }
    void enable_item(int16_t item, bool on) override { seen->enabled.emplace_back(item, on); }
    void invalidate_preview() override { stale = true; }
    void end(bool as_ok) override {
        ended = true;
        ok = as_ok;
    }
};

// A queued step list wins over a plain file answer, which is turned into the two steps select and
// OK so that both take the same path through the hook. *out is written only when the dialog ended
// with OK.
bool run_test_open_dialog(const stdfile::FileRequest&, stdfile::open_dialog_hook& hook, std::string* out) {
    auto& s = st();
    s.open_seen = open_dialog_seen{};
    std::vector<open_dialog_step> steps;
    if (!s.open_answers.empty()) {
        steps = s.open_answers.front();
        s.open_answers.pop_front();
    } else if (!s.file_answers.empty()) {
        // A plain file answer selects that file and presses OK ("" cancels).
        std::string path = s.file_answers.front();
        s.file_answers.pop_front();
        // The record was cleared above, so after this cancel last_open_dialog shows no texts and
        // ended_ok false.
        if (path.empty()) return false;
        steps = {{open_dialog_step::select, path, 0}, {open_dialog_step::ok, "", 0}};
    } else {
        return false;
    }
    test_open_dialog d;
    d.seen = &s.open_seen;
    // The pixel map below points straight into this vector, at 122 * 4 = 488 bytes a row, so it
    // must not be resized while the hook can still draw.
    std::vector<uint32_t> pixels(122 * 122, 0);
    PixMapHandle map = NewPixMap();
    if (!map) return false;
    (*map)->baseAddr = reinterpret_cast<Ptr>(pixels.data());
    (*map)->rowBytes = int16_t(uint16_t(122 * 4) | kPixMapFlag);
    (*map)->bounds = Rect{0, 0, 122, 122};
    auto redraw = [&] {
        if (!d.stale || d.ended) return;
        // Cleared before the drawing, so an invalidate_preview made from inside draw_preview is
        // kept and the redraw after the next step draws again.
        d.stale = false;
        hook.draw_preview(d, map, Rect{0, 0, 122, 122});
        ++s.open_seen.preview_draws;
        s.open_seen.preview = pixels;
    };
    hook.init(d);
    redraw();
    for (const open_dialog_step& step : steps) {
        // The hook can end the dialog itself, from init or item_hit for example; the steps left
        // over are then dropped.
        if (d.ended) break;
        switch (step.kind) {
        case open_dialog_step::select:
            // The path changes before the call because the hook may ask selected_path for the new
            // file.
            d.path = step.path;
            hook.selection_changed(d);
            break;
        case open_dialog_step::ok:
            // OK with nothing selected, or refused by confirm, leaves the dialog open and the next
            // step goes on from there.
            if (!d.path.empty() && hook.confirm(d)) d.end(true);
            break;
        case open_dialog_step::cancel: d.end(false); break;
        case open_dialog_step::press: hook.item_hit(d, step.item); break;
        }
        redraw();
    }
    DisposePixMap(map);
    // When the steps run out first, ended is still false and the dialog counts as cancelled.
    s.open_seen.ended_ok = d.ended && d.ok;
    if (!s.open_seen.ended_ok) return false;
    *out = d.path;
    return !out->empty();
}

void install_answers() {
    st() = TestState{};
    stdfile::set_file_chooser([](const stdfile::FileRequest&, std::string* path) {
        auto& q = st().file_answers;
        if (q.empty()) return false;
        *path = q.front();
        // Popped even when the answer is a cancel, so each answer serves one dialog.
        q.pop_front();
        return !path->empty();
    });
    stdfile::set_hooked_file_chooser(run_test_open_dialog);
    stdfile::set_colour_chooser([](const std::string&, RGBColor, RGBColor* out) {
        auto& q = st().colour_answers;
        if (q.empty()) return false;
        auto [ok, colour] = q.front();
        q.pop_front();
        // On a cancel *out keeps whatever the caller put there.
        if (ok) *out = colour;
        return ok;
    });
    dialogs::set_alert_observer([](const dialogs::AlertShown& shown) -> int16_t {
        auto& s = st();
        // Recorded before an answer is looked for, so alerts that have none queued are listed too.
        s.alerts.push_back(shown);
        s.alerts.back().dialog = nullptr;  // gone once the alert is answered
        if (s.alert_answers.empty()) return 0;
        int16_t item = s.alert_answers.front();
        s.alert_answers.pop_front();
        return item;
    });
}

}  // namespace

void answer_open_dialog(const std::vector<open_dialog_step>& steps) { st().open_answers.push_back(steps); }

bool type_into_open_dialog(const std::string& start, const std::string& typed, stdfile::open_dialog_hook& hook,
                           std::string* folder, std::string* chosen) {
    return host::services::press_open_with_name(start, typed, hook, folder, chosen);
}
const open_dialog_seen& last_open_dialog() { return st().open_seen; }
// Each set_item_text adds an entry, so the search runs from the back: an item set to "a" and then
// "b" gives "b". An item that was never set gives the same empty string as one set to empty.
std::string open_dialog_seen::text(int16_t item) const {
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        if (it->first == item) return it->second;
    return {};
}
bool open_dialog_seen::is_enabled(int16_t item) const {
    for (auto it = enabled.rbegin(); it != enabled.rend(); ++it)
        if (it->first == item) return it->second;
    return true;
}

void answer_file_dialog(const std::string& path) { st().file_answers.push_back(path); }
void answer_file_dialog_new_file() { st().file_answers.push_back(stdfile::new_file_answer); }
void answer_colour_picker(bool ok, RGBColor colour) { st().colour_answers.emplace_back(ok, colour); }
const stdfile::FileRequest& last_file_request() { return stdfile::last_request(); }
void answer_alert(int16_t item) { st().alert_answers.push_back(item); }
const std::vector<dialogs::AlertShown>& alerts_shown() { return st().alerts; }

uint32_t screen_pixel(Point global) { return screen::pixel(global); }

// The bounds' corner turns local into screen coordinates: with bounds at top -40 and left -60,
// local v 5, h 10 reads the screen at v 45, h 70.
uint32_t window_pixel(GrafPtr window, Point local) {
    if (!window || !window->portPixMap || !*window->portPixMap) return 0;
    const Rect& b = (*window->portPixMap)->bounds;
    return screen::pixel(Point{int16_t(local.v - b.top), int16_t(local.h - b.left)});
}

bool start(int width, int height, uint32_t start_ticks) {
    // The 0 keeps a platform already set in the environment. This must come before host::start, as
    // Qt picks its platform when the application object is made.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    events::reset();
    tablet::reset();
    // The clock is switched and set before the host starts, so events handled during the start
    // already see the virtual ticks.
    SetVirtualClock(true);
    SetTicks(start_ticks);
    if (!host::start("Tessaro test", width, height)) return false;
    host::process_events();
    init_screen(int16_t(width), int16_t(height));
    install_answers();
    tablet::set_stylus_present(true);
    host::set_application_active_for_tests(true);
    return true;
}

void stop() {
    dialogs::reset();
    stdfile::reset();
    textedit::reset();
    scrap::reset();
    cursors::reset();
    windows::reset();
    host::stop();
    host::clear_application_state_for_tests();
    // Comes after host::stop, so events queued while the host was stopping are dropped as well.
    events::reset();
    menus::reset();
    tablet::reset();
    SetVirtualClock(false);
}

void press(Point where, uint16_t modifiers) { host::inject_mouse(1, where, modifiers); }
void move(Point where, uint16_t modifiers) { host::inject_mouse(0, where, modifiers); }
void release(Point where, uint16_t modifiers) { host::inject_mouse(2, where, modifiers); }

// Returns at once; the work happens later in the hook, which is why the count lives on the heap.
// With polls 2 the first two polls count down from 2 to 0 and the third moves the mouse and lets
// go.
void release_after_polls(Point where, int polls, uint16_t modifiers) {
    auto left = std::make_shared<int>(polls);
    events::set_still_down_hook([left, where, modifiers] {
        if ((*left)-- > 0) return;
        events::set_still_down_hook(nullptr);
        move(where, modifiers);
        release(where, modifiers);
    });
}

void click(Point where, uint16_t modifiers) {
    press(where, modifiers);
    release(where, modifiers);
}

// Qt names a letter's key by its capital.
int qt_key_of(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : uint8_t(c); }

void wheel(Point where, int vertical, int horizontal, uint16_t modifiers) {
    host::inject_wheel(where, vertical, horizontal, modifiers);
}

void key(char c, uint16_t modifiers) {
    std::string text(1, c);
    host::inject_key(qt_key_of(c), text, modifiers, false, false);
    host::inject_key(qt_key_of(c), text, modifiers, false, true);
}

void special_key(int qt_key, uint16_t modifiers) {
    host::inject_key(qt_key, std::string(), modifiers, false, false);
    host::inject_key(qt_key, std::string(), modifiers, false, true);
}

void type(const std::string& text) {
    // Shift is added for the capitals A to Z alone; a character such as '!' is sent without it.
    for (char c : text) key(c, (c >= 'A' && c <= 'Z') ? shiftKey : 0);
}

// Every character gets the same modifiers, so unlike type a capital brings no Shift of its own.
void type_ahead(const std::string& text, uint16_t modifiers) {
    for (char c : text) {
        const std::string typed(1, c);
        host::post_key(qt_key_of(c), typed, modifiers, false);
        host::post_key(qt_key_of(c), typed, modifiers, true);
    }
}

bool choose_menu(int16_t menuID, int16_t item) { return host::inject_menu_choice(menuID, item); }

void drop_files(const std::vector<std::string>& paths, Point where) { host::inject_drop(paths, where); }

void tablet(const host::TabletInput& sample) { host::inject_tablet(sample); }
void tablet_proximity(bool near, bool eraser) { host::inject_tablet_proximity(near, eraser); }
void set_stylus_present(bool present) { tablet::set_stylus_present(present); }

void set_application_active(bool active) {
    // Without this check, setting the same state twice would suspend or resume the program a
    // second time.
    if (active == host::application_active()) return;
    // Set before the scrap call, so code that runs during the resume or suspend already finds the
    // new state.
    host::set_application_active_for_tests(active);
    // What Qt's application state change does.
    if (active)
        scrap::resume();
    else
        scrap::suspend();
}

void step() { host::process_events(); }

void set_clipboard_image(int width, int height, const std::vector<uint32_t>& pixels) {
    host::services::set_clipboard_image(width, height, pixels);
    // Lets Qt deliver the clipboard change before the test goes on.
    host::process_events();
}
bool clipboard_image(int* width, int* height, std::vector<uint32_t>* pixels) {
    return host::services::clipboard_image(width, height, pixels);
}

void advance_clock(uint32_t ticks) { AdvanceTicks(ticks); }

}  // namespace ui_test
