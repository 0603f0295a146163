/*
 * Reads the text sources of a library into a library_source and stops at the first error. One
 * parser takes the files in turn: parse_file feeds lines to line(), which splits them into words
 * and passes them to the handler for the block that is open, or to the one for a new item.
 * Handlers read the words through a shared cursor, return false once fail() has written the
 * message, and add finished items to the output. Names that items give of one another are checked
 * by check_references after the last file, so an item may refer to one defined later.
 */
#include "library_source.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "common/source_words.h"

namespace makelibs {

namespace {

constexpr double kPi = 3.14159265358979323846;

// 16.16 fixed point, rounded to the nearest step: 1.5 becomes 98304.
Fixed to_fixed(double v) { return Fixed(std::lround(v * 65536.0)); }

// The expression properties in the order of their fields, and the sources 1 to 8 (9 for ranks).
const char* const kSources[] = {"none", "velocity", "direction", "pressure", "tilt", "bearing",
                                "source_brightness", "random", "sequence"};

// The state of one parse over all files. `words`, `quoted` and `at` describe the current line,
// `where` is the place an error names, and `block` with the half-built items lasts from line to
// line. Methods returning bool give false only after fail() has set `error`, and callers must then
// return at once, or a later message would replace the first.
struct parser {
    parser(const source_names& n, library_source* o) : names(n), out(o) {}
    // Held by reference, so the caller's names must outlive the parser.
    const source_names& names;
    library_source* out;
    std::string file, where, error;
    int line_number = 0;
    std::vector<std::string> words;
    std::vector<bool> quoted;
    size_t at = 0;

    // Where a block stands: nothing open, a picture, the defaults, a brush, a variant, a light set.
    enum block_t { none, in_picture, in_defaults, in_brush, in_variant, in_light_set } block = none;
    // The line that opened the outermost block, kept for the error about a missing end.
    std::string block_where;
    picture_source picture;
    // `defaults` is filled once and copied at the start of each variant. `variant` is the one
    // being built, and joins its brush only at its end line.
    variant_source defaults, variant;
    bool defaults_given = false;

    // Returns false in every case, so a caller can report and leave in a single statement.
    bool fail(const std::string& message) {
        error = where + ": " + message;
        return false;
    }
    bool more() const { return at < words.size(); }
    // Past the end this gives an empty string, as a quoted "" also does. Where the two must be
    // told apart, ask more() first.
    std::string peek() const { return at < words.size() ? words[at] : std::string(); }
    std::string next() { return at < words.size() ? words[at++] : std::string(); }

