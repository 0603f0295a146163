#include "interface_text.h"

#include <array>
#include <cstring>
#include <fstream>
#include <sstream>

#include "palette/runtime/soft_shading.h"
#include "picture/pixelops/quick_pic.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"

namespace interface_text {

namespace {

struct tokens {
    std::vector<std::string> words;
    size_t at = 0;
    bool more() const { return at < words.size(); }
    std::string next() { return at < words.size() ? words[at++] : std::string(); }
};

// Splits a line into words; "quoted text" is one word (without its quotes); # starts a comment.
bool split(const std::string& line, std::vector<std::string>* out) {
    out->clear();
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) return false;
            out->push_back(line.substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
            out->push_back(line.substr(i, end - i));
            i = end;
        }
    }
    return true;
}

bool number(const std::string& w, long* v) {
    if (w.empty()) return false;
    char* end = nullptr;
    *v = std::strtol(w.c_str(), &end, 0);
    return end && *end == 0;
}

const std::map<std::string, int> kinds = {
    {"masked", 1},      {"radio", 2},       {"picture8", 3},      {"vgroove", 4},       {"hgroove", 5},
    {"twostate", 6},    {"rectprogram", 7}, {"slider", 8},        {"popup", 9},         {"bevel", 10},
    {"text", 11},       {"pushbutton", 12}, {"vridge", 13},       {"softh", 14},        {"softv", 15},
    {"raisedbevel", 16}, {"pictureobject", 17}, {"flat", 18},     {"reliefpicture", 19}, {"qdrect", 20},
    {"scrollbar", 21},  {"narrowslider", 22}, {"checkbox", 23},   {"textradio", 24},    {"hridge", 25},
    {"menubar", 26},
};

const std::map<std::string, uint32_t> flag_names = {
    {"clickable", object_clickable}, {"relief", object_relief},       {"underlayer", object_under_layer},
    {"tile", object_tile_pattern},   {"patterned", object_pattern_backed}, {"tint", object_tint},
    {"indicator", object_indicator}, {"second", object_second_rect},  {"marked", object_marked},
    {"wide", 0x00800000},
};

void set_pstring(unsigned char* to, size_t room, const std::string& s) {
    const size_t n = std::min(s.size(), room - 1);
    to[0] = uint8_t(n);
    std::memcpy(to + 1, s.data(), n);
}

struct parser {
    document* doc;
    std::string where;
    std::string error;
    palette_record* palette = nullptr;
    palette_state* state = nullptr;
    drawer_record* drawer = nullptr;
    picture_map* picture = nullptr;
    std::map<char, uint32_t> key;
    int scale = 1;
    std::map<palette_object*, std::array<std::string, 4>> object_pictures;
    std::map<drawer_item*, std::string> item_pictures;

    bool fail(const std::string& message) {
        error = where + ": " + message;
        return false;
    }

    bool read_int(tokens& t, long lo, long hi, long* v) {
        const std::string w = t.next();
        if (!number(w, v)) return fail("a number expected, not \"" + w + "\"");
        if (*v < lo || *v > hi) return fail(w + " is out of range");
        return true;
    }
    bool read16(tokens& t, int16_t* v, long lo = -32768, long hi = 32767) {
        long x;
        if (!read_int(t, lo, hi, &x)) return false;
        *v = int16_t(x);
        return true;
    }
    bool read_rect(tokens& t, Rect* r) {
        return read16(t, &r->top) && read16(t, &r->left) && read16(t, &r->bottom) && read16(t, &r->right);
    }
    bool read_colour(tokens& t, uint32_t* c) {
        long v;
        if (!read_int(t, 0, 0xFFFFFF, &v)) return false;
        *c = uint32_t(v);
        return true;
    }

    std::vector<palette_object*>& objects() { return state ? state->objects : palette->objects; }
    std::vector<radio_group*>& groups() { return state ? state->groups : palette->groups; }

