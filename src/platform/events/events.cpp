/*
 * Collects input into one shared state and hands it out as event records chosen by mask. Events
 * enter a bounded queue through PostEvent and events::post, while the setters record mouse, button
 * and keys; activate and update events come from a separate pending source. GetNextEvent and
 * WaitNextEvent pump the backend, deliver posted messages and run due periodic tasks before they
 * look for an event. The mutex guards the queue alone and is not recursive, so hooks, tasks and
 * the pending source are called with it released.
 */
#include "platform/events/events.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/bytes.h"
#include "platform/events/app_messages.h"
#include "platform/time/ticks.h"

namespace {

constexpr size_t kQueueCapacity = 1024;
constexpr uint32_t kMaxCatchUpTicks = 600;  // periodic tasks after a long stall

struct EventState {
    std::mutex lock;
    std::deque<EventRecord> queue;
    events::Backend* backend = nullptr;
    events::PendingSource pending;
    std::function<void()> wait_hook;
    std::function<void()> still_down_hook;
    events::RegionTest region_test = nullptr;
    Point mouse{0, 0};
    bool button = false;
    uint16_t key_modifiers = 0;
    uint8_t keys[16] = {};
    // Borrowed pointers: a record has to stay alive until VRemove or reset drops it.
    std::vector<VBLTask*> tasks;
    uint32_t tasks_last_tick = 0;
    bool tasks_clock_started = false;
    uint32_t beeps = 0;
};

EventState& st() {
    static EventState s;
    return s;
}

// Bit n of a mask admits event number n, so event 3 needs 0x0008. Numbers from 16 up have no bit
// and never match.
bool admits(uint16_t mask, uint16_t what) { return what < 16 && (mask & (1u << what)); }

void stamp(EventRecord* e) {
    auto& s = st();
    e->when = TickCount();
    e->where = s.mouse;
    e->modifiers = events::current_modifiers();
}

void pump(uint32_t max_ticks) {
    if (st().backend) st().backend->pump(max_ticks);
}

// Takes (or peeks at) the first queued event the mask admits, else a pending update or
// activate event. Fills a null event and returns false when there is none.
bool next_event(uint16_t mask, EventRecord* event, bool remove) {
    auto& s = st();
    // Activate events come before queued input, update events after it.
    if (s.pending && (mask & activMask) && s.pending(activMask, event, remove)) return true;
    {
        // The lock covers just the search, so the pending source below can post events without
        // deadlock.
        std::lock_guard<std::mutex> g(s.lock);
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (admits(mask, it->what)) {
                *event = *it;
                if (remove) s.queue.erase(it);
                return true;
            }
        }
    }
    // Activate events were asked for above, so their bit is cleared here and the source is not
    // asked twice.
    if (s.pending && s.pending(uint16_t(mask & ~activMask), event, remove)) return true;
    *event = EventRecord{};
    // A null event still carries the current time, mouse position and modifiers.
    stamp(event);
    return false;
}

// The caller measures time again afterwards, so an early return does no harm: one tick sleeps 16
// ms, a little under 1/60 second. Under virtual time, advancing the clock is what lets a waiting
// loop end.
void wait_ticks(uint32_t ticks) {
    if (st().backend) {
        st().backend->pump(ticks);
    } else if (TicksAreVirtual()) {
        AdvanceTicks(ticks);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ticks * 1000 / 60));
    }
}

}  // namespace

// Fixed 16-byte layout: what at 0, message at 2, when at 6, the point at 10 with v before h,
// modifiers at 14. Negative coordinates survive the round trip through uint16_t, -1 travelling as
// 0xFFFF.
void pack_event_record(const EventRecord& e, uint8_t out[16]) {
    be::put16(out, e.what);
    be::put32(out + 2, e.message);
    be::put32(out + 6, e.when);
    be::put16(out + 10, uint16_t(e.where.v));
    be::put16(out + 12, uint16_t(e.where.h));
    be::put16(out + 14, e.modifiers);
}

EventRecord unpack_event_record(const uint8_t in[16]) {
    EventRecord e;
    e.what = be::get16(in);
    e.message = be::get32(in + 2);
    e.when = be::get32(in + 6);
    e.where.v = int16_t(be::get16(in + 10));
    e.where.h = int16_t(be::get16(in + 12));
    e.modifiers = be::get16(in + 14);
    return e;
}

