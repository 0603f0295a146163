/*
 * Keeps a ring of window objects and a registry that leads from a platform window to its object.
 * init_window_object gives an object the method table of its kind; the attach slot then stores a
 * token in the window's reference constant and links the object, and close takes it out of both.
 * Slots for documents, palettes and similar kinds are copied from kind_handlers(), so those
 * handlers must be set before the objects are initialised. init_window_list must run before
 * objects attach, or they get a token but no place in the list.
 */
#include "shell/windows/window_objects.h"

#include <map>

#include "picture/tiles/tile_manager.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "ui/dialog_item_events.h"
#include "shell/windows/floating_windows.h"

// Null until init_window_list has run, and the list helpers then do nothing. Afterwards it is the
// head of the ring, which stands for no window: walks start at its next and stop on coming back to
// it.
window_object* window_list = nullptr;
window_object* tracking_object = nullptr;

namespace {

constexpr int16_t window_menu_id = 185;

// The two maps mirror each other and must change together: by_token answers lookups, token_of
// finds the entry to drop when an object closes.
struct objects_state {
    window_object head{};
    std::map<int32_t, window_object*> by_token;  // live objects by reference-constant token
    std::map<window_object*, int32_t> token_of;
    // Counts up and does not go back when an object closes, so a window still holding a closed
    // object's token finds nothing.
    int32_t next_token = 0x5457'0001;
    window_kind_handlers handlers{};
    bool drag_bounds_set = false;
    Rect drag_bounds{};
};

objects_state& st() {
    static objects_state s;
    return s;
}

// List operations.
void list_insert_op(window_object*, window_object* where, window_object* node) {
    // The node goes right after `where`: the head as `where` makes it first, head->prev makes it
    // last. The old successor's back link must be set while where->next still leads to it.
    node->next = where->next;
    node->prev = where;
    where->next->prev = node;
    where->next = node;
}

void list_unlink_op(window_object*, window_object* node) {
    // Null links mean the node is in no list. The node keeps its own old links, so a caller must
    // clear them or insert it again at once; unlinking again through stale links could damage the
    // ring.
    if (!node->next || !node->prev) return;
    node->prev->next = node->next;
    node->next->prev = node->prev;
}

void list_init_op(window_object*, window_object* head) { head->next = head->prev = head; }

bool list_is_empty_op(window_object*, window_object* head) { return head->next == head; }

int16_t list_count_op(window_object*, window_object* head) {
    int16_t n = 0;
    // The null test gives 0 for a head that was never initialised.
    for (window_object* o = head->next; o && o != head; o = o->next) ++n;
    return n;
}

void append_to_list(window_object* self) {
    if (!window_list) return;
    self->methods.insert(self, window_list->prev, self);
}

// Re-links self directly after the list's first object.
void make_second(window_object* self) {
    if (!window_list) return;
    // Unlinked before the first object is looked up, so self cannot become its own neighbour. With
    // A, B, C linked, moving C gives A, C, B; if self was alone, it is linked straight after the
    // head.
    self->methods.unlink(self, self);
    window_object* first = window_list->next;
    self->methods.insert(self, first == window_list ? window_list : first, self);
}

int32_t register_object(window_object* self) {
    auto& s = st();
    auto it = s.token_of.find(self);
    // An object already registered keeps its token, so attaching it again adds no second entry.
    if (it != s.token_of.end()) return it->second;
    int32_t token = s.next_token++;
    s.by_token[token] = self;
    s.token_of[self] = token;
    return token;
}

void unregister_object(window_object* self) {
    auto& s = st();
    auto it = s.token_of.find(self);
    if (it == s.token_of.end()) return;
    // This erase needs it->second, so the token_of entry has to go last.
    s.by_token.erase(it->second);
    s.token_of.erase(it);
}

void link_window(window_object* self, WindowPtr window) {
    self->window = window;
    self->shown = 0;
    self->wants_idle = 0;
    // The old reference constant must be read before the token replaces it.
    self->saved_ref_con = uint32_t(GetWRefCon(window));
    SetWRefCon(window, register_object(self));
}

// Window defaults.
void window_attach(window_object* self, WindowPtr window) {
    link_window(self, window);
    append_to_list(self);
}

void document_attach(window_object* self, WindowPtr window) {
    link_window(self, window);
    if (!window_list) return;
    // A new document goes in front of the documents already linked but behind whatever stands
    // before them: P, D1, D2 becomes P, D3, D1, D2. insert links after its `where`, hence o->prev.
    for (window_object* o = window_list->next; o != window_list; o = o->next) {
        if (o != self && is_window_kind(o, kind_document)) {
            self->methods.insert(self, o->prev, self);
            return;
        }
    }
    append_to_list(self);
}

void floating_attach(window_object* self, WindowPtr window) {
    window_attach(self, window);
    self->window_menu_item = 0;
    self->show_again = 0;
}

// Frees neither the window nor the object. The links are nulled after the unlink, so a second
// close finds nothing to undo. Once the token is dropped, get_window_object answers null although
// the window's reference constant still holds it.
void window_close(window_object* self) {
    self->methods.unlink(self, self);
    self->next = self->prev = nullptr;
    if (tracking_object == self) tracking_object = nullptr;
    unregister_object(self);
}

int16_t window_idle(window_object*, EventRecord*) { return 100; }

// The empty pair clears the update region; without it the Window Manager would go on reporting an
// update for this window.
void accept_update(window_object* self, EventRecord*) {
    BeginUpdate(self->window);
    EndUpdate(self->window);
}

void window_nothing(window_object*, EventRecord*) {}

void arrow_cursor(window_object*, EventRecord*) { SetCursor(&kArrowCursor); }

int16_t window_cursor_region(window_object*, Point, bool, RgnHandle) { return 0; }

void window_go_away(window_object*) {}

void window_drag(window_object* self, EventRecord* event) {
    SetCursor(&kArrowCursor);
    Rect bounds = desktop_bounds();
    // Without an event nothing is dragged, but the object still moves to second place.
    if (event) DragWindow(self->window, event->where, &bounds);
    make_second(self);
}

void window_zoom(window_object*, bool) {}

void set_window_menu_check(int16_t item, bool checked) {
    if (item <= 0) return;
    if (MenuHandle m = GetMHandle(window_menu_id)) CheckItem(m, item, checked);
}

void floating_hide(window_object* self) {
    set_window_menu_check(self->window_menu_item, false);
    // Goes by `shown`, so an object already hidden skips the hide and the call after it; the menu
    // check and both flags are cleared in either case.
    if (self->shown) {
        ShowHide(self->window, false);
        compact_and_restore_reserve();
    }
    self->show_again = 0;
    self->shown = 0;
}

void colour_set_hide(window_object* self) {
    if (self->window_menu_item != 0) set_window_menu_check(self->window_menu_item, false);
    if (self->shown) ShowHide(self->window, false);
    self->show_again = 0;
    self->shown = 0;
}

void show_or_hide(window_object* self, bool flag) { ShowHide(self->window, flag); }

void floating_toggle(window_object* self) {
    // Tests the window's real visibility, not `shown`. Hiding goes through the go_away slot so
    // that a kind's own version runs, such as colour_set_hide.
    if (peek(self->window)->visible) {
        self->methods.go_away(self);
        return;
    }
    if (palettes_hidden()) cancel_hidden_palettes();
    set_window_menu_check(self->window_menu_item, true);
    BringToFront(self->window);
    make_second(self);
    ShowWindow(self->window);
    self->show_again = 1;
    self->shown = 1;
}

void dialog_draw(window_object* self, EventRecord*) { DrawDialog(self->window); }

void dialog_click(window_object* self, EventRecord* event) {
    if (!event) return;
    // A command-click only raises the dialog; item_hit is not called.
    if (event->what == mouseDown && (event->modifiers & cmdKey)) {
        BringToFront(self->window);
        make_second(self);
        return;
    }
    int16_t item = 0;
    if (dialog_item_event(event, self->window, &item) && item > 0)
        self->methods.item_hit(self, item, event);
}

void item_hit_nothing(window_object*, int16_t, EventRecord*) {}

// Must run after the parent kind's fill, whose slot is what a null handler leaves in place.
template <class F>
void take(F& slot, F handler) {
    if (handler) slot = handler;
}

// The fill functions below add their own bit, run the fill of the kind they derive from, and only
// then override slots, since the parent's fill would overwrite anything set earlier. A palette
// passes through dialog, floating, window and base and ends with kind bits 0x80000017.
void fill_base(window_object* o) {
    o->kind_bits |= kind_base;
    o->methods.insert = list_insert_op;
    o->methods.unlink = list_unlink_op;
    o->methods.init_list = list_init_op;
    o->methods.is_empty = list_is_empty_op;
    o->methods.count = list_count_op;
}

void fill_window(window_object* o) {
    o->kind_bits |= kind_window;
    fill_base(o);
    auto& m = o->methods;
    m.attach = window_attach;
    m.close = window_close;
    m.idle = window_idle;
    m.draw = accept_update;
    m.activate = window_nothing;
    m.mouse_down = window_nothing;
    m.mouse_up = window_nothing;
    m.adjust_cursor = arrow_cursor;
    m.cursor_region = window_cursor_region;
    m.go_away = window_go_away;
    m.drag = window_drag;
    m.grow = window_nothing;
    m.zoom = window_zoom;
}

void fill_floating(window_object* o) {
    o->kind_bits |= kind_floating;
    fill_window(o);
    o->methods.attach = floating_attach;
    o->methods.go_away = floating_hide;
    o->methods.show_hide = show_or_hide;
    o->methods.toggle = floating_toggle;
}

void fill_dialog(window_object* o) {
    o->kind_bits |= kind_dialog;
    fill_floating(o);
    o->methods.draw = dialog_draw;
    o->methods.mouse_down = dialog_click;
    o->methods.item_hit = item_hit_nothing;
}

void fill_frame_stack(window_object* o) {
    o->kind_bits |= kind_frame_stack;
    fill_dialog(o);
    o->methods.go_away = window_go_away;
    take(o->methods.item_hit, st().handlers.frame_stack_item_hit);
}

void fill_colour_set(window_object* o) {
    o->kind_bits |= kind_colour_set;
    fill_dialog(o);
    o->methods.go_away = colour_set_hide;
    take(o->methods.item_hit, st().handlers.colour_set_item_hit);
}

void fill_palette(window_object* o) {
    o->kind_bits |= kind_palette;
    fill_dialog(o);
    const window_methods& p = st().handlers.palette;
    take(o->methods.draw, p.draw);
    take(o->methods.mouse_down, p.mouse_down);
    take(o->methods.adjust_cursor, p.adjust_cursor);
    take(o->methods.go_away, p.go_away);
    take(o->methods.drag, p.drag);
    take(o->methods.zoom, p.zoom);
}

// A document derives from the base, not the window kind: its slots start from the window
// defaults so that a handler not yet given still behaves as a plain window.
void fill_document(window_object* o) {
    // The bits come to 9, so a test for kind_window is false for a document. attach and close are
    // fixed here: entries for them in handlers.document are not used.
    o->kind_bits |= kind_document;
    fill_base(o);
    window_object plain{};
    fill_window(&plain);
    auto& m = o->methods;
    const window_methods& d = st().handlers.document;
    m.close = window_close;
    m.attach = document_attach;
    m.idle = d.idle ? d.idle : plain.methods.idle;
    m.draw = d.draw ? d.draw : plain.methods.draw;
    m.activate = d.activate ? d.activate : plain.methods.activate;
    m.mouse_down = d.mouse_down ? d.mouse_down : plain.methods.mouse_down;
    m.mouse_up = d.mouse_up ? d.mouse_up : plain.methods.mouse_up;
    m.adjust_cursor = d.adjust_cursor ? d.adjust_cursor : plain.methods.adjust_cursor;
    m.cursor_region = d.cursor_region ? d.cursor_region : plain.methods.cursor_region;
    m.go_away = d.go_away ? d.go_away : plain.methods.go_away;
    m.drag = d.drag ? d.drag : plain.methods.drag;
    m.grow = d.grow ? d.grow : plain.methods.grow;
    m.zoom = d.zoom ? d.zoom : plain.methods.zoom;
}

}  // namespace

