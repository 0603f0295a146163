/*
 * Turns an image floater into one drawn through a transform, changes that transform, and renders
 * it back into plain pixels, with undo and script records along the way. Script handlers turn text
 * into a stored record, print a record as text, or play it; playing ends in the same functions
 * that the menu and the dialog use. Edits work on the current document and invalidate the
 * floater's area both before and after its bounds change. The transform for duplicates is separate
 * state kept here, and setting it edits no document.
 */
#include "floater/transform_commit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/fixed_math.h"
#include "floater/floater_commands.h"
#include "floater/floater_services.h"
#include "floater/floater_transform.h"
#include "floater/layer_walks.h"
#include "picture/tiles/undo_object_log.h"
#include "picture/tiles/undo_records.h"
#include "platform/core/fixmath.h"
#include "script/bare_command.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/floater_image_forms.h"
#include "ui/menu_requests.h"
#include "picture/display/view_geometry.h"
#include "ui/current_document.h"

namespace {

enum : uint16_t {
    id_set_transform = 183,
    id_free_transform = 184,
    id_commit_transform = 185,
    id_set_duplicate_transform = 228,
};
// Pi / 2 in 16.16: 1.5707963 x 65536 = 102943.7, rounded up.
constexpr Fixed half_pi = 102944;
// Each length is 8 more than the values it covers: 4 bytes of flags and 48 of words make 52, and
// four doubles stored in 12 bytes each with 8 bytes of scales make 56.
constexpr uint32_t set_transform_length = 60, set_duplicate_transform_length = 64;

// A duplicate lands 100 units right and down until the dialog or a record says otherwise.
floater_transform duplicate_words = identity_transform(100 << 16, 100 << 16);

// The document node's bounds serve as the working rectangle in image coordinates. The window
// rectangle is derived from them, so the two are set together.
void show_working_rect(picture* doc, const Rect& r) {
    doc->node.bounds = r;
    image_rect_to_window(doc, &doc->node.bounds, &doc->selection_window_rect);
}

// The result is 16.16, so a tiny scale counts as singular too: 0.002 both ways is 131 x 131 /
// 65536, which rounds to 0.
Fixed determinant(const floater_transform& t) {
    return FixMul(t.forwards_xx, t.forwards_yy) - FixMul(t.forwards_xy, t.forwards_yx);
}

// The copy of a transformed floater that commit renders: the floater copy, which keeps the
// source reference, counted once more.
picture* copy_transformed_floater(picture* f) {
    cruiser* c = duplicate_floater(&f->node);
    return c ? as_picture(c) : nullptr;
}

// Writes go to the script being compiled, or (null) to every recording script.
void put(script_session* s, const void* data, uint16_t n, int16_t type) {
    if (s)
        session_put_bytes(s, data, n, type);
    else
        record_bytes(data, n, type);
}
void put_header(script_session* s, uint16_t id, uint32_t length) {
    if (s)
        emit_header(s, id, 0, length);
    else
        record_header(id, 0, length);
}

// Flags first, then the twelve words in memory order; get_set_transform reads them back in the
// same order and sizes.
void put_set_transform(script_session* s, const floater_transform& t, uint16_t retain, uint16_t interpolation) {
    put_header(s, id_set_transform, set_transform_length);
    const uint16_t flags[2] = {retain, interpolation};
    put(s, flags, 4, bo_short);
    put(s, &t, sizeof t, bo_fixed);
}

// The values as a script gives them: offsets in whole units with fractions, scales in 16.16, slant
// and angle in degrees. play_duplicate_transform converts them to transform words.
struct duplicate_values {
    double h_offset = 0, v_offset = 0;
    Fixed h_scale = 0x10000, v_scale = 0x10000;
    double slant = 0, angle = 0;
};

void put_set_duplicate_transform(script_session* s, const duplicate_values& v) {
    put_header(s, id_set_duplicate_transform, set_duplicate_transform_length);
    put(s, &v.h_offset, 8, bo_double);
    put(s, &v.v_offset, 8, bo_double);
    const Fixed scales[2] = {v.h_scale, v.v_scale};
    put(s, scales, 8, bo_fixed);
    put(s, &v.slant, 8, bo_double);
    put(s, &v.angle, 8, bo_double);
}

// A nonzero result from session_get_bytes means failure, and the words are not read once the flags
// have failed.
bool get_set_transform(script_session* s, floater_transform* t, uint16_t flags[2]) {
    return session_get_bytes(s, flags, 4, bo_short) == 0 && session_get_bytes(s, t, sizeof *t, bo_fixed) == 0;
}

// On failure v may already hold some of the values, so callers give up on it when this returns
// false.
bool get_set_duplicate_transform(script_session* s, duplicate_values* v) {
    Fixed scales[2] = {};
    if (session_get_bytes(s, &v->h_offset, 8, bo_double) || session_get_bytes(s, &v->v_offset, 8, bo_double) ||
        session_get_bytes(s, scales, 8, bo_fixed) || session_get_bytes(s, &v->slant, 8, bo_double) ||
        session_get_bytes(s, &v->angle, 8, bo_double))
        return false;
    v->h_scale = scales[0];
    v->v_scale = scales[1];
    return true;
}

// Degrees as 16.16 radians, as the duplicate transform takes them.
Fixed degrees_to_fixed_radians(double degrees) {
    // Counted in half turns first: 90 degrees is 0.5, or 32768, and times pi that gives 1.5708
    // radians.
    return FixMul(Fixed(std::lround(degrees / 180.0 * 65536.0)), kFixedPi);
}

bool play_duplicate_transform(const duplicate_values& v) {
    // Works on a copy, so a refused composition leaves the earlier duplicate transform whole. The
    // source words carry over from it.
    floater_transform t = duplicate_words;
    t.dest_x = Fixed(std::lround(v.h_offset * 65536.0));
    t.dest_y = Fixed(std::lround(v.v_offset * 65536.0));
    transform_parameters p{v.h_scale, v.v_scale, degrees_to_fixed_radians(v.angle), degrees_to_fixed_radians(v.slant)};
    if (!compose_transform(p, &t)) return false;
    duplicate_words = t;
    return true;
}

// In the field order of floater_transform, since word() uses the same index; the text form splits
// them four to a line.
const char* const word_names[12] = {"source_x",     "source_y",     "forwards_xx",  "forwards_xy",
                                    "forwards_yx",  "forwards_yy",  "backwards_xx", "backwards_xy",
                                    "backwards_yx", "backwards_yy", "dest_x",       "dest_y"};

// Treats the transform as an array of twelve Fixed values starting at source_x, so its fields must
// stay contiguous and in the order of word_names.
Fixed* word(floater_transform* t, int i) { return &t->source_x + i; }
Fixed word_of(const floater_transform& t, int i) { return (&t.source_x)[i]; }

void print_set_transform(const floater_transform& t, uint16_t retain, uint16_t interpolation) {
    // Five decimals step by 0.00001, finer than the 16.16 step of about 0.000015, so neighbouring
    // words still print differently.
    auto w = [&](int i) { return word_of(t, i) / 65536.0; };
    char line[256];
    // Interpolation is printed signed to suit the parser's range: 65535 goes out as -1 and is cast
    // back to 65535 when read. The words continue on lines opened by commit2 and commit3, which
    // parse_set_transform requires in that order.
    std::snprintf(line, sizeof line,
                  "set_transform retain_mask %d interpolation %d source_x %8.5f source_y %8.5f forwards_xx %8.5f "
                  "forwards_xy %8.5f\n",
                  int(int16_t(retain)), int(int16_t(interpolation)), w(0), w(1), w(2), w(3));
    write_script_text_line(line);
    std::snprintf(line, sizeof line,
                  "commit2 forwards_yx %8.5f forwards_yy %8.5f backwards_xx %8.5f backwards_xy %8.5f\n", w(4), w(5),
                  w(6), w(7));
    write_script_text_line(line);
    std::snprintf(line, sizeof line, "commit3 backwards_yx %8.5f backwards_yy %8.5f dest_x %8.5f dest_y %8.5f\n",
                  w(8), w(9), w(10), w(11));
    write_script_text_line(line);
}

// Reads words from up to but not including to, each under its own name, and then insists that the
// line ends. The 1, 0 pair is a minimum above the maximum, which means no range.
bool read_words(char** c, floater_transform* t, int from, int to) {
    for (int i = from; i < to; ++i)
        if (!read_fixed_arg(c, word_names[i], word(t, i), 1, 0)) return false;
    return expect_end_of_line(c);
}

bool parse_set_transform(char** c, floater_transform* t, uint16_t flags[2]) {
    int16_t retain = 0, interpolation = 0;
    if (!read_short_arg(c, "retain_mask", &retain, 0, 1) ||
        !read_short_arg(c, "interpolation", &interpolation, -32768, 32767) || !read_words(c, t, 0, 4))
        return false;
    char line[text_line_max];
    if (!expect_keyword_line(c, line, "commit2") || !read_words(c, t, 4, 8)) return false;
    char last[text_line_max];
    if (!expect_keyword_line(c, last, "commit3") || !read_words(c, t, 8, 12)) return false;
    // Flags are stored only after all three lines have parsed; the words, by contrast, may be
    // partly filled on failure.
    flags[0] = uint16_t(retain);
    flags[1] = uint16_t(interpolation);
    return true;
}

bool parse_set_duplicate_transform(char** c, duplicate_values* v) {
    constexpr double any = 0;  // min above max: no range
    double hs = 0, vs = 0;
    // The scale, slant and angle limits are repeated in the play case of
    // set_duplicate_transform_command, so a change here has to be made there too.
    if (!read_double_arg(c, "h_offset", &v->h_offset, 1, any) || !read_double_arg(c, "v_offset", &v->v_offset, 1, any) ||
        !read_double_arg(c, "h_scale", &hs, 0.01, 10.0) || !read_double_arg(c, "v_scale", &vs, 0.01, 10.0) ||
        !read_double_arg(c, "slant", &v->slant, -90, 90) || !read_double_arg(c, "angle", &v->angle, -360, 360) ||
        !expect_end_of_line(c))
        return false;
    v->h_scale = X2Fix(hs);
    v->v_scale = X2Fix(vs);
    return true;
}

void play_set_transform(const floater_transform& t, uint16_t retain, uint16_t interpolation) {
    // A singular or unshowable transform is refused and not recorded; one played where no
    // floater is transformed changes nothing and is recorded again.
    if (determinant(t) == 0) return;
    if (picture* f = current_transformed_floater()) {
        int16_t h = 0, w = 0;
        // apply_set_transform makes the same tests, but its refusal alone would not keep the
        // record below from being written.
        if (!transform_source_size(f, &h, &w) || !transform_hull(h, w, t, nullptr)) return;
        apply_set_transform(t, uint8_t(retain), interpolation);
    }
    record_set_transform(t, uint8_t(retain), interpolation);
}

}  // namespace

