/*
 * Reports messages to the user and shows how far a long task has come. Each alert call records
 * itself in the log and on stderr, and runs a modal alert only when dialogs are switched on;
 * otherwise it answers 1. A progress runs from progress_begin through repeated progress_update
 * calls to progress_end, and an update answers true once the user has pressed command-period. Both
 * halves keep their state in `g`, which alerts_reset puts back to its defaults.
 */
#include "ui/alerts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/controls/controls.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/shapes.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "ui/dialog_placement.h"

namespace {

// 90 ticks are about a second and a half.
constexpr uint32_t kShowDelay = 90;          // ticks before a deferred progress appears
// Fractions run from 0 to 65535, so this is 0.75 * 65536.
constexpr uint16_t kThreeQuarters = 49152;   // a progress this far done never appears
constexpr int16_t kMarkerInset = 5;          // the marker starts this far inside the scale
constexpr int32_t kMarkerTravel = 201;       // and travels this many pixels
constexpr int16_t kStandardAlert = 6;
constexpr int16_t kProgressDialog = 99;
constexpr int16_t kProgressScale = 3;
// The item type of a push button, the only kind alert_key_filter will press.
constexpr int16_t kButtonItem = ctrlItem + btnCtrl;
constexpr int16_t kFlashTicks = 8;

enum class presenter : uint8_t { stop, caution, note };

// The progress window's drawing state.
struct progress_window {
    GDHandle device = nullptr;  // current when the progress began
    Rect scale{0, 0, 0, 0};     // item 3
    int16_t marker_x = 0;       // where the marker region sits, window pixels
    // Both regions belong to this module and are released in dispose_progress_window. `scratch`
    // holds the part of the old marker that the new one does not cover.
    RgnHandle marker = nullptr;
    RgnHandle scratch = nullptr;
};

struct alerts_module {
    std::vector<alert_record> log;
    // Stays set once a cancel is seen, until progress_begin, a check with cancelling disabled,
    // set_user_abort or alerts_reset clears it.
    uint8_t user_abort = 0;
    uint8_t cancel_disabled = 0;
    uint8_t progress_suppressed = 0;
    command_period_probe probe = event_queue_command_period;
    bool dialogs = false;
    progress_status progress;
    progress_window pw;
};

alerts_module g;
// Kept outside `g`, so alerts_reset leaves the hook installed.
void (*idle_hook)() = nullptr;

std::string pstr_text(const unsigned char* p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

const unsigned char kEmpty[1] = {0};

// What the standard alert shows: its text is ^0.
std::string standard_alert_text() {
    // Reads the parameter text as it stands, so ParamText must already have been called for the
    // alert being logged.
    const unsigned char text[2] = {'^', '0'};
    return substitute_param_text(text, 2);
}

// Only logs; nothing appears on screen. The text is printed before it is moved into the record,
// after which it can no longer be used.
int16_t show(alert_kind kind, int16_t number, uint32_t code, std::string text) {
    if (text.empty())
        std::fprintf(stderr, "Tessaro: alert %d\n", number);
    else
        std::fprintf(stderr, "Tessaro: %s\n", text.c_str());
    g.log.push_back(alert_record{kind, number, code, std::move(text)});
    return 1;
}

int16_t marker_position(uint16_t fraction) {
    // Gives 5 for fraction 0, 5 + 100 = 105 for 32768 and 205 for 65535. The product is taken in
    // 32 bits, as it does not fit in 16.
    return static_cast<int16_t>(kMarkerInset + ((int32_t(fraction) * kMarkerTravel) >> 16));
}

// Runs alert template `id` of a kind with the key filter, its rectangle centred below the menu
// bar first. A missing template: the stop kind beeps, the others say so; both answer 2.
int16_t present_centered(int16_t id, presenter kind) {
    Handle t = GetResource(four_cc("ALRT"), id);
    // The rectangle fills the template's first 8 bytes as top, left, bottom, right, so a shorter
    // block cannot be edited.
    if (!t || !*t || GetHandleSize(t) < 8) {
        if (kind == presenter::stop) {
            SysBeep(1);
        } else {
            // text_alert runs its alert directly and does not come back here, so a missing
            // standard template cannot cause endless recursion. It also adds a log record of its
            // own.
            text_alert("ALRT not found");
        }
        return 2;
    }
    // `p` points into the block, which must not move while the rectangle is rewritten. The edit is
    // made to the loaded resource, where the alert call then finds it; nothing here marks it as
    // changed for writing to disk.
    HLock(t);
    auto* p = reinterpret_cast<uint8_t*>(*t);
    int32_t v = int16_t(be::get16(p + 4)) - int16_t(be::get16(p));
    int32_t w = int16_t(be::get16(p + 6)) - int16_t(be::get16(p + 2));
    if (GDHandle device = GetMainDevice()) {
        const Rect& screen = (*device)->gdRect;
        // For a 640 by 480 screen, a 20 pixel menu bar and a 300 by 120 alert: left = 340 / 2 =
        // 170, top = 20 + (460 - 120) / 2 = 190. Width and height are kept, so a second run gives
        // the same place.
        int32_t below = screen.top + GetMBarHeight();
        int32_t left = screen.left + ((screen.right - screen.left) - w) / 2;
        int32_t top = below + ((screen.bottom - below) - v) / 2;
        be::put16(p, uint16_t(top));
        be::put16(p + 2, uint16_t(left));
        be::put16(p + 4, uint16_t(top + v));
        be::put16(p + 6, uint16_t(left + w));
    }
    // A progress may have left the watch cursor showing.
    SetCursor(&kArrowCursor);
    int16_t hit = 0;
    switch (kind) {
        case presenter::stop: hit = StopAlert(id, alert_key_filter); break;
        case presenter::caution: hit = CautionAlert(id, alert_key_filter); break;
        case presenter::note: hit = NoteAlert(id, alert_key_filter); break;
    }
    HUnlock(t);
    return hit;
}

// Drawing into the progress window from wherever the caller is drawing.
struct progress_port {
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    // g.progress.window must exist. The caller's port and device are saved first and put back by
    // the destructor, whichever way the scope is left.
    progress_port() {
        GetGWorld(&port, &device);
        SetGDevice(g.pw.device);
        SetPort(g.progress.window);
    }
    ~progress_port() { SetGWorld(port, device); }
    progress_port(const progress_port&) = delete;
    progress_port& operator=(const progress_port&) = delete;
};

// Moves the marker region to the last fraction's place and paints it (in the window's port).
void move_marker() {
    progress_window& pw = g.pw;
    int16_t x = int16_t(pw.scale.left + marker_position(g.progress.last_fraction));
    // OffsetRgn moves by a distance, so marker_x has to remember where the region stands. With the
    // scale at 20, the first call goes from 0 to 25; at fraction 32768 the next one moves it by
    // 100 to 125.
    int16_t dx = int16_t(x - pw.marker_x);
    if (g.progress.deferred) {
        // Erases only the old shape minus the new one, so pixels common to both are not blanked in
        // between. The other branch erases the whole marker before moving it.
        CopyRgn(pw.marker, pw.scratch);
        OffsetRgn(pw.marker, dx, 0);
        DiffRgn(pw.scratch, pw.marker, pw.scratch);
        EraseRgn(pw.scratch);
    } else {
        EraseRgn(pw.marker);
        OffsetRgn(pw.marker, dx, 0);
    }
    PaintRgn(pw.marker);
    pw.marker_x = x;
}

// The scale's user item: the marker where it stands.
void draw_scale_item(DialogPtr, int16_t) {
    if (g.pw.marker) PaintRgn(g.pw.marker);
}

void draw_marker() {
    // Position and count are kept even without a window, so the progress can be followed with
    // dialogs off.
    g.progress.marker_h = marker_position(g.progress.last_fraction);
    ++g.progress.marker_draws;
    if (!g.progress.window || !g.pw.marker) return;
    progress_port in_window;
    move_marker();
}

void dispose_progress_window() {
    if (g.progress.window) DisposeDialog(g.progress.window);
    if (g.pw.marker) DisposeRgn(g.pw.marker);
    if (g.pw.scratch) DisposeRgn(g.pw.scratch);
    // Nulling the pointers makes a second call harmless.
    g.progress.window = nullptr;
    g.pw.marker = g.pw.scratch = nullptr;
}

// Makes and shows dialog 99 a quarter of the way down, the scale's marker a diamond at 0.
void make_progress_window(bool draw_now) {
    if (!g.dialogs) return;
    // The port and device are saved by hand because progress_port needs a window that does not
    // exist yet.
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    SetGDevice(g.pw.device);
    DialogPtr d = get_new_dialog_placed(kProgressDialog, nullptr, reinterpret_cast<WindowPtr>(-1), 25);
    if (d) {
        int16_t type = 0;
        Handle item = nullptr;
        Rect box{0, 0, 0, 0};
        GetDItem(d, kProgressScale, &type, &item, &box);
        // For a user item the handle slot holds the drawing procedure; type and box are passed
        // back unchanged.
        SetDItem(d, kProgressScale, type,
                 reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_scale_item)), &box);
        g.pw.scale = box;
        g.pw.marker_x = 0;
        g.pw.marker = NewRgn();
        g.pw.scratch = NewRgn();
        if (g.pw.marker) {
            SetPort(d);
            int16_t b = box.bottom;
            // The lines up to CloseRgn are collected into the region, not drawn. The shape is
            // centred on x = 0 to agree with marker_x; with a bottom of 20 it reaches from y 13 to
            // 19.
            OpenRgn();
            MoveTo(0, int16_t(b - 1));
            LineTo(3, int16_t(b - 4));
            LineTo(0, int16_t(b - 7));
            LineTo(-3, int16_t(b - 4));
            LineTo(0, int16_t(b - 1));
            CloseRgn(g.pw.marker);
        }
        g.progress.window = d;
        // The window is stored first so that this call can dispose of it. The progress then goes
        // on without a window.
        if (!g.pw.marker || !g.pw.scratch) dispose_progress_window();
    }
    SetGWorld(port, device);
    if (!g.progress.window) return;
    ShowWindow(g.progress.window);
    // When this is false, the items are drawn by progress_update, which finds the update region
    // that showing the window leaves.
    if (draw_now) {
        progress_port in_window;
        DrawDialog(g.progress.window);
    }
}

}  // namespace

