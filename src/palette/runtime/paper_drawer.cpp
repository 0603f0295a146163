#include "palette/runtime/paper_drawer.h"

#include <cstring>
#include <vector>

#include "brush/brush_sample.h"
#include "brush/slider_readouts.h"
#include "materials/library_controls.h"
#include "materials/library_openers.h"
#include "materials/paper_library.h"
#include "materials/paper_record.h"
#include "materials/paper_texture.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"

namespace {

constexpr int16_t paper_drawer = 6;
constexpr int16_t paper_group = 4;  // the drawer's front buttons
constexpr int16_t icon_side = 30;
constexpr ResType paper_icon_type = four_cc("QVPI");

ResType paper_type() {
    const OSType t = library_openers().paper_type;
    return t ? t : four_cc("QVPG");
}

// The icon of a paper: its first 30 x 30 values as grey, repeated where the paper is smaller.
Handle paper_icon(Handle paper) {
    const bool old_style = paper_type() == four_cc("QVFP");
    paper_record header{};
    std::vector<uint8_t> grain;
    if (!read_paper_grain(reinterpret_cast<const uint8_t*>(*paper), size_t(GetHandleSize(paper)), old_style, &header,
                          &grain) ||
        header.width <= 0 || header.height <= 0)
        return nullptr;
    Handle q = new_quick_pic(icon_side, icon_side);
    if (!q) return nullptr;
    uint32_t* px = quick_pic_pixels(q);
    for (int y = 0; y < icon_side; ++y)
        for (int x = 0; x < icon_side; ++x) {
            const uint8_t v = grain[size_t(y % header.height) * size_t(header.width) + size_t(x % header.width)];
            px[y * icon_side + x] = uint32_t(v) * 0x010101;
        }
    return q;
}

template <class F>
void in_library(F body) {
    const int16_t file = library_openers().paper_library;
    if (file <= 0) return;
    const int16_t saved = CurResFile();
    UseResFile(file);
    body();
    UseResFile(saved);
}

// The paper page's controls.
constexpr int16_t paper_popup = 14;  // the drawer's list of papers (4 to 6 are the document window's)
constexpr int16_t scale_slider = 1, swatch = 3, inverted_box = 5;
constexpr int16_t height_text = 1, width_text = 2, name_text = 68;

void draw_swatch(Handle pixels, const Rect* rect) {
    const int16_t rows = int16_t(rect->bottom - rect->top), columns = int16_t(rect->right - rect->left);
    uint32_t* px = quick_pic_pixels(pixels);
    for (int16_t y = 0; y < rows; ++y) read_grain_pixels(y, 0, columns, px + size_t(y) * size_t(columns));
}

void name_readout(unsigned char* label) {
    const unsigned char* name = current_paper().paper_name;
    label[0] = name[0] < 63 ? name[0] : 63;
    std::memcpy(label + 1, name + 1, label[0]);
}

bool same(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0; }

}  // namespace

void update_paper_icons() {
    in_library([] {
        const int16_t papers = Count1Resources(paper_type());
        for (int16_t i = 1; i <= papers; ++i) {
            restore_memory_reserve();
            SetResLoad(false);
            Handle paper = Get1IndResource(paper_type(), i);
            SetResLoad(true);
            if (!paper) continue;
            int16_t id = 0;
            Str255 name;
            GetResInfo(paper, &id, nullptr, name);
            SetResLoad(false);
            Handle icon = Get1Resource(paper_icon_type, id);
            SetResLoad(true);
            Str255 icon_name{};
            if (icon) GetResInfo(icon, nullptr, nullptr, icon_name);
            if (icon && same(icon_name, name)) continue;
            if (icon) {
                RemoveResource(icon);
                DisposeHandle(icon);
            }
            LoadResource(paper);
            Handle made = *paper ? paper_icon(paper) : nullptr;
            if (!made) continue;
            AddResource(made, paper_icon_type, id, name);
            if (ResError() != noErr) {
                DisposeHandle(made);
                continue;
            }
            WriteResource(made);
            ReleaseResource(made);
        }
        // Icons whose paper has gone.
        for (int16_t i = Count1Resources(paper_icon_type); i >= 1; --i) {
            SetResLoad(false);
            Handle icon = Get1IndResource(paper_icon_type, i);
            int16_t id = 0;
            if (icon) GetResInfo(icon, &id, nullptr, nullptr);
            Handle paper = icon ? Get1Resource(paper_type(), id) : nullptr;
            SetResLoad(true);
            if (icon && !paper) {
                RemoveResource(icon);
                DisposeHandle(icon);
            }
        }
        UpdateResFile(CurResFile());
    });
}

void build_paper_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t*) {
    if (!d) return;
    free_drawer_items(d);
    update_paper_icons();
    in_library([&] { add_resource_drawer_items(d, paper_icon_type); });
    // The front shows the first papers.
    for (int16_t slot = 0; slot < d->number_on_front && size_t(slot) < d->items.size(); ++slot)
        show_drawer_item_in_slot(d, p, s, d->items[size_t(slot)], slot);
    // A library without the current paper (another one just opened) brings its first paper.
    bool holds = false;
    for (const drawer_item* item : d->items) holds = holds || same(item->text, current_paper().paper_name);
    if (!holds && !d->items.empty()) select_paper(d->items[0]->text);
}

int16_t paper_drawer_choice() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    const drawer_record* d = find_drawer(paper_drawer, &p, &s);
    if (!d) return 0;
    for (const drawer_item* item : d->items)
        if (item->bound() && same(item->text, current_paper().paper_name)) return item->number();
    return 0;
}

void refresh_paper_drawer() {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    if (find_drawer(paper_drawer, &p, &s)) open_drawer(paper_drawer);  // rebuilt, open or closed
}

void bind_paper_drawer() {
    palette_binding_tables& t = binding_tables();
    t.drawer_open[paper_drawer] = build_paper_drawer;
    t.drawer_item[paper_drawer] = [](drawer_record*, drawer_item* item) {
        if (item) select_paper_item(item->text);
    };
    t.group_value[paper_group] = paper_drawer_choice;
    t.push_button_action[23] = do_open_paper_library;  // paper textures
    t.popup_change[paper_popup] = [] { refresh_popup_choice(paper_drawer); };
    t.rect_program_draw[swatch] = draw_swatch;
    t.text_format[name_text] = name_readout;
    t.text_format[height_text] = [](unsigned char* label) { side_text(label, true, current_paper().height); };
    t.text_format[width_text] = [](unsigned char* label) { side_text(label, false, current_paper().width); };
    t.slider_bind[scale_slider] = [](dialog_slider* s) { s->bound = &current_paper().scale; };
    t.slider_readout[scale_slider] = percent_readout;
    t.slider_release[scale_slider] = [] { paper_scale_action(current_paper().scale); };
    t.check_box_toggle[inverted_box] = [](int16_t, uint8_t on) { grain_inverted_action(on != 0); };
}