// Hands out the live words, not a copy: what a caller writes here is also what the next played
// record starts from.
floater_transform& duplicate_transform() { return duplicate_words; }

// Undoes compose_transform. The first column is the h scale times the cosine and sine of the turn,
// so its direction gives the angle and its length the scale. For example xx 0, yx -1, xy 1, yy 0
// gives an angle of pi / 2, both scales 1 and slant 0.
void decompose_transform(const floater_transform& t, transform_parameters* out) {
    const Fixed a = FixATan2(t.forwards_xx, t.forwards_yx);
    out->angle = -a;
    out->h_scale = fixed_hypot(t.forwards_xx, t.forwards_yx);
    // FracDiv of two 16.16 values gives 2.30 fractions, here the cosine and sine of a; FracMul by
    // one of them keeps a 16.16 value in 16.16.
    const Fract c = FracDiv(t.forwards_xx, out->h_scale), s = FracDiv(t.forwards_yx, out->h_scale);
    // Measures the second column at right angles to the first, so the slant drops out. With a at
    // 0, xy 1 and yy 1 give a v scale of 1, and the next line gives 45 - 0 - 90 = -45 degrees of
    // slant.
    out->v_scale = FracMul(t.forwards_yy, c) - FracMul(t.forwards_xy, s);
    out->slant = FixATan2(t.forwards_xy, t.forwards_yy) - a - half_pi;
}