int16_t message_alert(int16_t n) {
    Str255 message;
    GetIndString(message, 1, n);
    // ^3 is kept: some messages show a name the caller has set there.
    ParamText(message, kEmpty, kEmpty, nullptr);
    show(alert_kind::message, n, 0, standard_alert_text());
    return g.dialogs ? present_centered(kStandardAlert, presenter::stop) : 1;
}

int16_t message_alert_param(int16_t n, ConstStr255Param p2) {
    Str255 message, filled;
    GetIndString(message, 1, n);
    // The message's own ^2 takes the value, as the alert's ^2 does.
    std::string text;
    for (int i = 1; i <= message[0]; ++i) {
        // A '^' at the very end fails the length test and is copied as it is. "Cannot open ^2"
        // with the value "Map" becomes "Cannot open Map". p2 must not be null.
        if (message[i] == '^' && i < message[0] && message[i + 1] == '2') {
            text.append(reinterpret_cast<const char*>(p2 + 1), p2[0]);
            ++i;
        } else {
            text.push_back(char(message[i]));
        }
    }
    // A Pascal string's length is one byte, so longer text is cut at 255.
    filled[0] = uint8_t(std::min<size_t>(text.size(), 255));
    std::memcpy(filled + 1, text.data(), filled[0]);
    ParamText(filled, kEmpty, p2, nullptr);
    show(alert_kind::message, n, 0, standard_alert_text());
    return g.dialogs ? present_centered(kStandardAlert, presenter::stop) : 1;
}

