// Layer notes of the palette description language over arbitrary text: each note is parsed
// into a palette of its own on an image layer or a group, whatever it says, and everything it
// built is freed again.
#include <cstring>

#include "palette/compiler/palette_description.h"
#include "picture/tiles/picture.h"
#include "platform/core/memory.h"

namespace {

void free_all(palette_record& p) {
    for (palette_object* o : p.objects) dispose_compiled_object(o);
    p.objects.clear();
    for (radio_group* g : p.groups) delete g;
    p.groups.clear();
    if (p.drawer) {
        for (drawer_item* i : p.drawer->items) delete i;
        delete p.drawer;
        p.drawer = nullptr;
    }
    std::memset(&registries(), 0, sizeof(palette_registries));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static picture layer;
    static unsigned char note[256];
    palette_record p;
    p.id = 3;
    reset_palette_compiler_build();
    palette_compiler().palette = &p;
    layer.node.type = (data[0] & 1) ? cruiser_group : cruiser_picture;
    layer.node.bounds = Rect{int16_t(data[0] >> 4), 2, int16_t(20 + (data[0] >> 4)), 40};
    layer.width = 38;
    layer.height = 20;
    const size_t n = std::min<size_t>(size - 1, 255);
    std::memset(note, 0, sizeof note);
    note[0] = uint8_t(n);
    std::memcpy(note + 1, data + 1, n);
    layer.node.note = note;
    // Several notes in a row, as the layers of a document come: the first builds, the others
    // meet what it left (the current object, group, drawer, pending parts).
    for (int k = 0; k < 3; ++k) parse_palette_description(&layer.node);
    reset_palette_compiler_build();
    free_all(p);
    layer.node.note = nullptr;
    return 0;
}
