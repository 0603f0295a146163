#pragma once
// The library drawers of the gradations (drawer 7) and weaves (drawer 10) pages: a 30 x 30
// icon for every item of the current library, in file order; the front buttons show the first
// items (or the arrangement kept with the palette locations), a press on a button or a choice
// in the drawer's pop-up makes that item current by its name, and the drawer's library button
// opens another library file into it.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

constexpr int16_t colour_drawer_icon_side = 30;

struct colour_drawer_form {
    int16_t drawer;          // its number
    int16_t front_group;     // the radio group of its front buttons
    int16_t popup;           // its title pop-up
    int16_t library_button;  // the push button that opens another library
    int16_t open_button;     // the two-state button that shows it
    int16_t library_kind;    // the library kind, for the file type asked for
    int16_t open_prompt;     // string list 1
    OSType item_type;
    int16_t (*library_file)();
    bool (*open_library)(ConstStr255Param name, int16_t volume);
    // The item's icon from its stored bytes; null when they are damaged.
    Handle (*icon)(const uint8_t* bytes, size_t size);
    // Makes the named item current, recorded; false after an alert.
    bool (*choose)(ConstStr255Param name);
    // The current item's name; null when the current one is none of the library's.
    ConstStr255Param (*current)();
    // The page shown again as the drawer closes: its controls redrawn from the program state
    // (pictures may have been purged while it was hidden).
    void (*page_shown)();
};

// Binds the drawer's open, item, front-value, pop-up, open-button and library-button procedures; the form
// must outlive the program's palettes.
void bind_colour_drawer(const colour_drawer_form* form);
// After the library changed: the drawer is filled again wherever a palette holds it.
void refresh_colour_drawer(int16_t drawer);
// After the current item changed: the front's highlight follows it.
void show_colour_drawer_choice(int16_t drawer);
// A 30 x 30 icon made of the pixels (0x00RRGGBB, row by row); null without memory.
Handle colour_drawer_icon(const std::vector<uint32_t>& pixels);