    bool line(tokens& t) {
        const std::string head = t.next();
        if (picture) {
            if (head == "key") {
                const std::string ch = t.next();
                uint32_t c;
                if (ch.size() != 1 || !read_colour(t, &c)) return fail("key CHAR COLOUR [clear]");
                if (t.more() && t.next() == "clear") c |= 0xFF000000u;
                key[ch[0]] = c;
                return true;
            }
            if (head == "row") {
                const std::string row = t.next();
                if (picture->columns == 0) picture->columns = int16_t(row.size() * scale);
                if (int(row.size()) * scale != picture->columns) return fail("rows of one picture must be as wide");
                for (int k = 0; k < scale; ++k) {
                    for (char c : row) {
                        auto it = key.find(c);
                        if (it == key.end()) return fail(std::string("no key for '") + c + "'");
                        for (int j = 0; j < scale; ++j) picture->pixels.push_back(it->second);
                    }
                    ++picture->rows;
                }
                return true;
            }
            if (head == "end") {
                if (picture->rows == 0) return fail("a picture without rows");
                picture = nullptr;
                return true;
            }
            return fail("key, row or end expected in a picture");
        }
        if (head == "picture") {
            const std::string name = t.next();
            if (name.empty() || doc->pictures.count(name)) return fail("a new picture name expected");
            picture = &doc->pictures[name];
            key.clear();
            scale = 1;
            if (t.more()) {
                long s;
                if (t.next() != "scale" || !read_int(t, 1, 8, &s)) return fail("picture NAME [scale N]");
                scale = int(s);
            }
            return true;
        }
        if (head == "piece") {
            piece p;
            std::string type = t.next();
            if (type.size() == 6 && type.front() == '\'' && type.back() == '\'') type = type.substr(1, 4);
            if (type.size() != 4) return fail("piece 'TYPE' ID NAME PICTURE");
            p.type = (OSType(uint8_t(type[0])) << 24) | (OSType(uint8_t(type[1])) << 16) | (OSType(uint8_t(type[2])) << 8) |
                     OSType(uint8_t(type[3]));
            if (!read16(t, &p.id)) return false;
            p.name = t.next();
            p.picture = t.next();
            doc->pieces.push_back(p);
            return true;
        }
        if (head == "pattern") {
            pattern p;
            if (!read16(t, &p.id, 0, 7)) return false;
            p.picture = t.next();
            const std::string depth = t.next();
            p.gray = depth == "gray";
            if (!p.gray && depth != "colour") return fail("pattern ID PICTURE gray|colour [first C second C]");
            while (t.more()) {
                const std::string w = t.next();
                if (w == "first" ? !read_colour(t, &p.first) : w == "second" ? !read_colour(t, &p.second) : true)
                    return false;
            }
            doc->patterns.push_back(p);
            return true;
        }
        if (head == "settings") {
            interface_settings& s = doc->settings;
            doc->has_settings = true;
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "shadow") ok = read16(t, &s.shadow_dh) && read16(t, &s.shadow_dv) && read16(t, &s.shadow_width, 1, 10);
                else if (w == "emphasis") ok = read16(t, &s.emphasis_dh) && read16(t, &s.emphasis_dv) && read16(t, &s.emphasis_width, 1, 10);
                else if (w == "highlight") ok = read_colour(t, &s.highlight_colour);
                else if (w == "desktop") ok = read_colour(t, &s.desktop_colour);
                else return fail("unknown setting " + w);
                if (!ok) return false;
            }
            return true;
        }
        if (head == "palette") {
            if (palette) return fail("palette inside a palette");
            palette = new palette_record;
            state = nullptr;
            drawer = nullptr;
            if (!read16(t, &palette->id, 1, 7)) return false;
            set_pstring(palette->title, 64, t.next());
            palette->changed = 1;
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "width") ok = read16(t, &palette->width, 1);
                else if (w == "height") ok = read16(t, &palette->second_height, 1);
                else if (w == "closed") ok = read16(t, &palette->first_height, 0);
                else if (w == "state") ok = read16(t, &palette->current_state, 0);
                else return fail("unknown palette field " + w);
                if (!ok) return false;
            }
            doc->palettes.push_back(palette);
            return true;
        }
        if (!palette) return fail("picture, piece, pattern, settings or palette expected");
        if (head == "end") {
            palette = nullptr;
            state = nullptr;
            drawer = nullptr;
            return true;
        }
        if (head == "state") {
            state = new palette_state;
            drawer = nullptr;
            if (!read16(t, &state->number, 1, 99)) return false;
            set_pstring(state->name, 64, t.next());
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "width") ok = read16(t, &state->width, 1);
                else if (w == "height") ok = read16(t, &state->height, 1);
                else if (w == "closed") ok = read16(t, &state->closed_height, 0);
                else return fail("unknown state field " + w);
                if (!ok) return false;
            }
            palette->states.push_back(state);
            return true;
        }
        if (head == "group") {
            auto* g = new radio_group;
            groups().push_back(g);
            g->chosen_index = 0;
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "instance") ok = read16(t, &g->instance, -1, registry_groups - 1);
                else if (w == "first") ok = read16(t, &g->first_object, 1);
                else if (w == "count") ok = read16(t, &g->button_count, 1);
                else if (w == "chosen") ok = read16(t, &g->chosen_index, -1);
                else if (w == "inset") {
                    int16_t v;
                    ok = read16(t, &v, 0, 255);
                    g->inset = uint16_t((g->inset & 0xFF00) | v);
                } else if (w == "selects_state") g->inset |= group_selects_state;
                else if (w == "text_buttons") g->inset = group_text_buttons;
                else return fail("unknown group field " + w);
                if (!ok) return false;
            }
            return true;
        }
        if (head == "drawer") {
            drawer = new drawer_record;
            if (state)
                state->drawer = drawer;
            else
                palette->drawer = drawer;
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "number") ok = read16(t, &drawer->number, -1, registry_drawers - 1);
                else if (w == "front") ok = read16(t, &drawer->number_on_front, 1, 16);
                else if (w == "rows") {
                    ok = read16(t, &drawer->maximum_rows, 1, 20);
                    drawer->rows = drawer->maximum_rows;
                } else if (w == "pitch") ok = read16(t, &drawer->pitch, 1, 100);
                else if (w == "titled") drawer->options |= drawer_titled;
                else if (w == "tear_off") drawer->options |= drawer_tear_off;
                else if (w == "library") ok = read16(t, &drawer->library_id, -1, 52), drawer->options |= drawer_has_library;
                else if (w == "frame") {
                    ok = read_rect(t, &drawer->frames[0]);
                    InsetRect(&drawer->frames[0], 2, 2);
                    drawer->frames[1] = drawer->frames[0];
                } else return fail("unknown drawer field " + w);
                if (!ok) return false;
            }
            drawer->drawer_height = int16_t(drawer->rows * 36 + 40);
            return true;
        }
        if (head == "item") {
            if (!drawer) return fail("item outside a drawer");
            auto* i = new drawer_item;
            drawer->items.push_back(i);
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "value") ok = read16(t, &i->words_a[1]);
                else if (w == "number") ok = read16(t, &i->words_b[1], -1, 100);
                else if (w == "text") set_pstring(i->text, 32, t.next());
                else if (w == "picture") item_pictures[i] = t.next();
                else if (w == "bound") i->bytes_a[2] = 1;
                else if (w == "locked") i->bytes_a[0] = 1;
                else return fail("unknown item field " + w);
                if (!ok) return false;
            }
            return true;
        }
        if (head == "object") {
            auto* o = new palette_object;
            if (!read16(t, &o->number, 1)) return false;
            const std::string kind = t.next();
            auto k = kinds.find(kind);
            if (k == kinds.end()) return fail("unknown kind " + kind);
            o->kind = uint16_t(k->second);
            o->state_number = state ? state->number : 0;
            o->up = 1;
            o->split = 0;
            objects().push_back(o);
            int instance_limit = 0;
            kind_registry(o->kind, &instance_limit);
            if (o->kind == 17) instance_limit = 21;
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "rect") ok = read_rect(t, &o->rect);
                else if (w == "rect2") ok = read_rect(t, &o->rect2);
                else if (w == "rect3") ok = read_rect(t, &o->rect3);
                else if (w == "emphasis") ok = read_rect(t, &o->emphasis_rect);
                else if (flag_names.count(w)) o->flags |= flag_names.at(w);
                else if (w == "picture" || w == "picture2" || w == "picture3" || w == "picture4")
                    object_pictures[o][w == "picture" ? 0 : w[7] - '1'] = t.next();
                else if (w == "instance") {
                    if (instance_limit == 0) return fail("kind " + kind + " takes no instance");
                    ok = read16(t, &o->instance, -1, instance_limit - 1);
                } else if (w == "choice") ok = read16(t, &o->choice, 0);
                else if (w == "label") set_pstring(o->label, 64, t.next());
                else if (w == "colour") ok = read_colour(t, &o->colour);
                else if (w == "second_colour") ok = read_colour(t, &o->second_colour);
                else if (w == "chosen") o->highlighted = 1, o->chosen = 1;
                else if (w == "raised") o->raised = 1;
                else if (w == "on") o->on = 1;
                else if (w == "dimmed") o->dimmed = 1;
                else if (w == "tinted") o->tinted = 1;
                else if (w == "alternate_font") o->alternate_font = 1;
                else if (w == "frame_width") ok = read16(t, &o->frame_width, 0, 10);
                else if (w == "hilite") ok = read16(t, &o->hilite_set, -1);
                else if (w == "states") ok = read16(t, &o->state_count, 2, 100);
                else if (w == "vertical") ok = read16(t, &o->hilite_vertical, -1);
                else if (w == "horizontal") ok = read16(t, &o->hilite_horizontal, -1);
                else if (w == "range") {
                    long lo, hi, step;
                    ok = read_int(t, -32768, 32767, &lo) && read_int(t, -32768, 32767, &hi) && read_int(t, 0, 32767, &step);
                    o->minimum = int32_t(lo << 16);
                    o->maximum = int32_t(hi << 16);
                    o->step = int32_t(step << 16);
                } else if (w == "menus") {
                    while (t.more() && o->heading_count < 5) ok = ok && read16(t, &o->headings[o->heading_count++]);
                } else if (w == "bar") ok = read16(t, &o->bar_offset) && read16(t, &o->bar_pitch, 1);
                else return fail("unknown object field " + w);
                if (!ok) return false;
            }
            if (o->kind == 26) {
                o->bar_words[0] = 0x00FFFFFF;
            }
            if (o->rect.bottom <= o->rect.top || o->rect.right <= o->rect.left) return fail("an object needs a rectangle");
            return true;
        }
        return fail("unknown line " + head);
    }

    bool finish() {
        if (picture) return fail("a picture runs to the end of the file");
        if (palette) return fail("a palette runs to the end of the file");
        return true;
    }

    bool attach_pictures() {
        for (auto& [o, names] : object_pictures)
            for (int i = 0; i < 4; ++i) {
                if (names[i].empty()) continue;
                if (!doc->pictures.count(names[i])) return fail("no picture " + names[i]);
                o->pictures[i] = make_picture(*doc, names[i], o->kind == 3);
                o->picture_ids[i] = -1;
            }
        for (auto& [i, name] : item_pictures) {
            if (!doc->pictures.count(name)) return fail("no picture " + name);
            i->picture = make_picture(*doc, name, false);
        }
        return true;
    }
};

}  // namespace

