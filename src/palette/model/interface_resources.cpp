/*
 * Keeps the shared look of the palettes in one file-level state and fills it from resources.
 * Patterns and settings are looked up through look_lookup, which may change the current resource
 * file for the length of one call, while button pieces and the saving of settings use whichever
 * file is current. The state owns the picture handles it holds, so the loaders free an old handle
 * before storing its successor, and a reset frees them all. Sizes and ranges are checked before
 * anything read is stored.
 */
#include "palette/model/interface_resources.h"

#include <cstring>

#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/tile_resources.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/prefs_file.h"

namespace {

interface_resources_state state;

void dispose(Handle& h) {
    if (h) DisposeHandle(h);
    h = nullptr;
}

// The user's look lives in the preferences file (the application's file is read-only): it is
// searched first, the application's file below it. Another file made current (an interface
// file being loaded) is searched as it stands.
struct look_lookup {
    // This initialiser runs before the constructor body, so it holds the file that was current
    // before any switch, and the destructor can restore it on every return path.
    int16_t saved = CurResFile();
    look_lookup() {
        if (prefs_file().file > 0 && saved == prefs_file().app_file) UseResFile(prefs_file().file);
    }
    ~look_lookup() { UseResFile(saved); }
};

// A missing resource leaves the pattern as it was. Once one is found the old picture is freed
// first, so data that is too short or a lack of memory leaves the picture null.
void load_pattern(int16_t id, backdrop_pattern& pattern) {
    look_lookup lookup;
    Handle r = get_resource_with_room(four_cc("T3BP"), id);
    if (!r) return;
    dispose(pattern.picture);
    const Size size = GetHandleSize(r);
    // The resource layer has turned the header into host order.
    if (size >= 14) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(*r);
        pattern.eight_bit = b[0];
        std::memcpy(&pattern.first_colour, b + 2, 4);
        std::memcpy(&pattern.second_colour, b + 6, 4);
        int16_t rows, columns;
        std::memcpy(&rows, b + 10, 2);
        std::memcpy(&columns, b + 12, 2);
        // Counted in 64 bits so that large bounds cannot wrap. A 64 by 64 pattern takes 4096 bytes
        // at 8 bits and 16384 otherwise, so the resource must hold at least 4110 or 16398 bytes
        // with its 14-byte header.
        const int64_t pixels = int64_t(rows) * columns * (pattern.eight_bit ? 1 : 4);
        if (rows > 0 && columns > 0 && 14 + pixels <= size && make_memory_available(int32_t(pixels + 8))) {
            if (Handle q = NewHandle(Size(pixels + 8))) {
                const int16_t bounds[4] = {0, 0, rows, columns};
                std::memcpy(*q, bounds, 8);
                // The resource is dereferenced again rather than reached through b, because
                // NewHandle may move blocks.
                std::memcpy(*q + 8, *r + 14, size_t(pixels));
                pattern.picture = q;
            }
        }
    }
    ReleaseResource(r);
}

// A piece's bounds as (rows, columns); false when the handle is no quick pic.
bool piece_size(Handle h, int16_t* rows, int16_t* columns, int bytes_per_pixel) {
    if (!h || GetHandleSize(h) < 8) return false;
    Rect r;
    std::memcpy(&r, *h, 8);
    *rows = int16_t(r.bottom - r.top);
    *columns = int16_t(r.right - r.left);
    // The handle may be larger than its bounds call for, but not smaller, so copies inside the
    // bounds stay within the block.
    return *rows > 0 && *columns > 0 && 8 + int64_t(*rows) * *columns * bytes_per_pixel <= GetHandleSize(h);
}

Handle get_piece(ResType type, int16_t id, int bytes_per_pixel, int16_t* rows, int16_t* columns) {
    Handle h = Get1Resource(type, id);
    if (!h) return nullptr;
    // Detaching makes the handle the caller's own, which is why it can be freed with DisposeHandle
    // here and later in the state.
    DetachResource(h);
    int16_t r = 0, c = 0;
    if (!piece_size(h, &r, &c, bytes_per_pixel)) {
        DisposeHandle(h);
        return nullptr;
    }
    if (rows) *rows = r;
    if (columns) *columns = c;
    return h;
}

}  // namespace

interface_resources_state& interface_resources() { return state; }