Boolean GetNextEvent(uint16_t mask, EventRecord* event) {
    pump(0);
    deliver_app_messages();
    RunPeriodicTasks();
    return next_event(mask, event, true);
}

Boolean EventAvail(uint16_t mask, EventRecord* event) {
    pump(0);
    return next_event(mask, event, false);
}

Boolean WaitNextEvent(uint16_t mask, EventRecord* event, uint32_t sleep, RgnHandleRef mouseRgn) {
    auto& s = st();
    uint32_t start = TickCount();
    for (;;) {
        // The order matters: input, messages, the hook and tasks may all produce events, and the
        // search that follows then finds them in the same pass.
        pump(0);
        deliver_app_messages();
        if (s.wait_hook) s.wait_hook();
        RunPeriodicTasks();
        if (next_event(mask, event, true)) return true;
        // Leaving the mouse region is an operating-system event.
        if (mouseRgn && s.region_test && admits(mask, osEvt) && !s.region_test(mouseRgn, s.mouse)) {
            *event = EventRecord{};
            event->what = osEvt;
            // The kind of operating-system event sits in the top byte of the message.
            event->message = mouseMovedMessage << 24;
            stamp(event);
            return true;
        }
        // Unsigned subtraction stays right when the tick counter wraps. With sleep 0 the loop ends
        // after one pass; with sleep 10 and 4 ticks waited, 6 remain.
        uint32_t waited = TickCount() - start;
        if (waited >= sleep) return false;  // a null event, already filled in
        // Wake at least once a tick so periodic tasks and the mouse region stay current.
        wait_ticks(mouseRgn || !s.tasks.empty() ? 1 : sleep - waited);
    }
}

void FlushEvents(uint16_t whichMask, uint16_t stopMask) {
    auto& s = st();
    std::lock_guard<std::mutex> g(s.lock);
    for (auto it = s.queue.begin(); it != s.queue.end();) {
        // The stop test comes first, so an event in both masks stays queued and ends the flush.
        // With key, mouse, key queued and mouse as the stop, just the first key can go.
        if (admits(stopMask, it->what)) break;
        if (admits(whichMask, it->what))
            it = s.queue.erase(it);
        else
            ++it;
    }
}

OSErr PostEvent(uint16_t what, uint32_t message) {
    EventRecord e;
    e.what = what;
    e.message = message;
    stamp(&e);
    auto& s = st();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.queue.size() >= kQueueCapacity) return -1;  // queue full
    s.queue.push_back(e);
    return noErr;
}

// Visits a copy taken under the lock, so the visitor may post or flush; such changes don't show in
// the walk.
void WalkEventQueue(const std::function<bool(const EventRecord&)>& visit) {
    std::vector<EventRecord> copy;
    {
        auto& s = st();
        std::lock_guard<std::mutex> g(s.lock);
        copy.assign(s.queue.begin(), s.queue.end());
    }
    for (const auto& e : copy)
        if (!visit(e)) break;
}

Boolean StillDown() {
    if (st().still_down_hook) {
        // The hook may clear itself while it runs.
        std::function<void()> hook = st().still_down_hook;
        hook();
    }
    pump(0);
    RunPeriodicTasks();
    auto& s = st();
    if (!s.button) return false;
    // A queued mouse-up means the press is over, whatever the button reads now.
    std::lock_guard<std::mutex> g(s.lock);
    for (const auto& e : s.queue)
        if (e.what == mouseUp) return false;
    return true;
}

Boolean Button() {
    pump(0);
    return st().button;
}

Boolean WaitMouseUp() {
    Boolean down = StillDown();
    if (!down) {
        // The press is over: its mouse-up is taken from the queue.
        auto& s = st();
        std::lock_guard<std::mutex> g(s.lock);
        // Takes the oldest mouse-up alone; later ones stay for the event calls. StillDown has
        // released the lock by now, so taking it again is fine.
        for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
            if (it->what == mouseUp) {
                s.queue.erase(it);
                break;
            }
        }
    }
    return down;
}

void GetGlobalMouse(Point* where) {
    pump(0);
    if (where) *where = st().mouse;
}

void GetKeys(KeyMap keys) {
    pump(0);
    std::memcpy(keys, st().keys, sizeof(st().keys));
}

// Both times are in ticks of 1/60 second, so 30 is half a second.
uint32_t GetDblTime() { return 30; }
uint32_t GetCaretTime() { return 32; }

void SysBeep(int16_t) { ++st().beeps; }
uint32_t SysBeepCount() { return st().beeps; }

