#include "writers.h"

#include <cstring>

#include "brush/commands/variant_commands.h"
#include "brush/dabs/captured_brush.h"
#include "brush/library/brush_icons.h"
#include "brush/library/variant_record.h"
#include "colour/colour_set.h"
#include "effects/texture/light_library.h"
#include "effects/texture/lights.h"
#include "effects/texture/paper_pattern.h"
#include "materials/image_hose.h"
#include "materials/library_files.h"
#include "materials/library_items.h"
#include "materials/library_kinds.h"
#include "materials/library_store.h"
#include "materials/paper_capture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "materials/paper_library.h"
#include "script/chunks.h"
#include "script/library.h"
#include "script/session.h"

namespace makelibs {

namespace {

constexpr int16_t kFirstPaperId = 128;
constexpr int16_t kFirstLightSetId = 128;
constexpr int16_t kFirstThumbnailId = 128;
constexpr int16_t kLooksKind = 2;  // the brush looks' chunks, 'BLKS' and 'BLKC'

std::string text(ConstStr255Param p) { return pstring_to_std(p); }

void pname(const std::string& s, Str255 out) { c_to_pstring(s.c_str(), out); }

// A resource file of the home volume opened for writing while it lives; the current resource
// file again afterwards.
struct open_resource_file {
    int16_t saved = CurResFile();
    int16_t ref = 0;
    std::string name;
    explicit open_resource_file(ConstStr255Param file) : ref(OpenRFPerm(file, kHomeVRefNum, fsRdWrPerm)), name(text(file)) {
        if (ref > 0) UseResFile(ref);
    }
    ~open_resource_file() {
        if (ref > 0) CloseResFile(ref);
        UseResFile(saved);
    }
    // Adds `data` (taken over) as the resource; an error text, empty on success.
    std::string add(OSType type, int16_t id, const std::string& item, Handle data) {
        if (!data) return "out of memory for " + item;
        UseResFile(ref);
        Str255 n;
        pname(item, n);
        AddResource(data, type, id, n);
        OSErr err = ResError();
        if (err == noErr) {
            WriteResource(data);
            err = ResError();
            DetachResource(data);
        }
        DisposeHandle(data);
        return err == noErr ? std::string() : "cannot write " + item + " into " + name + " (error " + std::to_string(err) + ")";
    }
    std::string close() {
        if (ref <= 0) return "cannot open " + name;
        UpdateResFile(ref);
        const OSErr err = ResError();
        CloseResFile(ref);
        ref = 0;
        return err == noErr ? std::string() : "cannot write " + name;
    }
};

Handle handle_of(const void* bytes, size_t size) {
    Handle h = nullptr;
    if (PtrToHand(bytes, &h, Size(size)) != noErr) return nullptr;
    return h;
}

// A picture of the raster's pixels; null when memory runs out.
picture* picture_of(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
    picture* p = new_picture(int16_t(height), int16_t(width));
    if (!p) return nullptr;
    for (int32_t y = 0; y < height; ++y)
        write_tile_row(&p->canvas, int16_t(y), 0, int16_t(width), pixels.data() + size_t(y) * size_t(width));
    return p;
}

void free_picture(picture* p) {
    free_note_text(&p->node);
    p->ref_count = 0;
    release_picture(p);
}

std::string create_resource_file(ConstStr255Param name, OSType type) {
    if (!create_resource_library(name, kHomeVRefNum, type)) return "cannot create " + text(name);
    return {};
}

// The icon's picture ('PICT', 65 x 64) of the raster laid over white.
Handle icon_picture(const std::vector<uint32_t>& pixels) {
    return record_brush_icon(handle_of(pixels.data(), pixels.size() * 4));
}

// The 'PPIC' of a captured dab: the picture's cover of black over white, 255 for black.
Handle captured_image(const raster& r) {
    const std::vector<uint32_t> shown = on_white(r);
    clear_captured_brush();
    captured_brush_state& c = captured_brush();
    c.captured_brush = NewHandle(Size(shown.size()));
    if (!c.captured_brush) return nullptr;
    c.captured_brush_width = int16_t(r.width);
    c.captured_brush_height = int16_t(r.height);
    auto* bytes = reinterpret_cast<uint8_t*>(*c.captured_brush);
    for (size_t i = 0; i < shown.size(); ++i) {
        const uint32_t p = shown[i];
        bytes[i] = uint8_t(255 - (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3);
    }
    Handle packed = pack_captured_brush();
    clear_captured_brush();
    return packed;
}

// The variant's blocks with the fields that follow from others filled in.
void finish_blocks(const variant_source& v, pen_block* pen, method_block* method) {
    current_pen() = v.pen;
    current_method() = v.method;
    apply_derived_angle_fields();
    *pen = current_pen();
    *method = current_method();
    method->method_format = 3;
    method->wet_method = method->method >= 22 && method->method <= 24 ? 1 : 0;
    reset_brush_variant();
}

}  // namespace

std::string write_brush_library(const library_source& s, ConstStr255Param name) {
    if (auto e = create_resource_file(name, library_file_type(library_kind_brushes)); !e.empty()) return e;
    open_resource_file file(name);
    if (file.ref <= 0) return "cannot open " + text(name);
    int16_t icon_id = 1, variant_id = 1;
    for (const brush_source& b : s.brushes) {
        bool first = true;
        for (const variant_source& v : b.variants) {
            pen_block pen;
            method_block method;
            finish_blocks(v, &pen, &method);
            Handle record = NewHandleClear(kStoredVariantSize);
            if (record) {
                Str255 variant_name;
                pname(v.name, variant_name);
                pack_variant_record(pen, method, first ? 1 : 0, variant_name, reinterpret_cast<uint8_t*>(*record));
            }
            if (auto e = file.add(four_cc("QVVG"), variant_id, b.name, record); !e.empty()) return e;
            if (!v.captured.empty()) {
                Handle image = captured_image(draw_picture(s.pictures.at(v.captured)));
                if (auto e = file.add(four_cc("PPIC"), variant_id, b.name, image); !e.empty()) return e;
            }
            first = false;
            ++variant_id;
        }
        const raster icon = draw_picture(s.pictures.at(b.icon));
        if (auto e = file.add(four_cc("PICT"), icon_id++, b.name, icon_picture(on_white(icon))); !e.empty()) return e;
    }
    return file.close();
}

std::string write_paper_library(const library_source& s, ConstStr255Param name, paper_grains* grains) {
    if (auto e = create_resource_file(name, four_cc("QVPP")); !e.empty()) return e;
    open_resource_file file(name);
    if (file.ref <= 0) return "cannot open " + text(name);
    int16_t id = kFirstPaperId;
    for (const paper_source& p : s.papers) {
        Handle record = nullptr;
        if (p.made) {
            record = make_paper_pattern(p.size, p.angle, p.type);
        } else {
            const raster r = draw_picture(s.pictures.at(p.picture));
            picture* pic = picture_of(canvas_pixels(r), r.width, r.height);
            if (!pic) return "out of memory for " + p.name;
            record = capture_paper_from_picture(pic, Rect{0, 0, int16_t(r.height), int16_t(r.width)}, p.blend);
            free_picture(pic);
        }
        if (!record) return p.where + ": the paper \"" + p.name + "\" could not be made";
        // The record in host order: the size at 2 and 4, the grain values from 22 on.
        const auto* bytes = reinterpret_cast<const uint8_t*>(*record);
        paper_grain g;
        int16_t w = 0, h = 0;
        std::memcpy(&w, bytes + 2, 2);
        std::memcpy(&h, bytes + 4, 2);
        g.width = w;
        g.height = h;
        g.values.assign(bytes + 22, bytes + 22 + size_t(w) * size_t(h));
        (*grains)[p.name] = std::move(g);
        if (auto e = file.add(four_cc("QVPG"), id++, p.name, record); !e.empty()) return e;
    }
    return file.close();
}

namespace {

// Writes each item's picture, prepared by `prepare`, as a top-level item of a new store.
template <class Item, class Prepare>
std::string write_store_items(const library_source& s, ConstStr255Param name, OSType type, const std::vector<Item>& items,
                              Prepare prepare) {
    if (!create_library_store(name, kHomeVRefNum, type)) return "cannot create " + text(name);
    library_store* store = open_library_store(name, kHomeVRefNum);
    if (!store) return "cannot open " + text(name);
    std::string failed;
    for (const Item& item : items) {
        const raster r = draw_picture(s.pictures.at(item.picture));
        picture* p = picture_of(canvas_pixels(r), r.width, r.height);
        if (!p) {
            failed = "out of memory for " + item.name;
            break;
        }
        prepare(item, p);
        Str255 item_name;
        pname(item.name, item_name);
        attr_address address{};
        const attr_address at = write_library_item(store, &p->node, item_name, true, 0, 0, &address);
        free_picture(p);
        if (at.block < 0) {
            failed = "cannot write " + item.name + " into " + text(name);
            break;
        }
    }
    close_library_store(store);
    return failed;
}

}  // namespace

std::string write_pattern_library(const library_source& s, ConstStr255Param name) {
    return write_store_items(s, name, four_cc("PATL"), s.patterns, [](const pattern_source& item, picture* p) {
        p->wrap = 1;
        p->wrap_mode = item.wrap_mode;
        // The offset from the fraction as the pattern dialog rounds it.
        const int32_t fraction = int32_t(item.offset * 65536 + 0.5);
        const int32_t side = item.wrap_mode == 2 ? p->width : item.wrap_mode == 3 ? p->height : 0;
        p->wrap_offset = int16_t((int64_t(side) * fraction + 32768) >> 16);
    });
}

std::string write_nozzle_library(const library_source& s, ConstStr255Param name) {
    image_hose_state& hose = image_hose();
    const uint8_t grid = hose.use_brush_grid, mask = hose.add_to_mask;
    std::string failed = write_store_items(s, name, four_cc("NOZL"), s.nozzles, [&](const nozzle_source& item, picture* p) {
        nozzle_description d;
        d.item_width = item.item_width;
        d.item_height = item.item_height;
        d.dimensions = item.dimensions;
        for (int i = 0; i < 3; ++i) d.counts[i] = item.counts[i];
        allocate_note_text(&p->node);
        if (p->node.note) format_nozzle_description(d, p->node.note);
        hose.use_brush_grid = item.use_brush_grid ? 1 : 0;
        hose.add_to_mask = item.add_to_mask ? 1 : 0;
    });
    hose.use_brush_grid = grid;
    hose.add_to_mask = mask;
    return failed;
}

std::string write_empty_store(ConstStr255Param name, OSType type) {
    if (!create_library_store(name, kHomeVRefNum, type)) return "cannot create " + text(name);
    return {};
}

std::string write_empty_resource_file(ConstStr255Param name) {
    FSDelete(name, kHomeVRefNum);
    FSSpec spec{};
    FSMakeFSSpec(kHomeVRefNum, 0, name, &spec);
    FSpCreateResFile(&spec, 0, 0, 0);
    if (ResError() != noErr) return "cannot create " + text(name);
    return {};
}

namespace {

// The named resource of the type takes the id.
bool renumber(ResType type, ConstStr255Param name, int16_t id) {
    SetResLoad(false);
    Handle h = Get1NamedResource(type, name);
    SetResLoad(true);
    if (!h) return false;
    SetResInfo(h, id, nullptr);
    return ResError() == noErr;
}

}  // namespace

std::string write_light_sets(const library_source& s, ConstStr255Param name) {
    if (!open_light_library(name, kHomeVRefNum)) return "cannot open " + text(name);
    const int16_t file = light_library().file;
    const int16_t saved = CurResFile();
    std::string failed;
    int16_t id = kFirstLightSetId;
    for (const light_set_source& set : s.light_sets) {
        free_lights();
        lighting_settings& l = lighting();
        l.lighting_exposure = set.exposure;
        l.ambient_red = set.ambient[0];
        l.ambient_green = set.ambient[1];
        l.ambient_blue = set.ambient[2];
        // Each light goes to the front of the list: the last first, so the list reads as the source.
        for (size_t i = set.lights.size(); i-- > 0;) {
            const light_text& t = set.lights[i];
            add_light(t.x, t.y, t.distance, t.vx, t.vy, t.vz, t.spread, t.brightness, t.colour);
        }
        Str255 set_name;
        pname(set.name, set_name);
        if (size_t(light_count()) != set.lights.size() || !write_light_set(set_name)) {
            failed = "cannot write the light set " + set.name;
            break;
        }
        write_light_set_preview(set_name);
        UseResFile(file);
        // Ids in source order, so the lighting dialog's strip lists the sets in that order.
        if (!renumber(four_cc("LITE"), set_name, id) || !renumber(four_cc("LITP"), set_name, id)) {
            failed = "cannot number the light set " + set.name;
            break;
        }
        UseResFile(saved);
        ++id;
    }
    UseResFile(saved);
    free_lights();
    init_lighting();
    UpdateResFile(file);
    if (failed.empty() && ResError() != noErr) failed = "cannot write " + text(name);
    CloseResFile(file);
    reset_light_library();
    return failed;
}

std::string write_brush_looks(const library_source& s, ConstStr255Param name, ConstStr255Param brush_library,
                              ConstStr255Param paper_library, const paper_grains& grains) {
    open_resource_file file(name);
    if (file.ref <= 0) return "cannot open " + text(name);
    int16_t& look_file = script_library().brush_look_file;
    const int16_t saved_look_file = look_file;
    look_file = file.ref;
    std::string failed;
    int16_t thumbnail_id = kFirstThumbnailId;
    for (const look_source& l : s.looks) {
        // The look's session chooses the variant, then the paper.
        script_session* session = new_script_session(session_kind_chunks, kLooksKind);
        if (!session) {
            failed = "out of memory for the look " + l.name;
            break;
        }
        Str255 brush, variant, paper, look;
        pname(l.brush, brush);
        pname(l.variant, variant);
        pname(l.paper, paper);
        pname(l.name, look);
        record_variant_to_session(session, brush_library, brush, variant);
        write_texture_record(session, paper_library, paper);
        session_finish(session);
        const bool named = set_chunk_name(file.ref, four_cc("BLKS"), session->first_chunk_id, look);
        flush_chunk_file(file.ref);
        dispose_script_session(session);
        if (!named) {
            failed = "cannot write the look " + l.name;
            break;
        }
        // Its thumbnail: the brush's icon with the paper's grain showing through the paint.
        const brush_source* b = nullptr;
        for (const brush_source& x : s.brushes)
            if (x.name == l.brush) b = &x;
        std::vector<uint32_t> pixels = on_white(draw_picture(s.pictures.at(b->icon)));
        const paper_grain& g = grains.at(l.paper);
        for (int32_t y = 0; y < kBrushIconHeight; ++y)
            for (int32_t x = 0; x < kBrushIconWidth; ++x) {
                uint32_t& p = pixels[size_t(y) * kBrushIconWidth + size_t(x)];
                const uint32_t grain = g.values[size_t(y % g.height) * size_t(g.width) + size_t(x % g.width)];
                uint32_t out = 0;
                for (int shift : {16, 8, 0}) {
                    const uint32_t c = (p >> shift) & 0xFF;
                    out |= (255 - (255 - c) * (96 + grain * 159 / 255) / 255) << shift;
                }
                p = out;
            }
        if (auto e = file.add(four_cc("PICT"), thumbnail_id++, l.name, icon_picture(pixels)); !e.empty()) {
            failed = e;
            break;
        }
    }
    look_file = saved_look_file;
    if (!failed.empty()) return failed;
    return file.close();
}

std::string write_colour_set(const library_source& s, ConstStr255Param name) {
    reset_color_set();
    for (const colour_source& c : s.colours) {
        Str255 n;
        pname(c.name, n);
        if (!append_color_set_entry(c.rgb, n)) return c.where + ": the colour set is full";
    }
    color_set_state& set = color_set();
    std::memcpy(set.file_name, name, size_t(name[0]) + 1);
    set.volume = kHomeVRefNum;
    FSDelete(name, kHomeVRefNum);
    const bool saved = save_color_set_file();
    reset_color_set();
    return saved ? std::string() : "cannot write " + text(name);
}

}  // namespace makelibs
