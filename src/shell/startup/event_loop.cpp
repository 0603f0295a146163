/*
 * Waits for events and hands each to the window object, menu, key handler or playback it belongs
 * to, with idle work in between. event_loop repeats event_loop_pass until the quit message is set.
 * A null event goes through idle_path and, when nothing else claims the time, idle_tail; both
 * choose event_sleep, the length of the next wait. Before a wait that sleeps, compute_mouse_region
 * works out where the pointer may move without ending it. One global record carries the sleep,
 * times, flags and regions from pass to pass, and windows are reached through their objects'
 * method tables.
 */
#include "shell/startup/event_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "network/ring_session.h"
#include "brush/stroke/auto_painting.h"
#include "picture/tiles/tile_manager.h"
#include "platform/cursors/cursors.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/events/tablet.h"
#include "platform/menus/menus.h"
#include "platform/qt/qt_host.h"
#include "platform/time/ticks.h"
#include "script/playback.h"
#include "script/playback_controls.h"
#include "selection/selection_marquee.h"
#include "selection/selection_state.h"
#include "script/recording_sessions.h"
#include "shape/shape_buffers.h"
#include "shape/text_typing.h"
#include "platform/core/environment.h"
#include "platform/core/memory.h"
#include "selection/frisket_commands.h"
#include "shell/commands/tool_selection.h"
#include "picture/tiles/picture.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/tool_choice.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/preferences.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "shell/windows/clipboard.h"
#include "ui/current_document.h"
#include "shell/windows/document_clicks.h"
#include "shell/windows/document_icons.h"
#include "shell/windows/document_scroll.h"
#include "shell/windows/tool_readouts.h"
#include "shell/windows/window_objects.h"

namespace {

event_loop_globals state;

constexpr uint8_t key_backspace = 8;
constexpr int tablet_active_tool = 40;  // the pointer-type byte of the driver's block

// Null and mouse-moved events do not count as activity, so moving the pointer alone does not hold
// back background work.
bool is_real(const EventRecord& e) {
    if (e.what == nullEvent) return false;
    if (e.what == osEvt && (e.message >> 24) == mouseMovedMessage) return false;
    return true;
}

bool playback_running() { return playback().active != 0; }

// The playback in front plays what the ring delivers.
bool network_playback() {
    const playback_record* top = playback().list;
    return top && top->ring;
}

// While a local playback runs, the keyboard can only stop it: command-period goes to the playback
// and any other key beeps. A playback fed by the ring leaves the keys working as usual.
void handle_key(EventRecord* event, bool net_playback) {
    uint8_t ch = uint8_t(event->message & charCodeMask);
    if (playback_running() && !net_playback) {
        if ((event->modifiers & cmdKey) && ch == '.')
            playback_command_period();
        else
            SysBeep(1);
        return;
    }
    // With shift or option held as well, the key is not a menu shortcut here and goes on to
    // handle_key_down.
    bool command = (event->modifiers & cmdKey) && !(event->modifiers & (shiftKey | optionKey));
    // Function keys share character 0x10, so the key code has to tell F4 from the others.
    const bool f4 = ch == 0x10 && ((event->message & keyCodeMask) >> 8) == 0x76;
    // The system clipboard is looked at first, so that the command works with what it holds now.
    if (command || f4) check_system_clipboard();
    if (command) {
        // Holding a shortcut down must not repeat its menu command.
        if (event->what == autoKey) return;
        // Command-backspace is no menu shortcut and falls through to handle_key_down.
        if (ch != key_backspace) {
            // MenuKey passes over disabled items, so the Edit menu has to be brought up to date
            // before the lookup.
            adjust_edit_menu();
            do_menu_command(MenuKey(int16_t(ch)), event->modifiers);
            return;
        }
    }
    handle_key_down(event);
}

void handle_update(EventRecord* event) {
    WindowPtr w = EventWindow(*event);
    if (!w) return;
    window_object* obj = get_window_object(w);
    // The BeginUpdate and EndUpdate pair runs even for a window without a draw method; without it
    // the update region would stay and the same event would come back.
    BeginUpdate(w);
    SetPort(w);
    if (obj && obj->methods.draw) obj->methods.draw(obj, event);
    EndUpdate(w);
}

void handle_activate(EventRecord* event) {
    WindowPtr w = EventWindow(*event);
    window_object* obj = w ? get_window_object(w) : nullptr;
    if (obj && obj->methods.activate) obj->methods.activate(obj, event);
    // The front document can lie beneath other windows, so it is highlighted here whichever window
    // is being activated, as long as the frontmost window has a positive kind.
    WindowPtr doc = front_document_window();
    WindowPtr front = FrontWindow();
    if (doc && (event->modifiers & activeFlag) && !peek(doc)->hilited && front &&
        GetWKind(front) > 0)
        HiliteWindow(doc, true);
    adjust_menus();
}

}  // namespace

