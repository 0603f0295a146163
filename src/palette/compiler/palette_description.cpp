#include "palette/compiler/palette_description.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "palette/compiler/palette_documents.h"
#include "palette/dialog_slider.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/runtime/palette_tables.h"
#include "palette/runtime/soft_shading.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/fixmath.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "script/text_args.h"
#include "ui/alerts.h"
#include "palette/runtime/palette_popups.h"
#include "ui/dialog_popups.h"

namespace {

palette_compiler_state compiler;

// The values one note gathers before its object is built.
struct note_values {
    described_object what;
    bool number_given = false;
    int rect_flag = -1;  // R 1, NR 0
    bool builds = true;
    bool ur = false;     // UR: the kind follows from the open groups
    int16_t hilite = -1;
    bool hilite_given = false;
    uint32_t hicolor = 0;
    bool hicolor_given = false;
    bool draw_shadow = false;
    bool tinted = false;
    uint32_t extra_flags = 0;  // FB, FD, PT, SCROLLBARR
    int16_t instance = -1;
    bool instance_given = false;
    int instance_kind = 0;  // the kind the instance keyword binds
    bool slider_values = false;
    Fixed minimum = 0, maximum = 0, step = 0;
    int16_t menu = 0;
    bool menu_given = false;
    int16_t ns_states = 0, ns_vertical = -1, ns_horizontal = -1;
    bool ns_states_given = false, ns_vertical_given = false, ns_horizontal_given = false;
    bool mb_offset = false, mb_pitch = false, mb_headings = false;
    int16_t bar_offset = 0, bar_pitch = 0, heading_count = 0, headings[5]{};
    int16_t dependency = 0, dependency_number = 0;
};

bool fail(const char* text) {
    compiler_note_error(text);
    return false;
}

bool read_number(char** cursor, int16_t* out, const char* missing) {
    skip_blanks(cursor);
    if (!parse_short(cursor, out)) return fail(missing);
    return true;
}

// A 16.16 value x 65536 + 0.5, truncated; what 16.16 cannot hold is refused.
bool read_fixed(char** cursor, Fixed* out, const char* missing) {
    skip_blanks(cursor);
    double v = 0;
    char* before = *cursor;
    if (!parse_float(cursor, &v) || *cursor == before) return fail(missing);
    const double scaled = std::trunc(v * 65536.0 + 0.5);
    if (!(scaled >= -2147483648.0 && scaled <= 2147483647.0)) return fail("slider value out of range");
    *out = Fixed(scaled);
    return true;
}

bool instance_in(int16_t n, int lo, int hi, const char* message) {
    if (n < lo || n > hi) return fail(message);
    return true;
}

bool layer_is_group(const cruiser* layer) { return layer->type == cruiser_group; }

Handle layer_pixels(cruiser* layer) {
    if (layer->type != cruiser_picture) return nullptr;
    return quick_pic_from_picture(as_picture(layer));
}

Handle white_picture(const Rect& r) {
    const int16_t rows = int16_t(r.bottom - r.top), columns = int16_t(r.right - r.left);
    Handle h = rows > 0 && columns > 0 ? new_quick_pic(rows, columns) : nullptr;
    if (h)
        for (int32_t i = 0; i < int32_t(rows) * columns; ++i) quick_pic_pixels(h)[i] = 0x00FFFFFF;
    return h;
}

void take_in(Rect* extent, const Rect& r) { UnionRect(extent, &r, extent); }

void take_in_shadow(palette_object* o) {
    const interface_settings& s = interface_resources().settings;
    Rect shadow;
    moved_rect_bounds(&o->rect, s.shadow_dh, s.shadow_dv, s.shadow_width, &shadow);
    take_in(&o->extent, shadow);
}

void free_handle(Handle& h) {
    if (h && HomeResFile(h) == -1) DisposeHandle(h);
    h = nullptr;
}

// The registry entry of an object's instance; null for kinds without one or out of range.
palette_object** registry_entry(const palette_object* o) {
    int size = 0;
    palette_object** table = kind_registry(o->kind, &size);
    return table && o->instance >= 0 && o->instance < size ? &table[o->instance] : nullptr;
}

// Quickdraw rects, scroll bars and narrow sliders are registered by the start-up build.
void register_compiled(palette_object* o) {
    if (o->kind == 20 || o->kind == 21 || o->kind == 22) return;
    if (palette_object** entry = registry_entry(o)) *entry = o;
}

palette_object* find_object(int16_t number) {
    for (palette_object* o : compiler_objects())
        if (o->number == number) return o;
    return nullptr;
}

// A pending part of the object numbered like it, taken out of the list.
bool take_pending(int16_t type, int16_t number, pending_dependency* out) {
    auto& p = compiler.pending;
    for (auto it = p.begin(); it != p.end(); ++it)
        if (it->type == type && it->number == number) {
            *out = *it;
            p.erase(it);
            return true;
        }
    return false;
}

bool needs_group(palette_object* o) {
    radio_group* g = compiler.group;
    if (!g) return fail("missing radio button containing group");
    if (g->first_object == -1) g->first_object = o->number;
    if (o->kind == 24 && o->number == g->first_object) g->inset = 0x8000;
    ++g->button_count;
    o->choice = int16_t(o->number - g->first_object);
    o->group = g;
    return true;
}

// The face and shadow of a push button from the standard pieces, as the builder paints them.
bool push_button_pictures(palette_object* o) {
    interface_resources_state& ir = interface_resources();
    if (!ir.face_left || !ir.face_right || !ir.face_middle) return fail("standard button pieces haven't been loaded");
    const int16_t rows = int16_t(o->rect.bottom - o->rect.top), columns = int16_t(o->rect.right - o->rect.left);
    if (rows != compiler.standard_button_height || columns < ir.left_width + ir.right_width)
        return fail("standard button height mismatch");
    Handle face = new_quick_pic(rows, columns);
    if (!face) return fail("not enough memory for push button pic");
    Handle shadow = new_quick_pic8(int16_t(rows + 8), int16_t(columns + 8));
    if (!shadow) {
        DisposeHandle(face);
        return fail("not enough memory for push button shadow pic");
    }
    build_standard_button_face(face);
    if (ir.shadow_left && ir.shadow_right && ir.shadow_middle) build_standard_button_shadow(shadow);
    o->pictures[0] = face;
    o->pictures[1] = shadow;
    o->picture_ids[0] = o->picture_ids[1] = -1;
    o->up = 1;
    o->rect3 = o->rect;
    InsetRect(&o->rect3, -4, -4);
    OffsetRect(&o->rect3, 2, 2);
    take_in(&o->extent, o->rect3);
    return true;
}

// What a piece keyword does: the layer's pixels or coverage become a standard piece.
bool standard_piece(const char* word, cruiser* layer) {
    interface_resources_state& ir = interface_resources();
    const bool shadow = word[2] == 'S';
    const bool narrow = std::strcmp(word, "NSLDR") == 0;
    const int16_t rows = int16_t(layer->bounds.bottom - layer->bounds.top);
    const int16_t columns = int16_t(layer->bounds.right - layer->bounds.left);
    if (!narrow) {
        const int16_t height = shadow ? int16_t(rows - 8) : rows;
        if (compiler.standard_button_height == 0) compiler.standard_button_height = height;
        else if (height != compiler.standard_button_height) return fail("standard button height mismatch");
    }
    if (layer->type != cruiser_picture) return fail("not enough memory for pic");
    Handle h = shadow ? quick_pic8_from_picture_mask(as_picture(layer)) : quick_pic_from_picture(as_picture(layer));
    if (!h) return fail(shadow ? "not enough memory for pic8" : "not enough memory for pic");
    Handle* slot = nullptr;
    const char piece = narrow ? 'N' : word[shadow ? 3 : 2];
    if (narrow) {
        slot = &ir.narrow_thumb;
        ir.thumb_height = rows;
        ir.thumb_width = columns;
    } else if (!shadow) {
        slot = piece == 'L' ? &ir.face_left : piece == 'R' ? &ir.face_right : &ir.face_middle;
        if (piece == 'L') ir.left_width = columns, ir.left_height = rows;
        if (piece == 'R') ir.right_width = columns;
    } else {
        slot = piece == 'L' ? &ir.shadow_left : piece == 'R' ? &ir.shadow_right : &ir.shadow_middle;
        if (piece == 'L') ir.shadow_left_width = columns;
        if (piece == 'R') ir.shadow_right_width = columns;
    }
    if (*slot) DisposeHandle(*slot);
    *slot = h;
    save_standard_button_pieces();
    return true;
}

bool icon_list(cruiser* layer) {
    std::string name(reinterpret_cast<const char*>(layer->name + 1), layer->name[0]);
    size_t dot = name.find('.');
    if (dot != std::string::npos && dot + 1 >= name.size()) dot = std::string::npos;
    palette_record* p = find_palette_by_name(name.substr(0, dot));
    if (!p) return fail("palette for icon list not yet loaded");
    palette_state* s = nullptr;
    if (dot != std::string::npos) {
        s = find_state_by_name(p, name.substr(dot + 1));
        if (!s) return fail("state not found for icon list");
    }
    compiler.palette = p;
    compiler.state = s;
    return true;
}

// DR # STATE # FRONT # MAXROWS # PITCH # [options]
bool drawer_keyword(char** cursor) {
    static const char* syntax =
        "syntax: DR # STATE # FRONT # MAXROWS # PITCH # [TITLED #] [TEAROFF] [LIBRARY #] [LIBRARYL #] [LIBRARYW #] "
        "[POPUPW #]";
    drawer_description d;
    d.library_left = compiler.library_left;
    d.library_width = compiler.library_width;
    d.popup_width = compiler.popup_width;
    if (!read_number(cursor, &d.number, syntax)) return false;
    struct fixed_part {
        const char* word;
        int16_t* value;
        const char* missing;
    } parts[] = {{"STATE", &d.state, "state number expected"},
                 {"FRONT", &d.front, "number on front expected"},
                 {"MAXROWS", &d.maximum_rows, "max rows expected"},
                 {"PITCH", &d.pitch, "icon pitch expected"}};
    char word[64];
    for (const fixed_part& p : parts) {
        skip_blanks(cursor);
        if (!parse_word(cursor, word, true) || std::strcmp(word, p.word) != 0) return fail(syntax);
        if (!read_number(cursor, p.value, p.missing)) return false;
    }
    for (;;) {
        skip_blanks(cursor);
        if (**cursor == 0) break;
        if (!parse_word(cursor, word, true)) return fail("illegal identifier in drawer definition");
        if (!std::strcmp(word, "TITLED")) {
            d.titled = true;
            if (!read_number(cursor, &d.title, "title id expected")) return false;
        } else if (!std::strcmp(word, "TEAROFF")) {
            d.tear_off = true;
        } else if (!std::strcmp(word, "LIBRARY")) {
            d.has_library = true;
            if (!read_number(cursor, &d.library, "library id expected")) return false;
        } else if (!std::strcmp(word, "LIBRARYL")) {
            if (!read_number(cursor, &d.library_left, "library left expected")) return false;
        } else if (!std::strcmp(word, "LIBRARYW")) {
            if (!read_number(cursor, &d.library_width, "library width expected")) return false;
        } else if (!std::strcmp(word, "POPUPW")) {
            if (!read_number(cursor, &d.popup_width, "popup width expected")) return false;
        } else {
            return fail("illegal identifier in drawer definition");
        }
    }
    return new_drawer_record(d) != nullptr;
}

enum class step { next, end, stop };

// One keyword of a note; `stop` after an error or a keyword that ends the note.
step keyword(const char* w, char** cursor, note_values& v, cruiser* layer) {
    auto is = [&](const char* k) { return std::strcmp(w, k) == 0; };
    auto kind = [&](int k) {
        v.what.kind = k;
        v.builds = true;
        return step::next;
    };
    auto flag_word = [&](bool ok) { return ok ? step::next : step::stop; };
    const bool group = layer_is_group(layer);
    switch (w[0]) {
    case 'A':
        if (is("A")) return v.what.blank = true, step::next;
        break;
    case 'B':
        if (is("BG")) {
            compiler.button_group = true;
            compiler.button_instance = -1;
            compiler.group_button = nullptr;
            v.builds = false;
            return step::next;
        }
        if (is("BI")) {
            int16_t n;
            if (!read_number(cursor, &n, "button ID expected")) return step::stop;
            if (!instance_in(n, 0, 36, "2 state button instance number out of range")) return step::stop;
            compiler.button_instance = n;
            return step::next;
        }
        if (is("BS")) {
            if (!read_number(cursor, &v.dependency_number, "object number expected")) return step::stop;
            return v.dependency = 10, step::next;
        }
        break;
    case 'C':
        if (is("CP")) {
            if (!read_number(cursor, &v.instance, "compute proc number expected")) return step::stop;
            if (!instance_in(v.instance, 0, 27, "masked rectangular program object instance number out of range"))
                return step::stop;
            v.instance_kind = 7;
            return v.instance_given = true, step::next;
        }
        break;
    case 'D':
        if (is("DI")) return kind(16);
        if (is("DO")) return kind(10);
        if (is("DR")) {
            v.builds = false;
            return drawer_keyword(cursor) ? step::next : step::stop;
        }
        if (is("DRAWSHADOW")) return v.draw_shadow = true, step::next;
        if (is("DS")) return step::next;
        break;
    case 'F':
        if (is("F")) return flag_word(!group || fail("group can't be flat color"));
        if (is("FB")) return v.extra_flags |= 0x04000000, step::next;
        if (is("FD")) return v.extra_flags |= 0x02000000, step::next;
        break;
    case 'H':
        if (is("HD")) return kind(5);
        if (is("HILITE")) {
            if (v.hilite_given) return fail("hilite set number multiply defined"), step::stop;
            if (!read_number(cursor, &v.hilite, "hilite set number expected")) return step::stop;
            return v.hilite_given = true, step::next;
        }
        if (is("HICOLOR")) {
            if (v.hicolor_given) return fail("hilite color multiply defined"), step::stop;
            int16_t r, g, b;
            if (!read_number(cursor, &r, "hilite color red component expected") ||
                !read_number(cursor, &g, "hilite color green component expected") ||
                !read_number(cursor, &b, "hilite color blue component expected"))
                return step::stop;
            v.hicolor = (uint32_t(uint8_t(r)) << 16) | (uint32_t(uint8_t(g)) << 8) | uint8_t(b);
            return v.hicolor_given = true, step::next;
        }
        break;
    case 'I':
        if (is("I")) {
            if (!read_number(cursor, &v.what.number, "object number expected")) return step::stop;
            v.number_given = true;
            v.builds = false;
            return step::next;
        }
        if (is("IG")) {
            char word[64];
            skip_blanks(cursor);
            if (!parse_word(cursor, word, true) || (std::strcmp(word, "SE") && std::strcmp(word, "SH")))
                return fail("SE or SH expected after IG"), step::stop;
            v.builds = false;
            return step::next;
        }
        if (is("IL")) {
            v.builds = false;
            return icon_list(layer) ? step::next : step::stop;
        }
        if (is("IN")) {
            if (!read_number(cursor, &v.dependency_number, "object number expected")) return step::stop;
            return v.dependency = 2, step::next;
        }
        break;
    case 'L':
        if (is("LS")) return kind(15);
        if (is("LIBRARYL"))
            return flag_word(read_number(cursor, &compiler.library_left, "default library left expected"));
        if (is("LIBRARYW"))
            return flag_word(read_number(cursor, &compiler.library_width, "default library width expected"));
        return step::next;  // other L words are passed over
    case 'M':
        if (is("M")) return kind(1);
        if (is("MB")) return kind(17);
        if (is("MENUBAR")) return kind(26);
        if (is("MI") || is("MBI")) {
            const bool mini = is("MBI");
            if (!read_number(cursor, &v.instance, mini ? "mini button ID expected" : "masked object ID expected"))
                return step::stop;
            if (!instance_in(v.instance, 0, mini ? 20 : 6,
                             mini ? "mini button instance number out of range"
                                  : "masked 24 bit object instance number out of range"))
                return step::stop;
            v.instance_kind = mini ? 17 : 1;
            return v.instance_given = true, step::next;
        }
        if (is("MBOFFSET") || is("MBPITCH")) {
            const bool offset = is("MBOFFSET");
            if (v.what.kind != 26)
                return fail(offset ? "mboffset keyword found outside menubar definition"
                                   : "mbpitch keyword found outside menubar definition"),
                       step::stop;
            if (!read_number(cursor, offset ? &v.bar_offset : &v.bar_pitch,
                             offset ? "menu bar offset expected" : "menu bar pitch expected"))
                return step::stop;
            (offset ? v.mb_offset : v.mb_pitch) = true;
            return step::next;
        }
        if (is("MBHEADINGS")) {
            if (v.what.kind != 26) return fail("mbheadings keyword found outside menubar definition"), step::stop;
            if (!read_number(cursor, &v.heading_count, "menu bar headings expected")) return step::stop;
            if (v.heading_count < 1 || v.heading_count > 5) return fail("too many/few menu bar headings"), step::stop;
            for (int i = 0; i < v.heading_count; ++i)
                if (!read_number(cursor, &v.headings[i], "menu bar headings menu number expected")) return step::stop;
            v.mb_headings = true;
            return step::next;
        }
        break;
    case 'N':
        if (is("NR")) {
            if (v.rect_flag != -1) return fail("multiple r/nr commands present"), step::stop;
            if (group) return fail("group can't be an object"), step::stop;
            v.rect_flag = 0;
            return step::next;
        }
        if (is("NARROWSLIDER")) return kind(22);
        if (is("NSI")) {
            if (!read_number(cursor, &v.instance, "narrow slider index expected")) return step::stop;
            if (!instance_in(v.instance, 0, 11, "narrow slider object instance number out of range")) return step::stop;
            v.instance_kind = 22;
            return v.instance_given = true, step::next;
        }
        if (is("NSNSTATES")) {
            if (!read_number(cursor, &v.ns_states, "number of states expected")) return step::stop;
            return v.ns_states_given = true, step::next;
        }
        if (is("NSHIVERT") || is("NSHIHORZ")) {
            const bool vertical = is("NSHIVERT");
            bool& given = vertical ? v.ns_vertical_given : v.ns_horizontal_given;
            if (given)
                return fail(vertical ? "vertical hilite set number multiply defined"
                                     : "horizontal hilite set number multiply defined"),
                       step::stop;
            if (!read_number(cursor, vertical ? &v.ns_vertical : &v.ns_horizontal,
                             vertical ? "vertical hilite set number expected" : "horizontal hilite set number expected"))
                return step::stop;
            return given = true, step::next;
        }
        if (is("NSLDR")) return standard_piece(w, layer), step::stop;
        break;
    case 'O':
        if (is("O")) {
            if (v.number_given) return fail("object number multiply defined"), step::stop;
            if (!read_number(cursor, &v.what.number, "object number expected")) return step::stop;
            return v.number_given = true, step::next;
        }
        if (is("ON")) return v.what.on_picture = 1, step::next;
        if (is("OFF")) return v.what.on_picture = 0, step::next;
        break;
    case 'P':
        if (is("PN") || is("PO")) {
            v.what.form = is("PO") ? 1 : 0;
            return kind(9);
        }
        if (is("PBI")) {
            if (!read_number(cursor, &v.instance, "object number expected")) return step::stop;
            if (!instance_in(v.instance, 0, 52, "push button instance number out of range")) return step::stop;
            v.instance_kind = 12;
            return v.instance_given = true, step::next;
        }
        if (is("PBT")) return v.tinted = true, step::next;
        if (is("PE")) {
            if (!read_number(cursor, &v.dependency_number, "object number expected")) return step::stop;
            return v.dependency = 5, step::next;
        }
        if (is("PM")) {
            if (!read_number(cursor, &v.menu, "object number expected")) return step::stop;
            return v.menu_given = true, step::next;
        }
        if (is("POPUPW"))
            return flag_word(read_number(cursor, &compiler.popup_width, "default drawer popup width expected"));
        if (is("PSP")) {
            if (!read_number(cursor, &v.instance, "object number expected")) return step::stop;
            if (!instance_in(v.instance, -1, 22, "popup instance number out of range")) return step::stop;
            v.instance_kind = 9;
            return v.instance_given = true, step::next;
        }
        if (is("PT")) return v.extra_flags |= 0x00100000, step::next;
        break;
    case 'Q':
        if (is("QCB")) return kind(23);
        if (is("QRB")) return kind(24);
        if (is("QDR")) return kind(20);
        if (is("QCI") || is("QDI")) {
            const bool check = is("QCI");
            if (!read_number(cursor, &v.instance, "object number expected")) return step::stop;
            if (!instance_in(v.instance, 0, check ? 21 : 5,
                             check ? "check box object instance number out of range"
                                   : "quickdraw rect object instance number out of range"))
                return step::stop;
            v.instance_kind = check ? 23 : 20;
            return v.instance_given = true, step::next;
        }
        return step::next;  // other Q words are passed over
    case 'R':
        if (is("R")) {
            if (v.rect_flag != -1) return fail("multiple r/nr commands present"), step::stop;
            if (group) return fail("group can't be an object"), step::stop;
            v.rect_flag = 1;
            return step::next;
        }
        if (is("RB")) {
            char word[64];
            skip_blanks(cursor);
            int16_t n;
            if (!parse_word(cursor, word, true) || std::strcmp(word, "RCP")) return fail("Syntax: RB RCP #"), step::stop;
            if (!read_number(cursor, &n, "radio button change proc expected")) return step::stop;
            if (!instance_in(n, 0, 44, "radio button group instance number out of range")) return step::stop;
            char* at = *cursor;
            skip_blanks(&at);
            bool tear_off = false;
            if (parse_word(&at, word, true) && !std::strcmp(word, "TEAR_OFF")) {
                tear_off = true;
                *cursor = at;
            }
            v.builds = false;
            return new_radio_group(n, tear_off) ? step::next : step::stop;
        }
        if (is("RF")) return kind(18);
        if (is("RP")) return kind(19);
        if (is("RRP")) return step::next;
        if (is("RS") || is("RE") || is("RO")) {
            if (!read_number(cursor, &v.dependency_number, "object number expected")) return step::stop;
            v.dependency = is("RS") ? 1 : is("RO") ? 3 : 4;
            return step::next;
        }
        break;
    case 'S':
        if (is("S")) return kind(3);
        if (is("SL")) return kind(8);
        if (is("SPB")) return kind(12);
        if (is("SCROLLBAR")) return kind(21);
        if (is("SCROLLBARI")) {
            if (!read_number(cursor, &v.instance, "scroll bar index expected")) return step::stop;
            if (!instance_in(v.instance, 0, 5, "scroll bar object instance number out of range")) return step::stop;
            v.instance_kind = 21;
            return v.instance_given = true, step::next;
        }
        if (is("SCROLLBARR")) return v.extra_flags |= 0x00800000, step::next;
        if (is("SI")) {
            if (!read_fixed(cursor, &v.minimum, "slider info: min value expected") ||
                !read_fixed(cursor, &v.maximum, "slider info: max value expected") ||
                !read_fixed(cursor, &v.step, "slider info: step value expected") ||
                !read_number(cursor, &v.instance, "slider id expected"))
                return step::stop;
            if (!instance_in(v.instance, 0, 55, "slider instance number out of range")) return step::stop;
            v.slider_values = true;
            v.instance_kind = 8;
            return v.instance_given = true, step::next;
        }
        if (is("SEL") || is("SB") || is("ST") || is("SR")) {
            if (!read_number(cursor, &v.dependency_number, "object number expected")) return step::stop;
            v.dependency = is("SEL") ? 6 : is("SB") ? 7 : is("ST") ? 8 : 9;
            return step::next;
        }
        if (is("SBL") || is("SBR") || is("SBM") || is("SBSL") || is("SBSR") || is("SBSM"))
            return standard_piece(w, layer), step::stop;
        break;
    case 'T':
        if (is("TX") || is("TM")) {
            v.what.form = is("TM") ? 1 : 0;
            return kind(11);
        }
        if (is("TS")) return kind(14);
        if (is("TI")) {
            if (!read_number(cursor, &v.instance, "text ID expected")) return step::stop;
            if (!instance_in(v.instance, 0, 73, "text instance number out of range")) return step::stop;
            v.instance_kind = 11;
            return v.instance_given = true, step::next;
        }
        break;
    case 'U':
        if (is("UR")) {
            v.ur = true;
            return kind(7);
        }
        break;
    case 'V':
        if (is("VD")) return kind(4);
        if (is("VR")) return kind(13);
        break;
    default: break;
    }
    fail("command not recognized");
    return step::stop;
}

// The settings of the note put on the object it built, and its registration.
void finish_object(palette_object* o, const note_values& v) {
    if (v.instance_given && v.instance_kind == o->kind) o->instance = v.instance;
    if (v.slider_values && o->kind == 8) {
        o->minimum = v.minimum;
        o->maximum = v.maximum;
        o->step = v.step;
    }
    if (v.hicolor_given) {
        if (o->kind == 11) o->colour = v.hicolor;
        if (o->kind == 18) o->second_colour = v.hicolor;
    }
    if (o->kind == 1 || o->kind == 6) o->flags |= v.extra_flags & 0x04000000;
    if (o->kind == 7) o->flags |= v.extra_flags & 0x02000000;
    if (o->kind == 6) o->flags |= v.extra_flags & 0x00100000;
    if (o->kind == 20) o->flags |= v.extra_flags & 0x00800000;
    if (o->kind == 12 && v.tinted) {
        o->tinted = 1;
        Rect all{0, 0, quick_pic_rows(o->pictures[0]), quick_pic_columns(o->pictures[0])};
        quick_pic_tint_rect(o->pictures[0], &all, interface_resources().settings.highlight_colour, 0x2000);
    }
    if (o->kind == 22) {
        if (v.ns_states_given) o->state_count = v.ns_states;
        if (v.ns_vertical_given) o->hilite_vertical = v.ns_vertical;
        if (v.ns_horizontal_given) o->hilite_horizontal = v.ns_horizontal;
    }
    if (o->kind == 9 && v.menu_given) {
        if (MenuHandle m = GetMenu(v.menu)) InsertMenu(m, -1);
        std::memcpy(o->popup + 32, &v.menu, 2);
    }
    if (o->kind == 26) {
        o->bar_offset = v.bar_offset;
        o->bar_pitch = v.bar_pitch;
        o->heading_count = v.heading_count;
        std::copy(v.headings, v.headings + 5, o->headings);
        o->bar_words[0] = 0x00FFFFFF;
        o->bar_words[1] = 0;
    }
    if (o->kind == 9 && !install_palette_popup(o)) {
        ++palette_build_counts_now().unbound_popups;
        return;
    }
    register_compiled(o);
    if (v.hilite_given) o->hilite_set = v.hilite;
    if (v.rect_flag == 1) o->flags |= object_clickable;
    if (v.draw_shadow) o->flags |= object_under_layer;
}

void end_of_note(note_values& v, cruiser* layer) {
    if (!v.builds) return;
    // A part names its object by the number it reads.
    if (v.dependency && !v.number_given) {
        v.what.number = v.dependency_number;
        v.number_given = true;
    }
    if (!v.number_given) return void(fail("missing object number"));
    if (v.rect_flag == -1) return void(fail("either r or nr must be present"));
    if (v.dependency) return void(add_object_dependency(v.dependency, v.dependency_number, layer, v.what.on_picture == 1));
    if (v.ur) {
        if (compiler.button_group) v.what.kind = 6;
        else if (compiler.group) v.what.kind = 2;
        else if (!v.what.blank) return void(fail("unknown rectangular object"));
    }
    if (v.what.kind == 0) return void(fail("command not recognized"));
    if (compiler.group && v.what.kind != 2 && v.what.kind != 24)
        return void(fail("radio button icon must be unmasked rectangle"));
    if (compiler.button_group && compiler.group_button && compiler.group_button->number == v.what.number) {
        palette_object* b = compiler.group_button;
        const int slot = v.what.on_picture == 1 ? 1 : 0;
        Handle h = layer_pixels(layer);
        if (!h) return void(fail("not enough memory for pic"));
        free_handle(b->pictures[slot]);
        b->pictures[slot] = h;
        return;
    }
    v.what.flags = 0;
    palette_object* o = build_described_object(v.what, layer);
    if (!o) return;
    if (o->kind == 6) {
        o->instance = compiler.button_instance;
        compiler.group_button = o;
    }
    finish_object(o, v);
}

}  // namespace