int16_t text_alert(const char* text) {
    Str255 p;
    c_to_pstring(text, p);
    ParamText(p, nullptr, nullptr, nullptr);
    show(alert_kind::text, 0, 0, standard_alert_text());
    // Not re-centred: the template stands where it is.
    return g.dialogs ? StopAlert(kStandardAlert, alert_key_filter) : 1;
}

void format_coded_alert(const unsigned char* format, uint32_t code, const char* detail,
                        unsigned char* out) {
    // The top byte comes last: for the code 'ABCD' the order is B, C, D, A. Plain %c takes them in
    // that order, while "%4$c%1$c%2$c%3$c" gives ABCD.
    const char chars[4] = {char(code >> 16), char(code >> 8), char(code), char(code >> 24)};
    std::string s;
    int next = 0;
    size_t n = format ? format[0] : 0;
    for (size_t i = 0; i < n; ++i) {
        char c = char(format[1 + i]);
        if (c != '%' || i + 1 >= n) {
            s += c;
            continue;
        }
        char d = char(format[2 + i]);
        if (d == '%') {
            s += '%';
            ++i;
        } else if (d == 'c') {
            // A fifth plain %c adds nothing but is still consumed.
            if (next < 4) s += chars[next++];
            ++i;
        } else if (d >= '1' && d <= '4' && i + 3 < n && format[3 + i] == '$' &&
                   format[4 + i] == 'c') {
            s += chars[d - '1'];
            // With the loop's own step this passes the four characters of a form such as %4$c.
            i += 3;
        } else {
            // An unknown form keeps its '%', and the next character is then read as ordinary text.
            s += c;
        }
    }
    if (detail && *detail) s += detail;
    // Cut to what the length byte can hold; `out` needs room for up to 256 bytes.
    if (s.size() > 255) s.resize(255);
    out[0] = static_cast<unsigned char>(s.size());
    std::memcpy(out + 1, s.data(), s.size());
}