// Tablet pen end switching: the end going out of use keeps the tool choice, the end coming
// into use gets its own back. Without memory for the record the switch is skipped, but the
// flag follows the pen all the same.
void switch_pen_end() {
    const uint8_t* info = tablet::info();
    // Both bits of the mask must be set for the eraser end. The flag is 0 for that end and 1 for
    // the other.
    const bool eraser_end = info && (info[tablet_active_tool] & 0x30) == 0x30;
    const uint8_t now = eraser_end ? 0 : 1;
    if (state.tablet_end_flag != now) {
        // Going to the eraser end saves into tool_choice_a and restores from tool_choice_b; going
        // back does the reverse. The slot is a reference, so a new record is stored in the state.
        Ptr& leaving = eraser_end ? state.tool_choice_a : state.tool_choice_b;
        Ptr coming = eraser_end ? state.tool_choice_b : state.tool_choice_a;
        if (!leaving) leaving = NewPtrClear(tool_choice_size);
        if (leaving) {
            // Saving comes first, since the restore overwrites the choice that is in use. An end
            // used for the first time has no record yet and simply keeps the present tool.
            save_tool_choice(reinterpret_cast<uint8_t*>(leaving));
            if (coming) restore_tool_choice(reinterpret_cast<const uint8_t*>(coming));
        }
    }
    state.tablet_end_flag = now;
}

void dispose_tool_choices() {
    // The loop runs over the addresses of the pointers so that it can clear them; switch_pen_end
    // then makes new records when it needs them.
    for (Ptr* p : {&state.tool_choice_a, &state.tool_choice_b}) {
        if (*p) DisposePtr(*p);
        *p = nullptr;
    }
}

namespace {

// The work of a truly idle pass: cursor and readouts, disk errors, background tasks, writing back
// one tile, and text or ring idling. Each step may shorten the next sleep.
void idle_tail(EventRecord* event) {
    state.event_sleep = idle_sleep_ticks;
    if (!state.quitting && state.app_in_front) {
        int16_t wanted = idle_cursor_and_readouts(event);
        // A negative answer asks for no particular time and leaves the sleep as it is.
        if (wanted >= 0) state.event_sleep = std::min<uint32_t>(state.event_sleep, uint32_t(wanted));
    }
    if (tile_io_error()) report_tile_io_error();
    background_idle();
    // Background work starts at once when the application is behind others, and otherwise after a
    // quiet spell since the last real event.
    if (!state.app_in_front || TickCount() > state.last_real_event_time + background_work_delay)
        state.background_work_allowed = 1;
    if (state.background_work_allowed && !(prefs().prefs_flags & prefs_no_background_tiles)) {
        ++state.write_back_calls;
        // A tile was written and there may be more, so the next wait returns at once. Behind other
        // applications the normal sleep is kept.
        if (write_back_one_tile() && state.app_in_front) state.event_sleep = 0;
    }
    // Left out when the loop is coming straight back, as it does between tiles.
    if (!state.quitting && state.event_sleep > 0) {
        if (ring_windows_open())
            ring_windows_idle();
        else if (current_picture)
            text_idle(current_picture);
    }
}

// The idle path; true when the wait is to be made again for the rest of its sleep.
bool idle_path(EventRecord* event) {
    state.event_sleep = idle_sleep_ticks;
    poll_ring_network();
    // A playback takes the whole idle pass. The sleep set above does no harm, because
    // event_loop_pass sets it to 0 while a playback runs.
    if (playback_running()) {
        playback_idle_step();
        return false;
    }
    if (window_list) {
        // The list is a ring with window_list as its head, which is no entry itself: the walk
        // starts after it and ends on coming back to it.
        for (window_object* o = window_list->next; o && o != window_list; o = o->next) {
            if (!o->wants_idle) continue;
            if (o->methods.idle) {
                int16_t wanted = o->methods.idle(o, event);
                if (wanted >= 0 && uint32_t(wanted) < state.event_sleep)
                    state.event_sleep = uint32_t(wanted);
            }
            // The first object that wants idle time gets the pass to itself, and neither later
            // objects nor idle_tail run.
            return false;
        }
    }
    // A wait can end before its time. One begun at tick 1000 for 30 ticks and ended at 1010 is
    // made again for the remaining 20.
    uint32_t now = TickCount();
    if (now < state.wait_start + state.wait_sleep) {
        state.event_sleep = state.wait_start + state.wait_sleep - now;
        return true;
    }
    idle_tail(event);
    return false;
}

}  // namespace

