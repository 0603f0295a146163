/*
 * Holds the current weave and its settings, and turns them into pixels a row at a time. A draft
 * comes from the two current colours, from the stored bytes or from the draft language; the last
 * two build a local draft and hand it over only when it is complete. set_current_weave checks a
 * draft before it replaces the shared state, because weave_row indexes the draft's tables without
 * checking. A weave must therefore be made current before any row is drawn. Thread, shaft, treadle
 * and colour numbers count from 1 in the language and from 0 in a draft.
 */
#include "colour/weave.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "colour/current_colors.h"

namespace {

weave_state state;
// Compared with the current colours in ensure_current_weave, so that the plain weave is rebuilt
// only when one of them has changed.
uint32_t plain_from = 0, plain_to = 0;  // the colours the plain weave was made from

enum : size_t {
    at_warp_colour = 12,
    at_warp_shaft = 1036,
    at_weft_colour = 2060,
    at_weft_treadle = 3084,
    at_tieup = 4112,
    at_colours = 5396,
};

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }
uint16_t get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The shading across a round thread, 0 to 256, by where the pixel lies across it (0 to 255):
// full at the middle, a little over half at the edges.
const std::array<uint16_t, 256>& round_shade() {
    // Built once, on first use. The entries run from 141 at the edges to 256 in the middle, which
    // is why they need 16 bits.
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (int i = 0; i < 256; ++i) t[size_t(i)] = uint16_t(std::lround(140 + 116 * std::sin(3.141592653589793 * (i + 0.5) / 256)));
        return t;
    }();
    return table;
}

// Scales each channel by f/256, rounding down: 256 leaves the colour as it is, while 141 takes a
// channel of 255 to 140.
uint32_t shaded(uint32_t c, uint16_t f) {
    const uint32_t r = ((c >> 16) & 0xFF) * f >> 8, g = ((c >> 8) & 0xFF) * f >> 8, b = (c & 0xFF) * f >> 8;
    return (r << 16) | (g << 8) | b;
}

// The thread under a coordinate: its number along the draft, and where across it the point
// lies (16.16 of the spacing).
struct thread_at {
    int32_t index;
    int32_t across;
};
// With a spacing of 4.0 (0x40000), coordinate 6 gives pos 0x18000, which is thread 1 at across
// 0x8000, halfway over it. The count must be at least 1, as it is the divisor of the remainder.
thread_at locate(int32_t v, Fixed spacing, int32_t count) {
    const int64_t pos = (int64_t(v) << 32) / std::max<int64_t>(spacing, 1);  // 16.16 threads
    const int64_t whole = pos >> 16;
    // Left of or above the origin the draft goes on repeating: coordinate -1 at spacing 4.0 gives
    // whole -1, which becomes the last thread, with across 0xC000.
    int32_t index = int32_t(whole % count);
    if (index < 0) index += count;
    return thread_at{index, int32_t(pos & 0xFFFF)};
}

// ---- the draft language --------------------------------------------------------------------

struct reader {
    // The reader refers to the caller's text without copying it, so the text must outlive it.
    const std::string& text;
    size_t at = 0;
    std::string error;
    void blanks() {
        while (at < text.size() && std::isspace(uint8_t(text[at]))) ++at;
    }
    // Moves past blanks even when the answer is no, so afterwards `at` stands on the next real
    // character or at the end of the text.
    bool peek(char c) {
        blanks();
        return at < text.size() && text[at] == c;
    }
    bool number(int32_t* out) {
        blanks();
        if (at >= text.size() || !std::isdigit(uint8_t(text[at]))) return false;
        int64_t v = 0;
        while (at < text.size() && std::isdigit(uint8_t(text[at]))) {
            v = v * 10 + (text[at++] - '0');
            // Holding the value here also keeps a long string of digits from overflowing.
            if (v > 100000) v = 100000;  // beyond every limit: the caller refuses it
        }
        *out = int32_t(v);
        return true;
    }
    // The first reason is kept and later ones are dropped, so the message names the earliest
    // problem. Returning false lets a caller fail and return in one statement.
    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
};