int16_t alert_with_code(int16_t n, uint32_t code, const char* detail) {
    Str255 format, text;
    GetIndString(format, 25, n);
    format_coded_alert(format, code, detail, text);
    ParamText(text, nullptr, nullptr, nullptr);
    show(alert_kind::coded, n, code, standard_alert_text());
    return g.dialogs ? present_centered(kStandardAlert, presenter::note) : 1;
}

int16_t stop_alert_centered(int16_t alert_id) {
    // Logged without text, since the wording is in the template, and logged before the template is
    // looked up.
    show(alert_kind::stop, alert_id, 0, "");
    return g.dialogs ? present_centered(alert_id, presenter::stop) : 1;
}
int16_t caution_alert_centered(int16_t alert_id) {
    show(alert_kind::caution, alert_id, 0, "");
    return g.dialogs ? present_centered(alert_id, presenter::caution) : 1;
}
int16_t note_alert_centered(int16_t alert_id) {
    show(alert_kind::note, alert_id, 0, "");
    return g.dialogs ? present_centered(alert_id, presenter::note) : 1;
}

void set_alert_idle_hook(void (*idle)()) { idle_hook = idle; }

// Answering false leaves the event to the Dialog Manager; true ends the alert with *item_hit as
// its result. Events other than mouse and key presses give the idle hook its turn.
Boolean alert_key_filter(DialogPtr dialog, EventRecord* event, int16_t* item_hit) {
    if (!event) return false;
    if (event->what == mouseDown || event->what == mouseUp) return false;
    if (event->what != keyDown) {
        if (idle_hook) idle_hook();
        return false;
    }
    uint8_t ch = uint8_t(event->message & charCodeMask);
    // Return (13) and Enter (3) stand for item 1, Escape (27) for item 2. The count test below
    // ignores Escape in an alert with a single item.
    int16_t item = (ch == 13 || ch == 3) ? 1 : ch == 27 ? 2 : 0;
    if (!item || !dialog || item > CountDITL(dialog)) return false;
    int16_t type = 0;
    Handle h = nullptr;
    Rect box{0, 0, 0, 0};
    GetDItem(dialog, item, &type, &h, &box);
    // The disable bit is masked off before the comparison, so it does not affect the match.
    if ((type & ~itemDisable) != kButtonItem || !h) return false;
    auto control = reinterpret_cast<ControlHandle>(h);
    // Part code 10 is the button part; highlighting it for 8 ticks makes the key look like a
    // click.
    HiliteControl(control, 10);
    uint32_t done = 0;
    Delay(kFlashTicks, &done);
    HiliteControl(control, 0);
    if (item_hit) *item_hit = item;
    return true;
}

void set_alert_dialogs(bool on) { g.dialogs = on; }
bool alert_dialogs() { return g.dialogs; }

const std::vector<alert_record>& alert_log() { return g.log; }
void alert_log_clear() { g.log.clear(); }

uint8_t user_abort() { return g.user_abort; }
void set_user_abort(uint8_t value) { g.user_abort = value; }
uint8_t cancel_disabled() { return g.cancel_disabled; }
void set_cancel_disabled(uint8_t value) { g.cancel_disabled = value; }
// progress_begin, progress_update and progress_end all return at once while this is set, so it
// must not change between a begin and its end.
uint8_t progress_suppressed() { return g.progress_suppressed; }
void set_progress_suppressed(uint8_t value) { g.progress_suppressed = value; }

