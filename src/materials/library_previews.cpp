/*
 * Turns the stored image of a library item into a quick pic. load_image_preview fetches the
 * resource by id and hands its bytes to decode_image_preview, which checks the rectangle and
 * length before it allocates, and reports memory trouble apart from bad data so that the right
 * alert is shown.
 */
#include "materials/library_previews.h"

#include <cstring>

#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "ui/alerts.h"

namespace {

int16_t host16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// 5 bits widened to 8: 31 gives 255.
uint32_t widen(uint32_t c) { return c * 33 / 4; }

}  // namespace

Handle decode_image_preview(const uint8_t* data, size_t size, bool sixteen_bit_allowed, bool* no_memory) {
    if (no_memory) *no_memory = false;
    if (!data || size < 8) return nullptr;
    const int16_t top = host16(data), left = host16(data + 2), bottom = host16(data + 4), right = host16(data + 6);
    if (top != 0 || left != 0 || bottom < 1 || right < 1) return nullptr;
    const size_t area = size_t(bottom) * size_t(right);
    const size_t have = size - 8;
    // The length alone decides the depth. A 10 by 20 preview has 200 pixels: 800 bytes or more
    // after the rectangle are read as 32-bit, 400 to 799 as 16-bit where allowed, and fewer are
    // refused.
    const bool wide = have >= 4 * area;
    if (!wide && !(sixteen_bit_allowed && have >= 2 * area)) return nullptr;
    Handle q = new_quick_pic(bottom, right);
    if (!q) {
        if (no_memory) *no_memory = true;
        return nullptr;
    }
    uint32_t* out = quick_pic_pixels(q);
    const uint8_t* in = data + 8;
    for (size_t i = 0; i < area; ++i) {
        if (wide) {
            uint32_t px;
            std::memcpy(&px, in + 4 * i, 4);
            // The top byte is cleared whatever the resource holds there.
            out[i] = px & 0x00FFFFFFu;
        } else {
            uint16_t px;
            std::memcpy(&px, in + 2 * i, 2);
            // For example, 0x7C00 has only the red bits set and gives 0x00FF0000.
            out[i] = widen((px >> 10) & 31) << 16 | widen((px >> 5) & 31) << 8 | widen(px & 31);
        }
    }
    return q;
}

Handle load_image_preview(int16_t file, const library_kind& kind, int16_t id) {
    if (kind.preview != library_preview::image_by_id || file <= 0) return nullptr;
    const int16_t saved = CurResFile();
    UseResFile(file);
    Handle h = Get1Resource(kind.preview_type, id);
    UseResFile(saved);
    if (!h || !*h) return nullptr;
    bool no_memory = false;
    Handle q = decode_image_preview(reinterpret_cast<const uint8_t*>(*h), size_t(GetHandleSize(h)),
                                    kind.preview_type == four_cc("SESP"), &no_memory);
    // Released only after decoding, because the decoder reads straight from the resource's block.
    ReleaseResource(h);
    if (no_memory)
        message_alert(11);
    else if (!q)
        text_alert("The preview of this library item is damaged and cannot be shown.");
    return q;
}