// A sequence up to `stop` (';', '/', ')' or the end), expanded; values checked against 1..most.
bool sequence(reader& r, int32_t most, std::vector<int32_t>* out, int depth = 0) {
    // The clause itself is depth 0, so eight groups may be nested and a ninth is refused. This
    // bounds the recursion.
    if (depth > 8) return r.fail("groups are nested too deeply");
    bool any = false;
    for (;;) {
        r.blanks();
        // The stop character is left unread for the caller: a group wants its ")", the tie-up its
        // "/", and the main loop its ";".
        if (r.at >= r.text.size() || r.peek(';') || r.peek('/') || r.peek(')')) break;
        std::vector<int32_t> piece;
        if (r.peek('(')) {
            ++r.at;
            if (!sequence(r, most, &piece, depth + 1)) return false;
            if (!r.peek(')')) return r.fail("a group is not closed with \")\"");
            ++r.at;
            int32_t times = 1;
            if (r.peek('*')) {
                ++r.at;
                if (!r.number(&times) || times < 1 || times > weave_most_threads)
                    return r.fail("a group repeats from 1 to 1024 times");
            }
            // Checked before the copies are made, so a large repeat count is refused without
            // building the list. `out` may already hold threads from an earlier clause of the same
            // name, and these count towards the 1024 too.
            if (out->size() + piece.size() * size_t(times) > size_t(weave_most_threads))
                return r.fail("more than 1024 threads");
            for (int32_t k = 0; k < times; ++k) out->insert(out->end(), piece.begin(), piece.end());
        } else {
            int32_t a = 0, b = 0;
            if (!r.number(&a)) return r.fail("expected a number, a run a-b or a group (...)*n");
            // A lone number is a run that ends where it starts, so it passes through the same
            // range check and loop.
            b = a;
            if (r.peek('-')) {
                ++r.at;
                if (!r.number(&b)) return r.fail("a run a-b needs its second number");
            }
            if (a < 1 || a > most || b < 1 || b > most)
                return r.fail("a number from 1 to " + std::to_string(most) + " was expected");
            // Both ends are included and the run may go down: 4-1 gives 4, 3, 2, 1. The test comes
            // after the push so that a run with equal ends still gives one value.
            for (int32_t v = a;; v += (b >= a ? 1 : -1)) {
                out->push_back(v);
                if (v == b || out->size() > size_t(weave_most_threads)) break;
            }
        }
        if (out->size() > size_t(weave_most_threads)) return r.fail("more than 1024 threads");
        any = true;
    }
    if (!any) return r.fail("a clause is empty");
    return true;
}

bool colour_list(reader& r, std::vector<uint32_t>* out) {
    for (;;) {
        r.blanks();
        if (r.at >= r.text.size() || r.peek(';')) break;
        // A colour takes seven characters, so the length is tested before the six digits are read.
        if (r.text[r.at] != '#' || r.at + 7 > r.text.size()) return r.fail("colours are written #RRGGBB");
        uint32_t v = 0;
        for (size_t k = 1; k <= 6; ++k) {
            const char c = char(std::toupper(uint8_t(r.text[r.at + k])));
            if (!std::isxdigit(uint8_t(c))) return r.fail("colours are written #RRGGBB");
            v = v * 16 + uint32_t(c <= '9' ? c - '0' : c - 'A' + 10);
        }
        r.at += 7;
        out->push_back(v);
        if (out->size() > size_t(weave_most_colours)) return r.fail("more than 256 colours");
    }
    if (out->empty()) return r.fail("the colours clause is empty");
    return true;
}

}  // namespace

const weave_state& weave() { return state; }
weave_state& weave_settings() { return state; }
// Puts the settings back to their defaults along with the draft. With `current` false, the next
// ensure_current_weave builds a plain weave whatever the colours are.
void reset_weave() {
    state = weave_state{};
    plain_from = plain_to = 0;
}

