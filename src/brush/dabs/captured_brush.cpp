/*
 * Holds one greyscale brush image, taken from the picture's selection or from a library resource,
 * and offers it to the dab builder. The image lives in a single shared state, and `publish` copies
 * its size and presence to where the builder looks, so any change to the state needs a `publish`
 * after it. Capturing also switches the pen to the captured dab, rebuilds the dabs if needed and
 * records the command. Packing writes the same layout that loading reads, and the sampler gives
 * smoothed values between pixels.
 */
#include "brush/dabs/captured_brush.h"

#include <algorithm>
#include <cstring>

#include "brush/brush_setup.h"
#include "brush/dabs/dab_masks.h"
#include "brush/dabs/dab_set.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "palette/palette_table.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/registry.h"
#include "selection/selection_state.h"
#include "ui/current_document.h"

namespace {

captured_brush_state state;

constexpr uint32_t kPictureType = 0x50504943;  // 'PPIC'
// Only the first four bytes are used here: rows, then columns, 16 bits each. The pixels start
// after the full 20.
constexpr int kHeaderBytes = 20;
constexpr int16_t kDabTypeGroup = 42;

uint8_t sample_hook(Fixed x, Fixed y) { return sample_captured_brush(x, y); }
captured_dab_image image{0, 0, sample_hook};

// The dab builder sees the image only while there is one.
void publish() {
    // These are copies, so they go stale if the state changes without another call.
    image.width = state.captured_brush_width;
    image.height = state.captured_brush_height;
    dab_masks().captured = state.captured_brush ? &image : nullptr;
}

}  // namespace

captured_brush_state& captured_brush() { return state; }

void clear_captured_brush() {
    // The handle must go before the state is reset, or its only reference would be lost.
    if (state.captured_brush) DisposeHandle(state.captured_brush);
    state = captured_brush_state{};
    publish();
}

void do_capture_brush() {
    picture* p = current_picture;
    bool rect = false, floating = false;
    if (!p || !get_selection_kind(p, &rect, &floating) || !p->node.selected || floating) return;
    const Rect area = p->node.bounds;
    const int height = area.bottom - area.top, width = area.right - area.left;
    if (height < 1 || width < 1) return;
    // The old image is dropped before the new memory is requested, so a failed allocation below
    // leaves no captured brush at all.
    clear_captured_brush();
    state.captured_brush_height = int16_t(height);
    state.captured_brush_width = int16_t(width);
    (void)make_room_for_dab_block(int64_t(height) * width);
    Handle bytes = NewHandle(Size(int64_t(height) * width));
    if (!bytes) return;
    auto* row = reinterpret_cast<uint32_t*>(NewPtr(Size(width) * 4));
    if (!row) {
        DisposeHandle(bytes);
        return;
    }
    auto* out = reinterpret_cast<uint8_t*>(*bytes);
    for (int r = 0; r < height; ++r) {
        read_tile_row(&p->canvas, int16_t(area.top + r), area.left, int16_t(width), row);
        for (int c = 0; c < width; ++c) {
            const uint32_t v = row[c];
            // Dark pixels become strong coverage: white gives 0 and black 255, while (200, 100,
            // 30) averages 110 and gives 145. The top byte is ignored.
            out[int64_t(r) * width + c] = uint8_t(255 - (((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF)) / 3);
        }
    }
    DisposePtr(reinterpret_cast<Ptr>(row));
    state.captured_brush = bytes;
    // Must come before the rebuild below, which would otherwise find no image.
    publish();
    pen_block& pen = current_pen();
    // The three dab kinds exclude one another, so all their flags are cleared before the captured
    // one is set.
    pen.pen_flags = uint16_t((pen.pen_flags & ~(pen_single_pixel | pen_captured_dab | pen_bristle_dab)) | pen_captured_dab);
    refresh_radio_group(kDabTypeGroup, true);
    // The old build may have been a captured dab too: the rebuild test must see a change.
    built_pen_block().pen_flags &= uint16_t(~pen_captured_dab);
    if (brush_needs_rebuild()) build_brush_dabs(pen);
    // Reached only after a successful capture; the early returns above record nothing.
    record_command(id_capture_brush);
}

bool capture_brush(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "capture_brush", id_capture_brush, requires_picture | requires_selection,
                        capture_brush, "capture_brush\n", do_capture_brush);
}