// The second column points a quarter turn plus the slant away from the first and is lengthened by
// 1 / cos slant, which keeps its height over the first equal to the v scale. Scales of 1, angle 0
// and slant 45 degrees give u = 135 degrees, xy = -1 and yy = 1.
bool compose_transform(const transform_parameters& p, floater_transform* t) {
    const Fixed turn = -p.angle;
    const Fixed u = p.slant + turn + half_pi;
    const Fract cos_slant = FracCos(p.slant);
    if (cos_slant == 0) return false;
    // v scale x cos u / cos slant in 64 bits: a slant near a quarter turn overflows 16.16.
    const int64_t xy = (int64_t(FracMul(p.v_scale, FracCos(u))) << 30) / cos_slant;
    const int64_t yy = (int64_t(FracMul(p.v_scale, FracSin(u))) << 30) / cos_slant;
    if (xy > INT32_MAX || xy < INT32_MIN || yy > INT32_MAX || yy < INT32_MIN) return false;
    // Built in a copy that keeps the source and destination words; the caller's transform is
    // replaced only when all the new words fit.
    floater_transform n = *t;
    n.forwards_xx = FracMul(p.h_scale, FracCos(turn));
    n.forwards_yx = FracMul(p.h_scale, FracSin(turn));
    n.forwards_xy = Fixed(xy);
    n.forwards_yy = Fixed(yy);
    invert_transform(&n);  // a singular result keeps the old backward words
    *t = n;
    return true;
}