// The entries are copied into an object's table when it is initialised, so a later change does not
// reach existing objects.
window_kind_handlers& kind_handlers() { return st().handlers; }

// The table is emptied before filling, so slots of layers the kind lacks stay null: a kind_window
// object has no toggle or item_hit. `kind` must be one single flag. Links, window and the other
// fields keep their values.
window_object* init_window_object(window_object* object, uint32_t kind) {
    if (!object) return object;
    object->kind_bits = 0;
    switch (kind) {
    case kind_base: object->methods = {}; fill_base(object); break;
    case kind_window: object->methods = {}; fill_window(object); break;
    case kind_floating: object->methods = {}; fill_floating(object); break;
    case kind_document: object->methods = {}; fill_document(object); break;
    case kind_dialog: object->methods = {}; fill_dialog(object); break;
    case kind_colour_set: object->methods = {}; fill_colour_set(object); break;
    case kind_frame_stack: object->methods = {}; fill_frame_stack(object); break;
    case kind_palette: object->methods = {}; fill_palette(object); break;
    default: break;
    }
    return object;
}

bool is_window_kind(const window_object* object, uint32_t flag) {
    return object && (object->kind_bits & flag) != 0;
}

void init_window_list() {
    auto& s = st();
    s.head = window_object{};
    // Fills the head's table, without which init_list could not be called through it on the next
    // line.
    init_window_object(&s.head, kind_base);
    s.head.methods.init_list(&s.head, &s.head);
    window_list = &s.head;
}

