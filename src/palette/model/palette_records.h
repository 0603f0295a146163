#pragma once
// The interface palettes in memory: a palette with its radio groups, its drawer and its items,
// its own objects and its states, each state with the same three. Objects are of 26 kinds;
// every kind keeps the common header and the fields of its own (named below by what they do).
// Lists are vectors in list order; a record belongs to the list that holds it.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "platform/controls/controls.h"
#include "platform/windows/windows.h"

struct palette_record;
struct palette_state;
struct radio_group;
struct drawer_record;
struct drawer_item;
struct dialog_slider;

constexpr int palette_kind_count = 26;

// Object flag bits.
enum : uint32_t {
    object_clickable = 0x08000000,
    object_second_rect = 0x10000000,
    object_indicator = 0x20000000,
    object_relief = 0x40000000,
    object_under_layer = 0x00400000,
    object_marked = 0x00200000,
    object_tile_pattern = 0x04000000,
    object_pattern_backed = 0x02000000,
    object_lock_mark = 0x01000000,
    object_tint = 0x00100000,
};

constexpr uint16_t group_selects_state = 0x4000;
constexpr uint16_t group_text_buttons = 0x8000;

struct radio_group {
    int16_t chosen_index = -1;
    int16_t first_object = -1;
    int16_t button_count = 0;
    uint16_t inset = 1;  // low byte: selection-square width; 0x4000: selects the palette's state
    struct palette_object* chosen_button = nullptr;
    int16_t instance = -1;
};

struct drawer_item {
    int16_t words_a[2]{};  // [1]: the library item the slot shows
    uint8_t bytes_a[4]{};  // [0]: flag kept with the palette locations; [2]: bound to a front button
    int16_t words_b[2]{};  // [1]: the item's number (its slot)
    Handle picture = nullptr;
    int16_t picture_id = -1;
    uint8_t bytes_b[8]{};
    int16_t word_c = 0;
    int16_t words_d[7]{};
    uint8_t text[32]{};
    drawer_record* drawer = nullptr;
    void* runtime = nullptr;
    struct palette_object* bound_button = nullptr;

    int16_t shown_item() const { return words_a[1]; }
    int16_t number() const { return words_b[1]; }
    bool bound() const { return bytes_a[2] != 0; }
};

enum : uint8_t { drawer_titled = 1, drawer_tear_off = 2, drawer_has_library = 4 };

struct drawer_record {
    int16_t number = -1;
    int16_t number_on_front = 0;
    int16_t maximum_rows = 0;
    int16_t rows = 0;
    int16_t drawer_height = 0;
    int16_t pitch = 0;
    uint8_t open = 0;  // the state byte
    uint8_t options = 0;
    int16_t run_words[2]{};
    uint32_t run_long = 0;
    Rect frames[2]{};
    void* runtime = nullptr;
    std::vector<drawer_item*> items;
    radio_group* group = nullptr;
    void* runtime2 = nullptr;
    struct palette_object* toggle_button = nullptr;
    int16_t state_number = 0;
    int16_t library_id = -1;
    int16_t title_id = -1;
    int16_t library_left = 0;
    int16_t library_width = 0;
    int16_t popup_width = 0;
};

struct palette_object {
    // common header
    int16_t number = 0;
    uint16_t kind = 0;
    uint32_t flags = 0;
    palette_record* palette = nullptr;
    palette_state* state = nullptr;
    int16_t state_number = 0;
    int16_t hilite_set = -1;
    Rect rect{};
    Rect extent{};
    Rect rect2{};
    Rect rect3{};
    unsigned char label[64]{};

