#include "shell/prefs/default_shape_attributes.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "shape/shape_defaults.h"
#include "ui/prefs_file.h"

namespace {

constexpr ResType shape_prefs_type = four_cc("SHPF");

// The hook has put every field into the processor's order.
// The whole record, kept as read; its default fields go to the prototype.
void apply(const uint8_t* b) {
    shape_settings& s = current_shape_settings();
    std::memcpy(&s, b, sizeof(s));
    apply_shape_settings_to_prototype();
}

// The fresh record, in the handle's (processor) order.
void fresh_shape_prefs(uint8_t* b) {
    const shape_settings s = fresh_shape_settings();
    std::memcpy(b, &s, sizeof(s));
}

}  // namespace

void load_default_shape_attributes() {
    prefs_file_scope scope;
    Handle h = Get1Resource(shape_prefs_type, 1);
    if (h) {
        if (SizeResource(h) == shape_prefs_size && *h && GetHandleSize(h) >= shape_prefs_size) {
            uint8_t record[shape_prefs_size];
            std::memcpy(record, *h, shape_prefs_size);
            ReleaseResource(h);
            apply(record);
            return;
        }
        RemoveResource(h);
        DisposeHandle(h);
    }
    // Without a record the prototype keeps its built-in values (cap and join 0x11); the fresh
    // record stores cap 0 and join 0, which new shapes take from the next start.
    current_shape_settings() = fresh_shape_settings();
    Handle fresh = NewHandle(shape_prefs_size);
    if (!fresh) return;
    fresh_shape_prefs(reinterpret_cast<uint8_t*>(*fresh));
    static const unsigned char empty[1] = {0};
    AddResource(fresh, shape_prefs_type, 1, empty);
    if (ResError() != noErr) {
        DisposeHandle(fresh);
    } else {
        WriteResource(fresh);
        DetachResource(fresh);
        DisposeHandle(fresh);
    }
    update_prefs_file();
}