// A nonzero reference_kind tells a transformed floater from one with plain pixels.
// current_plain_image_floater tests the opposite, so one floater never passes both.
picture* current_transformed_floater() {
    picture* doc = current_picture;
    if (!doc || !doc->current_cruiser || doc->current_cruiser->type != cruiser_picture) return nullptr;
    picture* f = as_picture(doc->current_cruiser);
    return f->reference_kind != 0 ? f : nullptr;
}

picture* current_plain_image_floater() {
    picture* doc = current_picture;
    if (!doc || !doc->current_cruiser || doc->current_cruiser->type != cruiser_picture) return nullptr;
    picture* f = as_picture(doc->current_cruiser);
    return f->reference_kind == 0 ? f : nullptr;
}

void begin_free_transform() {
    picture* doc = current_picture;
    picture* f = current_plain_image_floater();
    if (!f) return;
    // The corner goes in as 16.16, so the new floater starts where the old one lies: a left edge
    // of 40 becomes 40 x 65536.
    const floater_transform t = identity_transform(Fixed(f->node.bounds.left) << 16, Fixed(f->node.bounds.top) << 16);
    // Made before the document is touched, so a failure here leaves the tree, the undo log and the
    // script as they were.
    picture* fresh = new_transformed_picture(f, nullptr, t, f->item_masking_on, false);
    if (!fresh) return;
    // Taken while the floater is still linked. The new floater is inserted at this node and so
    // keeps the old one's place among the layers.
    auto* before = f->node.links.prev;
    // The undo record takes over the tree's hold on the floater; without one only the new
    // floater holds it.
    const bool recorded = begin_object_undo(id_free_transform);
    invalidate_floater_area(doc, &f->node);
    if (!recorded || !undo_log_object_removed(&f->node)) {
        list_remove(&f->node.links);
        f->ref_count = int16_t(f->ref_count - 1);
    }
    f->node.selected = 0;
    list_insert(before, &fresh->node.links);
    if (recorded) undo_log_object_added(&fresh->node);
    show_working_rect(doc, fresh->node.bounds);
    set_current_cruiser(doc, &fresh->node);
    doc->node.selected = 1;
    doc->selection_floating = 1;
    doc->item_masking_on = 1;
    doc->item_masking_sense = 0;
    fresh->node.selected = 1;
    // The old floater has left the tree but can still be read, because the new floater holds a
    // reference to it.
    std::memcpy(fresh->node.name, f->node.name, sizeof fresh->node.name);
    fresh->composite_method = f->composite_method;
    fresh->opacity = f->opacity;
    fresh->feather = f->feather;
    fresh->feather_applied = f->feather_applied;
    fresh->node.visible = f->node.visible;
    invalidate_floater_area(doc, &fresh->node);
    record_free_transform();
    refresh_floater_controls(1);
    adjust_menus();
}