window_object* get_window_object(WindowPtr window) {
    if (!window) return nullptr;
    auto& s = st();
    auto it = s.by_token.find(GetWRefCon(window));
    if (it == s.by_token.end()) return nullptr;
    window_object* o = it->second;
    // A token copied into another window's reference constant finds the object but fails this
    // test.
    return o->window == window ? o : nullptr;
}

window_object* first_object_of_kind(uint32_t kind) {
    if (!window_list) return nullptr;
    for (window_object* o = window_list->next; o && o != window_list; o = o->next)
        if (is_window_kind(o, kind)) return o;
    return nullptr;
}

void set_drag_bounds(const Rect& bounds) {
    st().drag_bounds = bounds;
    st().drag_bounds_set = true;
}

Rect desktop_bounds() {
    // The flag decides, not the rectangle, so even an empty rectangle given to set_drag_bounds
    // counts.
    if (st().drag_bounds_set) return st().drag_bounds;
    Rect bounds{};
    RgnHandle gray = GetGrayRgn();
    if (gray && *gray) bounds = (**gray).rgnBBox;
    return bounds;
}

void idle_noop() {}

void reset_window_objects() {
    auto& s = st();
    // The list head is part of this state, so window_list must be cleared along with it. The
    // objects themselves are not freed and keep their old links.
    s = objects_state{};
    window_list = nullptr;
    tracking_object = nullptr;
}