// Two threads each way, with shaft 0 on treadle 0 and shaft 1 on treadle 1. The warp shows where
// the thread and pick numbers are both even or both odd, which makes a checkerboard. Entries not
// set here stay 0, among them the warp's colour number.
weave_draft plain_weave(uint32_t warp, uint32_t weft) {
    weave_draft d;
    d.warp_count = d.weft_count = d.shafts = d.treadles = 2;
    d.colour_count = 2;
    d.colours[0] = warp & 0xFFFFFF;
    d.colours[1] = weft & 0xFFFFFF;
    d.warp_shaft[1] = 1;
    d.weft_treadle[1] = 1;
    d.weft_colour[0] = d.weft_colour[1] = 1;
    d.tieup[0] = 1;
    d.tieup[1 * weave_most_shafts + 1] = 1;
    return d;
}

void ensure_current_weave() {
    const uint32_t from = current_colors().current_color & 0xFFFFFF,
                   to = current_colors().current_background_color & 0xFFFFFF;
    // A chosen weave is left alone whatever happens to the colours; a plain one is kept only while
    // both colours are the ones it was made from. The spacing, thickness and fibre settings are
    // not touched by a rebuild.
    if (state.current && (!state.plain || (from == plain_from && to == plain_to))) return;
    state.current = true;
    state.plain = true;
    state.draft = plain_weave(from, to);
    plain_from = from;
    plain_to = to;
}

// Numbers in a draft are 0-based, so one equal to its count is already out of range. Only the
// entries within the warp and weft counts are checked, since the rest are not used in drawing, but
// the whole tie-up must be 0 or 1.
bool weave_is_sound(const weave_draft& d) {
    if (d.warp_count < 1 || d.warp_count > weave_most_threads || d.weft_count < 1 || d.weft_count > weave_most_threads)
        return false;
    if (d.shafts < 1 || d.shafts > weave_most_shafts || d.treadles < 1 || d.treadles > weave_most_shafts) return false;
    if (d.colour_count < 1 || d.colour_count > weave_most_colours) return false;
    for (int i = 0; i < d.warp_count; ++i)
        if (d.warp_colour[size_t(i)] >= d.colour_count || d.warp_shaft[size_t(i)] >= d.shafts) return false;
    for (int i = 0; i < d.weft_count; ++i)
        if (d.weft_colour[size_t(i)] >= d.colour_count || d.weft_treadle[size_t(i)] >= d.treadles) return false;
    for (uint8_t b : d.tieup)
        if (b > 1) return false;
    return true;
}

bool set_current_weave(const weave_draft& draft) {
    if (!weave_is_sound(draft)) return false;
    state.current = true;
    // From here on ensure_current_weave no longer follows the current colours.
    state.plain = false;
    state.draft = draft;
    for (uint32_t& c : state.draft.colours) c &= 0xFFFFFF;
    return true;
}

std::vector<uint8_t> weave_bytes(const weave_draft& d) {
    // Starting from zeros fills the reserved gaps between the fields, which nothing below writes.
    // The draft's name is not part of the bytes.
    std::vector<uint8_t> out(size_t(weave_bytes_size), 0);
    put16(out, 0, 1);
    put16(out, 2, d.warp_count);
    put16(out, 4, d.weft_count);
    put16(out, 6, d.shafts);
    put16(out, 8, d.treadles);
    put16(out, 10, d.colour_count);
    std::memcpy(out.data() + at_warp_colour, d.warp_colour.data(), weave_most_threads);
    std::memcpy(out.data() + at_warp_shaft, d.warp_shaft.data(), weave_most_threads);
    std::memcpy(out.data() + at_weft_colour, d.weft_colour.data(), weave_most_threads);
    std::memcpy(out.data() + at_weft_treadle, d.weft_treadle.data(), weave_most_threads);
    std::memcpy(out.data() + at_tieup, d.tieup.data(), d.tieup.size());
    for (size_t i = 0; i < d.colours.size(); ++i) {
        const uint32_t c = d.colours[i] & 0xFFFFFF;
        std::memcpy(out.data() + at_colours + i * 4, &c, 4);
    }
    return out;
}