void load_captured_brush(int16_t id) {
    const int16_t library = brush_setup().variant_library;
    if (!library) return;
    const int16_t saved = CurResFile();
    // Get1Resource searches only the current resource file, so the library is made current for
    // this one call and the earlier file restored before any return.
    UseResFile(library);
    Handle h = Get1Resource(kPictureType, id);
    UseResFile(saved);
    if (!h) return;
    const Size size = GetHandleSize(h);
    int16_t rows = 0, columns = 0;
    // A resource shorter than the header leaves both sizes 0 and is refused below.
    if (size >= kHeaderBytes) {
        std::memcpy(&rows, *h, 2);
        std::memcpy(&columns, *h + 2, 2);
    }
    // An empty image, or one whose rows x columns run past its data, is not taken.
    const int64_t count = int64_t(rows) * columns;
    // A 10 x 10 image needs at least 20 + 100 = 120 bytes.
    if (rows < 1 || columns < 1 || size < kHeaderBytes + count) {
        ReleaseResource(h);
        return;
    }
    state.captured_brush_height = rows;
    state.captured_brush_width = columns;
    state.captured_brush = NewHandle(Size(count));
    if (state.captured_brush) std::memcpy(*state.captured_brush, *h + kHeaderBytes, size_t(count));
    ReleaseResource(h);
    // Runs even if the allocation failed; the builder is then told there is no image.
    publish();
}

Handle pack_captured_brush() {
    if (!state.captured_brush) return nullptr;
    const int64_t count = int64_t(state.captured_brush_height) * state.captured_brush_width;
    // The cleared block leaves header bytes 4 to 19 zero. The caller owns the returned handle.
    Handle h = NewHandleClear(Size(kHeaderBytes + count));
    if (!h) return nullptr;
    std::memcpy(*h, &state.captured_brush_height, 2);
    std::memcpy(*h + 2, &state.captured_brush_width, 2);
    std::memcpy(*h + kHeaderBytes, *state.captured_brush, size_t(count));
    return h;
}

uint8_t sample_captured_brush(Fixed x, Fixed y) {
    const int W = state.captured_brush_width, H = state.captured_brush_height;
    if (!state.captured_brush || W < 1 || H < 1) return 0;
    // Pixel centres sit at half pixels; the position stays inside the last pair of pixels.
    auto held = [](Fixed v, int n) {
        // For 4 pixels the limit is 0x2FFFF, so the column is at most 2 and its right neighbour at
        // most 3. A single pixel pins the position to 0.
        const Fixed most = n >= 2 ? Fixed((n - 1) << 16) - 1 : 0;
        // Taking off half a pixel makes 1.5, the centre of the second pixel, land exactly on index
        // 1.
        return std::clamp<Fixed>(v - 0x8000, 0, most);
    };
    const Fixed X = held(x, W), Y = held(y, H);
    const int column = X >> 16, row = Y >> 16;
    // The fractions are cut to 15 bits to match the shifts by 15 below.
    const int32_t fx = (X >> 1) & 0x7FFF, fy = (Y >> 1) & 0x7FFF;
    const int right = std::min(column + 1, W - 1), below = std::min(row + 1, H - 1);
    const auto* img = reinterpret_cast<const uint8_t*>(*state.captured_brush);
    const int32_t p = img[row * W + column], pr = img[row * W + right];
    const int32_t pd = img[below * W + column], pdr = img[below * W + right];
    // Blends down the left and right columns first, then across: 100 above 200 with `fy` 0x4000
    // gives 150.
    const int32_t a = p + (((pd - p) * fy) >> 15);
    const int32_t b = pr + (((pdr - pr) * fy) >> 15);
    return uint8_t(a + (((b - a) * fx) >> 15));
}