palette_compiler_state& palette_compiler() { return compiler; }

bool note_as_text(const cruiser* node, char* out) {
    if (!node->note || node->note[0] == 0) return false;
    const int n = node->note[0];
    for (int i = 0; i < n; ++i) {
        const uint8_t c = node->note[1 + i];
        out[i] = c <= 32 || c >= 127 ? ' ' : char(c);
    }
    out[n] = 0;
    return true;
}

void reset_palette_compiler_build() {
    for (pending_dependency& p : compiler.pending) {
        free_handle(p.picture);
        free_handle(p.on_picture);
    }
    const int notes = compiler.note_errors, headers = compiler.header_errors;
    compiler = palette_compiler_state{};
    compiler.note_errors = notes;
    compiler.header_errors = headers;
}

void compiler_note_error(const char* text) {
    ++compiler.note_errors;
    compiler_message(text);
}

void compiler_header_error(const char* text) {
    ++compiler.header_errors;
    compiler_message(text);
}

std::vector<palette_object*>& compiler_objects() {
    return compiler.state ? compiler.state->objects : compiler.palette->objects;
}

std::vector<radio_group*>& compiler_groups() {
    return compiler.state ? compiler.state->groups : compiler.palette->groups;
}

void parse_palette_description(cruiser* layer) {
    char text[256];
    if (!layer || !note_as_text(layer, text)) return;
    char* cursor = text;
    note_values v;
    char word[64];
    for (;;) {
        skip_blanks(&cursor);
        if (*cursor == 0) break;
        if (!parse_word(&cursor, word, true)) return void(fail("identifier expected"));
        if (keyword(word, &cursor, v, layer) == step::stop) return;
    }
    if (v.builds && !compiler.palette) return void(fail("no palette for object"));
    end_of_note(v, layer);
}

