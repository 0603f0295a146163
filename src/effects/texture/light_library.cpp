/*
 * Moves named light sets between a resource file and the light list with its lighting settings,
 * and renders a small lit picture to go with each stored set. The open file and the current set
 * name live in one shared state, so a library must be open before anything is loaded or stored.
 * Loading checks the whole resource before it touches the lights. Storing writes the set, then its
 * preview, then updates the file. A set is a 60-byte header, with the count at offset 2 and four
 * floats from offset 4, followed by 80 bytes per light.
 */
#include "effects/texture/light_library.h"

#include <cmath>
#include <cstring>

#include "base/pstrings.h"
#include "effects/texture/lights.h"
#include "materials/library_files.h"
#include "platform/core/memory.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/resources/resources.h"
#include "ui/prefs_file.h"
#include "ui/resource_updates.h"
#include "ui/alerts.h"
#include "picture/display/pixel_maps.h"

namespace {

constexpr ResType lite_type = four_cc("LITE"), litp_type = four_cc("LITP"), pict_type = four_cc("PICT");
constexpr int16_t open_failed_message = 312, replace_alert = 89, out_of_memory_message = 11;
constexpr int16_t sample_picture = 128;

light_library_state state;

// Copied bytewise because the pointer into the resource need not be aligned for a float.
float float_at(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void put_float(uint8_t* p, float f) { std::memcpy(p, &f, 4); }
uint32_t word_at(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// The current resource file is put back at the end of the scope.
struct res_file_scope {
    int16_t saved = CurResFile();
    explicit res_file_scope(int16_t file) { UseResFile(file); }
    ~res_file_scope() { UseResFile(saved); }
};

// Works on the current resource file, so callers open a res_file_scope first. With loading off,
// the old resource is found without reading its data; the switch is global and has to be turned on
// again at once. RemoveResource leaves the handle in memory, hence the separate dispose.
void replace_named(ResType type, ConstStr255Param name, Handle data) {
    SetResLoad(false);
    Handle old = Get1NamedResource(type, name);
    SetResLoad(true);
    if (old) {
        RemoveResource(old);
        DisposeHandle(old);
    }
    AddResource(data, type, UniqueID(type), name);
    // The data must be written while the handle still belongs to the file. Once detached it is an
    // ordinary handle again, which the caller disposes.
    WriteResource(data);
    DetachResource(data);
}

// Draws into the map through a colour port, black on white.
template <typename F>
void in_port(PixMapHandle map, F draw) {
    GrafPtr saved;
    GetPort(&saved);
    CGrafPort port{};
    OpenCPort(&port);
    SetPortBits(*map);
    const Rect& b = (*map)->bounds;
    PortSize(int16_t(b.right - b.left), int16_t(b.bottom - b.top));
    const RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF};
    // CopyBits tints what it copies unless the foreground is black and the background white.
    RGBForeColor(&black);
    RGBBackColor(&white);
    draw(&port);
    CloseCPort(&port);
    SetPort(saved);
}

}  // namespace

light_library_state& light_library() { return state; }
void reset_light_library() { state = light_library_state{}; }

bool open_light_library(ConstStr255Param name, int16_t volume) {
    // The new file is opened before the old one is closed, so a failure leaves the present library
    // in use.
    const int16_t ref = open_library_file(name, volume, open_failed_message);
    if (ref == -1) return false;
    const int16_t previous = state.file;
    // Opening the same file again may give the same reference number, and closing it would then
    // close the library just opened.
    if (previous > 0 && previous != ref && previous != prefs_file().file) CloseResFile(previous);
    state.file = ref;
    std::memcpy(state.name, name, size_t(name[0]) + 1);
    state.volume = volume;
    return true;
}

bool load_light_set() {
    if (state.file <= 0 || state.set_name[0] == 0) return false;
    int16_t id = 0;
    Handle h = read_library_item(state.file, lite_type, state.set_name, &id);
    if (!h) return false;
    const Size size = GetHandleSize(h);
    HLock(h);
    const auto* b = reinterpret_cast<const uint8_t*>(*h);
    // Stays -1 when the resource is too short for a header, which fails the check below.
    int16_t n = -1;
    if (size >= light_set_header_size) std::memcpy(&n, b + 2, 2);
    // Three lights need 60 + 3 * 80 = 300 bytes. The float checks that follow run just while this
    // holds, so they do not read past the end.
    bool sound = n >= 0 && light_set_header_size + int64_t(n) * stored_light_size <= size;
    for (int32_t i = 0; sound && i < 4; ++i) sound = std::isfinite(float_at(b + 4 + 4 * i));
    for (int32_t i = 0; sound && i < n; ++i)
        for (int32_t f = 0; sound && f < 8; ++f) sound = std::isfinite(float_at(b + 60 + i * 80 + 4 + 4 * f));
    if (!sound) {
        DisposeHandle(h);
        text_alert("This light set is damaged: its count of lights does not fit its size.");
        return false;
    }
    // Reached once the whole set has passed, so a damaged one leaves the present lights alone.
    free_lights();
    lighting_settings& s = lighting();
    s.lighting_exposure = float_at(b + 4);
    s.ambient_red = float_at(b + 8);
    s.ambient_green = float_at(b + 12);
    s.ambient_blue = float_at(b + 16);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* l = b + 60 + i * 80;
        add_light(float_at(l + 4), float_at(l + 8), float_at(l + 12), float_at(l + 16), float_at(l + 20),
                  float_at(l + 24), float_at(l + 28), float_at(l + 32), word_at(l + 36) & 0x00FFFFFFu);
    }
    DisposeHandle(h);
    return true;
}

