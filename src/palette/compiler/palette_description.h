#pragma once
// The palette description language: the note of each layer of a description picture says
// what interface object the layer is, which instance it binds to, or which part of another
// object it draws. Notes are parsed one at a time into the compiler's current records: the
// palette and state the document's header chose, the object built last, the open radio group,
// button group and drawer. Every error is told with text_alert, counted, and ends the note.
#include <cstdint>
#include <vector>

#include "palette/model/palette_records.h"
#include "platform/core/types.h"

struct cruiser;

// What a layer drew for an object not built yet.
struct pending_dependency {
    int16_t type = 0;    // 2 indicator, 3 second rectangle, 5 picture emphasis
    int16_t number = 0;  // the object it belongs to
    Rect bounds{};
    Handle picture = nullptr;      // indicator, or the picture emphasis' off picture
    Handle on_picture = nullptr;   // a button group's picture emphasis with ON
};

struct palette_compiler_state {
    palette_record* palette = nullptr;
    palette_state* state = nullptr;
    palette_object* object = nullptr;  // the object built last
    radio_group* group = nullptr;
    drawer_record* drawer = nullptr;
    bool button_group = false;
    int16_t button_instance = -1;
    palette_object* group_button = nullptr;  // the two-state button of the open button group
    std::vector<pending_dependency> pending;
    int16_t library_left = 0, library_width = 0, popup_width = 0;
    int16_t standard_button_height = 0;  // 0 until the first button piece
    // The errors told since the counters were zeroed: in layer notes, in document headers.
    int note_errors = 0;
    int header_errors = 0;
};
palette_compiler_state& palette_compiler();
// Forgets the current records and pending parts (the records stay their palettes'); the
// counters stay.
void reset_palette_compiler_build();

// Tells a compiler message (text_alert) and counts it as a note error or a header error.
void compiler_note_error(const char* text);
void compiler_header_error(const char* text);

// A layer's (or picture's) note as a zero-terminated copy of 256 bytes, every blank (space,
// control character, byte from 127 up) a space; false without a note or with an empty one.
bool note_as_text(const cruiser* node, char* out);

// Parses one layer's note and builds what it describes.
void parse_palette_description(cruiser* layer);

// The described parts of the language; each tells its own refusals and returns false then.
struct described_object {
    int kind = 0;
    int16_t number = -1;
    uint32_t flags = 0;
    bool blank = false;       // A: a white picture instead of the layer's pixels
    int on_picture = -1;      // ON 1, OFF 0
    uint8_t form = 0;         // PO, TM: 1
};
palette_object* build_described_object(const described_object& what, cruiser* layer);
bool add_object_dependency(int16_t type, int16_t number, cruiser* layer, bool on_picture);
radio_group* new_radio_group(int16_t instance, bool tear_off);
struct drawer_description {
    int16_t number = -1, state = 0, front = 0, maximum_rows = 0, pitch = 0;
    int16_t title = -1, library = -1;
    bool titled = false, tear_off = false, has_library = false;
    int16_t library_left = 0, library_width = 0, popup_width = 0;
};
drawer_record* new_drawer_record(const drawer_description& d);

// The current state's objects (the palette's without a state); the compiler's palette must exist.
std::vector<palette_object*>& compiler_objects();
std::vector<radio_group*>& compiler_groups();

// Releases the pictures a compiled object owns, clears its registry entry, frees it.
void dispose_compiled_object(palette_object* object);