palette_object* build_described_object(const described_object& what, cruiser* layer) {
    if (!compiler.palette) return fail("no palette for object"), nullptr;
    auto* o = new (std::nothrow) palette_object;
    if (!o) return fail("no memory for object record"), nullptr;
    o->number = what.number;
    o->kind = uint16_t(what.kind);
    o->flags = what.flags;
    o->palette = compiler.palette;
    o->state = compiler.state;
    o->state_number = compiler.state ? compiler.state->number : 0;
    o->rect = o->extent = layer->bounds;
    const size_t n = std::min<size_t>(layer->name[0], 32);
    o->label[0] = uint8_t(n);
    std::memcpy(o->label + 1, layer->name + 1, n);
    o->up = 0;
    auto fail_with = [&](const char* text) {
        for (Handle& h : o->pictures) free_handle(h);
        delete o;
        fail(text);
        return nullptr;
    };
    const bool has_picture = what.kind == 1 || what.kind == 2 || what.kind == 3 || what.kind == 17 || what.kind == 19;
    if (has_picture) {
        if (what.kind == 3) {
            const Rect& b = layer->bounds;
            o->pictures[0] = what.blank || layer->type != cruiser_picture
                                 ? new_quick_pic8(int16_t(b.bottom - b.top), int16_t(b.right - b.left))
                                 : quick_pic8_from_picture_mask(as_picture(layer));
            if (!o->pictures[0]) return fail_with("not enough memory for pic8");
        } else {
            o->pictures[0] = what.blank ? white_picture(layer->bounds) : layer_pixels(layer);
            if (!o->pictures[0]) return fail_with("not enough memory for pic");
        }
    }
    pending_dependency p;
    switch (what.kind) {
    case 1:
        if (take_pending(2, o->number, &p)) {
            o->flags |= object_indicator;
            o->rect3 = p.bounds;
            o->pictures[1] = p.picture;
            take_in(&o->extent, p.bounds);
        }
        if (take_pending(5, o->number, &p)) {
            o->emphasis_rect = p.bounds;
            o->pictures[2] = p.picture;
            free_handle(p.on_picture);
            take_in(&o->extent, p.bounds);
        }
        break;
    case 2:
    case 24:
        if (!needs_group(o)) {
            for (Handle& h : o->pictures) free_handle(h);
            delete o;
            return nullptr;
        }
        break;
    case 6:
        o->frame_width = 1;
        if (what.on_picture != -1) {
            o->pictures[what.on_picture == 1 ? 1 : 0] = layer_pixels(layer);
        }
        if (take_pending(5, o->number, &p)) {
            o->pictures[2] = p.picture;
            o->pictures[3] = p.on_picture;
        }
        if (compiler.drawer) compiler.drawer->toggle_button = o;
        break;
    case 7:
        o->pictures[0] = white_picture(layer->bounds);
        if (!o->pictures[0]) return fail_with("not enough memory for pic");
        break;
    case 8:
        o->minimum = 0;
        o->maximum = 65536;
        o->step = FixRatio(1, 100);
        break;
    case 9:
        o->spare[0] = what.form;
        if (what.form == 1) {
            const int16_t label = int16_t(dialog_string_width(o->label, 0, 12) + 6);
            Rect item = layer->bounds;
            item.left = int16_t(std::min<int>(item.left + label, item.right));
            Rect label_rect = layer->bounds;
            label_rect.right = item.left;
            label_rect.bottom = int16_t(label_rect.bottom - 2);
            std::memcpy(o->popup + 12, &item, sizeof item);
            std::memcpy(o->popup + 20, &label_rect, sizeof label_rect);
        } else {
            std::memcpy(o->popup + 12, &layer->bounds, sizeof(Rect));
        }
        break;
    case 10:
        if (compiler.drawer) {
            Rect f = layer->bounds;
            InsetRect(&f, 2, 2);
            compiler.drawer->frames[0] = compiler.drawer->frames[1] = f;
        }
        break;
    case 11:
        o->alternate_font = what.form;
        break;
    case 12:
        if (!push_button_pictures(o)) {
            for (Handle& h : o->pictures) free_handle(h);
            delete o;
            return nullptr;
        }
        break;
    case 18:
        if (layer->type == cruiser_picture) {
            Handle h = layer_pixels(layer);
            if (h) {
                o->colour = quick_pic_pixels(h)[0] & 0x00FFFFFF;
                DisposeHandle(h);
            }
        }
        break;
    default: break;
    }
    if (take_pending(3, o->number, &p)) {
        o->flags |= object_second_rect;
        o->rect2 = p.bounds;
        take_in(&o->extent, p.bounds);
    }
    if (o->kind == 22) take_in_shadow(o);
    compiler_objects().insert(compiler_objects().begin(), o);
    compiler.object = o;
    return o;
}