bool check_command_period() {
    // Disabling cancel also forgets an abort already noted, so it does not come back when
    // cancelling is allowed again.
    if (g.cancel_disabled) {
        g.user_abort = 0;
        return false;
    }
    if (g.probe && g.probe()) g.user_abort = 1;
    return g.user_abort != 0;
}

void set_command_period_probe(command_period_probe probe) { g.probe = probe; }

bool event_queue_command_period() {
    (void)StillDown();  // lets the layer take in pending input
    bool cancel = false;
    // Looks without removing anything, and stops at the first match.
    WalkEventQueue([&cancel](const EventRecord& e) {
        if (e.what == keyDown && (e.message & 0x7F) == '.' && (e.modifiers & cmdKey)) cancel = true;
        return !cancel;
    });
    if (!cancel) return false;
    EventRecord e;
    // After a cancel, waiting clicks and key presses are thrown away so that they do not act on
    // whatever comes next. Other events stay queued, and without a cancel the queue is left alone.
    while (GetNextEvent(mDownMask | mUpMask | keyDownMask, &e)) {
    }
    return true;
}

void progress_start(const unsigned char* message) { progress_begin(message, true); }

void progress_begin(const unsigned char* message, bool deferred) {
    if (g.progress_suppressed) return;
    // A cancel left over from earlier work must not stop this one.
    g.user_abort = 0;
    progress_status& p = g.progress;
    p.message = pstr_text(message);
    ParamText(kEmpty, kEmpty, kEmpty, message ? message : kEmpty);
    p.deferred = deferred;
    p.start_tick = TickCount();
    p.last_fraction = 0;
    p.marker_h = 0;
    // A window still shown is left to whoever began it.
    p.window = nullptr;
    g.pw = progress_window{};
    // Remembered because a deferred window is made later, when another device may be current.
    g.pw.device = GetGDevice();
    if (CursHandle watch = GetCursor(watchCursor)) {
        SetCursor(*watch);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(watch));
    }
    if (deferred) {
        p.phase = progress_phase::pending;
    } else {
        p.phase = progress_phase::shown;
        make_progress_window(true);
        draw_marker();
    }
}

bool progress_update(uint16_t fraction) {
    if (g.progress_suppressed) return false;
    // Comes before the phase test, so a cancel is noticed even when no progress is running.
    if (check_command_period()) return true;
    progress_status& p = g.progress;
    if (p.phase == progress_phase::none) return false;
    if (p.phase == progress_phase::pending) {
        // At 91 ticks a fraction of 30000 brings up the window, while 50000 leaves it pending.
        if (TickCount() - p.start_tick <= kShowDelay || fraction >= kThreeQuarters) return false;
        p.phase = progress_phase::shown;
        make_progress_window(false);
        draw_marker();
    }
    // Repaints uncovered parts here, without waiting for an update event. The BeginUpdate and
    // EndUpdate pair empties the region, so the next call does not draw it all again.
    if (p.window && peek(p.window)->updateRgn && !EmptyRgn(peek(p.window)->updateRgn)) {
        progress_port in_window;
        BeginUpdate(p.window);
        DrawDialog(p.window);
        EndUpdate(p.window);
    }
    // The marker only moves forward; an equal or smaller fraction is ignored.
    if (fraction <= p.last_fraction) return false;
    p.last_fraction = fraction;
    // One pixel is worth about 326 steps, so most small advances need no drawing: from 0, fraction
    // 326 still gives 5 and 327 gives 6.
    if (marker_position(fraction) != p.marker_h) draw_marker();
    return false;
}

void progress_end() {
    if (g.progress_suppressed) return;
    if (g.progress.phase == progress_phase::shown) {
        // Runs the marker to the end of the scale before the window goes, unless the user has
        // cancelled, in which case the update returns early.
        progress_update(65535);
        dispose_progress_window();
    }
    g.progress.phase = progress_phase::none;
}

const progress_status& progress_state() { return g.progress; }

void alerts_reset() {
    // Must come first: the assignment below would lose the only pointers to the window and its
    // regions.
    dispose_progress_window();
    g = alerts_module{};
}