void reset_interface_resources() {
    for (auto& p : state.patterns) dispose(p.picture);
    for (Handle* h : {&state.face_left, &state.face_right, &state.face_middle, &state.narrow_thumb,
                      &state.shadow_left, &state.shadow_right, &state.shadow_middle})
        dispose(*h);
    // Assigning a fresh state puts the default settings back and clears the sizes; the handles had
    // to be freed first or they would be lost.
    state = interface_resources_state{};
}

backdrop_pattern& backdrop(int number) { return state.patterns[number == 7 ? 1 : 0]; }

void load_backdrop_pattern_0() { load_pattern(0, state.patterns[0]); }
void load_backdrop_pattern_7() { load_pattern(7, state.patterns[1]); }

void load_interface_bitmaps() {
    for (Handle* h : {&state.face_left, &state.face_right, &state.face_middle, &state.shadow_left,
                      &state.shadow_right, &state.shadow_middle})
        dispose(*h);
    const ResType bb = four_cc("T3BB"), bs = four_cc("T3BS");
    int16_t rows = 0;
    // The first piece that fails ends the loading and leaves the later faces and shadows null,
    // which the button builders test for. The old narrow thumb is kept until all three faces are
    // in.
    if (!(state.face_left = get_piece(bb, 1, 4, &state.left_height, &state.left_width))) return;
    if (!(state.face_right = get_piece(bb, 2, 4, &rows, &state.right_width))) return;
    if (!(state.face_middle = get_piece(bb, 3, 4, &rows, nullptr))) return;
    dispose(state.narrow_thumb);
    if (!(state.narrow_thumb = get_piece(bb, 4, 4, &state.thumb_height, &state.thumb_width))) return;
    if (!(state.shadow_left = get_piece(bs, 4, 1, &rows, &state.shadow_left_width))) return;
    if (!(state.shadow_right = get_piece(bs, 5, 1, &rows, &state.shadow_right_width))) return;
    state.shadow_middle = get_piece(bs, 6, 1, &rows, nullptr);
}

void load_interface_settings(bool own_file_only) {
    look_lookup lookup;
    // An interface file gives its own record or none: the chain below it holds another look.
    Handle h = own_file_only ? Get1Resource(four_cc("T3IN"), 0) : GetResource(four_cc("T3IN"), 0);
    if (!h) return;
    DetachResource(h);
    // Host order after loading; a short record or values outside the dialog's ranges are
    // ignored (the widths divide the shading).
    if (GetHandleSize(h) >= 20) {
        int16_t v[6];
        uint32_t colours[2];
        std::memcpy(v, *h, 12);
        std::memcpy(colours, *h + 12, 8);
        auto offset_ok = [](int16_t x) { return x >= -20 && x <= 20; };
        auto width_ok = [](int16_t x) { return x >= 0 && x <= 10; };
        // One value out of range rejects the whole record, colours included, so old and new
        // settings are never mixed.
        if (offset_ok(v[0]) && offset_ok(v[1]) && width_ok(v[2]) && offset_ok(v[3]) && offset_ok(v[4]) &&
            width_ok(v[5])) {
            interface_settings& s = state.settings;
            s.shadow_dh = v[0];
            s.shadow_dv = v[1];
            s.shadow_width = v[2] ? v[2] : 1;
            s.emphasis_dh = v[3];
            s.emphasis_dv = v[4];
            s.emphasis_width = v[5] ? v[5] : 1;
            s.highlight_colour = colours[0] & 0xFFFFFF;
            s.desktop_colour = colours[1] & 0xFFFFFF;
        }
    }
    DisposeHandle(h);
}

void save_interface_settings() {
    Handle h = NewHandle(20);
    if (!h) return;
    const interface_settings& s = state.settings;
    const int16_t v[6] = {s.shadow_dh, s.shadow_dv, s.shadow_width, s.emphasis_dh, s.emphasis_dv, s.emphasis_width};
    std::memcpy(*h, v, 12);
    std::memcpy(*h + 12, &s.highlight_colour, 4);
    std::memcpy(*h + 16, &s.desktop_colour, 4);
    if (Handle old = Get1Resource(four_cc("T3IN"), 0)) {
        // Removing the resource hands its memory back to the caller, so the old record still has
        // to be disposed of.
        RemoveResource(old);
        DisposeHandle(old);
    }
    unsigned char empty[1] = {0};
    AddResource(h, four_cc("T3IN"), 0, empty);
    WriteResource(h);
    // Detached only after the write, so that freeing the handle does not touch a block the
    // resource map still refers to.
    DetachResource(h);
    DisposeHandle(h);
}