bool add_object_dependency(int16_t type, int16_t number, cruiser* layer, bool on_picture) {
    palette_object* o = compiler.object;
    const bool same = o && o->number == number;
    const Rect& bounds = layer->bounds;
    switch (type) {
    case 1:
        if (!o) return fail("shadow dependence added before object");
        if (!same) return fail("illegal dependency");
        if (o->kind == 12) return true;
        if (o->kind != 2 && o->kind != 6 && o->kind != 7) return fail("rectangular shadow not allowed on this object");
        o->raised = 1;
        take_in_shadow(o);
        return true;
    case 2:
    case 3:
    case 5:
        if (same && type == 2 && o->kind == 1) {
            Handle h = layer_pixels(layer);
            if (!h) return fail("not enough memory for indicator pic");
            free_handle(o->pictures[1]);
            o->pictures[1] = h;
            o->flags |= object_indicator;
            o->rect3 = bounds;
            take_in(&o->extent, bounds);
            return true;
        }
        if (same && type == 3) {
            o->flags |= object_second_rect;
            o->rect2 = bounds;
            take_in(&o->extent, bounds);
            return true;
        }
        if (same && type == 5) {
            if (o->kind != 1) return fail("picture emphasis not allowed on this object");
            Handle h = layer_pixels(layer);
            if (!h) return fail("not enough memory for emphasis picture");
            free_handle(o->pictures[2]);
            o->pictures[2] = h;
            o->emphasis_rect = bounds;
            take_in(&o->extent, bounds);
            return true;
        }
        {
            pending_dependency p;
            p.type = type;
            p.number = number;
            p.bounds = bounds;
            if (type != 3) {
                Handle h = layer_pixels(layer);
                if (!h) return fail(type == 2 ? "not enough memory for indicator pic" : "not enough memory for emphasis picture");
                // A button group's emphasis with ON is the on picture; a later layer may add the other.
                for (pending_dependency& q : compiler.pending)
                    if (q.type == type && q.number == number) {
                        Handle& slot = type == 5 && compiler.button_group && on_picture ? q.on_picture : q.picture;
                        free_handle(slot);
                        slot = h;
                        return true;
                    }
                if (type == 5 && compiler.button_group && on_picture) p.on_picture = h;
                else p.picture = h;
            }
            compiler.pending.push_back(p);
            return true;
        }
    case 4: {
        if (!o) return fail("rectgangular emphasis dependence added before object");
        palette_object* e = same ? o : find_object(number);
        if (!e) return fail("emphasis object not found");
        if (e->kind != 2 && e->kind != 6 && e->kind != 7 && e->kind != 19 && e->kind != 20)
            return fail("rectangular emphasis not allowed on this object");
        e->flags |= object_relief;
        const interface_settings& s = interface_resources().settings;
        Rect swept;
        swept_rect_bounds(&e->rect, s.emphasis_dh, s.emphasis_dv, s.emphasis_width, &swept);
        take_in(&e->extent, swept);
        return true;
    }
    case 6: {
        if (!o) return fail("selection square dependence added before object");
        const int16_t inset = int16_t(((bounds.right - bounds.left) - (o->rect.right - o->rect.left)) / 2);
        if (o->kind == 2) {
            radio_group* g = compiler.group;
            if (!g) return fail("no radio button group active");
            o->highlighted = 1;
            g->inset = uint16_t((g->inset & 0xFF00) | uint8_t(inset));
            g->chosen_index = int16_t(number - g->first_object);
            g->chosen_button = o;
        } else if (o->kind == 6) {
            o->highlighted = 1;
            o->frame_width = inset;
        } else {
            return fail("selection square not allowed on this object");
        }
        take_in(&o->extent, bounds);
        return true;
    }
    case 7: {
        if (!o) return fail("slider body dependence added before object");
        if (!same || o->kind != 8) return fail("slider body command added to non-slider object");
        o->rect = bounds;
        Rect r = bounds;
        r.bottom = int16_t(r.bottom + 2);
        char label[33];
        std::memcpy(label, o->label + 1, o->label[0]);
        label[o->label[0]] = 0;
        palette_binding_tables& t = binding_tables();
        GrafPtr port = o->palette && o->palette->window ? reinterpret_cast<GrafPtr>(o->palette->window) : nullptr;
        if (o->slider) dispose_dialog_slider(o->slider);
        o->slider = new_dialog_slider(&r, o->minimum, o->maximum, nullptr, port, table_entry(t.slider_change, o->instance),
                                      label, table_entry(t.slider_readout, o->instance), o->step);
        if (!o->slider) return fail("no memory for object record");
        o->slider->palette = 1;
        o->slider->owner = o;
        if (slider_bind_proc bind = table_entry(t.slider_bind, o->instance)) bind(o->slider);
        else o->slider->bound = &o->value;
        return true;
    }
    case 8:
    case 9:
        if (!o) return fail(type == 8 ? "slider title dependence added before object" : "slider readout dependence added before object");
        if (!same || o->kind != 8)
            return fail(type == 8 ? "slider title command added to non-slider object"
                                  : "slider readout command added to non-slider object");
        (type == 8 ? o->rect3 : o->rect2) = bounds;
        return true;
    case 10:
        if (!o) return fail("push button shadow added before object");
        if (!same || o->kind != 12) return fail("push button shadow added to non-push-button object");
        return true;
    default: return fail("illegal dependency");
    }
}