event_loop_globals& event_loop_state() { return state; }

// The tool choices and the two regions are released before the assignment, which clears the
// handles to them.
void reset_event_loop() {
    dispose_tool_choices();
    if (state.accumulated_region) DisposeRgn(state.accumulated_region);
    if (state.screen_region) DisposeRgn(state.screen_region);
    state = event_loop_globals{};
}

// Only sets a flag; event_loop and event_loop_pass test it and leave.
void post_quit_message() { state.quit_message = true; }

// Driving a started program from outside (the process tests): TESSARO_INPUT lists what a
// user does once the program idles, separated by commas: "m186.1" chooses item 1 of menu 186,
// "k13" types Return, "k27" Escape. The steps are queued together, so a dialog that a menu
// item opens finds its keys waiting; "w" waits for the next idle before the rest.
static std::string driven_input;
// The environment is read once. Later calls go on with whatever a "w" step left in driven_input.
static bool driven_input_read = false;

static void queue_driven_input() {
    if (!driven_input_read) {
        driven_input_read = true;
        driven_input = take_environment("TESSARO_INPUT");
    }
    // Works on a copy, because driven_input is replaced during the walk. With "m186.1,w,k27" the
    // first idle queues the menu choice and keeps "k27", which the next idle queues.
    const std::string text = driven_input;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string step = text.substr(at, end - at);
        at = end + 1;
        if (step == "w") {
            driven_input = at < text.size() ? text.substr(at) : std::string();
            return;
        }
        int a = 0, b = 0;
        // A step that fits neither form is passed over.
        if (std::sscanf(step.c_str(), "m%d.%d", &a, &b) == 2) {
            host::inject_menu_choice(int16_t(a), int16_t(b));
        } else if (std::sscanf(step.c_str(), "k%d", &a) == 1) {
            // Return and Escape have key numbers of their own in the host; any other number serves
            // as key and character alike, so "k65" types A.
            const int qt_key = a == 13 ? host::kQtKeyReturn : a == 27 ? host::kQtKeyEscape : a;
            const std::string typed(1, char(a));
            host::inject_key(qt_key, typed, 0, false, false);
            host::inject_key(qt_key, typed, 0, false, true);
        }
    }
    driven_input.clear();
}

void event_loop() {
    host::set_quit_handler(&post_quit_message);
    // Timing start-up: with TESSARO_EXIT_AT_FIRST_IDLE set, the first null event ends the loop.
    const char* exit_at_idle = std::getenv("TESSARO_EXIT_AT_FIRST_IDLE");
    // A variable that is set but empty counts as not set.
    state.exit_at_first_idle = exit_at_idle && *exit_at_idle;
    while (!state.quit_message) event_loop_pass();
}