picture* commit_transform_in_place(picture* f, bool begin_record) {
    picture* doc = current_picture;
    if (!doc || !f || f->reference_kind < 1) return nullptr;
    picture* copy = copy_transformed_floater(f);
    if (!copy) return nullptr;
    // Put next to the original, so that the copy stands in its place once the original is taken
    // out.
    list_insert(&f->node.links, &copy->node.links);
    // Without begin_record the change joins the record a calling command has already opened; if
    // the document has none, the commit goes ahead without undo.
    const bool recorded = begin_record ? begin_object_undo(id_commit_transform) : newest_undo_record(doc) != nullptr;
    if (recorded) undo_log_object_added(&copy->node);
    invalidate_floater_area(doc, &f->node);
    // Decides who owns the original. When the undo log takes it, it must not be freed here;
    // otherwise it is unlinked now and disposed of below.
    const bool removed = recorded && undo_log_object_removed(&f->node);
    if (!removed) list_remove(&f->node.links);
    // Commit renders bilinear whatever the floater was set to, so this has to come before the
    // update that samples the source.
    copy->interpolation = 1;
    update_transformed_picture(copy, nullptr);
    // Only after the rendering above, which still needs the source pixels.
    release_picture_source(copy);
    const bool was_current = doc->current_cruiser == &f->node;
    copy->node.selected = begin_record ? 1 : f->node.selected;
    if (begin_record || was_current) {
        set_current_cruiser(doc, &copy->node);
        show_working_rect(doc, copy->node.bounds);
    }
    // Left until here because the selected flag was still read from the original, and the
    // document's current node had to move to the copy first.
    if (!removed) dispose_cruiser(&f->node);
    invalidate_floater_area(doc, &copy->node);
    return copy;
}

void commit_floater_transform() {
    picture* f = current_transformed_floater();
    if (!f || !commit_transform_in_place(f, true)) return;
    record_commit_transform();
    refresh_floater_controls(1);
    adjust_menus();
}

bool finish_transform_change(picture* f, const floater_transform& previous, bool set_masking) {
    picture* doc = current_picture;
    if (!doc || !f) return false;
    // The bounds are still the old ones, so this covers what the floater is about to leave; the
    // second call covers where it ends up.
    invalidate_floater_area(doc, &f->node);
    if (set_masking) f->item_masking_on = f->retain_mask;
    const bool ok = update_transformed_picture(f, &previous);
    show_working_rect(doc, f->node.bounds);
    invalidate_floater_area(doc, &f->node);
    return ok;
}

bool apply_set_transform(const floater_transform& t, uint8_t retain_mask, uint16_t interpolation) {
    picture* f = current_transformed_floater();
    if (!f) return false;
    int16_t h = 0, w = 0;
    // Refused words return before an undo step is opened, so a refusal leaves no empty step
    // behind.
    if (determinant(t) == 0 || !transform_source_size(f, &h, &w) || !transform_hull(h, w, t, nullptr)) return false;
    // The save has to see the old words, so it comes before the assignments below.
    if (begin_object_undo(id_set_transform)) undo_save_floater_transform(f);
    const floater_transform previous = f->transform;
    f->transform = t;
    f->retain_mask = retain_mask;
    f->interpolation = interpolation;
    return finish_transform_change(f, previous, true);
}

void record_free_transform() { record_command(id_free_transform); }
void record_commit_transform() { record_command(id_commit_transform); }
void record_set_transform(const floater_transform& t, uint8_t retain_mask, uint16_t interpolation) {
    put_set_transform(nullptr, t, retain_mask, interpolation);
}
void record_set_duplicate_transform(double h_offset, double v_offset, Fixed h_scale, Fixed v_scale, double slant,
                                    double angle) {
    put_set_duplicate_transform(nullptr, duplicate_values{h_offset, v_offset, h_scale, v_scale, slant, angle});
}

