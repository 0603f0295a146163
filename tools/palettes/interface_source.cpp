#include "interface_source.h"

#include <fstream>

#include "common/source_words.h"

namespace interface_source {

namespace {

struct tokens {
    std::vector<std::string> words;
    size_t at = 0;
    bool more() const { return at < words.size(); }
    std::string next() { return at < words.size() ? words[at++] : std::string(); }
};

bool number(const std::string& w, long long* v) {
    if (w.empty()) return false;
    char* end = nullptr;
    *v = std::strtoll(w.c_str(), &end, 0);
    return end && *end == 0;
}

struct parser {
    source* out;
    std::string where, error;
    picture_map* picture = nullptr;
    std::map<char, uint32_t> key;
    int scale = 1;
    document* doc = nullptr;
    std::vector<std::vector<std::unique_ptr<layer>>*> open;  // the layer lists being filled

    bool fail(const std::string& message) {
        error = where + ": " + message;
        return false;
    }
    bool read_int(tokens& t, long long lo, long long hi, long long* v) {
        const std::string w = t.next();
        if (!number(w, v)) return fail("a number expected, not \"" + w + "\"");
        if (*v < lo || *v > hi) return fail(w + " is out of range");
        return true;
    }
    bool read16(tokens& t, int16_t* v, long long lo = -32768, long long hi = 32767) {
        long long x;
        if (!read_int(t, lo, hi, &x)) return false;
        *v = int16_t(x);
        return true;
    }
    bool read_colour(tokens& t, uint32_t* c, uint32_t most = 0xFFFFFFFFu) {
        long long v;
        if (!read_int(t, 0, most, &v)) return false;
        *c = uint32_t(v);
        return true;
    }