// Fetches and handles one event. The inner loop goes round again only when idle_path asks for the
// rest of an interrupted sleep.
void event_loop_pass() {
    ++state.passes;
    EventRecord event;
    event.what = nullEvent;
    if (playback_running()) state.event_sleep = 0;
    // The region matters only to a wait that sleeps, so the work is saved when the wait will
    // return at once.
    if (!state.quitting && state.event_sleep > 0) compute_mouse_region(state.last_mouse_position);
    // Remembers whether the pass before had a real event: the event after a real one restarts the
    // quiet spell too, even if it is null.
    bool was_real = state.real_event_seen != 0;
    for (;;) {
        // While the ring holds input back, the sleep is capped so that the network is polled often
        // enough.
        if (!ring_allows_input() && state.event_sleep > ring_sleep_ticks)
            state.event_sleep = ring_sleep_ticks;
        // Records from the ring play one a pass, as a playback does.
        if (ring_records_waiting()) state.event_sleep = 0;
        // Noted for idle_path, which compares them with the clock to find how much of the sleep is
        // left.
        state.wait_start = TickCount();
        state.wait_sleep = state.event_sleep;
        event = EventRecord{};
        WaitNextEvent(everyEvent, &event, state.event_sleep, state.mouse_region);
        // Cleared after every wait: unless a handler or the idle path asks for a sleep, the next
        // wait returns at once and the loop soon gets to its idle work.
        state.event_sleep = 0;
        // The quit handler can run during the wait, and the event that came with it is then
        // dropped.
        if (state.quit_message) return;
        bool net_playback = network_playback();
        state.real_event_seen = is_real(event) ? 1 : 0;
        if (state.real_event_seen || was_real) {
            state.background_work_allowed = 0;
            state.last_real_event_time = TickCount();
        }
        switch (event.what) {
        case nullEvent:
            // True at the first null event, and afterwards for as long as a "w" has left steps
            // over.
            if (!state.input_queued || !driven_input.empty()) {
                state.input_queued = 1;
                queue_driven_input();
            }
            if (state.exit_at_first_idle) {
                std::printf("Tessaro: first null event at tick %u\n", unsigned(TickCount()));
                std::fflush(stdout);
                post_quit_message();
                return;
            }
            if (idle_path(&event)) {
                // The event was null, so this becomes false and the repeated wait does not restart
                // the quiet spell.
                was_real = state.real_event_seen != 0;
                continue;  // wait again for the rest of the sleep
            }
            break;
        case mouseDown:
            if (playback_running() && !net_playback)
                playback_mouse_down(&event);
            else
                handle_mouse_down(&event, true);
            state.last_mouse_down_time = event.when;
            break;
        case mouseUp:
            // tracking_object is the window object whose content took the last press, so the
            // release reaches it wherever the pointer is now.
            if (tracking_object && tracking_object->methods.mouse_up)
                tracking_object->methods.mouse_up(tracking_object, &event);
            state.last_mouse_up_time = event.when;
            break;
        case keyDown:
        case autoKey:
            handle_key(&event, net_playback);
            break;
        case updateEvt:
            // A document is not drawn while a drag runs in it: the update waits, and the pass
            // goes on as an idle one.
            if (is_document_window(EventWindow(event)) && drag_in_progress()) {
                // The answer is not needed, as the pass ends either way. BeginUpdate has not run,
                // so the update comes again later.
                idle_path(&event);
                break;
            }
            handle_update(&event);
            break;
        case activateEvt:
            handle_activate(&event);
            break;
        case osEvt: {
            uint32_t kind = event.message >> 24;
            if (kind == mouseMovedMessage) {
                if ((event.message & 0x0C) == 0x0C) switch_pen_end();
                // After a wait of no length, a moved mouse can stand in for the null event, so the
                // full idle path runs. After a real sleep only the tail is needed, to bring cursor
                // and readouts up to date.
                if (state.wait_sleep == 0) {
                    if (idle_path(&event)) {
                        was_real = state.real_event_seen != 0;
                        continue;
                    }
                } else {
                    idle_tail(&event);
                }
            } else if (kind == mouseWheelMessage) {
                document_wheel(&event);
            } else if (kind == suspendResumeMessage) {
                // What the layer's clipboard hook does for suspend and resume.
                if (event.message & resumeFlag)
                    resume_application(true);
                else
                    suspend_application();
            }
            break;
        }
        default:
            break;
        }
        return;
    }
}

bool is_document_window(WindowPtr window) {
    window_object* o = window ? get_window_object(window) : nullptr;
    return o && is_window_kind(o, kind_document);
}

bool is_floating_window(WindowPtr window) {
    window_object* o = window ? get_window_object(window) : nullptr;
    return o && is_window_kind(o, kind_floating);
}

WindowPtr front_document_window() {
    for (WindowPtr w = FrontWindow(); w; w = reinterpret_cast<WindowPtr>(peek(w)->nextWindow))
        if (is_document_window(w)) return w;
    return nullptr;
}

// Walks from the front and stops at the first document, keeping the last floating window passed.
// With no document open this is the rearmost floating window, and null when there is none.
WindowPtr last_floating_above_documents() {
    WindowPtr last = nullptr;
    for (WindowPtr w = FrontWindow(); w; w = reinterpret_cast<WindowPtr>(peek(w)->nextWindow)) {
        if (is_document_window(w)) break;
        if (is_floating_window(w)) last = w;
    }
    return last;
}

