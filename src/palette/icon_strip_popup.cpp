#include "palette/icon_strip_popup.h"

#include "palette/runtime/picture_size_popup.h"

// The third icon is the size area: its press shows the picture's size while it is held.
void icon_strip_popup(const EventRecord*) { picture_size_popup(); }