bool write_light_set(ConstStr255Param name) {
    if (state.file <= 0) return false;
    res_file_scope scope(state.file);
    SetResLoad(false);
    Handle old = Get1NamedResource(lite_type, name);
    SetResLoad(true);
    if (old) {
        const bool keep = caution_alert_centered(replace_alert) == 2;
        ReleaseResource(old);
        if (keep) return false;
    }
    const int32_t n = light_count();
    // Cleared because the code below fills just part of the layout: bytes 20 to 59 of the header
    // and 40 to 79 of each light stay zero.
    Handle h = NewHandleClear(light_set_header_size + stored_light_size * n);
    if (!h) return false;
    auto* b = reinterpret_cast<uint8_t*>(*h);
    const int16_t count = int16_t(n);
    std::memcpy(b + 2, &count, 2);
    const lighting_settings& s = lighting();
    put_float(b + 4, s.lighting_exposure);
    put_float(b + 8, s.ambient_red);
    put_float(b + 12, s.ambient_green);
    put_float(b + 16, s.ambient_blue);
    uint8_t* l = b + light_set_header_size;
    for (light_source* src = first_light(); src; src = next_light(src), l += stored_light_size) {
        const float fields[8] = {src->x, src->y, src->distance, src->vx, src->vy, src->vz, src->spread, src->brightness};
        std::memcpy(l + 4, fields, sizeof fields);
        std::memcpy(l + 36, &src->color, 4);
    }
    replace_named(lite_type, name, h);
    const bool stored = ResError() == noErr;
    DisposeHandle(h);
    return stored;
}

bool store_light_set(ConstStr255Param name) {
    if (!write_light_set(name)) return false;
    // A preview that could not be made does not change the result; the set itself is stored by
    // then.
    write_light_set_preview(name);
    return update_resource_file(state.file);
}

void write_light_set_preview(ConstStr255Param name) {
    if (state.file <= 0) return;
    PicHandle sample = GetPicture(sample_picture);
    Rect frame{0, 0, 64, 64};
    // The frame as the picture stores it, big-endian after the size.
    if (sample && GetHandleSize(sample) >= 10) {
        const auto* b = reinterpret_cast<const uint8_t*>(*sample);
        auto word = [b](int i) { return int16_t(b[i] << 8 | b[i + 1]); };
        frame = Rect{word(2), word(4), word(6), word(8)};
        // An empty frame, or one with a side over 512, falls back to 64 by 64, which bounds the
        // size of the two pixel maps.
        if (frame.bottom - frame.top <= 0 || frame.right - frame.left <= 0 || frame.bottom - frame.top > 512 ||
            frame.right - frame.left > 512)
            frame = Rect{0, 0, 64, 64};
    }
    const auto height = int16_t(frame.bottom - frame.top), width = int16_t(frame.right - frame.left);
    PixMapHandle source = new_pixmap_32(height, width), lit = source ? new_pixmap_32(height, width) : nullptr;
    auto free_maps = [&] {
        dispose_pixmap_32(&source);
        dispose_pixmap_32(&lit);
    };
    if (!lit) {
        free_maps();
        if (sample) ReleaseResource(reinterpret_cast<Handle>(sample));
        message_alert(out_of_memory_message);
        return;
    }
    const Rect bounds{0, 0, height, width};
    auto* pixels = reinterpret_cast<uint32_t*>((*source)->baseAddr);
    // White first, so that parts the sample does not paint, or a missing sample, are lit as a
    // white surface.
    for (int32_t i = 0; i < int32_t(height) * width; ++i) pixels[i] = 0xFFFFFFFFu;
    in_port(source, [&](CGrafPtr) {
        if (sample) DrawPicture(sample, &bounds);
    });
    if (sample) ReleaseResource(reinterpret_cast<Handle>(sample));
    light_pixmap(source, lit, false);
    PicHandle pic = nullptr;
    in_port(lit, [&](CGrafPtr port) {
        // The copy is recorded into the picture while it is open, and ClosePicture has to come
        // before in_port closes the port. The picture then holds its own pixels, so the maps can
        // be freed.
        pic = OpenPicture(&bounds);
        if (!pic) return;
        CopyBits(*lit, GetPortBitMapForCopyBits(port), &bounds, &bounds, ditherCopy, nullptr);
        ClosePicture();
    });
    free_maps();
    if (!pic) {
        message_alert(out_of_memory_message);
        return;
    }
    // The library becomes current just for the store; GetPicture above searched from the file that
    // was current on entry.
    res_file_scope scope(state.file);
    replace_named(litp_type, name, reinterpret_cast<Handle>(pic));
    DisposeHandle(reinterpret_cast<Handle>(pic));
}