OSErr VInstall(VBLTask* task) {
    if (!task) return paramErr;
    if (task->qType != 1) return -2;  // not a periodic task record
    auto& s = st();
    for (auto* t : s.tasks)
        if (t == task) return noErr;
    // The first task restarts the clock; otherwise the ticks that passed with no task installed
    // would count against it.
    if (s.tasks.empty()) {
        s.tasks_last_tick = TickCount();
        s.tasks_clock_started = true;
    }
    s.tasks.push_back(task);
    return noErr;
}

OSErr VRemove(VBLTask* task) {
    auto& s = st();
    for (auto it = s.tasks.begin(); it != s.tasks.end(); ++it) {
        if (*it == task) {
            s.tasks.erase(it);
            return noErr;
        }
    }
    return -1;  // not installed
}

void RunPeriodicTasks() {
    auto& s = st();
    if (s.tasks.empty()) return;
    uint32_t now = TickCount();
    uint32_t elapsed = now - s.tasks_last_tick;
    // Moved on before any task runs, so a task that re-enters through StillDown does not count the
    // same ticks again.
    s.tasks_last_tick = now;
    if (elapsed > kMaxCatchUpTicks) elapsed = kMaxCatchUpTicks;
    // Replays the ticks one by one. A count of 3 with 5 ticks elapsed fires on the third; if the
    // task sets it back to 3, the last two leave 1.
    for (uint32_t tick = 0; tick < elapsed; ++tick) {
        // A task may remove itself (or another) while it runs.
        std::vector<VBLTask*> snapshot = s.tasks;
        for (VBLTask* t : snapshot) {
            bool still_installed = false;
            for (auto* u : s.tasks) still_installed |= (u == t);
            // A count of zero is dormant: a task runs again only once its count is set positive.
            if (!still_installed || t->vblCount <= 0) continue;
            if (--t->vblCount == 0 && t->vblAddr) t->vblAddr(t);
        }
    }
}

void PumpPlatformEvents() {
    pump(0);
    RunPeriodicTasks();
}

namespace events {

void set_backend(Backend* backend) { st().backend = backend; }
void set_pending_source(PendingSource source) { st().pending = std::move(source); }
void set_wait_hook(std::function<void()> hook) { st().wait_hook = std::move(hook); }
void set_still_down_hook(std::function<void()> hook) { st().still_down_hook = std::move(hook); }
void set_region_test(RegionTest test) { st().region_test = test; }

// Keeps the caller's position and modifiers, unlike PostEvent, and fills in the time just when it
// is 0. A full queue drops the event without a report.
void post(const EventRecord& event) {
    auto& s = st();
    EventRecord e = event;
    if (e.when == 0) e.when = TickCount();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.queue.size() < kQueueCapacity) s.queue.push_back(e);
}

void set_mouse(Point global_where) { st().mouse = global_where; }
Point mouse_position() { return st().mouse; }
void set_button(bool down) { st().button = down; }

// One bit per key, lowest bit first: code 53 is bit 5 of byte 6. Codes 0 to 127 fill the 16 bytes.
void set_key_state(uint8_t key_code, bool down) {
    uint8_t& byte = st().keys[key_code >> 3];
    uint8_t bit = uint8_t(1u << (key_code & 7));
    byte = down ? (byte | bit) : (byte & ~bit);
}

void set_modifiers(uint16_t modifiers) {
    st().key_modifiers = modifiers & (cmdKey | shiftKey | alphaLock | optionKey | controlKey);
}

// The button bit is inverted: btnState is set while the button is up. set_modifiers keeps just the
// keyboard bits, so this bit follows the button alone.
uint16_t current_modifiers() {
    auto& s = st();
    return uint16_t(s.key_modifiers | (s.button ? 0 : btnState));
}

size_t queue_length() {
    auto& s = st();
    std::lock_guard<std::mutex> g(s.lock);
    return s.queue.size();
}

// Clears input, tasks and the still-down hook; the backend, pending source, wait hook and region
// test stay installed.
void reset() {
    auto& s = st();
    {
        std::lock_guard<std::mutex> g(s.lock);
        s.queue.clear();
    }
    s.mouse = {0, 0};
    s.button = false;
    s.key_modifiers = 0;
    std::memset(s.keys, 0, sizeof(s.keys));
    s.tasks.clear();
    s.beeps = 0;
    s.still_down_hook = nullptr;
}

}  // namespace events