void handle_mouse_down(EventRecord* event, bool focus) {
    (void)focus;  // the main window always has the keyboard focus here
    WindowPtr w = nullptr;
    int16_t part = FindWindow(event->where, &w);
    window_object* obj = w ? get_window_object(w) : nullptr;
    // Cleared first, so that the release after a press outside any content is not sent to the
    // object of an earlier press.
    tracking_object = nullptr;
    switch (part) {
    case inMenuBar:
        SetCursor(&kArrowCursor);
        // The items are brought up to date before MenuSelect shows the menu.
        adjust_edit_menu();
        do_menu_command(MenuSelect(event->where), event->modifiers);
        break;
    case inContent:
        if (obj) {
            SetPort(w);
            // The point is changed in place: mouse_down gets window coordinates, while drag and
            // grow get the screen point.
            GlobalToLocal(&event->where);
            tracking_object = obj;
            if (obj->methods.mouse_down) obj->methods.mouse_down(obj, event);
        }
        break;
    case inDrag:
        if (obj && obj->methods.drag) obj->methods.drag(obj, event);
        break;
    case inGrow:
        if (obj && obj->methods.grow) obj->methods.grow(obj, event);
        break;
    case inGoAway:
        SetCursor(&kArrowCursor);
        // TrackGoAway is true only if the button is released inside the box, so sliding off it
        // keeps the window open.
        if (TrackGoAway(w, event->where) && obj && obj->methods.go_away) obj->methods.go_away(obj);
        break;
    case inZoomIn:
    case inZoomOut:
        SetCursor(&kArrowCursor);
        if (TrackBox(w, event->where, part) && obj && obj->methods.zoom)
            obj->methods.zoom(obj, part == inZoomOut);
        break;
    default:
        break;
    }
}

// Handles the presses and releases already waiting, in their order, and leaves other kinds of
// event in the queue. tracking_object is tested anew for each release, since a press handled here
// may have changed it.
void drain_mouse_events() {
    EventRecord e;
    while (GetNextEvent(mDownMask | mUpMask, &e)) {
        if (e.what == mouseDown) {
            handle_mouse_down(&e, false);
            state.last_mouse_down_time = e.when;
        } else if (e.what == mouseUp) {
            if (tracking_object && tracking_object->methods.mouse_up)
                tracking_object->methods.mouse_up(tracking_object, &e);
            state.last_mouse_up_time = e.when;
        }
    }
}

// Finds the region in which the pointer may move without ending the wait. Each window object may
// name an area of its own: an answer of 2 makes that area the whole result, another positive
// answer cuts it out of the desktop, and 0 or less adds nothing.
void compute_mouse_region(Point global) {
    if (!state.mouse_region) return;
    if (!state.accumulated_region) state.accumulated_region = NewRgn();
    if (!state.accumulated_region) return;
    WindowPtr under = nullptr;
    FindWindow(global, &under);
    // Every method writes into mouse_region, so the areas to cut out are collected in this second
    // region.
    SetEmptyRgn(state.accumulated_region);
    GrafPtr saved;
    GetPort(&saved);
    Point local = global;
    if (under) {
        SetPort(under);
        GlobalToLocal(&local);
    }
    if (window_list) {
        for (window_object* o = window_list->next; o && o != window_list; o = o->next) {
            if (!o->window || !o->methods.cursor_region) continue;
            RgnHandle vis = o->window->visRgn;
            // A window with nothing visible cannot have the pointer over it.
            if (!vis || EmptyRgn(vis)) continue;
            int16_t r = o->methods.cursor_region(o, local, o->window == under, state.mouse_region);
            if (r <= 0) continue;
            Point origin{0, 0};
            // The area comes back in the window's own coordinates and is moved to screen
            // coordinates before it is used or joined to the others.
            SetPort(o->window);
            LocalToGlobal(&origin);
            OffsetRgn(state.mouse_region, origin.h, origin.v);
            if (r == 2) {
                // This way out also has to put back the caller's port.
                SetPort(saved);
                return;
            }
            UnionRgn(state.mouse_region, state.accumulated_region, state.accumulated_region);
        }
    }
    // Outside the desktop (over the menu bar strip) the whole screen is the base, so the
    // point lies in the region and the wait can sleep.
    RgnHandle base = GetGrayRgn();
    if (!PtInRgn(global, base)) {
        if (!state.screen_region) state.screen_region = NewRgn();
        if (state.screen_region) {
            SetRectRgn(state.screen_region, 0, 0, screen::width(), screen::height());
            base = state.screen_region;
        }
    }
    // What remains is the base less every collected area, so entering one of those areas ends the
    // wait.
    DiffRgn(base, state.accumulated_region, state.mouse_region);
    SetPort(saved);
}

