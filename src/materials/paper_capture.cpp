/*
 * Turns a rectangle of the current picture into a grey paper whose opposite edges run into each
 * other, and puts it in the open paper library. do_capture_paper checks the selection, runs the
 * dialog, has the record built, hands it to save_paper_to_library and only then selects the new
 * paper by its name. While the dialog is up its three hooks share the file-level `open`, so one
 * capture dialog can run at a time. The blend width stays in `state` for the next capture.
 */
#include "materials/paper_capture.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "effects/effect_frame.h"
#include "materials/paper_library.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/icon_cache.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/name_dialog.h"
#include "ui/current_document.h"

namespace {

paper_capture_state state;

constexpr int16_t kCaptureDialog = 98;
constexpr int16_t kBlendItem = 4;
constexpr int16_t kLabelsList = 2, kBlendLabel = 66;
constexpr int16_t kDefaultNameMessage = 6;
constexpr int16_t kPaperDrawer = 6;
constexpr int16_t kPaperGroup = 4;  // the paper drawer's radio group
constexpr Fixed kHalfPi = 102944;

// The open capture dialog's slider and the blend it moves (16.16).
struct open_capture {
    dialog_slider* slider = nullptr;
    Fixed blend = 0;
} open;

void draw_blend_item(DialogPtr, int16_t) {
    if (open.slider) update_dialog_slider(open.slider);
}

void capture_opened(DialogPtr d) {
    // The item's drawing procedure is set before the slider exists, so draw_blend_item must cope
    // with none.
    const Rect box = effect_dialog_user_item(d, kBlendItem, draw_blend_item);
    slider_label_width() = 0;
    open.slider = new_item_slider(d, box, kLabelsList, kBlendLabel, 0, 100 << 16, &open.blend, nullptr, nullptr, 1 << 16);
}

void capture_item_hit(DialogPtr d, int16_t item) {
    if (item != kBlendItem || !open.slider) return;
    // GetMouse answers in the current port's coordinates, so the dialog has to be the port first.
    SetPort(d);
    Point where{};
    GetMouse(&where);
    if (dialog_slider_hit(where, open.slider)) track_dialog_slider(open.slider, where);
}

void capture_closing(DialogPtr) {
    dispose_dialog_slider(open.slider);
    open.slider = nullptr;
}

}  // namespace

paper_capture_state& paper_capture() { return state; }
void reset_paper_capture() { state = paper_capture_state{}; }