    bool picture_line(const std::string& head, tokens& t) {
        if (head == "key") {
            const std::string ch = t.next();
            uint32_t c;
            if (ch.size() != 1 || !read_colour(t, &c)) return fail("key CHAR COLOUR");
            key[ch[0]] = c;
            return true;
        }
        if (head == "row") {
            const std::string row = t.next();
            if (picture->columns == 0) picture->columns = int16_t(row.size() * size_t(scale));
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

    bool layer_line(const std::string& head, tokens& t) {
        if (head == "end") {
            open.pop_back();
            if (open.empty()) doc = nullptr;
            return true;
        }
        if (head != "layer" && head != "group") return fail("layer, group or end expected in a document");
        auto l = std::make_unique<layer>();
        l->group = head == "group";
        if (t.more() && t.words[t.at] != "rect" && t.words[t.at] != "at" && t.words[t.at] != "note") l->name = t.next();
        bool placed = l->group;
        while (t.more()) {
            const std::string w = t.next();
            if (w == "rect" && !l->group) {
                if (!read16(t, &l->top) || !read16(t, &l->left) || !read16(t, &l->bottom) || !read16(t, &l->right))
                    return false;
                if (l->bottom <= l->top || l->right <= l->left) return fail("an empty layer");
                placed = true;
            } else if (w == "at" && !l->group) {
                if (!read16(t, &l->top) || !read16(t, &l->left)) return false;
                l->bottom = l->right = -32768;  // the picture's size
                placed = true;
            } else if (w == "picture" && !l->group) {
                l->picture = t.next();
            } else if (w == "note") {
                l->note = t.next();
                if (l->note.size() > 255) return fail("a note holds at most 255 characters");
            } else {
                return fail("unknown layer field " + w);
            }
        }
        if (!placed) return fail("a layer needs rect or at");
        if (l->bottom == -32768 && l->picture.empty()) return fail("at needs a picture");
        if (l->name.size() > 32) return fail("a layer name holds at most 32 characters");
        std::vector<std::unique_ptr<layer>>* list = open.back();
        list->push_back(std::move(l));
        if (list->back()->group) open.push_back(&list->back()->children);
        return true;
    }

    bool line(tokens& t) {
        const std::string head = t.next();
        if (picture) return picture_line(head, t);
        if (doc) return layer_line(head, t);
        if (head == "picture") {
            const std::string name = t.next();
            if (name.empty() || out->pictures.count(name)) return fail("a new picture name expected");
            picture = &out->pictures[name];
            key.clear();
            scale = 1;
            if (t.more()) {
                long long s;
                if (t.next() != "scale" || !read_int(t, 1, 8, &s)) return fail("picture NAME [scale N]");
                scale = int(s);
            }
            return true;
        }
        if (head == "document") {
            auto d = std::make_unique<document>();
            d->name = t.next();
            if (d->name.empty() || d->name.size() > 63) return fail("document NAME width W height H [note TEXT]");
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "width") ok = read16(t, &d->width, 1);
                else if (w == "height") ok = read16(t, &d->height, 1);
                else if (w == "note") d->note = t.next();
                else return fail("unknown document field " + w);
                if (!ok) return false;
            }
            if (d->width <= 0 || d->height <= 0) return fail("a document needs a width and a height");
            for (const auto& other : out->documents)
                if (other->name == d->name) return fail("a second document " + d->name);
            out->documents.push_back(std::move(d));
            doc = out->documents.back().get();
            open = {&doc->layers};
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
                if (w == "first" ? !read_colour(t, &p.first, 0xFFFFFF) : w == "second" ? !read_colour(t, &p.second, 0xFFFFFF) : true)
                    return false;
            }
            out->patterns.push_back(p);
            return true;
        }
        if (head == "settings") {
            interface_settings& s = out->settings;
            out->has_settings = true;
            while (t.more()) {
                const std::string w = t.next();
                bool ok = true;
                if (w == "shadow") ok = read16(t, &s.shadow_dh, -20, 20) && read16(t, &s.shadow_dv, -20, 20) && read16(t, &s.shadow_width, 1, 10);
                else if (w == "emphasis") ok = read16(t, &s.emphasis_dh, -20, 20) && read16(t, &s.emphasis_dv, -20, 20) && read16(t, &s.emphasis_width, 1, 10);
                else if (w == "highlight") ok = read_colour(t, &s.highlight_colour, 0xFFFFFF);
                else if (w == "desktop") ok = read_colour(t, &s.desktop_colour, 0xFFFFFF);
                else return fail("unknown setting " + w);
                if (!ok) return false;
            }
            return true;
        }
        return fail("picture, document, pattern or settings expected");
    }

    bool finish_file() {
        if (picture) return fail("a picture runs to the end of the file");
        if (doc) return fail("a document runs to the end of the file");
        return true;
    }

    bool check_layers(const std::vector<std::unique_ptr<layer>>& layers) {
        for (const auto& l : layers) {
            if (!l->picture.empty()) {
                auto it = out->pictures.find(l->picture);
                if (it == out->pictures.end()) return fail("no picture " + l->picture);
                if (l->bottom == -32768) {
                    l->bottom = int16_t(l->top + it->second.rows);
                    l->right = int16_t(l->left + it->second.columns);
                } else if (l->bottom - l->top != it->second.rows || l->right - l->left != it->second.columns) {
                    return fail("picture " + l->picture + " does not fill its layer");
                }
            }
            if (!check_layers(l->children)) return false;
        }
        return true;
    }
};

}  // namespace

std::string parse_files(const std::vector<std::string>& paths, source* out) {
    parser p;
    p.out = out;
    for (const std::string& path : paths) {
        std::ifstream in(path);
        if (!in) return path + ": cannot be read";
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            p.where = path + ":" + std::to_string(n);
            tokens t;
            if (!split_source_line(line, &t.words)) return p.where + ": an unclosed quote";
            if (t.words.empty()) continue;
            if (!p.line(t)) return p.error;
        }
        p.where = path;
        if (!p.finish_file()) return p.error;
    }
    p.where = "interface";
    for (const auto& d : out->documents) {
        p.where = d->name;
        if (!p.check_layers(d->layers)) return p.error;
    }
    return "";
}

}  // namespace interface_source