bool parse_weave_bytes(const uint8_t* data, size_t size, weave_draft* draft) {
    if (!data || size != size_t(weave_bytes_size) || get16(data) != 1) return false;
    weave_draft d;
    d.warp_count = get16(data + 2);
    d.weft_count = get16(data + 4);
    d.shafts = get16(data + 6);
    d.treadles = get16(data + 8);
    d.colour_count = get16(data + 10);
    std::memcpy(d.warp_colour.data(), data + at_warp_colour, weave_most_threads);
    std::memcpy(d.warp_shaft.data(), data + at_warp_shaft, weave_most_threads);
    std::memcpy(d.weft_colour.data(), data + at_weft_colour, weave_most_threads);
    std::memcpy(d.weft_treadle.data(), data + at_weft_treadle, weave_most_threads);
    std::memcpy(d.tieup.data(), data + at_tieup, d.tieup.size());
    for (size_t i = 0; i < d.colours.size(); ++i) {
        std::memcpy(&d.colours[i], data + at_colours + i * 4, 4);
        d.colours[i] &= 0xFFFFFF;
    }
    if (!weave_is_sound(d)) return false;
    // The bytes carry no name, so the one already in the caller's draft is kept. The caller must
    // therefore pass an initialised draft, not just room for one.
    std::memcpy(d.name, draft->name, sizeof d.name);
    *draft = d;
    return true;
}

bool expand_weave_draft(const std::string& text, weave_draft* draft, std::string* error) {
    reader r{text, 0, {}};
    std::vector<int32_t> threading, treadling, warp, weft;
    std::vector<std::vector<int32_t>> tieup;
    std::vector<uint32_t> colours;
    // Clauses may come in any order. One that is given twice adds to the first instead of
    // replacing it, so "tieup 1; tieup 2" means the same as "tieup 1/2".
    while (r.error.empty()) {
        r.blanks();
        if (r.at >= text.size()) break;
        std::string word;
        while (r.at < text.size() && std::isalpha(uint8_t(text[r.at]))) word += char(std::tolower(uint8_t(text[r.at++])));
        bool ok;
        if (word == "threading") ok = sequence(r, weave_most_shafts, &threading);
        else if (word == "treadling") ok = sequence(r, weave_most_shafts, &treadling);
        else if (word == "warp") ok = sequence(r, weave_most_colours, &warp);
        else if (word == "weft") ok = sequence(r, weave_most_colours, &weft);
        else if (word == "colours" || word == "colors") ok = colour_list(r, &colours);
        else if (word == "tieup") {
            ok = true;
            do {
                // From the second row on, this steps over the "/" that ended the row before.
                if (r.peek('/')) ++r.at;
                std::vector<int32_t> row;
                ok = sequence(r, weave_most_shafts, &row);
                tieup.push_back(std::move(row));
            } while (ok && r.peek('/'));
            if (tieup.size() > size_t(weave_most_shafts)) ok = r.fail("more than 32 treadles in the tie-up");
        } else {
            ok = r.fail(word.empty() ? "a clause starts with its name" : "there is no clause \"" + word + "\"");
        }
        if (!ok) break;
        if (r.peek(';')) ++r.at;
        else if (r.at < text.size()) r.fail("clauses are separated by \";\"");
    }
    if (r.error.empty() && (threading.empty() || treadling.empty() || tieup.empty()))
        r.fail("a draft needs its threading, treadling and tie-up");
    if (r.error.empty() && colours.empty())
        colours = {current_colors().current_color & 0xFFFFFF, current_colors().current_background_color & 0xFFFFFF};
    if (warp.empty()) warp = {1};
    // With a single colour given there is no colour 2, so the weft falls back to colour 1.
    if (weft.empty()) weft = {colours.size() > 1 ? 2 : 1};
    // After an earlier error the colour list may be empty and these checks fail as well, but the
    // first reason is the one reported.
    for (int32_t c : warp)
        if (c > int32_t(colours.size())) r.fail("a warp colour number is past the colours given");
    for (int32_t c : weft)
        if (c > int32_t(colours.size())) r.fail("a weft colour number is past the colours given");
    if (!r.error.empty()) {
        if (error) *error = r.error;
        return false;
    }
    weave_draft d;
    d.warp_count = uint16_t(threading.size());
    d.weft_count = uint16_t(treadling.size());
    d.colour_count = uint16_t(colours.size());
    // The counts are the highest numbers used anywhere. Four treadles in the treadling with two
    // tie-up rows give 4 treadles, of which the last two lift nothing; a shaft named only in the
    // tie-up still counts.
    int32_t shafts = 0, treadles = int32_t(tieup.size());
    for (int32_t v : threading) shafts = std::max(shafts, v);
    for (const auto& row : tieup)
        for (int32_t v : row) shafts = std::max(shafts, v);
    for (int32_t v : treadling) treadles = std::max(treadles, v);
    d.shafts = uint16_t(shafts);
    d.treadles = uint16_t(treadles);
    for (size_t i = 0; i < threading.size(); ++i) {
        d.warp_shaft[i] = uint8_t(threading[i] - 1);
        // The colour list repeats along the threads: "warp 1 1 2" stores 0, 0, 1, 0, 0, 1 and so
        // on. Colour 256 becomes 255, which still fits the byte.
        d.warp_colour[i] = uint8_t(warp[i % warp.size()] - 1);
    }
    for (size_t i = 0; i < treadling.size(); ++i) {
        d.weft_treadle[i] = uint8_t(treadling[i] - 1);
        d.weft_colour[i] = uint8_t(weft[i % weft.size()] - 1);
    }
    // The text lists shafts by treadle, while the table is laid out by shaft. In the twill "1 2/2
    // 3/3 4/4 1" the last row, treadle 3, sets entries 3 * 32 + 3 = 99 and 0 * 32 + 3 = 3.
    for (size_t t = 0; t < tieup.size(); ++t)
        for (int32_t shaft : tieup[t]) d.tieup[size_t(shaft - 1) * weave_most_shafts + t] = 1;
    for (size_t i = 0; i < colours.size(); ++i) d.colours[i] = colours[i];
    std::memcpy(d.name, draft->name, sizeof d.name);
    *draft = d;
    return true;
}

