#pragma once
// Floater services the picture layer calls.
#include <cstdint>

struct cruiser;
struct picture;

// Drops one reference to a pyramid image (pyramid_image.h); the last frees it.
void release_pyramid_image(void* pyramid);
// One more holder of a pyramid image.
void add_pyramid_use(void* pyramid);
// The levels of a pyramid image and one level's picture (read from its file when not in
// memory); null when it cannot be had.
int16_t pyramid_level_count(void* pyramid);
picture* load_pyramid_level(void* pyramid, int16_t level);
// Re-reads the document's current layer node after undo or redo.
void resync_current_floater();
// Every row of the current document unselected, the controls refreshed.
void update_floater_selection();
// Loads the floater palette's values from the current item and enables or dims its push
// buttons (floater_commands().enabled_buttons); with the flag the list is redrawn too.
void refresh_floater_controls(int flag);
// The controls palette in the state of the item's kind (20 a shape, 22 a text shape, 21 a
// group, 7 an image floater), a shape's line widths and filled flag shown.
void show_item_controls(cruiser* item);
// The list, its scroll bar and the selection read-outs shown again.
void refresh_floater_display();
