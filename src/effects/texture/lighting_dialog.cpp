// Dialog 87: the lights placed and aimed on a fitted preview of the target, their sliders and
// colours, the ambient light and exposure, and the strip of light sets of the library.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/sort.h"
#include "brush/slider_readouts.h"
#include "effects/colour/colour_effect_kit.h"
#include "effects/texture/light_library.h"
#include "materials/library_files.h"
#include "effects/texture/lighting_command.h"
#include "effects/texture/lights.h"
#include "palette/dialog_slider.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/controls/controls.h"
#include "platform/controls/lists.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/standard_file.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/menu_requests.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "effects/effect_preview.h"
#include "ui/list_definitions.h"
#include "ui/name_dialog.h"
#include "picture/display/pixel_maps.h"
#include "ui/text_files.h"

namespace {

constexpr int16_t dialog_id = 87, name_dialog_id = 88, out_of_memory = 11;
constexpr int16_t item_preview = 3, item_brightness = 4, item_distance = 5, item_elevation = 6, item_spread = 7,
                  item_colour = 8, item_exposure = 9, item_ambient = 10, item_ambient_colour = 11, item_save = 12,
                  item_list = 13, item_set_name = 14, item_hidden = 15, item_open = 16;
// A handle reaches 16 pixels from its target and ends in a dot of radius 2, so 18 pixels of margin
// hold the marker of a light that sits on the very edge of the image.
constexpr int16_t margin = 18;
constexpr int16_t list_def_id = 87, cell_width = 70, cell_height = 84;
// The list's cells over its horizontal scroll bar, both inside item 13.
constexpr Fixed pi_fixed = 205888, half_pi_fixed = 102944;
constexpr ResType litp_type = four_cc("LITP");

// Slots in dialog_state::values. slider_count sizes that array, so a new slider goes before it.
enum { s_brightness, s_distance, s_elevation, s_spread, s_ambient, s_exposure, slider_count };

// Everything one run of the dialog needs. The sliders are given the addresses of entries in
// values, and the callbacks a pointer to the whole record, so it must stay in place until the
// dialog closes.
struct dialog_state {
    effect_dialog_kit kit;
    picture* target = nullptr;
    Rect rect{};
    bool blend = false;
    Rect image{};  // the fitted image inside the preview frame
    int16_t pw = 0, ph = 0;
    // source holds the unlit samples, taken once at opening; result is lit again from source after
    // each change, so lighting never builds up on itself.
    PixMapHandle source = nullptr, result = nullptr;
    // Points into the shared light list and owns nothing. It has to be set again whenever the
    // light it names is deleted or the set is replaced.
    light_source* current = nullptr;
    Fixed values[slider_count] = {};
    // The light's heading in the plane of the canvas, kept apart from its vector. A light raised
    // to 90 degrees has no horizontal part left, and lowering it again needs the old heading.
    float dir_x = 1, dir_y = 0;
    // The hue of the ambient light; its strength is in values[s_ambient], and the two are
    // multiplied in apply_ambient.
    float ambient_colour[3] = {1, 1, 1};
    ListHandle list = nullptr;
    ControlHandle list_bar = nullptr;
    bool list_pending = false;  // built with drawing off: drawn on the next null event
    bool folder_known = false;
    int16_t folder_volume = 0;
};
// Lets draw_item find the dialog's state, since a user item procedure receives only the dialog and
// the item number. Null while no lighting dialog is open.
dialog_state* open_state = nullptr;
// The Open button's folder, remembered between dialogs.
int16_t remembered_folder = 0;
bool folder_remembered = false;

// Rounds to the nearest 1/65536, halves upward: 0.3 gives 19660.8, stored as 19661.
Fixed to_fixed(double v) { return Fixed(std::floor(v * 65536.0 + 0.5)); }
float of_fixed(Fixed v) { return float(v / 65536.0); }

// Point sampling at the centres: preview row i shows target row top + ((ph - 1) / 2 + i (h - 1))
// / (ph - 1). A side of one pixel shows the first row or column.
void sample_lighting_preview(dialog_state& s) {
    const int32_t w = s.rect.right - s.rect.left, h = s.rect.bottom - s.rect.top;
    // Pixels are written one after another with no gap between rows, the same layout light_pixels
    // steps through.
    auto* out = reinterpret_cast<uint32_t*>((*s.source)->baseAddr);
    for (int32_t i = 0; i < s.ph; ++i) {
        // With h = 100 and ph = 5 the rows shown are 0, 25, 50, 74 and 99, so both edges of the
        // target appear. The test for ph > 1 keeps the divisor from being 0.
        const int32_t y = s.rect.top + (s.ph > 1 ? ((s.ph - 1) / 2 + i * (h - 1)) / (s.ph - 1) : 0);
        for (int32_t j = 0; j < s.pw; ++j) {
            const int32_t x = s.rect.left + (s.pw > 1 ? ((s.pw - 1) / 2 + j * (w - 1)) / (s.pw - 1) : 0);
            *out++ = get_picture_pixel(s.target, int16_t(x), int16_t(y));
        }
    }
}

void place_all(dialog_state& s) {
    for (light_source* l = first_light(); l; l = next_light(l)) place_light(l, s.image);
}

Point target_of(const light_source* l) {
    return Point{int16_t(std::lround(l->target_v)), int16_t(std::lround(l->target_h))};
}

// The handle shows heading only: the horizontal part of the vector is stretched to 16 pixels
// whatever the elevation. With vx 0.3 and vy 0.4 the length is 0.5 and the end lies 10 right and
// 13 down. A vertical light has length 0, and its end falls on its target.
Point handle_end(const light_source* l) {
    float len = std::sqrt(l->vx * l->vx + l->vy * l->vy);
    if (len == 0) len = 1;
    const Point t = target_of(l);
    return Point{int16_t(t.v + std::lround(16 * l->vy / len)), int16_t(t.h + std::lround(16 * l->vx / len))};
}

void paint_dot(Point c, int16_t radius, uint32_t colour) {
    // The right and bottom edges of a rectangle are exclusive, hence the extra 1: radius 3 gives a
    // dot 7 pixels across, centred on c.
    Rect r{int16_t(c.v - radius), int16_t(c.h - radius), int16_t(c.v + radius + 1), int16_t(c.h + radius + 1)};
    set_fore_color_rgb(colour);
    PaintOval(&r);
    ForeColor(blackColor);
    FrameOval(&r);
}

// Draws the result pixmap as it stands and the markers over it, without lighting anything. Drags
// call this for each movement and leave the slower relighting to select_light at their end.
void draw_lighting_preview(dialog_state& s) {
    SetPort(s.kit.dialog);
    const Rect frame = dialog_item_box(s.kit.dialog, item_preview);
    // The four strips of margin around the image. Erasing them, and copying the image over the
    // rest, removes the markers of the previous drawing.
    const Rect bands[4] = {{frame.top, frame.left, s.image.top, frame.right},
                           {s.image.bottom, frame.left, frame.bottom, frame.right},
                           {s.image.top, frame.left, s.image.bottom, s.image.left},
                           {s.image.top, s.image.right, s.image.bottom, frame.right}};
    for (const Rect& b : bands) EraseRect(&b);
    const Rect bounds{0, 0, s.ph, s.pw};
    CopyBits(*s.result, GetPortBitMapForCopyBits(s.kit.dialog), &bounds, &s.image, ditherCopy, nullptr);
    // Lighting the pixmap placed the lights in a rectangle starting at 0, 0, so their positions
    // must be worked out again for the dialog before the markers are drawn.
    place_all(s);
    for (light_source* l = first_light(); l; l = next_light(l)) {
        const Point t = target_of(l), e = handle_end(l);
        ForeColor(blackColor);
        // The pen hangs below and to the right of its point, so a pen of 3 starting one pixel up
        // and left puts a black border evenly around the coloured line drawn next.
        PenSize(3, 3);
        MoveTo(int16_t(t.h - 1), int16_t(t.v - 1));
        LineTo(int16_t(e.h - 1), int16_t(e.v - 1));
        PenSize(1, 1);
        set_fore_color_rgb(l->color);
        MoveTo(t.h, t.v);
        LineTo(e.h, e.v);
        paint_dot(t, 3, l->color);
        paint_dot(e, 2, l->color);
    }
    ForeColor(blackColor);
}

// The full refresh after any change to lights, ambient or exposure: source is lit into result and
// the preview drawn at once.
void update_lighting_preview(dialog_state& s) {
    light_pixmap(s.source, s.result, s.blend);
    const Rect frame = dialog_item_box(s.kit.dialog, item_preview);
    InvalRect(&frame);
    draw_lighting_preview(s);
}

void draw_swatch(DialogPtr d, int16_t item, uint32_t colour) {
    SetPort(d);
    Rect r = dialog_item_box(d, item);
    ForeColor(blackColor);
    FrameRect(&r);
    InsetRect(&r, 1, 1);
    set_fore_color_rgb(colour);
    PaintRect(&r);
    ForeColor(blackColor);
}

uint32_t ambient_swatch(const dialog_state& s) {
    // The clamp keeps a component from spilling into its neighbour when the three are packed; 0.5
    // becomes 128.
    auto byte = [](float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(s.ambient_colour[0]) << 16 | byte(s.ambient_colour[1]) << 8 | byte(s.ambient_colour[2]);
}

void set_slider(dialog_state& s, int16_t item, int index, Fixed v) {
    s.values[index] = v;
    // The value is stored even when the item has no slider yet, so values can be relied on either
    // way.
    if (dialog_slider* sl = effect_slider_of(&s.kit, item)) set_dialog_slider_value(sl, v);
}

// The sliders follow the current light (or the defaults without one).
void select_light(dialog_state& s, light_source* l) {
    // Each drag, deletion and loaded set ends here, so this is also where the preview is relit.
    // Passing null is valid and means that no light is selected.
    s.current = l;
    float brightness = 1.0f, distance = 2.0f, elevation = 0.5f, spread = float(M_PI / 2);
    s.dir_x = 1;
    s.dir_y = 0;
    if (l) {
        brightness = l->brightness;
        distance = l->distance;
        // vz is the sine of the elevation. Rounding may push it just past 1, where asin would give
        // no number, hence the clamp.
        elevation = std::asin(std::clamp(l->vz, -1.0f, 1.0f));
        spread = l->spread;
        const float c = std::cos(elevation);
        // Dividing by the cosine undoes the shortening by elevation: vz 0.6 gives cosine 0.8, and
        // vx 0.48 with vy 0.64 gives the heading 0.6, 0.8. A vertical light has nothing to divide
        // and keeps the heading 1, 0.
        if (l->vz != 1.0f && c != 0.0f) {
            s.dir_x = l->vx / c;
            s.dir_y = l->vy / c;
        }
    }
    set_slider(s, item_brightness, s_brightness, to_fixed(brightness));
    set_slider(s, item_distance, s_distance, to_fixed(distance));
    set_slider(s, item_elevation, s_elevation, to_fixed(elevation));
    set_slider(s, item_spread, s_spread, l ? to_fixed(spread) : half_pi_fixed);
    if (s.kit.dialog) {
        draw_swatch(s.kit.dialog, item_colour, l ? l->color : 0xFFFFFF);
        update_lighting_preview(s);
    }
}

// Splits the stored ambient light into strength and hue, the strongest channel being the strength.
// Ambient 0.2, 0.4, 0.1 becomes intensity 0.4 and colour 0.5, 1, 0.25.
void ambient_from_settings(dialog_state& s) {
    const lighting_settings& set = lighting();
    const float intensity = std::max({set.ambient_red, set.ambient_green, set.ambient_blue});
    if (intensity > 0) {
        s.ambient_colour[0] = set.ambient_red / intensity;
        s.ambient_colour[1] = set.ambient_green / intensity;
        s.ambient_colour[2] = set.ambient_blue / intensity;
    } else {
        // Black has no hue to recover; white is taken, so raising the slider from 0 gives a
        // neutral light.
        s.ambient_colour[0] = s.ambient_colour[1] = s.ambient_colour[2] = 1;
    }
    set_slider(s, item_ambient, s_ambient, to_fixed(intensity));
    set_slider(s, item_exposure, s_exposure, to_fixed(set.lighting_exposure));
}

// The reverse of ambient_from_settings. Lighting reads the shared settings and not the dialog's
// copy, so this must run before the preview is updated.
void apply_ambient(dialog_state& s) {
    const float intensity = of_fixed(s.values[s_ambient]);
    lighting_settings& set = lighting();
    set.ambient_red = intensity * s.ambient_colour[0];
    set.ambient_green = intensity * s.ambient_colour[1];
    set.ambient_blue = intensity * s.ambient_colour[2];
}

// ---- The light-set list ----------------------------------------------------------------

void invert_frame(Rect r, int16_t width) {
    // Inverting is its own undo: a second call with the same rectangle takes the frame away again.
    for (int16_t i = 0; i < width; ++i) {
        // The left and right sides leave out the corner pixels that the top and bottom already
        // cover; a pixel inverted twice would show no frame.
        const Rect sides[4] = {{r.top, r.left, int16_t(r.top + 1), r.right},
                               {int16_t(r.bottom - 1), r.left, r.bottom, r.right},
                               {int16_t(r.top + 1), r.left, int16_t(r.bottom - 1), int16_t(r.left + 1)},
                               {int16_t(r.top + 1), int16_t(r.right - 1), int16_t(r.bottom - 1), r.right}};
        for (const Rect& s : sides) InvertRect(&s);
        InsetRect(&r, 1, 1);
    }
}

// Draws one cell of the strip. The set's name is the cell's data, and its picture is looked up by
// that name in the library file at each drawing, so the list itself holds no pictures.
void light_set_ldef(int16_t message, bool selected, Rect* box, Point cell, int16_t, int16_t, Handle list_handle) {
    auto* list = reinterpret_cast<ListHandle>(list_handle);
    const Rect t = *box;
    const Rect inner{int16_t(t.top + 3), int16_t(t.left + 3), int16_t(t.bottom - 2), int16_t(t.right - 2)};
    // In a cell 70 wide the two-pixel frame takes columns 1 and 2 and columns 68 and 69, while the
    // art fills 3 to 67. Inverting the frame therefore never touches the picture.
    const Rect frame{int16_t(inner.top - 2), int16_t(inner.left - 2), int16_t(inner.bottom + 2), int16_t(inner.right + 2)};
    // Only the frame is inverted, so the same message both marks and unmarks a cell without
    // redrawing it.
    if (message == 3) {  // highlight
        invert_frame(frame, 2);
        return;
    }
    if (message != 1) return;  // draw
    EraseRect(&t);
    ForeColor(blackColor);
    MoveTo(t.left, int16_t(t.bottom - 1));
    LineTo(t.left, t.top);
    LineTo(int16_t(t.right - 1), t.top);
    // The strip is a single row, so the cell's number travels in the horizontal coordinate, as
    // draw_list_cell passes it.
    const std::string name = LGetCell(cell.h, list);
    if (name.empty()) {
        FillRect(&inner, &qd.gray);
    } else {
        Str255 pname{};
        pname[0] = uint8_t(std::min<size_t>(name.size(), 255));
        std::memcpy(pname + 1, name.data(), pname[0]);
        const Rect art{int16_t(t.top + 3), int16_t(t.left + 3), int16_t(t.top + 67), int16_t(t.left + 68)};
        const int16_t saved = CurResFile();
        // The one-file lookup searches just the current resource file. The library is made current
        // for that call and the earlier file put back directly after it.
        UseResFile(light_library().file);
        Handle pic = Get1NamedResource(litp_type, pname);
        UseResFile(saved);
        if (pic) {
            DrawPicture(reinterpret_cast<PicHandle>(pic), &art);
            // Released after each drawing, so that scrolling through a large library doesn't keep
            // its pictures in memory.
            ReleaseResource(pic);
        } else {
            FillRect(&art, &qd.gray);
        }
        const Rect text_area{int16_t(t.top + 67), int16_t(t.left + 3), int16_t(t.bottom - 2), int16_t(t.right - 2)};
        TextFont(3);
        TextSize(9);
        truncate_pstr_with_ellipsis(pname, int16_t(text_area.right - text_area.left - 3));
        FontInfo fi{};
        GetFontInfo(&fi);
        const int16_t width = StringWidth(pname);
        // Centres the name in its strip and sets its baseline so that descenders stay one pixel
        // above the bottom.
        MoveTo(int16_t(text_area.left + (text_area.right - text_area.left - width) / 2),
               int16_t(text_area.bottom - fi.descent - 1));
        DrawString(pname);
        // The port is shared with the rest of the dialog, so the system font and default size are
        // restored.
        TextFont(0);
        TextSize(0);
    }
    // The erase at the start also wiped the frame, so a selected cell must get it back after its
    // content.
    if (selected) invert_frame(frame, 2);
}

void draw_list_cell(ListRec* list, int16_t cell, const Rect& box, bool selected) {
    if (list_definition_proc proc = ldef_proc(list_def_id)) {
        Rect r = box;
        proc(1, selected, &r, Point{0, cell}, 0, 0, reinterpret_cast<Handle>(list));
    }
}

void show_set_name(dialog_state& s) {
    Str255 text;
    // Works on a copy because the truncation edits the string in place, and the library's own name
    // has to stay whole.
    std::memcpy(text, light_library().set_name, size_t(light_library().set_name[0]) + 1);
    SetPort(s.kit.dialog);
    const Rect box = dialog_item_box(s.kit.dialog, item_set_name);
    truncate_pstr_with_ellipsis(text, int16_t(box.right - box.left - 10));
    set_item_text(s.kit.dialog, item_set_name, text);
}

// load_light_set takes no argument: set_current_cell records the index and name in the library
// state first. On success the sliders follow the new settings and the selection moves to the new
// set's first light; on failure they stay as they were.
void load_current_set(dialog_state& s) {
    if (load_light_set()) {
        ambient_from_settings(s);
        select_light(s, first_light());
    }
}

// Makes a cell the library's current set, shows its name and loads its lights. This replaces the
// lights on the preview, so callers must mean to change sets.
void set_current_cell(dialog_state& s, int16_t index) {
    light_library_state& lib = light_library();
    lib.set_index = index;
    const std::string name = LGetCell(index, s.list);
    lib.set_name[0] = uint8_t(std::min<size_t>(name.size(), light_set_name_limit));
    std::memcpy(lib.set_name + 1, name.data(), lib.set_name[0]);
    show_set_name(s);
    load_current_set(s);
}

// The sort's order: true when a belongs after b, so the ids come out ascending.
bool id_after(const void* a, const void* b) { return *static_cast<const int16_t*>(a) > *static_cast<const int16_t*>(b); }

// Builds the strip from the library file anew, then selects and loads one set. A name, when given,
// takes precedence over index; saving passes the new name, while opening a library passes null and
// 0. With no library file the list comes out empty.
void build_light_set_list(dialog_state& s, ConstStr255Param name, int16_t index) {
    if (s.list) LDispose(s.list);
    s.list = nullptr;
    if (s.list_bar) DisposeControl(s.list_bar);
    s.list_bar = nullptr;
    set_ldef_proc(list_def_id, light_set_ldef);
    Rect view = dialog_item_box(s.kit.dialog, item_list);
    // The cells take the top 84 pixels of the item, and the scroll bar created at the end takes
    // what is left below them.
    view.bottom = int16_t(view.top + cell_height);
    s.list = LNewRow(&view, s.kit.dialog, cell_width, cell_height);
    s.list->draw_cell = draw_list_cell;
    // Drawing stays off while rows are added, and idle turns it on again when it finds
    // list_pending set.
    LSetDrawingMode(false, s.list);
    std::vector<int16_t> ids;
    const int16_t saved = CurResFile();
    if (light_library().file > 0) {
        UseResFile(light_library().file);
        // With loading off the Resource Manager hands out handles without reading the pictures, as
        // only ids and names are wanted here.
        SetResLoad(false);
        const int16_t n = Count1Resources(litp_type);
        // Resource indexes count from 1 and promise no order by id, so the ids are collected first
        // and sorted before any cell is made.
        for (int16_t i = 1; i <= n; ++i)
            if (Handle h = Get1IndResource(litp_type, i)) {
                int16_t id = 0;
                GetResInfo(h, &id, nullptr, nullptr);
                ids.push_back(id);
            }
        SetResLoad(true);
        if (!ids.empty()) sort_elements(ids.data(), int16_t(ids.size()), sizeof(int16_t), id_after);
        for (int16_t id : ids) {
            SetResLoad(false);
            Handle h = Get1Resource(litp_type, id);
            // Loading is switched back on after each lookup because the setting is global: left
            // off, later requests for resources would return empty handles.
            SetResLoad(true);
            Str255 cell_name{};
            if (h) GetResInfo(h, nullptr, nullptr, cell_name);
            // A row number past the end appends, so the cells keep the sorted order. A resource
            // that can't be fetched still gets a cell, with an empty name that is drawn grey.
            const int16_t row = LAddRow(1, 32767, s.list);
            LSetCell(cell_name + 1, cell_name[0], row, s.list);
        }
    }
    UseResFile(saved);
    const int16_t count = LCountRows(s.list);
    // An index past the end falls back to the last set: 9 in a library of 5 becomes 4. The inner
    // maximum keeps the upper bound at 0 for an empty list.
    int16_t current = std::clamp<int16_t>(index, 0, std::max<int16_t>(0, int16_t(count - 1)));
    if (name)
        for (int16_t i = 0; i < count; ++i) {
            const std::string c = LGetCell(i, s.list);
            if (c.size() == name[0] && std::memcmp(c.data(), name + 1, name[0]) == 0) current = i;
        }
    if (count > 0) {
        LSetSelect(true, current, s.list);
        LAutoScroll(s.list);
        set_current_cell(s, current);
    } else {
        // An empty library clears the current set but leaves the lights, ambient and exposure as
        // they are.
        light_library().set_index = 0;
        light_library().set_name[0] = 0;
        show_set_name(s);
    }
    Rect bar = dialog_item_box(s.kit.dialog, item_list);
    bar.top = view.bottom;
    // The bar counts first visible cells: 10 sets with 4 in view scroll from 0 to 6. When
    // everything fits, most is 0 and the bar is made inactive with part code 255.
    const auto most = int16_t(std::max<int32_t>(0, count - LVisibleRows(s.list)));
    s.list_bar = NewControl(s.kit.dialog, &bar, reinterpret_cast<const unsigned char*>(""), true, s.list->top_row, 0,
                            most, scrollBarProc, 0);
    if (s.list_bar && most == 0) HiliteControl(s.list_bar, 255);
    s.list_pending = true;
    InvalRect(&view);
}

void scroll_list_to(dialog_state& s, int32_t first) {
    // LScroll wants a distance, so the current first cell is subtracted: going to 5 from 2 scrolls
    // by 3. The bar is then set from the list's own top row and not from the requested one, which
    // keeps the two in step.
    LScroll(int16_t(std::clamp<int32_t>(first, 0, 32767) - s.list->top_row), s.list);
    if (s.list_bar) SetCtlValue(s.list_bar, s.list->top_row);
}

// A control's action procedure receives no context, so the dialog is handed to list_bar_step
// through this pointer, set only while the bar is tracked.
dialog_state* scrolling = nullptr;

// Arrows a cell at a time, the page parts by the cells shown.
void list_bar_step(ControlHandle, int16_t part) {
    if (!scrolling || !scrolling->list) return;
    const int16_t page = std::max<int16_t>(1, LVisibleRows(scrolling->list));
    const int16_t by = part == inUpButton ? -1 : part == inDownButton ? 1 : part == inPageUp ? int16_t(-page)
                     : part == inPageDown ? page : 0;
    scroll_list_to(*scrolling, scrolling->list->top_row + by);
}

// Returns true for every press inside the bar's rectangle, even one that hits no active part, so
// that list_click doesn't take it for a press on a cell.
bool list_bar_click(dialog_state& s, Point local) {
    ControlHandle c = nullptr;
    if (!s.list_bar || !PtInRect(local, &(*s.list_bar)->contrlRect)) return false;
    const int16_t part = FindControl(local, s.kit.dialog, &c);
    if (c != s.list_bar || !part) return true;
    scrolling = &s;
    // The thumb is tracked without an action procedure, and the list moves once when it is let go.
    // The other parts scroll through list_bar_step for as long as the button is held.
    if (part == inThumb) {
        TrackControl(c, local, nullptr);
        scroll_list_to(s, GetCtlValue(c));
    } else {
        TrackControl(c, local, list_bar_step);
    }
    scrolling = nullptr;
    return true;
}

void list_click(dialog_state& s) {
    SetPort(s.kit.dialog);
    if (list_bar_click(s, effect_dialog_press())) return;
    LClick(effect_dialog_press(), 0, s.list);
    const int16_t count = LCountRows(s.list);
    if (count == 0) return;
    int16_t selected = s.list->selected < 0 ? 0 : std::min<int16_t>(s.list->selected, int16_t(count - 1));
    // Pressing the set that is already current does nothing; loading it again would discard
    // changes made to its lights.
    if (selected != light_library().set_index) set_current_cell(s, selected);
}

// Each early return leaves the strip and the current set alone: a cancelled name, one over the
// length limit, or a failed store.
void save_light_set(dialog_state& s) {
    Str255 initial{}, name{};
    GetIndString(initial, 1, 6);
    if (!ask_short_name(name_dialog_id, initial, name)) return;
    if (name[0] > light_set_name_limit) return;
    if (!store_light_set(name)) return;
    // Rebuilding by name finds the new set wherever its id sorts, and makes it current.
    build_light_set_list(s, name, 0);
}

void open_library(dialog_state& s) {
    file_reply reply;
    int16_t volume = folder_remembered ? remembered_folder : 0;
    if (!open_or_new_file_dialog(library_file_type(library_kind_lighting), four_cc("QVST"), kLibraryCreator, &reply,
                                 &volume))
        return;
    // The folder is kept as soon as a file is chosen, even if the file is then refused, so the
    // next dialog starts there.
    remembered_folder = reply.volume;
    folder_remembered = true;
    if (!check_library_file_type(reply.name, reply.volume, library_kind_lighting, four_cc("QVST"))) return;
    if (!open_light_library(reply.name, reply.volume)) return;
    build_light_set_list(s, nullptr, 0);
}

// ---- Presses -----------------------------------------------------------------------------

bool in_box(Point p, Point c, int16_t lo, int16_t hi) {
    // The box includes its low side and excludes its high side: 3 and 4 cover 7 pixels, exactly
    // the target dot, and 2 and 3 cover the 5 of the handle's dot.
    return p.h >= c.h - lo && p.h < c.h + hi && p.v >= c.v - lo && p.v < c.v + hi;
}

// Turns a light toward the mouse. The offset from the target is scaled to length 1 and kept as the
// heading: a mouse 30 right and 40 below gives 0.6, 0.8. A mouse on the target itself has length
// 0, replaced by 1 to avoid dividing by it.
void aim(dialog_state& s, light_source* l, Point m) {
    float dx = float(m.h) - l->target_h, dy = float(m.v) - l->target_v;
    float len = std::sqrt(dx * dx + dy * dy);
    if (len == 0) len = 1;
    s.dir_x = dx / len;
    s.dir_y = dy / len;
    const float c = std::cos(of_fixed(s.values[s_elevation]));
    l->vx = c * s.dir_x;
    l->vy = c * s.dir_y;
}

// Follows the mouse while the button is held, and once more where it was let go.
template <typename Step>
void follow_mouse(Step step) {
    Point m{};
    while (StillDown()) {
        GetMouse(&m);
        step(m);
    }
    GetMouse(&m);
    step(m);
}

void drag_handle(dialog_state& s, light_source* l, Point press) {
    Point last = press;
    follow_mouse([&](Point m) {
        // Until the mouse leaves the point of the press the aim is not touched, so a plain click
        // on a handle selects its light without turning it.
        if (m == last || m == press) return;
        last = m;
        aim(s, l, m);
        draw_lighting_preview(s);
    });
}

// A press means one of three things, tried in this order: on a target dot it moves the light, on a
// handle's end it turns it, and elsewhere on the image it adds a light. The first light in the
// list that matches wins.
void press_preview(dialog_state& s) {
    SetPort(s.kit.dialog);
    const Point p = effect_dialog_press();
    place_all(s);
    for (light_source* l = first_light(); l; l = next_light(l)) {
        if (in_box(p, target_of(l), 3, 4)) {
            follow_mouse([&](Point m) {
                // The mouse may leave the image during the drag; the clamp keeps the light on it,
                // with x and y from 0 to just under 1.
                const int16_t v = std::clamp<int16_t>(m.v, s.image.top, int16_t(s.image.bottom - 1));
                const int16_t h = std::clamp<int16_t>(m.h, s.image.left, int16_t(s.image.right - 1));
                // Positions are stored as fractions of the image, so they fit a target of any
                // size: 50 pixels into an image 200 wide is 0.25.
                l->x = float(h - s.image.left) / float(s.image.right - s.image.left);
                l->y = float(v - s.image.top) / float(s.image.bottom - s.image.top);
                place_light(l, s.image);
                draw_lighting_preview(s);
            });
            select_light(s, l);
            return;
        }
        if (in_box(p, handle_end(l), 2, 3)) {
            drag_handle(s, l, p);
            select_light(s, l);
            return;
        }
    }
    if (!PtInRect(p, &s.image)) return;
    const float e = of_fixed(s.values[s_elevation]);
    const light_source* c = s.current;
    // A new light copies distance, spread, brightness and colour from the selected one, takes its
    // elevation from the slider and starts out pointing right.
    light_source* l = add_light(float(p.h - s.image.left) / float(s.image.right - s.image.left),
                                float(p.v - s.image.top) / float(s.image.bottom - s.image.top),
                                c ? c->distance : 2.0f, std::cos(e), 0.0f, std::sin(e),
                                c ? c->spread : float(M_PI / 2), c ? c->brightness : 1.0f,
                                c ? c->color : 0xFFFFFFu);
    if (!l) return;
    place_light(l, s.image);
    draw_lighting_preview(s);
    // The press that placed the light goes on as a drag of its handle, so one gesture both places
    // and aims it.
    drag_handle(s, l, p);
    select_light(s, l);
}

// Carries a slider's value to the selected light or the shared settings, then relights. It runs
// once tracking is over, so the preview doesn't change during the slide.
void slider_released(dialog_state& s, int16_t item) {
    light_source* l = s.current;
    switch (item) {
    case item_brightness:
        if (l) l->brightness = of_fixed(s.values[s_brightness]);
        break;
    case item_distance:
        if (l) l->distance = of_fixed(s.values[s_distance]);
        break;
    case item_spread:
        if (l) l->spread = of_fixed(s.values[s_spread]);
        break;
    case item_elevation:
        if (l) {
            const float e = of_fixed(s.values[s_elevation]);
            // The whole vector is rebuilt from the angle and the kept heading, so its length stays
            // 1: a sine of 0.6 leaves 0.8 to share between vx and vy.
            l->vz = std::sin(e);
            l->vx = std::cos(e) * s.dir_x;
            l->vy = std::cos(e) * s.dir_y;
        }
        break;
    case item_exposure: lighting().lighting_exposure = of_fixed(s.values[s_exposure]); break;
    case item_ambient: apply_ambient(s); break;
    default: return;
    }
    update_lighting_preview(s);
}

bool pick_colour(int16_t prompt, const RGBColor& in, RGBColor* out) {
    Str255 text{};
    GetIndString(text, 1, prompt);
    return GetColor(Point{-1, -1}, text, &in, out);
}

void item_hit(DialogPtr, int16_t item, void* context) {
    dialog_state& s = *static_cast<dialog_state*>(context);
    switch (item) {
    case item_preview: press_preview(s); return;
    case item_colour: {
        light_source* l = s.current;
        if (!l) return;
        // Multiplying by 257 spreads a byte over the full 16 bits, 255 becoming 65535, and
        // dividing by 257 on the way back returns the same byte when the colour isn't changed.
        const RGBColor in{uint16_t(((l->color >> 16) & 0xFF) * 257), uint16_t(((l->color >> 8) & 0xFF) * 257),
                          uint16_t((l->color & 0xFF) * 257)};
        RGBColor out{};
        if (!pick_colour(384, in, &out)) return;
        l->color = uint32_t(out.red / 257) << 16 | uint32_t(out.green / 257) << 8 | uint32_t(out.blue / 257);
        update_lighting_preview(s);
        draw_swatch(s.kit.dialog, item_colour, l->color);
        return;
    }
    case item_ambient_colour: {
        const RGBColor in{uint16_t(s.ambient_colour[0] * 65535), uint16_t(s.ambient_colour[1] * 65535),
                          uint16_t(s.ambient_colour[2] * 65535)};
        RGBColor out{};
        if (!pick_colour(383, in, &out)) return;
        s.ambient_colour[0] = out.red / 65535.0f;
        s.ambient_colour[1] = out.green / 65535.0f;
        s.ambient_colour[2] = out.blue / 65535.0f;
        // Must come before the update, which lights from the shared settings.
        apply_ambient(s);
        update_lighting_preview(s);
        draw_swatch(s.kit.dialog, item_ambient_colour, ambient_swatch(s));
        return;
    }
    case item_save: save_light_set(s); return;
    case item_open: open_library(s); return;
    case item_list: list_click(s); return;
    default:
        // Whatever else is pressed is offered to the sliders; false means there is nothing to
        // apply.
        if (track_effect_slider(&s.kit, item)) slider_released(s, item);
        return;
    }
}

bool key_down(DialogPtr, uint8_t ch, void* context) {
    dialog_state& s = *static_cast<dialog_state*>(context);
    // Backspace and forward delete both remove the selected light. They count as handled even when
    // no light is selected.
    if (ch != 8 && ch != 127) return false;
    if (s.current) {
        remove_light(s.current);
        // remove_light frees the record, so the pointer is dropped before another light is
        // selected. When none is left the sliders return to their defaults.
        s.current = nullptr;
        select_light(s, first_light());
    }
    return true;
}

void idle(DialogPtr, void* context) {
    dialog_state& s = *static_cast<dialog_state*>(context);
    if (s.list_pending && s.list) {
        // Cleared first, so the list is drawn here once per rebuild and by draw_item from then on.
        s.list_pending = false;
        LSetDrawingMode(true, s.list);
        LUpdate(s.list);
    }
    EventRecord e{};
    e.what = nullEvent;
    preview_set_cursor(&e);
}

void activated(DialogPtr, bool active, void* context) {
    dialog_state& s = *static_cast<dialog_state*>(context);
    if (s.list) LActivate(active, s.list);
}

void draw_item(DialogPtr d, int16_t item) {
    dialog_state* s = open_state;
    if (!s) return;
    switch (item) {
    case item_preview: draw_lighting_preview(*s); return;
    case item_colour: draw_swatch(d, item, s->current ? s->current->color : 0xFFFFFF); return;
    case item_ambient_colour: draw_swatch(d, item, ambient_swatch(*s)); return;
    case item_list:
        // A list still waiting for idle has its drawing off, so the update is left to idle.
        if (s->list && !s->list_pending) LUpdate(s->list);
        return;
    default: effect_kit_item_proc(d, item); return;
    }
}

// The target's shape fitted into the frame inset by the margin; the frame then hugs it.
void fit_preview(dialog_state& s) {
    DialogPtr d = s.kit.dialog;
    const Rect frame = dialog_item_box(d, item_preview);
    // A frame smaller than its two margins would give 0 or less; at least 1 pixel is kept for the
    // image.
    const int32_t avail_w = std::max(1, frame.right - frame.left - 2 * margin);
    const int32_t avail_h = std::max(1, frame.bottom - frame.top - 2 * margin);
    const int32_t w = s.rect.right - s.rect.left, h = s.rect.bottom - s.rect.top;
    int32_t pw = avail_w, ph = avail_h, left = frame.left + margin, top = frame.top + margin;
    // The longer side fills the space and the other is rounded in proportion, then centred. A 400
    // by 200 target in 200 by 150 gets ph = (200 * 200 + 200) / 400 = 100 and moves down 25. The
    // clamp to 1 keeps a very thin target visible.
    if (w > h) {
        ph = std::clamp<int32_t>((h * avail_w + w / 2) / w, 1, avail_h);
        top += (avail_h - ph) / 2;
    } else {
        pw = std::clamp<int32_t>((w * avail_h + h / 2) / h, 1, avail_w);
        left += (avail_w - pw) / 2;
    }
    s.pw = int16_t(pw);
    s.ph = int16_t(ph);
    s.image = Rect{int16_t(top), int16_t(left), int16_t(top + ph), int16_t(left + pw)};
    Rect grown = s.image;
    InsetRect(&grown, -margin, -margin);
    // The item takes the image plus its margins as its new box, which draw_lighting_preview reads
    // back to know what to erase. The drawing procedure is installed here too, so the preview
    // isn't among the user items set up in lighting_dialog.
    SetDItem(d, item_preview, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(draw_item)), &grown);
}

bool add_sliders(dialog_state& s) {
    struct spec {
        int16_t item, label;
        Fixed lo, hi, step;
        void (*readout)(Fixed, unsigned char*);
        int index;
    };
    // Limits and steps are in 1/65536: 0x20000 is 2.0, 6554 is 0.1 and 655 about 0.01. Elevation
    // starts near one degree and spread at 0.01 radian, because prepare_light divides by the
    // lamp's height and by 1 minus the cosine of the spread.
    const spec specs[] = {{item_brightness, 41, 0, 0x20000, 512, decimal_readout, s_brightness},
                          {item_distance, 42, 6554, 655360, 6554, decimal_readout, s_distance},
                          {item_elevation, 43, 1144, half_pi_fixed, 655, slider_readout_degrees, s_elevation},
                          {item_spread, 44, 655, pi_fixed, 655, slider_readout_degrees, s_spread},
                          {item_ambient, 45, 0, 0x10000, 655, decimal_readout, s_ambient},
                          {item_exposure, 46, 0, 0x20000, 655, decimal_readout, s_exposure}};
    for (const spec& sp : specs) measure_slider_label(2, sp.label, slider_label_font, slider_label_size);
    for (const spec& sp : specs)
        if (!add_effect_slider(&s.kit, sp.item, sp.label, sp.lo, sp.hi, &s.values[sp.index], nullptr, sp.readout,
                               sp.step, 1))
            return false;
    return true;
}

}  // namespace

