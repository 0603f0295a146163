#pragma once
// The brush look library: saved brushes, each a short session that sets the brush ('BLKS' and
// its 'BLKC' chunks), a 65 x 64 thumbnail ('PICT') and a sample stroke ('BSDP'), all under the
// look's name in the brush-look file (by default the settings file). The looks palette shows
// one 30 x 30 icon a look; a click plays the look's session and loads its sample stroke.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"

// An icon object of the looks drawer (kind 2), as the palette draws it.
struct look_icon_object {
    Handle icon = nullptr;  // borrowed from the item bound to it
    int16_t slot = -1;
    bool shown = false;
    bool marked = false;
    Rect rect{};
};

struct look_list;

// One look, from one 'PICT' of the file.
struct look_item {
    uint16_t palette = 0;
    uint16_t item = 0;  // from 1, the 'PICT' index
    uint8_t marked = 0;
    uint8_t placed = 0;
    int16_t slot = -1;
    Handle icon = nullptr;  // a 30 x 30 quick pic, owned
    int16_t resource_id = 0;
    Rect rect{};
    Str255 name = {0};
    look_list* owner = nullptr;
    look_icon_object* object = nullptr;
};

// The looks palette's item list: its items, the slots and the drawer's icon objects.
struct look_list {
    uint16_t palette = 0;
    uint16_t slot_count = 0;
    bool all_icons = false;              // the list clears every icon object of the drawer
    std::vector<look_item*> items;       // owned
    std::vector<look_icon_object> icons;  // the icon range's objects, slot order
    int16_t current = -1;                // the current item's index, -1 for none
    int16_t current_object = -1;         // the palette's current icon object, redrawn
    int redraws = 0;                     // redraw_palette_rect calls (tests)
    void (*unhighlight)() = nullptr;     // the palette drops its highlight of the current item
};

// A 12-byte arrangement entry: which item goes into the entry's slot, and whether it is marked.
struct look_arrangement_entry {
    uint16_t item = 0;
    uint16_t marked = 0;
};

struct brush_looks_state {
    Str255 file_name = {0};  // the look file reopened by name; empty for the settings file
    int16_t file_volume = 0;
    bool applying = false;       // a look's session is playing
    bool change_hold = false;    // commands changing the brush hold clear_current_look back
    int16_t dialog_volume = 0;   // the folder last used in the look-file dialog
    look_list* looks = nullptr;  // the looks palette's list (the palette side sets it)
};
brush_looks_state& brush_looks();
void reset_brush_looks();

// The settings file, where start-up keeps settings and, unless another is chosen, the looks.
int16_t settings_res_file();

bool open_brush_look_file(ConstStr255Param name, int16_t volume);
void do_choose_look_library();
// The 65 x 64 thumbnail of the brush sample, a recorded picture; null when memory runs out.
Handle make_look_thumbnail();
void save_look_thumbnail(ConstStr255Param name);
// The picture drawn at its frame size and scaled to 30 x 30; null when memory runs out.

void build_look_list(look_list* list, const std::vector<look_arrangement_entry>* arrangement, int16_t drawer);
void free_look_list(look_list* list);
void apply_brush_look(look_list* list, look_item* item);
void clear_current_look();
// Saves the brush alone as a look (dialog 94, alert 95 before replacing): its first chunk's id
// and name; false when cancelled or it could not be stored.
bool save_brush_look(int16_t* id, unsigned char* name);
// The sample window's save item: the look, its thumbnail and its sample stroke.
bool save_sample_as_look();
