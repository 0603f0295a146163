#pragma once
// The text tool: a click sets the insertion point, each typed character becomes the shapes of
// its glyph's contours there, Backspace takes the last character's shapes away, Return starts
// the next line. A caret blinks at the insertion point. Typing and deleting are recorded as
// `type_text_character` and `delete_text_character`.
#include <cstdint>
#include <vector>

#include "base/geometry.h"
#include "platform/core/types.h"
#include "platform/events/events.h"

struct cruiser;
struct picture;
struct script_session;
struct script_record_header;

constexpr uint16_t id_delete_text_character = 177;
constexpr uint16_t id_type_text_character = 178;
constexpr int16_t text_max_characters = 80;

struct text_typing_state {
    picture* editing = nullptr;  // the picture that holds the caret while an insertion lasts
    uint8_t caret_shown = 0;     // the caret is drawn
    uint32_t last_toggle = 0;    // tick count of the last caret toggle
    int16_t blink = 30;          // caret blink interval in ticks
    int16_t typed_count = 0;     // characters typed since the click
    int16_t line_count = 0;      // characters typed on the current line
    FixedPoint at{};             // the insertion point, image pixels
    FixedPoint line_start{};
    Fixed advance_x[text_max_characters]{};
    Fixed advance_y[text_max_characters]{};
    int16_t shapes[text_max_characters]{};
    // The top-level shapes each character of this insertion made, for Backspace.
    std::vector<cruiser*> made[text_max_characters];
    int16_t size_points = 12;
    Fixed size_value = 12 << 16;
    Fixed spacing = 0;  // a factor of the size added to every advance
    Fixed height = 0;   // the size in image pixels: glyph scale and caret height
    uint8_t font_ready = 0;
    int16_t font = 0;  // the chosen font's reference
};
text_typing_state& text_typing();
void reset_text_typing();

void init_text_buffers();
// True while an insertion lasts in `p`.
bool text_tool_editing(const picture* p);

// The size control (16.16 points); the font is chosen through the font pop-up (text_fonts.h).
void set_text_size(Fixed points);
void set_text_spacing(Fixed spacing);
void update_text_caret();

void text_tool_click(EventRecord* event);
void type_character(picture* p, uint8_t low, uint8_t high);
void delete_character(picture* p);
void new_text_line(picture* p);
void toggle_text_caret(picture* p);
void hide_text_caret();
// From the idle loop: another tool ends the insertion; else the caret blinks.
void text_idle(picture* p);
void end_text_entry();

bool type_text_character(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool delete_text_character(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
