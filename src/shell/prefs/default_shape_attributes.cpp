#include "shell/prefs/default_shape_attributes.h"

#include <cstring>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "shape/shape_defaults.h"
#include "shell/prefs/prefs_file.h"

namespace {

constexpr ResType shape_prefs_type = four_cc("SHPF");

// The hook has put every field into the processor's order.
uint32_t word_at(const uint8_t* b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b + at, 4);
    return v;
}
uint16_t half_at(const uint8_t* b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b + at, 2);
    return v;
}
void put_word(uint8_t* b, size_t at, uint32_t v) { std::memcpy(b + at, &v, 4); }
void put_half(uint8_t* b, size_t at, uint16_t v) { std::memcpy(b + at, &v, 2); }

void apply(const uint8_t* b) {
    shape_default_attributes& a = shape_defaults();
    a.word_16 = word_at(b, 16);
    a.word_20 = word_at(b, 20);
    a.word_24 = word_at(b, 24);
    a.word_36 = word_at(b, 36);
    a.word_40 = word_at(b, 40);
    a.half_28 = uint16_t(word_at(b, 28));
    a.half_32 = uint16_t(word_at(b, 32));
    a.half_44 = half_at(b, 44);
    a.nibbles = uint8_t((half_at(b, 46) & 0x0F) | ((half_at(b, 48) & 0x0F) << 4));
}

// The fresh record, in the handle's (processor) order.
void fresh_shape_prefs(uint8_t* b) {
    std::memset(b, 0, shape_prefs_size);
    put_word(b, 0, 6);
    put_word(b, 4, 0x006060FF);
    put_word(b, 8, 0x00FF0000);
    put_word(b, 12, 0x006060FF);
    put_word(b, 28, 0xFFFFFFFF);
    put_word(b, 32, 0xFFFFFFFF);
    put_word(b, 36, 0x70000);
    put_word(b, 40, 0x30000);
    put_half(b, 44, 1);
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