std::string parse_files(const std::vector<std::string>& paths, document* out) {
    parser p;
    p.doc = out;
    for (const std::string& path : paths) {
        std::ifstream in(path);
        if (!in) return path + ": cannot be read";
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            p.where = path + ":" + std::to_string(n);
            tokens t;
            if (!split(line, &t.words)) return p.where + ": an unclosed quote";
            if (t.words.empty()) continue;
            if (!p.line(t)) return p.error;
        }
        p.where = path;
        if (!p.finish()) return p.error;
    }
    if (!p.attach_pictures()) return p.error;
    return "";
}

Handle make_picture(const document& doc, const std::string& name, bool eight_bit) {
    auto it = doc.pictures.find(name);
    if (it == doc.pictures.end()) return nullptr;
    const picture_map& m = it->second;
    Handle h = eight_bit ? new_quick_pic8(m.rows, m.columns) : new_quick_pic(m.rows, m.columns);
    if (!h) return nullptr;
    for (size_t i = 0; i < m.pixels.size(); ++i) {
        if (eight_bit)
            quick_pic8_values(h)[i] = uint8_t(m.pixels[i] >> 16);
        else
            quick_pic_pixels(h)[i] = m.pixels[i];
    }
    return h;
}

void widen_extents(palette_record* p, const interface_settings& look) {
    auto widen = [&](palette_object* o) {
        Rect e = o->rect;
        Rect shadow;
        moved_rect_bounds(&o->rect, look.shadow_dh, look.shadow_dv, look.shadow_width, &shadow);
        UnionRect(&e, &shadow, &e);
        if (o->flags & object_relief) {
            Rect relief;
            swept_rect_bounds(&o->rect, look.emphasis_dh, look.emphasis_dv, look.emphasis_width, &relief);
            UnionRect(&e, &relief, &e);
        }
        int16_t square = 0;
        if (o->kind == 2) square = 4;  // the widest selection square a group draws
        if (o->kind == 6) square = o->frame_width;
        if (square) {
            Rect s = o->rect;
            InsetRect(&s, int16_t(-square), int16_t(-square));
            UnionRect(&e, &s, &e);
        }
        if (o->kind == 2) e.bottom = int16_t(std::max<int>(e.bottom, o->rect.bottom + 4));  // the lock mark
        if (o->kind == 12 && o->rect3.bottom <= o->rect3.top) {
            o->rect3 = o->rect;
            o->rect3.bottom = int16_t(o->rect3.bottom + 8);
            o->rect3.right = int16_t(o->rect3.right + 8);
            OffsetRect(&o->rect3, -2, -2);
        }
        if (o->kind == 12) UnionRect(&e, &o->rect3, &e);
        o->extent = e;
    };
    for (palette_object* o : p->objects) widen(o);
    for (palette_state* s : p->states)
        for (palette_object* o : s->objects) widen(o);
}

}  // namespace interface_text