bool free_transform_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "free_transform", id_free_transform, requires_picture, free_transform_command,
                        "free_transform\n", begin_free_transform);
}

bool commit_transform_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    return bare_command(op, s, arg, "commit_transform", id_commit_transform, requires_picture,
                        commit_transform_command, "commit_transform\n", commit_floater_transform);
}

// Parsing only writes the record into the script; nothing changes until the play case reads it
// back. Print and play share that read and return false when the record is cut short.
bool set_transform_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    floater_transform t{};
    uint16_t flags[2] = {};
    switch (op) {
    case op_register:
        register_keyword("set_transform", set_transform_command);
        register_command(id_set_transform, set_transform_command, requires_picture);
        return true;
    case op_parse:
        if (!parse_set_transform(handler_cursor(arg), &t, flags)) return false;
        put_set_transform(s, t, flags[0], flags[1]);
        return true;
    case op_print:
    case op_play:
        if (!get_set_transform(s, &t, flags)) return false;
        if (op == op_print)
            print_set_transform(t, flags[0], flags[1]);
        else
            play_set_transform(t, flags[0], flags[1]);
        return true;
    default:
        return true;
    }
}

bool set_duplicate_transform_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    duplicate_values v;
    switch (op) {
    case op_register:
        register_keyword("set_duplicate_transform", set_duplicate_transform_command);
        register_command(id_set_duplicate_transform, set_duplicate_transform_command, requires_picture);
        return true;
    case op_parse:
        if (!parse_set_duplicate_transform(handler_cursor(arg), &v)) return false;
        put_set_duplicate_transform(s, v);
        return true;
    case op_print: {
        if (!get_set_duplicate_transform(s, &v)) return false;
        char line[256];
        std::snprintf(line, sizeof line,
                      "set_duplicate_transform h_offset %4.2f v_offset %4.2f h_scale %8.3f v_scale %8.3f slant %4.2f "
                      "angle %4.2f\n",
                      v.h_offset, v.v_offset, v.h_scale / 65536.0, v.v_scale / 65536.0, v.slant, v.angle);
        write_script_text_line(line);
        return true;
    }
    // The slant and angle tests are negated comparisons so that a NaN is refused as well. An
    // out-of-range record is skipped but still returns true, unlike one that cannot be read.
    case op_play:
        if (!get_set_duplicate_transform(s, &v)) return false;
        // A played record is held to the ranges its text form allows.
        if (v.h_scale < X2Fix(0.01) || v.h_scale > X2Fix(10.0) || v.v_scale < X2Fix(0.01) ||
            v.v_scale > X2Fix(10.0) || !(std::fabs(v.slant) <= 90) || !(std::fabs(v.angle) <= 360))
            return true;
        if (play_duplicate_transform(v))
            record_set_duplicate_transform(v.h_offset, v.v_offset, v.h_scale, v.v_scale, v.slant, v.angle);
        return true;
    case op_describe: {
        // The offsets follow the stored layout, 12 bytes for a double and 4 for a scale: 0, 12,
        // 24, 28, 32 and 44. The address is taken before the closing read, which moves the session
        // past the values.
        const uint32_t at = session_get_address(s);
        return describe_param_wide_k7(172, at, 0, 1, 0) && describe_param_wide_k7(173, at + 12, 0, 1, 0) &&
               describe_param_fixed_k12(372, at + 24, uint32_t(X2Fix(0.01)), uint32_t(X2Fix(10.0))) &&
               describe_param_fixed_k12(373, at + 28, uint32_t(X2Fix(0.01)), uint32_t(X2Fix(10.0))) &&
               describe_param_wide_k7(371, at + 32, 0, -90, 90) &&
               describe_param_wide_k7(264, at + 44, 0, -360, 360) && get_set_duplicate_transform(s, &v);
    }
    default:
        return true;
    }
}