    bool word(std::string* w, const char* what) {
        if (!more()) return fail(std::string(what) + " expected at the end of the line");
        *w = next();
        return true;
    }
    // The cursor moves only on a match, so the message can still show the word that was found.
    bool keyword(const char* k) {
        if (peek() != k) return fail(std::string("\"") + k + "\" expected" + (more() ? ", not \"" + peek() + "\"" : ""));
        ++at;
        return true;
    }
    // Insists on quotes, so a forgotten name is reported here and the keyword after it is not
    // taken for one. The limit counts bytes.
    bool name(std::string* s, size_t limit, const char* what) {
        if (!more() || !quoted[at]) return fail(std::string("a quoted ") + what + " expected");
        *s = next();
        if (s->empty()) return fail(std::string("an empty ") + what);
        if (s->size() > limit)
            return fail(std::string("the ") + what + " \"" + *s + "\" is longer than " + std::to_string(limit) +
                        " characters");
        return true;
    }
    bool integer(long long lo, long long hi, long long* v, const char* what) {
        std::string w;
        if (!word(&w, what)) return false;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an old value would be taken for a
        // new failure. Base 0 accepts 0x for hexadecimal and reads a leading 0 as octal: 010 is 8.
        errno = 0;
        *v = std::strtoll(w.c_str(), &end, 0);
        // The end pointer alone would let an empty quoted word through as 0, hence the separate
        // test.
        if (w.empty() || !end || *end != 0 || errno != 0) return fail(std::string(what) + ": \"" + w + "\" is not a whole number");
        if (*v < lo || *v > hi)
            return fail(std::string(what) + " " + w + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
        return true;
    }
    template <class T>
    bool integer_as(long long lo, long long hi, T* v, const char* what) {
        long long x;
        if (!integer(lo, hi, &x, what)) return false;
        const T value = T(x);
        std::memcpy(v, &value, sizeof value);  // the blocks are packed: fields may sit unaligned
        return true;
    }
    bool decimal(double lo, double hi, double* v, const char* what) {
        std::string w;
        if (!word(&w, what)) return false;
        char* end = nullptr;
        *v = std::strtod(w.c_str(), &end);
        // strtod also accepts "inf" and "nan" and turns 1e999 into infinity; the finite test
        // refuses all three. A NaN would otherwise pass the range check below, since both
        // comparisons are false for it.
        if (w.empty() || !end || *end != 0 || !std::isfinite(*v)) return fail(std::string(what) + ": \"" + w + "\" is not a number");
        if (*v < lo || *v > hi) {
            std::ostringstream range;
            range << lo << " to " << hi;
            return fail(std::string(what) + " " + w + " is outside " + range.str());
        }
        return true;
    }
    bool decimal_f(double lo, double hi, float* v, const char* what) {
        double x;
        if (!decimal(lo, hi, &x, what)) return false;
        *v = float(x);
        return true;
    }
    bool fixed(double lo, double hi, Fixed* v, const char* what) {
        double x;
        if (!decimal(lo, hi, &x, what)) return false;
        // The range is checked on the decimal value, before it is rounded to fixed point.
        const Fixed value = to_fixed(x);
        std::memcpy(v, &value, sizeof value);
        return true;
    }
    bool colour(uint32_t* c) { return integer_as(0, 0xFFFFFF, c, "a colour 0xRRGGBB"); }
    bool end_of_line() {
        if (more()) return fail("\"" + peek() + "\" is more than the line holds");
        return true;
    }

    // ----- pictures

    bool picture_header() {
        // The same member serves one picture after another, and the last one was moved into the
        // map, so it starts afresh here.
        picture = picture_source{};
        picture.where = where;
        if (!name(&picture.name, 63, "picture name")) return false;
        // Pictures are kept in a map by name, where emplace would silently drop a second one. That
        // is why this is tested here and not with the other duplicates in check_references.
        if (out->pictures.count(picture.name)) return fail("a second picture \"" + picture.name + "\"");
        if (!keyword("width") || !integer_as(1, kLargestPicture, &picture.width, "the width") || !keyword("height") ||
            !integer_as(1, kLargestPicture, &picture.height, "the height"))
            return false;
        if (peek() == "clear") {
            ++at;
            picture.clear = true;
        }
        if (!end_of_line()) return false;
        block = in_picture;
        return true;
    }

    // Reads options in any order; of a repeated one the last counts. The flags say which of them
    // the step's kind takes.
    bool options(draw_step& s, bool allow_soft, bool allow_grain) {
        while (more()) {
            const std::string w = peek();
            if (w == "opacity") {
                ++at;
                if (!decimal(0, 1, &s.opacity, "the opacity")) return false;
            } else if (w == "soft" && allow_soft) {
                ++at;
                if (!decimal(0, 1, &s.soft, "the softness")) return false;
            } else if (w == "grain" && allow_grain) {
                ++at;
                if (!decimal(0, 1, &s.grain, "the grain")) return false;
            } else if (w == "seed" && allow_grain) {
                ++at;
                if (!integer_as(0, 0xFFFFFFFFll, &s.seed, "the seed")) return false;
            } else {
                // An unknown word is no error here and stays at the cursor. A stroke goes on to
                // expect "through" there, while for other steps end_of_line reports it.
                return true;
            }
        }
        return true;
    }

    bool box(draw_step& s) {
        // Twice the largest picture in both directions, so a shape can start outside the picture
        // and reach into it.
        const long long span = 2 * kLargestPicture;
        return integer_as(-span, span, &s.x, "x") && integer_as(-span, span, &s.y, "y") &&
               integer_as(1, span, &s.width, "the width") && integer_as(1, span, &s.height, "the height");
    }

    bool picture_line(const std::string& head) {
        if (head == "end") {
            if (!end_of_line()) return false;
            if (picture.steps.empty()) return fail("a picture without a drawing step");
            // Copied first, so the map's key does not depend on a picture that is being moved from
            // in the same call.
            const std::string n = picture.name;
            out->pictures.emplace(n, std::move(picture));
            block = none;
            return true;
        }
        draw_step s;
        if (head == "fill") {
            s.kind = draw_step::fill;
            if (!colour(&s.colour)) return false;
        } else if (head == "rect" || head == "oval") {
            s.kind = head == "rect" ? draw_step::rect : draw_step::oval;
            if (!box(s) || !keyword("colour") || !colour(&s.colour) || !options(s, s.kind == draw_step::oval, false))
                return false;
        } else if (head == "gradient") {
            s.kind = draw_step::gradient;
            if (!colour(&s.colour) || !colour(&s.second_colour)) return false;
            if (peek() == "vertical") {
                ++at;
                s.vertical = true;
            }
        } else if (head == "noise") {
            s.kind = draw_step::noise;
            if (!keyword("seed") || !integer_as(0, 0xFFFFFFFFll, &s.seed, "the seed") || !keyword("cells")) return false;
            while (more() && peek() != "weights") {
                int32_t c;
                if (!integer_as(1, kLargestPicture, &c, "a cell count")) return false;
                // draw_noise divides the sides by the count to get its step. With 256 by 128
                // pixels, 8 cells give steps of 32 by 16, while 3 cells leave a remainder and are
                // refused.
                if (picture.width % c || picture.height % c)
                    return fail(std::to_string(c) + " cells do not divide the picture's " + std::to_string(picture.width) +
                                " by " + std::to_string(picture.height) + " pixels");
                s.cells.push_back(c);
            }
            if (s.cells.empty() || s.cells.size() > 8) return fail("noise takes one to eight cell counts");
            if (!keyword("weights")) return false;
            // Exactly one weight for each cell count. A missing one fails as a weight expected,
            // and a surplus one is left for the "range" test or end_of_line. Weights of at least 1
            // also keep the sum draw_noise divides by above zero.
            for (size_t i = 0; i < s.cells.size(); ++i) {
                int32_t wgt;
                if (!integer_as(1, 100, &wgt, "a weight")) return false;
                s.weights.push_back(wgt);
            }
            if (peek() == "range") {
                ++at;
                // The lowest grey is read first because it is the lower bound for the highest.
                // Equal values are allowed.
                if (!integer_as(0, 255, &s.low, "the lowest grey") || !integer_as(s.low, 255, &s.high, "the highest grey"))
                    return false;
            }
        } else if (head == "scatter") {
            s.kind = draw_step::scatter;
            // The step's width and height carry the smallest and largest size here, and the second
            // is bounded by the first. So the range draw_scatter passes to its random stream is
            // never reversed.
            if (!integer_as(1, 10000, &s.count, "the number of shapes") || !keyword("seed") ||
                !integer_as(0, 0xFFFFFFFFll, &s.seed, "the seed") || !keyword("size") ||
                !integer_as(1, kLargestPicture, &s.width, "the smallest size") ||
                !integer_as(s.width, kLargestPicture, &s.height, "the largest size") || !keyword("colour") ||
                !colour(&s.colour))
                return false;
            // Without "to" both colours are the same, and blending between them gives that one
            // colour.
            s.second_colour = s.colour;
            if (peek() == "to") {
                ++at;
                if (!colour(&s.second_colour)) return false;
            }
            if (!options(s, true, false)) return false;
        } else if (head == "stroke") {
            s.kind = draw_step::stroke;
            // Options have to come before "through", since the points take up the rest of the
            // line.
            if (!keyword("width") || !decimal(0.5, kLargestPicture, &s.line_width, "the stroke width") ||
                !keyword("colour") || !colour(&s.colour) || !options(s, true, true) || !keyword("through"))
                return false;
            // Points are read in pairs. After an odd number of values the last y is missing, and
            // the line fails there.
            while (more()) {
                double x, y;
                if (!decimal(-2 * kLargestPicture, 2 * kLargestPicture, &x, "x") ||
                    !decimal(-2 * kLargestPicture, 2 * kLargestPicture, &y, "y"))
                    return false;
                s.points.emplace_back(x, y);
            }
            if (s.points.size() < 2 || s.points.size() > 256) return fail("a stroke goes through 2 to 256 points");
        } else {
            return fail("fill, rect, oval, gradient, noise, scatter, stroke or end expected in a picture, not \"" +
                        head + "\"");
        }
        if (!end_of_line()) return false;
        picture.steps.push_back(std::move(s));
        return true;
    }

    // ----- variants

    bool source_word(int16_t most, uint16_t* code) {
        std::string w;
        if (!word(&w, "a source")) return false;
        // The stored code is the position plus one: "none" is 1 and "pressure" is 4. Zero is thus
        // left to mean that no source was given, which variant_complete relies on. With `most` at
        // 8, "sequence" is out of reach and is also missing from the list in the error.
        for (int16_t i = 0; i < most; ++i)
            if (w == kSources[i]) {
                const uint16_t value = uint16_t(i + 1);
                std::memcpy(code, &value, sizeof value);
                return true;
            }
        std::string all;
        for (int16_t i = 0; i < most; ++i) all += std::string(i ? ", " : "") + kSources[i];
        return fail("\"" + w + "\" is not a source (" + all + ")");
    }

    // One line of a variant (or of the defaults); the field keyword is `head`.
    bool variant_line(const std::string& head, variant_source& v) {
        // Fields are changed in place. In the defaults block v is the defaults, in a variant it is
        // a copy of them, so a line there replaces just the fields it names and the rest stay
        // inherited.
        pen_block& p = v.pen;
        method_block& m = v.method;
        if (head == "method") {
            std::string n;
            if (!name(&n, 63, "method name")) return false;
            auto it = names.methods.find(n);
            if (it == names.methods.end()) return fail("\"" + n + "\" is not a method of the method pop-ups");
            m.method = it->second;
        } else if (head == "size") {
            double lo, hi;
            // The smallest radius bounds the largest from below, so it has to be read first.
            if (!decimal(0.5, 750, &lo, "the smallest radius") || !decimal(lo, 750, &hi, "the largest radius")) return false;
            p.min_size = to_fixed(lo);
            p.max_size = to_fixed(hi);
        } else if (head == "size_ratio") {
            if (!fixed(1.01, 2.0, &p.percent_of_size, "the size ratio")) return false;
        } else if (head == "thinness") {
            if (!fixed(0.01, 1.0, &p.thinness, "the thinness")) return false;
        } else if (head == "angle" || head == "angle_range" || head == "angle_step" || head == "contact") {
            double degrees;
            if (!decimal(0, head == "angle" ? 360 : 180, &degrees, "the angle in degrees")) return false;
            // Degrees in the source, radians in fixed point in the block: 90 becomes 1.5708,
            // stored as 102944.
            const Fixed radians = to_fixed(degrees * kPi / 180.0);
            if (head == "angle") p.base_angle = radians;
            else if (head == "angle_range") p.delta_angle = radians;
            else if (head == "angle_step") p.angle_delta = radians;
            else m.contact = radians;
        } else if (head == "tip") {
            if (!integer_as(1, 6, &p.brush_tip, "the tip")) return false;
        } else if (head == "dab") {
            std::string w;
            if (!word(&w, "a dab type")) return false;
            // All three dab flags are cleared before one is set, because the variant may have
            // inherited another. With "bristle" in the defaults, "dab computed" must leave none of
            // them. The captured picture's name goes too, or check_references would still demand
            // that picture.
            p.pen_flags &= uint16_t(~(pen_single_pixel | pen_bristle_dab | pen_captured_dab));
            v.captured.clear();
            if (w == "single_pixel") {
                p.pen_flags |= pen_single_pixel;
            } else if (w == "bristle") {
                p.pen_flags |= pen_bristle_dab;
            } else if (w == "captured") {
                p.pen_flags |= pen_captured_dab;
                if (!name(&v.captured, 63, "picture name")) return false;
            } else if (w != "computed") {
                return fail("\"" + w + "\" is not a dab type (computed, single_pixel, bristle, captured)");
            }
        } else if (head == "stroke") {
            std::string w;
            if (!word(&w, "a stroke type")) return false;
            // The same for the stroke type: every trace of an inherited type is removed first, and
            // "single" is what remains when nothing is set again.
            m.method_flags &= uint16_t(~method_new_brush_model);
            m.multiple_bristles = 0;
            p.pen_flags &= uint16_t(~pen_nozzle);
            if (w == "multiple") {
                m.multiple_bristles = 1;
            } else if (w == "bristle") {
                m.method_flags |= method_new_brush_model;
            } else if (w == "hose") {
                p.pen_flags |= pen_nozzle;
            } else if (w != "single") {
                return fail("\"" + w + "\" is not a stroke type (single, multiple, bristle, hose)");
            }
        } else if (head == "bristles") {
            if (!integer_as(2, kMostBristleTracks, &m.n_multi, "the number of bristles")) return false;
        } else if (head == "thickness") {
            if (!fixed(0, 1, &p.thickness, "the thickness")) return false;
        } else if (head == "clumpiness") {
            if (!fixed(0, 1, &p.clumpiness, "the clumpiness")) return false;
        } else if (head == "hair_scale") {
            if (!fixed(1, 10, &p.hair_scale, "the hair scale")) return false;
        } else if (head == "scale_size") {
            if (!fixed(0, 1, &p.scale_size, "the scale size")) return false;
        } else if (head == "penetration") {
            if (!fixed(0, 1, &m.penetration, "the penetration")) return false;
        } else if (head == "concentration") {
            if (!fixed(0, 1, &m.concentration, "the concentration")) return false;
        } else if (head == "advance") {
            if (!fixed(0.01, 1, &m.advance, "the advance")) return false;
        } else if (head == "min_advance") {
            if (!fixed(0.1, 20, &m.min_advance, "the least advance")) return false;
        } else if (head == "jitter") {
            if (!fixed(0, 4, &m.jitter, "the jitter")) return false;
        } else if (head == "variability") {
            if (!fixed(0, 1, &m.hue_variability, "the hue variability") ||
                !fixed(0, 1, &m.saturation_variability, "the saturation variability") ||
                !fixed(0, 1, &m.value_variability, "the value variability"))
                return false;
        } else if (head == "expression") {
            std::string property;
            if (!word(&property, "a property")) return false;
            // Picks the field the property's source goes to; an unknown property gives a null
            // pointer and is refused before anything is written. source_word copies the value in
            // bytewise, as the packed block may hold the field unaligned.
            uint16_t* field = property == "size"            ? &m.expression_radius
                              : property == "jitter"        ? &m.expression_jitter
                              : property == "penetration"   ? &m.expression_penetration
                              : property == "concentration" ? &m.expression_concentration
                              : property == "colour"        ? &m.expression_color
                              : property == "angle"         ? &m.expression_angle
                              : property == "resaturation"  ? &m.expression_resaturation
                              : property == "bleed"         ? &m.expression_bleed
                                                            : nullptr;
            if (!field)
                return fail("\"" + property +
                            "\" is not a property (size, jitter, penetration, concentration, colour, angle, "
                            "resaturation, bleed)");
            if (!source_word(8, field)) return false;
        } else if (head == "rank") {
            int which;
            if (!integer_as(1, 3, &which, "the rank")) return false;
            // Ranks may use all nine sources, "sequence" included; expressions stop at eight.
            if (!source_word(9, which == 1 ? &m.rank_1 : which == 2 ? &m.rank_2 : &m.rank_3)) return false;
        } else if (head == "resaturation") {
            double r;
            if (!decimal(0, 1, &r, "the resaturation")) return false;
            // Stored as the complement: 1 gives 0, 0 gives 65535, and 0.25 gives 65535 - 16384 =
            // 49151. The bleed below is stored directly.
            m.resaturation_complement = uint16_t(65535 - std::lround(r * 65535));
        } else if (head == "bleed") {
            double b;
            if (!decimal(0, 1, &b, "the bleed")) return false;
            m.bleed = uint16_t(std::lround(b * 65535));
        } else if (head == "use_clone_color") {
            // This field and the other bare keywords below can only be switched on. No word
            // switches them off, so one set in the defaults holds for every variant.
            m.use_clone_color = 1;
        } else if (head == "clone_jitter") {
            if (!integer_as(0, 50, &m.clone_jitter_amount, "the clone jitter in pixels") ||
                !integer_as(0, 15, &m.clone_jitter_time, "the clone jitter time in ticks"))
                return false;
        } else if (head == "random_grain") {
            m.method_flags |= method_random_grain;
        } else if (head == "random_cloning") {
            m.method_flags |= method_random_cloning;
        } else if (head == "edge_soften") {
            m.method_flags |= method_edge_soften;
        } else if (head == "spread_bristles") {
            m.spread_bristles = 1;
        } else if (head == "wet_fringe") {
            if (!fixed(0, 1, &m.wet_fringe, "the wet fringe")) return false;
        } else if (head == "post_diffuse") {
            if (!integer_as(0, 20, &m.post_diffuse, "the diffusion passes")) return false;
        } else if (head == "turn_angle") {
            if (!fixed(0, 2, &m.turn_angle, "the turn angle")) return false;
        } else if (head == "bristle_scale") {
            if (!fixed(0, 25, &m.bristle_scale, "the bristle scale")) return false;
        } else {
            return fail("\"" + head + "\" is not a variant field");
        }
        // Shared by all the branches above, so a new field needs no check of its own for surplus
        // words.
        return end_of_line();
    }

    // A finished variant holds what every variant needs; an error names its first line.
    bool variant_complete(const variant_source& v) {
        where = v.where;
        const method_block& m = v.method;
        // Zero counts as not given in these tests. For the size, tip, size ratio, thinness and
        // advance the accepted ranges start above zero, so a value that was read cannot look like
        // a missing one.
        if (m.method == 0) return fail("the variant \"" + v.name + "\" has no method");
        if (v.pen.min_size == 0) return fail("the variant \"" + v.name + "\" has no size");
        if (v.pen.brush_tip == 0) return fail("the variant \"" + v.name + "\" has no tip");
        if (v.pen.percent_of_size == 0 || v.pen.thinness == 0 || m.advance == 0)
            return fail("the variant \"" + v.name + "\" lacks its size ratio, thinness or advance");
        // Catches expressions still at 0. The codes source_word stores for them run from 1 to 8,
        // those for the ranks below from 1 to 9.
        for (uint16_t e : {m.expression_radius, m.expression_jitter, m.expression_penetration, m.expression_concentration,
                           m.expression_color, m.expression_angle, m.expression_resaturation, m.expression_bleed})
            if (e < 1 || e > 8) return fail("the variant \"" + v.name + "\" lacks the source of an expression");
        for (uint16_t r : {m.rank_1, m.rank_2, m.rank_3})
            if (r < 1 || r > 9) return fail("the variant \"" + v.name + "\" lacks the source of a rank");
        return true;
    }

    // ----- the other blocks and lines

    bool paper_line() {
        // Read into a local that joins the output only when the whole line has been accepted, so a
        // faulty line adds no half-filled paper. The other one-line items do the same.
        paper_source p;
        p.where = where;
        if (!name(&p.name, kNameLimit, "paper name")) return false;
        std::string how;
        if (!word(&how, "make or capture")) return false;
        if (how == "make") {
            double degrees;
            if (!keyword("size") || !decimal_f(1, 100, &p.size, "the cell size") || !keyword("angle") ||
                !decimal(0, 180, &degrees, "the angle in degrees") || !keyword("type") ||
                !integer_as(1, 8, &p.type, "the type"))
                return false;
            p.angle = float(degrees * kPi / 180.0);
        } else if (how == "capture") {
            // check_references looks up the picture only for papers marked as not made.
            p.made = false;
            if (!name(&p.picture, 63, "picture name") || !keyword("blend") ||
                !integer_as(0, 100, &p.blend, "the blend width"))
                return false;
        } else {
            return fail("\"" + how + "\": a paper is made (make) or captured (capture)");
        }
        if (!end_of_line()) return false;
        out->papers.push_back(std::move(p));
        return true;
    }

    bool pattern_line() {
        pattern_source p;
        p.where = where;
        if (!name(&p.name, kNameLimit, "pattern name") || !keyword("picture") || !name(&p.picture, 63, "picture name"))
            return false;
        // Takes words until the line is used up, so no end_of_line follows. "wrap" and "offset"
        // may come in either order.
        while (more()) {
            std::string w = next();
            if (w == "wrap") {
                std::string mode;
                if (!word(&mode, "plain, across or down")) return false;
                if (mode == "plain") p.wrap_mode = 1;
                else if (mode == "across") p.wrap_mode = 2;
                else if (mode == "down") p.wrap_mode = 3;
                else return fail("\"" + mode + "\" is not a wrap (plain, across, down)");
            } else if (w == "offset") {
                if (!decimal(0, 1, &p.offset, "the offset")) return false;
            } else {
                return fail("\"" + w + "\": wrap or offset expected");
            }
        }
        out->patterns.push_back(std::move(p));
        return true;
    }

    bool nozzle_line() {
        nozzle_source n;
        n.where = where;
        if (!name(&n.name, kNameLimit, "nozzle name") || !keyword("picture") || !name(&n.picture, 63, "picture name") ||
            !keyword("item") || !integer_as(1, kLargestPicture, &n.item_width, "the item width") ||
            !integer_as(1, kLargestPicture, &n.item_height, "the item height") || !keyword("count") ||
            !integer_as(1, 1000, &n.counts[0], "the count"))
            return false;
        while (peek() == "by") {
            ++at;
            // Tested before the count is read, since n.dimensions is also the index the next count
            // is written to. A fourth "by" number would otherwise land beyond the third.
            if (n.dimensions == 3) return fail("a nozzle has at most three dimensions");
            if (!integer_as(1, 1000, &n.counts[n.dimensions], "the count")) return false;
            ++n.dimensions;
        }
        // The flags come after all the "by" counts. Once one has been read, a further "by" is
        // refused here.
        while (more()) {
            std::string w = next();
            if (w == "use_brush_grid") n.use_brush_grid = true;
            else if (w == "add_to_mask") n.add_to_mask = true;
            else return fail("\"" + w + "\": by, use_brush_grid or add_to_mask expected");
        }
        out->nozzles.push_back(std::move(n));
        return true;
    }

    bool look_line() {
        look_source l;
        l.where = where;
        // Only the names are noted. Whether brush, variant and paper exist is settled by
        // check_references, so a look may stand before them in the sources.
        if (!name(&l.name, kNameLimit, "look name") || !keyword("brush") || !name(&l.brush, kNameLimit, "brush name") ||
            !keyword("variant") || !name(&l.variant, kNameLimit, "variant name") || !keyword("paper") ||
            !name(&l.paper, kNameLimit, "paper name") || !end_of_line())
            return false;
        out->looks.push_back(std::move(l));
        return true;
    }

    bool light_set_header() {
        light_set_source s;
        s.where = where;
        if (!name(&s.name, kNameLimit, "light set name") || !keyword("exposure") ||
            !decimal_f(0, 10, &s.exposure, "the exposure") || !keyword("ambient") ||
            !decimal_f(0, 1, &s.ambient[0], "the ambient red") || !decimal_f(0, 1, &s.ambient[1], "the ambient green") ||
            !decimal_f(0, 1, &s.ambient[2], "the ambient blue") || !end_of_line())
            return false;
        // Unlike a picture or a variant, the set goes into the output at its header, and
        // light_line adds to the last set there. No other set can be added while this block is
        // open.
        out->light_sets.push_back(std::move(s));
        block = in_light_set;
        return true;
    }

    bool light_line(const std::string& head) {
        light_set_source& s = out->light_sets.back();
        if (head == "end") {
            if (!end_of_line()) return false;
            if (s.lights.empty()) return fail("the light set \"" + s.name + "\" has no light");
            block = none;
            return true;
        }
        if (head != "light") return fail("light or end expected in a light set, not \"" + head + "\"");
        if (s.lights.size() == size_t(kMostLights)) return fail("a light set holds at most " + std::to_string(kMostLights) + " lights");
        light_text l;
        if (!keyword("at") || !decimal_f(0, 1, &l.x, "the target across") || !decimal_f(0, 1, &l.y, "the target down") ||
            !keyword("distance") || !decimal_f(0.01, 10, &l.distance, "the distance") || !keyword("towards") ||
            !decimal_f(-1, 1, &l.vx, "x") || !decimal_f(-1, 1, &l.vy, "y") || !decimal_f(0, 1, &l.vz, "z") ||
            !keyword("spread") || !decimal_f(0.01, 1.57, &l.spread, "the spread in radians") || !keyword("brightness") ||
            !decimal_f(0, 10, &l.brightness, "the brightness") || !keyword("colour") || !colour(&l.colour) ||
            !end_of_line())
            return false;
        // The squared length is compared, so a direction shorter than 0.01 is refused. Longer ones
        // are stored as written, without scaling them to length 1.
        if (l.vx * l.vx + l.vy * l.vy + l.vz * l.vz < 1e-4f) return fail("a light pointing nowhere");
        s.lights.push_back(l);
        return true;
    }

    bool colour_line() {
        colour_source c;
        c.where = where;
        if (!name(&c.name, kColourNameLimit, "colour name") || !colour(&c.rgb) || !end_of_line()) return false;
        if (out->colours.size() == size_t(kMostColours)) return fail("a colour set holds at most 256 colours");
        out->colours.push_back(std::move(c));
        return true;
    }

    bool brush_header() {
        // Each variant starts as a copy of the defaults, so they must be known before a brush can
        // open.
        if (!defaults_given) return fail("the defaults come before the first brush");
        brush_source b;
        b.where = where;
        if (!name(&b.name, kNameLimit, "brush name") || !keyword("icon") || !name(&b.icon, 63, "picture name") ||
            !end_of_line())
            return false;
        // Duplicate brushes are caught here; check_references does not look for them and relies on
        // brush names being unique.
        for (const brush_source& o : out->brushes)
            if (o.name == b.name) return fail("a second brush \"" + b.name + "\"");
        if (out->brushes.size() == size_t(kMostBrushes))
            return fail("a brush library ships at most " + std::to_string(kMostBrushes) + " brushes");
        out->brushes.push_back(std::move(b));
        block = in_brush;
        return true;
    }

    bool brush_line(const std::string& head) {
        brush_source& b = out->brushes.back();
        if (head == "end") {
            if (!end_of_line()) return false;
            if (b.variants.empty()) return fail("the brush \"" + b.name + "\" has no variant");
            block = none;
            return true;
        }
        if (head != "variant") return fail("variant or end expected in a brush, not \"" + head + "\"");
        // Copies the defaults, then sets the variant's own place and name over what came with
        // them.
        variant = defaults;
        variant.where = where;
        if (!name(&variant.name, kNameLimit, "variant name") || !end_of_line()) return false;
        // Only this brush's variants are compared, so two brushes may each have a variant of the
        // same name.
        for (const variant_source& o : b.variants)
            if (o.name == variant.name) return fail("a second variant \"" + variant.name + "\" of \"" + b.name + "\"");
        if (b.variants.size() == size_t(kMostVariantsPerBrush))
            return fail("a brush holds at most " + std::to_string(kMostVariantsPerBrush) + " variants");
        block = in_variant;
        return true;
    }

    bool line(const std::string& text) {
        if (!split_source_line(text, &words, &quoted)) return fail("a quote is not closed");
        at = 0;
        // Blank lines and lines holding just a comment are skipped, inside blocks as well.
        if (words.empty()) return true;
        const std::string head = words[0];
        if (quoted[0]) return fail("a line starts with a keyword, not \"" + head + "\"");
        // The handlers start reading behind the first word, which they get as `head`.
        at = 1;
        switch (block) {
        case in_picture:
            return picture_line(head);
        case in_defaults:
            if (head == "end") {
                block = none;
                return end_of_line();
            }
            return variant_line(head, defaults);
        case in_brush:
            return brush_line(head);
        case in_variant:
            if (head == "end") {
                // The order counts: variant_complete moves `where` to the variant's first line, so
                // a surplus word has to be reported before it, at the end line itself.
                if (!end_of_line() || !variant_complete(variant)) return false;
                // Counted over all brushes, without the variant just ended, which is not stored
                // yet. Since variants arrive one at a time, testing for equality is enough.
                size_t total = 0;
                for (const brush_source& b : out->brushes) total += b.variants.size();
                if (total == size_t(kMostDeliveredVariants))
                    return fail("a brush library ships at most " + std::to_string(kMostDeliveredVariants) + " variants");
                out->brushes.back().variants.push_back(std::move(variant));
                // Back to the brush and not to the outermost level: more variants may follow, and
                // the brush needs an end of its own.
                block = in_brush;
                return true;
            }
            return variant_line(head, variant);
        case in_light_set:
            return light_line(head);
        case none:
            break;
        }
        // Reached only with no block open. An unfinished variant is therefore reported at the line
        // of its brush.
        block_where = where;
        if (head == "picture") return picture_header();
        if (head == "defaults") {
            if (defaults_given) return fail("a second defaults block");
            if (!out->brushes.empty()) return fail("the defaults come before the first brush");
            defaults_given = true;
            block = in_defaults;
            return end_of_line();
        }
        if (head == "brush") return brush_header();
        if (head == "paper") return paper_line();
        if (head == "pattern") return pattern_line();
        if (head == "nozzle") return nozzle_line();
        if (head == "look") return look_line();
        if (head == "light_set") return light_set_header();
        if (head == "colour") return colour_line();
        return fail("\"" + head + "\" does not start a library item");
    }

    bool parse_file(const std::string& path) {
        // Binary mode leaves a carriage return at the end of lines written with one;
        // split_source_line treats it as a blank.
        std::ifstream in(path, std::ios::binary);
        file = path;
        where = path;
        if (!in) return fail("cannot be read");
        std::string text;
        line_number = 0;
        while (std::getline(in, text)) {
            ++line_number;
            where = path + ":" + std::to_string(line_number);
            if (!line(text)) return false;
        }
        // A block cannot run on into the next file, although finished defaults stay in force
        // there.
        if (block != none) {
            where = block_where;
            return fail("this block has no end");
        }
        return true;
    }
};

// Whether the picture of that name exists and has the size; an error at `where` otherwise.
std::string check_picture(const library_source& s, const std::string& where, const std::string& name, int32_t width,
                          int32_t height) {
    auto it = s.pictures.find(name);
    if (it == s.pictures.end()) return where + ": no picture \"" + name + "\"";
    // A width of 0 means that any size will do, and the height is then ignored too.
    if (width && (it->second.width != width || it->second.height != height))
        return where + ": the picture \"" + name + "\" is " + std::to_string(it->second.width) + " by " +
               std::to_string(it->second.height) + ", not " + std::to_string(width) + " by " + std::to_string(height);
    return {};
}

template <class T>
std::string unique_names(const std::vector<T>& items, const char* what) {
    std::set<std::string> seen;
    for (const T& i : items)
        if (!seen.insert(i.name).second) return i.where + ": a second " + what + " \"" + i.name + "\"";
    return {};
}

// Every name one item gives of another names something that ships, of the size it must have.
std::string check_references(const library_source& s) {
    for (const brush_source& b : s.brushes) {
        if (auto e = check_picture(s, b.where, b.icon, 65, 64); !e.empty()) return e;
        for (const variant_source& v : b.variants)
            if (!v.captured.empty())
                if (auto e = check_picture(s, v.where, v.captured, 0, 0); !e.empty()) return e;
    }
    for (const paper_source& p : s.papers)
        if (!p.made)
            if (auto e = check_picture(s, p.where, p.picture, 0, 0); !e.empty()) return e;
    for (const pattern_source& p : s.patterns)
        if (auto e = check_picture(s, p.where, p.picture, 0, 0); !e.empty()) return e;
    for (const nozzle_source& n : s.nozzles) {
        if (auto e = check_picture(s, n.where, n.picture, 0, 0); !e.empty()) return e;
        // at() cannot throw here, as the check above has just found the name.
        const picture_source& pic = s.pictures.at(n.picture);
        if (pic.width % n.item_width || pic.height % n.item_height)
            return n.where + ": items of " + std::to_string(n.item_width) + " by " + std::to_string(n.item_height) +
                   " do not divide the picture's " + std::to_string(pic.width) + " by " + std::to_string(pic.height);
        // A picture of 256 by 128 with items of 64 by 64 has 4 * 2 = 8 cells, so counts of 3 by 3
        // by 1 ask for 9 and fail. With each count at most 1000 the product stays within 32 bits.
        const int32_t cells = (pic.width / n.item_width) * (pic.height / n.item_height);
        if (int32_t(n.counts[0]) * n.counts[1] * n.counts[2] > cells)
            return n.where + ": the counts ask for more items than the picture's " + std::to_string(cells) + " cells";
    }
    for (const look_source& l : s.looks) {
        const brush_source* brush = nullptr;
        // The search runs on after a match, which is harmless because brush names, like the
        // variant names within a brush, are unique by now.
        for (const brush_source& b : s.brushes)
            if (b.name == l.brush) brush = &b;
        if (!brush) return l.where + ": no brush \"" + l.brush + "\"";
        const variant_source* variant = nullptr;
        for (const variant_source& v : brush->variants)
            if (v.name == l.variant) variant = &v;
        if (!variant) return l.where + ": the brush \"" + l.brush + "\" has no variant \"" + l.variant + "\"";
        const int16_t m = variant->method.method;
        // Played without a clone source or wet paint, such a variant stops the look.
        if ((m >= 11 && m <= 14) || m == 18 || (m >= 22 && m <= 24) || variant->method.use_clone_color)
            return l.where + ": a look cannot use the cloning or wet variant \"" + l.variant + "\"";
        bool paper = false;
        for (const paper_source& p : s.papers) paper = paper || p.name == l.paper;
        if (!paper) return l.where + ": no paper \"" + l.paper + "\"";
    }
    // All six lists are checked before the loop looks at the results, and the first failure in
    // this order is returned. Pictures, brushes and variants are absent because the parser refuses
    // their duplicates while reading.
    for (auto e : {unique_names(s.papers, "paper"), unique_names(s.patterns, "pattern"),
                   unique_names(s.nozzles, "nozzle"), unique_names(s.looks, "look"),
                   unique_names(s.light_sets, "light set"), unique_names(s.colours, "colour")})
        if (!e.empty()) return e;
    return {};
}

}  // namespace

std::string parse_library_sources(const std::vector<std::string>& paths, const source_names& names,
                                  library_source* out) {
    // One parser serves all files, so the order of the paths matters: defaults from one file apply
    // to the brushes of later ones. An empty string means success. After an error `out` keeps
    // whatever was read up to that point.
    parser p(names, out);
    for (const std::string& path : paths)
        if (!p.parse_file(path)) return p.error;
    return check_references(*out);
}

}  // namespace makelibs