    // own fields (each kind uses its own; the stored order is the packer's)
    Handle pictures[4]{};  // kind 1: picture, indicator, emphasis; kind 6: off, on, off/on overlays
    int16_t picture_ids[4] = {-1, -1, -1, -1};
    Rect emphasis_rect{};
    int16_t instance = -1;  // registry number (kind 17: mini-button number)
    uint8_t raised = 0;       // casts its drop shadow
    uint8_t highlighted = 0;  // selection square
    uint8_t in_use = 0;       // 1: torn off; 0x80: scrolled out of view
    uint8_t pressed = 0;
    uint8_t on = 0;
    uint8_t dimmed = 0;       // disabled
    uint8_t tinted = 0;
    uint8_t up = 1;
    uint8_t checked = 0;
    uint8_t chosen = 0;
    uint8_t alternate_font = 0;
    uint8_t dragging = 0;
    uint8_t spare[4]{};
    int16_t choice = 0;
    radio_group* group = nullptr;
    int16_t frame_width = 0;  // kind 6 selection-square inset
    dialog_slider* slider = nullptr;
    int32_t value = 0, minimum = 0, maximum = 0, step = 0;
    uint8_t popup[44]{};  // kind 9: the embedded pop-up record as stored (pointers zero)
    struct dialog_popup* menu_popup = nullptr;  // kind 9: its live pop-up record, once built
    uint16_t popup_value = 1;                   // kind 9: the chosen item when nothing binds it
    drawer_record* popup_drawer = nullptr;      // kind 9: the drawer whose items it lists
    uint32_t word = 0;    // kind 10
    uint32_t colour = 0, second_colour = 0;
    int16_t split = 0;
    ControlHandle control = nullptr;
    int16_t run_words[3]{};  // kind 22 run-time position
    int16_t state_count = 0;
    int16_t hilite_vertical = -1, hilite_horizontal = -1;
    int16_t bar_offset = 0, bar_pitch = 0, heading_count = 0;
    int16_t headings[5]{};
    uint32_t bar_words[2]{};
};

struct palette_state {
    int16_t number = 0;
    std::vector<radio_group*> groups;
    std::vector<palette_object*> objects;
    palette_record* palette = nullptr;
    unsigned char name[64]{};
    int16_t width = 0;
    int16_t closed_height = 0;
    int16_t height = 0;
    drawer_record* drawer = nullptr;
    uint8_t closed = 0;
    uint8_t spare = 0;
};

struct palette_record {
    int16_t id = 0;  // 1-7; a torn-off palette: minus its parent's id
    uint8_t changed = 0;
    uint8_t torn_off = 0;
    uint8_t bytes_a[2]{};
    uint8_t height_flag = 0;  // closed: shown at the closed height
    uint8_t byte_b = 0;
    int16_t word = 0;
    uint32_t pointer_word = 0;
    std::vector<palette_object*> objects;
    std::vector<palette_state*> states;
    std::vector<radio_group*> groups;
    int16_t current_state = 0;  // 100 and above: a drawer is open
    palette_state* current = nullptr;
    WindowPtr window = nullptr;
    unsigned char title[64]{};
    int16_t width = 0;
    int16_t first_height = 0;   // the closed height
    int16_t second_height = 0;  // the open height
    drawer_record* drawer = nullptr;  // the palette's own drawer (a torn-off palette: its state's)
    drawer_record* open_drawer = nullptr;
    int16_t lift = 0;  // a torn-off palette: how far its state's objects rose
};

// The registries: the object (group, drawer, palette) of every instance number.
constexpr int registry_palettes = 8, registry_groups = 45, registry_drawers = 14;
struct palette_registries {
    palette_record* palettes[8]{};
    radio_group* groups[45]{};
    drawer_record* drawers[14]{};
    palette_object* masked[7]{};
    palette_object* two_state[37]{};
    palette_object* rect_programs[28]{};
    palette_object* sliders[56]{};
    palette_object* popups[23]{};
    palette_object* texts[74]{};
    palette_object* push_buttons[53]{};
    palette_object* quickdraw_rects[6]{};
    palette_object* scroll_bars[19]{};
    palette_object* narrow_sliders[12]{};
    palette_object* check_boxes[22]{};
};
palette_registries& registries();

// The registry of a kind and its size; null for kinds without one.
palette_object** kind_registry(int kind, int* size);
// The object of an instance, or null (no registry, out of range, empty).
palette_object* registered_object(int kind, int instance);
radio_group* registered_group(int instance);
drawer_record* registered_drawer(int instance);

// Frees one object with its slider, control and own pictures.
void dispose_palette_object(palette_object* object);
// Frees every record of the palette (its window stays the caller's).
void dispose_palette_records(palette_record* palette);