bool picture_shows_selection(picture* p) {
    // The marquee needs a mask that is rendered and up to date.
    if (!p || !p->mask_rendered || p->mask_changed) return false;
    // For this tool and sub-tool any frisket in the list is enough; otherwise one has to be
    // selected.
    if (current_tool() == tool_layer && get_sub_tool() == 1) return !list_is_empty(&p->frisket_list);
    return picture_has_selected_frisket(p);
}

// The marquee's pace: a rectangle selection of the canvas (or a floater without friskets)
// crawls fast, a frisket outline slowly; 0 when nothing is marked.
static int16_t marquee_sleep(picture* p) {
    constexpr int16_t fast = 3, slow = 10;
    if (p->node.selected) {
        if (!p->selection_floating) return fast;
        cruiser* node = p->current_cruiser;
        // A floating selection without a current node gets the slow pace.
        if (!node) return slow;
        const bool friskets = node->type == cruiser_picture && !list_is_empty(&as_picture(node)->frisket_list);
        return friskets ? slow : fast;
    }
    return picture_shows_selection(p) ? slow : 0;
}

// Does the visible idle work and returns the longest sleep it can bear: 100 ticks with nothing
// moving, the marquee's pace while one crawls, and 1 over a document.
int16_t idle_cursor_and_readouts(EventRecord* event) {
    int16_t sleep = 100;
    if (picture* p = current_picture) {
        if (int16_t pace = marquee_sleep(p)) {
            sleep = pace;
            // Each kind crawls at its own pace however often the loop wakes: outlines a step
            // every 10 ticks, a rectangle every 3 (which the marquee itself holds to 4).
            const marquee_state& m = marquee();
            // With a pace of 10 and the last step at tick 100, the next step is due at tick 110.
            if (m.timer_cleared || TickCount() - m.last_tick >= uint32_t(pace)) animate_marquee(true);
        }
    }
    WindowPtr w = nullptr;
    int16_t part = FindWindow(event->where, &w);
    if (!w) {
        SetCursor(&kArrowCursor);
        return sleep;
    }
    // Kept in screen coordinates, as compute_mouse_region expects; the event's own point is made
    // local just below.
    state.last_mouse_position = event->where;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    GlobalToLocal(&event->where);
    if (part != inContent && part != inGrow) {
        SetCursor(&kArrowCursor);
    } else {
        if (is_document_window(w)) {
            // The next wait ends after one tick, so the readout and cursor keep up with the
            // pointer.
            sleep = 1;
            // The shape tools show where the mouse is in the current picture.
            if (picture* p = current_picture; p && p->port == w) {
                FixedPoint at{};
                window_pt_to_image_fixed(p, event->where, &at);
                tool_position_readout(current_tool(), at);
            }
        }
        window_object* obj = get_window_object(w);
        // Runs with the window as current port and the point in its coordinates, and the caller's
        // port is put back afterwards.
        if (obj && obj->methods.adjust_cursor) obj->methods.adjust_cursor(obj, event);
    }
    SetPort(saved);
    state.window_under_mouse = w;
    return sleep;
}

void suspend_application() {
    state.app_in_front = 0;
    auto_painting().auto_clone_running = 0;  // a running auto clone stops
    hilite_floating_windows(false);
    // Every document loses its highlight and has its icon strip redrawn; resuming highlights the
    // front one alone.
    for (WindowPtr w = FrontWindow(); w; w = reinterpret_cast<WindowPtr>(peek(w)->nextWindow)) {
        if (!is_document_window(w)) continue;
        if (peek(w)->hilited) HiliteWindow(w, false);
        draw_window_icon_strip(w);
    }
}

void resume_application(bool check_clipboard) {
    // Set before the rest, so that idle_tail serves the cursor again.
    state.app_in_front = 1;
    if (check_clipboard) check_system_clipboard();
    hilite_floating_windows(true);
    if (WindowPtr doc = front_document_window()) {
        if (!peek(doc)->hilited) HiliteWindow(doc, true);
        draw_window_icon_strip(doc);
    }
}

void hilite_floating_windows(bool flag) {
    if (!window_list) return;
    // Hidden floating windows are passed over and keep the highlight they had.
    for (window_object* o = window_list->next; o && o != window_list; o = o->next)
        if (o->window && is_window_kind(o, kind_floating) && peek(o->window)->visible)
            HiliteWindow(o->window, flag);
}