radio_group* new_radio_group(int16_t instance, bool tear_off) {
    if (!compiler.palette) return fail("no palette for radio button group"), nullptr;
    auto* g = new (std::nothrow) radio_group;
    if (!g) return fail("insufficient memory for radio button group"), nullptr;
    g->chosen_index = -1;
    g->first_object = -1;
    g->button_count = 0;
    g->inset = uint16_t(1 | (tear_off ? 0x4000 : 0));
    g->instance = instance;
    compiler_groups().insert(compiler_groups().begin(), g);
    if (instance >= 0 && instance < registry_groups) registries().groups[instance] = g;
    if (compiler.drawer) compiler.drawer->group = g;
    compiler.group = g;
    return g;
}

drawer_record* new_drawer_record(const drawer_description& d) {
    if (!compiler.palette) return fail("drawer outside palette"), nullptr;
    if (d.number < -1 || d.number >= registry_drawers) return fail("drawer number out of range"), nullptr;
    auto* r = new (std::nothrow) drawer_record;
    if (!r) return fail("insufficient memory for drawer"), nullptr;
    r->number = d.number;
    r->state_number = d.state;
    r->number_on_front = d.front;
    r->maximum_rows = r->rows = d.maximum_rows;
    r->drawer_height = int16_t(d.maximum_rows * 36 + 40);
    r->pitch = d.pitch;
    r->options = uint8_t((d.titled ? drawer_titled : 0) | (d.tear_off ? drawer_tear_off : 0) |
                         (d.has_library ? drawer_has_library : 0));
    r->title_id = d.titled ? d.title : -1;
    r->library_id = d.has_library ? d.library : -1;
    r->library_left = d.library_left;
    r->library_width = d.library_width;
    r->popup_width = d.popup_width;
    drawer_record*& slot = compiler.state ? compiler.state->drawer : compiler.palette->drawer;
    if (slot) dispose_compiled_drawer(slot);
    slot = r;
    if (d.number != -1) registries().drawers[d.number] = r;
    compiler.drawer = r;
    return r;
}

void dispose_compiled_object(palette_object* o) {
    if (!o) return;
    if (palette_object** entry = registry_entry(o); entry && *entry == o) *entry = nullptr;
    if (compiler.object == o) compiler.object = nullptr;
    if (compiler.group_button == o) compiler.group_button = nullptr;
    for (Handle& h : o->pictures) free_handle(h);
    dispose_palette_object(o);
}
