// What the shape reader's fuzz build leaves out: alerts, the view transform, the tile pool and
// the preferences file. Each does nothing.
#include <cstring>

#include "picture/tiles/picture.h"
#include "platform/core/memory.h"
#include "ui/prefs_file.h"
#include "picture/display/view_geometry.h"

picture* current_picture = nullptr;

int16_t message_alert(int16_t) { return 1; }
int16_t text_alert(const char*) { return 1; }
bool make_memory_available(int32_t) { return false; }
void image_to_window_fixed(const picture*, FixedPoint image, FixedPoint* window) { *window = image; }
bool replace_prefs_resource(ResType, int16_t, ConstStr255Param, const void*, Size) { return false; }

void allocate_note_text(cruiser* node) {
    if (node && !node->note) node->note = reinterpret_cast<unsigned char*>(NewPtrClear(256));
}
void free_note_text(cruiser* node) {
    if (!node || !node->note) return;
    DisposePtr(reinterpret_cast<Ptr>(node->note));
    node->note = nullptr;
}