Handle capture_paper_from_picture(picture* p, const Rect& r, int16_t blend) {
    if (!p) return nullptr;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (w < 1 || h < 1) return nullptr;
    // A negative blend counts as none, and the blend takes at most half of each side: 100 x 20
    // with a blend of 16 gives n = 10 and a 90 x 10 paper.
    int32_t n = std::max<int32_t>(blend, 0);
    if (2 * n > w) n = w / 2;
    if (2 * n > h) n = h / 2;
    // Room for the image, the paper and the weights, with a margin the tiles give up.
    const int64_t need = int64_t(h + 4) * w + int64_t(h - n) * (w - n) + 4 * n;
    // Negative when memory is left over. Tiles are released when 128,000 bytes or less would
    // remain, and the capture fails if they cannot give short_by + 64,000: at a short_by of
    // -50,000 they must hold 14,000 and are asked for 78,000.
    const int64_t short_by = need + kPaperHeaderSize - int64_t(FreeMem());
    if (short_by + 128000 > 0) {
        if (int64_t(tile_memory_releasable()) < short_by + 64000) return nullptr;
        release_tile_memory(int32_t(std::min<int64_t>(short_by + 128000, INT32_MAX)));
    }
    std::vector<uint8_t> image;
    std::vector<uint32_t> row;
    std::vector<Fixed> weight;
    try {
        image.resize(size_t(w) * size_t(h));
        row.resize(size_t(w));
        weight.resize(size_t(n));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int32_t y = 0; y < h; ++y) {
        read_tile_row(&p->canvas, int16_t(r.top + y), r.left, int16_t(w), row.data());
        uint8_t* out = &image[size_t(y) * size_t(w)];
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t px = row[size_t(x)];
            out[x] = uint8_t((30 * ((px >> 16) & 0xFF) + 59 * ((px >> 8) & 0xFF) + 11 * (px & 0xFF) + 50) / 100);
        }
    }
    // A cosine-squared fade: 1.0 at the seam's first pixel, near 0 at its last.
    for (int32_t i = 0; i < n; ++i) {
        // 1.0 is 65,536 after the shift, so its square needs 64 bits. With n = 4 the weights come
        // to about 1.0, 0.85, 0.5 and 0.15.
        const int64_t c = FracCos(Fixed(int64_t(i) * kHalfPi / n)) >> 14;  // 2.30 to 16.16
        weight[size_t(i)] = Fixed((c * c) >> 16);
    }
    auto fade = [&](uint8_t& near_pixel, uint8_t far_pixel, Fixed wi) {
        near_pixel = uint8_t(near_pixel + (((int32_t(far_pixel) - near_pixel) * wi + 32768) >> 16));
    };
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* line = &image[size_t(y) * size_t(w)];
        // Column 0 becomes the old column w - n, the one that followed the paper's last column, so
        // a repeat goes on where the picture did. As 2n is at most w, the columns read here are
        // not among those being changed.
        for (int32_t i = 0; i < n; ++i) fade(line[i], line[w - n + i], weight[size_t(i)]);
    }
    // The far rows have had their columns faded too, so the corners match both ways.
    for (int32_t x = 0; x < w; ++x)
        for (int32_t i = 0; i < n; ++i)
            fade(image[size_t(i) * size_t(w) + size_t(x)], image[size_t(h - n + i) * size_t(w) + size_t(x)],
                 weight[size_t(i)]);
    const int32_t pw = w - n, ph = h - n;
    std::vector<uint8_t> paper(size_t(pw) * size_t(ph));
    for (int32_t y = 0; y < ph; ++y)
        std::memcpy(&paper[size_t(y) * size_t(pw)], &image[size_t(y) * size_t(w)], size_t(pw));
    return make_paper_record(int16_t(pw), int16_t(ph), paper.data());
}

bool capture_paper_dialog(unsigned char* name, int16_t* blend) {
    Str255 initial;
    GetIndString(initial, 1, kDefaultNameMessage);
    open.blend = Fixed(*blend) << 16;
    const name_dialog_hooks hooks{capture_opened, capture_item_hit, capture_closing};
    // Cancel leaves *blend as it was.
    if (!ask_short_name(kCaptureDialog, initial, name, &hooks)) return false;
    *blend = int16_t(open.blend >> 16);
    return true;
}

void do_capture_paper() {
    picture* p = current_picture;
    if (!p) return;
    bool rect = false, floating = false;
    if (!get_selection_kind_or_all(p, &rect, &floating) || !rect || floating) return;
    Str255 name;
    if (!capture_paper_dialog(name, &state.blend_width)) return;
    Handle record = capture_paper_from_picture(p, p->node.bounds, state.blend_width);
    if (!record) {
        message_alert(11);
        return;
    }
    // The library takes the record here whether or not it gets stored, so it must not be used or
    // disposed of below.
    save_paper_to_library(record, name);
    palette_record* palette = nullptr;
    palette_state* shown = nullptr;
    if (find_drawer(kPaperDrawer, &palette, &shown)) open_drawer(kPaperDrawer);
    select_captured_paper(name);
}

void select_captured_paper(ConstStr255Param name) {
    // The paper becomes current and its choice is recorded, as a click on its item would.
    current_paper_state& paper = current_paper();
    Str255 previous;
    // Copied first, since select_paper changes paper_name; record_texture needs the old name to
    // offer going back.
    std::memcpy(previous, paper.paper_name, size_t(paper.paper_name[0]) + 1);
    if (select_paper(name) && !paper.suppress_record)
        record_texture(paper.library_name, paper.paper_name, previous, nullptr, 0);
    select_new_drawer_item(kPaperDrawer, kPaperGroup, name);
}
