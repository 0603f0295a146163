#pragma once
// Window objects: every program window carries one. An object's kind holds the flag of its own
// kind and of every kind it derives from, so a kind test is a bit test; its method table is
// filled for the kind. All objects are linked in `window_list`.
//
// The window's reference constant holds a token of the object, not its address: a lookup only
// accepts a token of a live object whose window is that window, so a stray reference constant
// is never followed.
#include <cstdint>

#include "platform/events/events.h"
#include "platform/windows/windows.h"

struct picture;

enum : uint32_t {
    kind_base = 1,
    kind_window = 2,
    kind_floating = 4,
    kind_document = 8,
    kind_dialog = 16,
    kind_colour_set = 0x20000,
    kind_frame_stack = 0x100000,
    kind_palette = 0x80000000u,
};

struct window_object;

struct window_methods {
    // list operations, called through any object with that object as self
    void (*insert)(window_object* self, window_object* where, window_object* node);
    void (*unlink)(window_object* self, window_object* node);
    void (*init_list)(window_object* self, window_object* head);
    bool (*is_empty)(window_object* self, window_object* head);
    int16_t (*count)(window_object* self, window_object* head);
    // window operations
    void (*attach)(window_object* self, WindowPtr window);
    void (*close)(window_object* self);
    int16_t (*idle)(window_object* self, EventRecord* event);  // sleep in ticks
    void (*draw)(window_object* self, EventRecord* event);
    void (*activate)(window_object* self, EventRecord* event);
    void (*mouse_down)(window_object* self, EventRecord* event);
    void (*mouse_up)(window_object* self, EventRecord* event);
    void (*adjust_cursor)(window_object* self, EventRecord* event);
    // 1: put a region into `region`, 2: the same and it alone is the mouse region, <= 0 none
    int16_t (*cursor_region)(window_object* self, Point local, bool over_this_window,
                             RgnHandle region);
    void (*go_away)(window_object* self);
    void (*drag)(window_object* self, EventRecord* event);
    void (*grow)(window_object* self, EventRecord* event);
    void (*zoom)(window_object* self, bool zoom_out);
    // floating kinds
    void (*show_hide)(window_object* self, bool flag);
    void (*toggle)(window_object* self);
    // dialog kinds
    void (*item_hit)(window_object* self, int16_t item, EventRecord* event);
};

// One record for every layer; a kind uses the fields of its layers.
struct window_object {
    window_object* next = nullptr;
    window_object* prev = nullptr;
    uint32_t kind_bits = 0;
    window_methods methods{};
    // window layer
    WindowPtr window = nullptr;
    uint32_t saved_ref_con = 0;
    uint8_t shown = 0;       // floating kinds: currently shown
    uint8_t wants_idle = 0;  // the event loop calls idle for this object
    // document layer
    struct picture* picture = nullptr;
    // floating layer
    int16_t window_menu_item = 0;  // Window-menu item checked while shown; <= 0 none
    uint8_t show_again = 0;
    // palette layer
    void* palette = nullptr;
};

// Handlers that other modules own (documents, palettes, the colour set, the frame stack).
// A null entry keeps the slot of the kind derived from.
struct window_kind_handlers {
    window_methods document{};     // the document window's slots
    window_methods palette{};      // draw, mouse_down, adjust_cursor, go_away, drag, zoom
    void (*colour_set_item_hit)(window_object*, int16_t, EventRecord*) = nullptr;
    void (*frame_stack_item_hit)(window_object*, int16_t, EventRecord*) = nullptr;
};
window_kind_handlers& kind_handlers();

// Clears kind_bits and fills the table for `kind` (one of the flags above); another value
// leaves the object untouched apart from the cleared kind_bits. Allocates nothing.
window_object* init_window_object(window_object* object, uint32_t kind);
bool is_window_kind(const window_object* object, uint32_t flag);

// The list head (a bare base object) and the object that receives the next mouse-up.
extern window_object* window_list;
extern window_object* tracking_object;
// Makes the list head (start-up); an existing list is forgotten.
void init_window_list();

// The object of a platform window, or null when the window has none.
window_object* get_window_object(WindowPtr window);
// The first object of window_list of a kind, or null.
window_object* first_object_of_kind(uint32_t kind);

// The bounds DragWindow keeps windows in (start-up sets them; the desktop by default).
void set_drag_bounds(const Rect& bounds);
Rect desktop_bounds();

// Does nothing (the ring network calls it while it waits).
void idle_noop();

// Forgets the list, the registry and the handlers (tests).
void reset_window_objects();