// A single pick covers the whole row, so its treadle and shaded colour are found once, before the
// loop. A weave must be current first: in a fresh state both thread counts are 0, and locate
// divides by them.
void weave_row(int32_t y, int32_t x, int32_t n, uint32_t gap, uint32_t* out) {
    const weave_draft& d = state.draft;
    const bool round = state.fiber_type == fibre_round;
    const auto& shade = round_shade();
    const thread_at pick = locate(y, state.v_scale, d.weft_count);
    // `across` is at most 0xFFFF, so a thickness of 1.0 (0x10000) covers the whole spacing and
    // leaves no gap.
    const bool in_weft = pick.across < state.v_thick;
    const uint8_t treadle = d.weft_treadle[size_t(pick.index)];
    uint32_t weft_colour = d.colours[d.weft_colour[size_t(pick.index)]];
    if (round && in_weft)
        weft_colour = shaded(weft_colour, shade[size_t(int64_t(pick.across) * 255 / std::max<Fixed>(state.v_thick, 1))]);
    for (int32_t i = 0; i < n; ++i) {
        const thread_at end = locate(x + i, state.h_scale, d.warp_count);
        const bool in_warp = end.across < state.h_thick;
        const bool up = d.tieup[size_t(d.warp_shaft[size_t(end.index)]) * weave_most_shafts + treadle] != 0;
        // A warp thread shows where it is lifted, and also in the gap between picks, where no weft
        // hides it. Off the warp thread the weft shows, lifted or not, and where neither thread
        // lies the gap colour does.
        if (in_warp && (up || !in_weft)) {
            uint32_t c = d.colours[d.warp_colour[size_t(end.index)]];
            // The shade follows the covered part of the spacing, not all of it. At thickness 0.5
            // (0x8000), across 0x4000 is the middle of the thread and gives entry 127, the full
            // colour.
            if (round) c = shaded(c, shade[size_t(int64_t(end.across) * 255 / std::max<Fixed>(state.h_thick, 1))]);
            out[i] = c;
        } else {
            out[i] = in_weft ? weft_colour : gap & 0xFFFFFF;
        }
    }
}
