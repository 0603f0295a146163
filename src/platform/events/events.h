#pragma once
// The Event Manager: the 16-byte event records the program reads, the queue, the mouse and
// keyboard state, periodic tasks.
//
// Input reaches the queue from a backend (the Qt window layer, or a test through the test
// interface). Update and activate events are not queued: the window manager offers them
// through an event source when the queue holds nothing the caller wants, as the Toolbox does.
#include <functional>

#include "platform/core/types.h"

enum : uint16_t {
    nullEvent = 0,
    mouseDown = 1,
    mouseUp = 2,
    keyDown = 3,
    keyUp = 4,
    autoKey = 5,
    updateEvt = 6,
    diskEvt = 7,
    activateEvt = 8,
    osEvt = 15,
};

enum : uint16_t {
    mDownMask = 1 << mouseDown,
    mUpMask = 1 << mouseUp,
    keyDownMask = 1 << keyDown,
    keyUpMask = 1 << keyUp,
    autoKeyMask = 1 << autoKey,
    updateMask = 1 << updateEvt,
    diskMask = 1 << diskEvt,
    activMask = 1 << activateEvt,
    osMask = 1 << osEvt,
    everyEvent = 0xFFFF,
};

// Modifier bits.
enum : uint16_t {
    activeFlag = 0x0001,
    btnState = 0x0080,  // set while the button is up
    cmdKey = 0x0100,
    shiftKey = 0x0200,
    alphaLock = 0x0400,
    optionKey = 0x0800,
    controlKey = 0x1000,
};

// Operating-system event messages (high byte of the message).
enum : uint32_t {
    mouseMovedMessage = 0xFA,
    mouseWheelMessage = 0xFB,
    suspendResumeMessage = 0x01,
    resumeFlag = 1,
};

// A wheel turn comes as an operating-system event: the message holds mouseWheelMessage in its
// high byte, the axis in the next (1 horizontal) and the turn in its low word, signed, in
// eighths of a degree (one notch of a common wheel is 120; positive turns away from the user
// or to the left, as Qt gives them); `where` is the global mouse point.
constexpr int16_t kWheelNotch = 120;
constexpr uint32_t wheel_message(bool horizontal, int16_t delta) {
    return (mouseWheelMessage << 24) | (uint32_t(horizontal ? 1 : 0) << 16) | uint16_t(delta);
}
constexpr bool wheel_horizontal(uint32_t message) { return ((message >> 16) & 0xFF) != 0; }
constexpr int16_t wheel_delta(uint32_t message) { return int16_t(message & 0xFFFF); }

enum : uint32_t { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

struct EventRecord {
    uint16_t what = nullEvent;
    uint32_t message = 0;
    uint32_t when = 0;
    Point where{0, 0};
    uint16_t modifiers = 0;
};

// The packed 16-byte form: u16 what, u32 message, u32 when, i16 v, i16 h, u16 modifiers,
// big-endian.
void pack_event_record(const EventRecord& e, uint8_t out[16]);
EventRecord unpack_event_record(const uint8_t in[16]);

using RgnHandleRef = void*;  // the drawing layer's RgnHandle, for the mouse region

Boolean WaitNextEvent(uint16_t mask, EventRecord* event, uint32_t sleep, RgnHandleRef mouseRgn);
Boolean GetNextEvent(uint16_t mask, EventRecord* event);
Boolean EventAvail(uint16_t mask, EventRecord* event);
void FlushEvents(uint16_t whichMask, uint16_t stopMask);
OSErr PostEvent(uint16_t what, uint32_t message);

// Walks the pending queue from its head without removing anything; `visit` returns false to
// stop the walk.
void WalkEventQueue(const std::function<bool(const EventRecord&)>& visit);

Boolean StillDown();
Boolean Button();
Boolean WaitMouseUp();
void GetGlobalMouse(Point* where);  // GetMouse (local to the port) lives with the window layer
using KeyMap = uint8_t[16];
void GetKeys(KeyMap keys);          // key code n is bit n%8 of byte n/8
uint32_t GetDblTime();
uint32_t GetCaretTime();
void SysBeep(int16_t duration);
uint32_t SysBeepCount();            // beeps so far (tests)

// Periodic tasks: each installed task's procedure runs once for every elapsed tick (its count
// is decremented each tick; at 0 the procedure runs and sets the count again).
struct VBLTask {
    VBLTask* qLink = nullptr;
    int16_t qType = 1;
    void (*vblAddr)(VBLTask*) = nullptr;
    int16_t vblCount = 1;
    int16_t vblPhase = 0;
};
OSErr VInstall(VBLTask* task);
OSErr VRemove(VBLTask* task);
// Runs the installed tasks for the ticks elapsed since the last run (called from the pump).
void RunPeriodicTasks();
// Lets the layer process pending input and run installed tasks while a tool loop waits.
void PumpPlatformEvents();

// The layer's own side, used by the window layer, the Qt backend and the test interface.
namespace events {

// Where input comes from and how a wait sleeps. pump() takes pending input into the queue,
// waiting at most `max_ticks` for some to arrive (0: do not wait).
struct Backend {
    virtual ~Backend() = default;
    virtual void pump(uint32_t max_ticks) = 0;
};
void set_backend(Backend* backend);

// The window manager's pending update and activate events: fills `event` and returns true
// when one is due and `mask` admits it (and takes it when `remove`).
using PendingSource = std::function<bool(uint16_t mask, EventRecord* event, bool remove)>;
void set_pending_source(PendingSource source);

// Runs at the start of every WaitNextEvent pass, after input is taken in: the window layer
// follows the main window's size here, where no drawing of the program is under way.
void set_wait_hook(std::function<void()> hook);
// Runs at the start of every StillDown poll (the test interface's timed release); none by default.
void set_still_down_hook(std::function<void()> hook);

// Mouse-region test for WaitNextEvent: true when the global point lies in the region.
using RegionTest = bool (*)(RgnHandleRef region, Point where);
void set_region_test(RegionTest test);

// Input from the backend.
void post(const EventRecord& event);  // `when` and `modifiers` are filled in when zero/unset
void set_mouse(Point global_where);
Point mouse_position();  // as last set, without taking in pending input (GetGlobalMouse does)
void set_button(bool down);
void set_key_state(uint8_t key_code, bool down);
void set_modifiers(uint16_t modifiers);  // the keyboard part (cmd, shift, option, control)
uint16_t current_modifiers();             // with btnState as the Toolbox gives it
size_t queue_length();

void reset();  // empties the queue and the input state (tests)

}  // namespace events
