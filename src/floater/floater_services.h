#pragma once
// Floater services the picture layer calls.
struct cruiser;
struct picture;

// Drops one reference to a pyramid image.
void release_pyramid_image(void* pyramid);
// Re-reads the document's current layer node after undo or redo.
void resync_current_floater();
// Recomputes a transformed floater after its transform changed.
void update_transformed_picture(picture* floater);
// Every row of the current document unselected, the controls refreshed.
void update_floater_selection();
// Loads the floater palette's values from the current item and enables or dims its push
// buttons (floater_commands().enabled_buttons); with the flag the list is redrawn too.
void refresh_floater_controls(int flag);
// The list, its scroll bar and the selection read-outs shown again.
void refresh_floater_display();
