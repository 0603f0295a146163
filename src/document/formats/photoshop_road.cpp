// The document road of the Photoshop reader: its planes as slices of the shared stream buffer,
// its layers as floaters of the document, its outlines on the document's frisket list.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "document/files/file_block.h"
#include "document/files/file_stream.h"
#include "document/files/open_dispatcher.h"
#include "document/formats/photoshop_file.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "selection/frisket.h"
#include "shell/prefs/new_picture_dialog.h"
#include "ui/alerts.h"
#include "shell/windows/document_list.h"

namespace {

constexpr int max_planes = 4;

// Stands between decode_photoshop and the program: start and put_row go to the sink, layers become
// floaters, and channel planes come back as sources. plane_sources holds pointers into planes, so
// a target must not be copied or moved once built; read_photoshop_file keeps one on its stack and
// passes it by reference.
struct document_target : photoshop_target {
    document_sink sink;
    std::vector<picture*> floaters;
    std::array<file_stream, max_planes> planes{};
    std::vector<stream_source> plane_sources;

    document_target() {
        // The vector is filled here and not grown afterwards, so the references plane() hands out
        // stay good for the target's life.
        plane_sources.reserve(max_planes);
        for (auto& p : planes) plane_sources.emplace_back(&p);
    }
    picture* document() const { return sink.made; }

    bool start(int16_t height, int16_t width) override { return sink.start(height, width); }
    void put_row(int16_t y, const uint32_t* pixels) override { sink.put_row(y, pixels); }
    bool progress(int32_t done, int32_t total) override {
        // Reading a Photoshop file is never cancelled.
        set_cancel_disabled(1);
        sink.progress(done, total);
        set_cancel_disabled(0);
        return false;
    }
    bool make_room(int64_t need) override {
        // Sizes past 2,147,483,647 are refused first, which keeps the int32_t cast below in range.
        // A need of 1,000,000 with 1,100,000 free is short by 28,000, so at least 936,000 bytes
        // must be releasable; the release then asks for the full 1,000,000, not the shortfall.
        if (need > 0x7FFFFFFF) return false;
        const int64_t short_by = need - int64_t(FreeMem()) + 128000;
        if (short_by <= 0) return true;
        if (int64_t(tile_memory_releasable()) < need - 64000) return false;
        release_tile_memory(int32_t(need));
        return true;
    }
    uint32_t paper_colour() override { return new_picture_session_values().paper_colour; }
    bool add_layer(const photoshop_layer& layer) override {
        picture* doc = document();
        const bool listed = !sink.into_current;
        // A new document joins the picture list while its floater is made, as the pool expects.
        if (listed) list_insert(picture_list.prev, &doc->node.links);
        picture* f = new_picture(int16_t(layer.rect.bottom - layer.rect.top), int16_t(layer.rect.right - layer.rect.left));
        // Taken off again before the null check, so a failed floater does not leave the document
        // in the list.
        if (listed) list_remove(&doc->node.links);
        if (!f) return false;
        f->node.bounds = layer.rect;
        f->node.visible = 1;
        // bounds keeps the layer's place in the document while whole_rect starts at 0, 0: a layer
        // from 10, 20 to 110, 220 gives a floater 100 high and 200 wide.
        f->whole_rect = Rect{0, 0, f->height, f->width};
        f->opacity = layer.opacity;
        f->composite_method = layer.method;
        f->item_masking_on = layer.has_mask ? 1 : 0;
        f->item_masking_sense = 0;
        f->background_masking_on = 0;
        f->selection_floating = 0;
        f->mask_view = 0;
        f->mask_changed = 1;
        f->mask_bounds = f->whole_rect;
        std::memcpy(f->node.name, layer.name, size_t(layer.name[0]) + 1);
        list_insert(doc->node.children.prev, &f->node.links);
        floaters.push_back(f);
        return true;
    }
    void layer_row(int layer, int16_t y, int16_t x, int16_t count, uint32_t* pixels, bool write) override {
        // A negative index means the canvas; others count floaters in the order add_layer made
        // them, so a layer must be added before its rows arrive.
        tile_map* map = layer < 0 ? &document()->canvas : &floaters[size_t(layer)]->canvas;
        if (write) write_tile_row(map, y, x, count, pixels);
        else read_tile_row(map, y, x, count, pixels);
    }
    void take_outlines(list_node* outlines) override {
        picture* doc = document();
        while (!list_is_empty(outlines)) {
            list_node* n = outlines->next;
            // The nodes move rather than being copied, each unlinked before it is linked again,
            // and the caller's list ends empty.
            list_remove(n);
            list_insert(doc->frisket_list.prev, n);
        }
    }
    picture_source& plane(int16_t index, int16_t count, int32_t start) override {
        // index must be below max_planes. The slot is reset in place, so the pointer to it in
        // plane_sources still holds.
        file_stream& s = planes[size_t(index)];
        s = file_stream{};
        s.block = shared_file_reader().block;  // a copy of the open block: same file, own position
        stream_open(&s, index, count, start);
        stream_source& source = plane_sources[size_t(index)];
        source.ran_short = false;
        return source;
    }
};

}  // namespace

picture* read_photoshop_file(const FSSpec& spec, bool into_current, bool has_header) {
    if (!has_header) {
        // The old form keeps its header in the file's resources; files here have none.
        message_alert(19);
        return nullptr;
    }
    document_target target;
    picture* p = run_picture_road(spec, into_current, reader_road{34, 65536, false}, target.sink,
                                  [&](picture_source& source) {
                                      decode_outcome out = decode_photoshop(source, target);
                                      // The planes carry their own flags, so a short read on one
                                      // is passed on to the main source, the one the road handed
                                      // in.
                                      for (const stream_source& plane : target.plane_sources)
                                          if (plane.ran_short) source.ran_short = true;
                                      return out;
                                  });
    if (p) p->mask_bounds = p->whole_rect;
    return p;
}

void photoshop_picture_size(file_block* block, int16_t, int32_t, ConstStr255Param, uint16_t* height_out,
                            uint16_t* width_out, bool data_open) {
    // The outputs are left untouched on each early return, so callers need to set them beforehand.
    if (!data_open || !block) return;  // the resource form: no resource fork to read here
    block_source s(block);
    uint8_t b[26];
    if (!s.read(b, 26)) return;
    if (be32(b) != four_cc("8BPS") || be16(b + 4) != 1) return;
    *height_out = uint16_t(be32(b + 14));
    *width_out = uint16_t(be32(b + 18));
}