// Runs the dialog and returns true when it was confirmed. The target is only read here; the chosen
// lights and settings stay in the shared lighting state for whoever applies them.
bool lighting_dialog(picture* target, const Rect& rect, bool blend) {
    dialog_state s;
    s.target = target;
    s.rect = rect;
    s.blend = blend;
    effect_area area;
    area.target = target;
    area.rect = rect;
    if (!open_effect_dialog_kit(&s.kit, dialog_id, area)) {
        message_alert(out_of_memory);
        return false;
    }
    DialogPtr d = s.kit.dialog;
    // Set before the drawing procedures are installed, as draw_item draws nothing without it.
    open_state = &s;
    for (int16_t item : {item_colour, item_ambient_colour, item_list}) effect_dialog_user_item(d, item, draw_item);
    fit_preview(s);
    s.source = new_pixmap_32(s.ph, s.pw);
    s.result = s.source ? new_pixmap_32(s.ph, s.pw) : nullptr;
    const bool made = s.result && add_sliders(s);
    // A failed pixmap or slider ends here. Sliders may have been added in part, so just the ones
    // counted in the kit are disposed of.
    if (!made) {
        dispose_pixmap_32(&s.source);
        dispose_pixmap_32(&s.result);
        for (int16_t i = 0; i < s.kit.slider_count; ++i) dispose_dialog_slider(s.kit.sliders[i]);
        s.kit.slider_count = 0;
        DisposeDialog(d);
        open_state = nullptr;
        message_alert(out_of_memory);
        return false;
    }
    HideDItem(d, item_hidden);
    sample_lighting_preview(s);
    // The library's current set replaces the lights of the last run.
    free_lights();
    ambient_from_settings(s);
    // No lights are left at this point, so this puts the sliders at their defaults. Building the
    // list then loads the current set over them, if the library has one.
    select_light(s, first_light());
    build_light_set_list(s, nullptr, light_library().set_index);
    effect_dialog_calls calls;
    calls.item_hit = item_hit;
    calls.key = key_down;
    calls.idle_cursor = idle;
    calls.activated = activated;
    calls.context = &s;
    const bool ok = run_effect_dialog_kit(&s.kit, calls);
    if (s.list) LDispose(s.list);
    s.list = nullptr;
    s.list_bar = nullptr;  // gone with the dialog's controls
    dispose_pixmap_32(&s.source);
    dispose_pixmap_32(&s.result);
    open_state = nullptr;
    if (ok) {
        adjust_menus();
        DrawMenuBar();
    }
    return ok;
}
