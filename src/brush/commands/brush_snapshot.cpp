/*
 * Writes the current brush into a script as the settings in which it differs from its variant's
 * stored form. The stored record is first expanded through the live brush state, which is then put
 * back, so that both forms can be compared field by field. A small writer decides for each value
 * whether it has changed and whether a replay could play it. Shape settings go first, with a build
 * if any was written, and the method's follow. If no stored form can be had, the writer stops
 * comparing and emits each value it is given that can be played.
 */
#include "brush/commands/brush_snapshot.h"

#include <cstdint>

#include "brush/commands/brush_commands.h"
#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "script/records.h"
#include "script/registry.h"

namespace {

// Holds both blocks by value, so a copy stays as it was while the live state is overwritten.
struct brush_blocks {
    pen_block pen;
    method_block method;
};

// The blocks the current variant's stored record gives when taken; false without one.
bool stored_blocks(brush_blocks* out) {
    uint8_t record[kStoredVariantSize];
    if (!current_variant_record(record)) return false;
    brush_variant_state& state = brush_variant();
    // Taking a record leaves its result in the live brush state, so the current blocks are set
    // aside here. Without this the snapshot would replace the very brush it describes.
    const brush_blocks current{state.pen, state.method};
    const bool ok = take_stored_variant_blocks(record, sizeof record);
    *out = brush_blocks{state.pen, state.method};
    // Put back whether or not the take succeeded, before the result is returned.
    state.pen = current.pen;
    state.method = current.method;
    return ok;
}

// A 16-bit field played as a 16.16 slider value.
uint32_t shifted(int16_t v) { return uint32_t(int32_t(v) * 65536); }

// Filters and emits single settings. With `every_` set, equal values are written too, which serves
// when there is nothing to compare with.
class snapshot_writer {
public:
    snapshot_writer(script_session* s, bool every) : s_(s), every_(every) {}

    // Writes the setting when the value differs (or there is nothing to compare with) and a
    // replay has a handler for it; true when written.
    bool long_setting(uint16_t id, uint32_t now, uint32_t was) {
        if ((!every_ && now == was) || !playable(id, 1)) return false;
        emit_setting_long(s_, id, now);
        return true;
    }
    // Writes it whatever it was.
    bool long_setting(uint16_t id, uint32_t now) {
        // For values that have no counterpart in the stored blocks; the caller decides whether
        // they changed.
        if (!playable(id, 1)) return false;
        emit_setting_long(s_, id, now);
        return true;
    }
    bool short_setting(uint16_t id, uint16_t now, uint16_t was) {
        if ((!every_ && now == was) || !playable(id, 0)) return false;
        emit_setting_short(s_, id, now);
        return true;
    }
    // Both sides are reduced to 0 or 1 before comparing, so a change in another bit of the same
    // word writes nothing here.
    bool flag_setting(uint16_t id, uint16_t now_flags, uint16_t was_flags, uint16_t bit) {
        return short_setting(id, (now_flags & bit) ? 1 : 0, (was_flags & bit) ? 1 : 0);
    }

private:
    // A setting needs a registered handler and the same width as the record: kind 1 for long
    // values, 0 for short ones. Otherwise it is left out, since a replay could not play it.
    static bool playable(uint16_t id, uint16_t kind) {
        const setting_slot* slot = setting_slot_of(id);
        return slot && slot->handler && slot->value_kind == kind;
    }
    script_session* s_;
    bool every_;
};

}  // namespace

void write_changed_brush_settings(script_session* s) {
    if (!s) return;
    brush_blocks stored{};
    // The stored blocks are filled while the writer is being constructed, so this line must come
    // before the first comparison. A failed take turns into "write everything".
    snapshot_writer w(s, !stored_blocks(&stored));
    const pen_block& pen = current_pen();
    const method_block& m = current_method();
    const pen_block& sp = stored.pen;
    const method_block& sm = stored.method;

    w.flag_setting(46, m.method_flags, sm.method_flags, method_random_cloning);

    // The shape; a build follows when any of it was written.
    bool shape = false;
    const Fixed min_size = pen.min_size, max_size = pen.max_size;
    // Each size value depends on both radii, so a change in either one needs both settings. Radii
    // 2 and 8 have a mean of 4 and a factor of 2; raising only the larger to 18 makes them 6 and
    // 3.
    if (min_size != sp.min_size || max_size != sp.max_size) {
        // Both go together, as the size sliders hold them: they give these radii again exactly.
        const brush_size_values& sizes = brush_sizes();
        shape |= w.long_setting(25, uint32_t(sizes.size_value));
        shape |= w.long_setting(26, uint32_t(sizes.plus_or_minus_value));
    }
    // `|=` still makes the call when `shape` is already true; a short-circuiting `||` would skip
    // the settings after the first one written.
    shape |= w.long_setting(27, uint32_t(pen.percent_of_size), uint32_t(sp.percent_of_size));
    shape |= w.long_setting(28, uint32_t(pen.base_angle), uint32_t(sp.base_angle));
    shape |= w.long_setting(31, uint32_t(pen.thinness), uint32_t(sp.thinness));
    shape |= w.short_setting(32, pen.brush_tip, sp.brush_tip);
    shape |= w.long_setting(29, uint32_t(pen.delta_angle), uint32_t(sp.delta_angle));
    shape |= w.long_setting(30, uint32_t(pen.angle_delta), uint32_t(sp.angle_delta));
    // The unequal pair 0 and 1 forces the record out, as a build has no value to compare. It
    // follows the shape settings so that a replay builds with all of them in place.
    if (shape) w.short_setting(33, 0, 1);  // build

    w.short_setting(3, uint16_t(m.method), uint16_t(sm.method));
    w.flag_setting(37, m.method_flags, sm.method_flags, method_new_brush_model);
    w.flag_setting(45, m.method_flags, sm.method_flags, method_random_grain);
    w.flag_setting(39, m.method_flags, sm.method_flags, method_edge_soften);
    w.long_setting(1, uint32_t(m.penetration), uint32_t(sm.penetration));
    w.long_setting(9, uint32_t(m.advance), uint32_t(sm.advance));
    w.long_setting(10, uint32_t(m.min_advance), uint32_t(sm.min_advance));
    w.long_setting(8, uint32_t(m.jitter), uint32_t(sm.jitter));
    w.long_setting(35, uint32_t(m.hue_variability), uint32_t(sm.hue_variability));
    w.long_setting(36, uint32_t(m.saturation_variability), uint32_t(sm.saturation_variability));
    w.long_setting(34, uint32_t(m.value_variability), uint32_t(sm.value_variability));
    // Expression fields are written as the block stores them, not as pop-up item numbers, just as
    // `expression_item_chosen` records them.
    w.short_setting(19, m.expression_radius, sm.expression_radius);
    w.short_setting(20, m.expression_jitter, sm.expression_jitter);
    // The block holds whole numbers but the slider setting is 16.16, so 5 is written as 0x50000.
    w.long_setting(14, shifted(m.clone_jitter_amount), shifted(sm.clone_jitter_amount));
    w.long_setting(15, shifted(m.clone_jitter_time), shifted(sm.clone_jitter_time));
    w.short_setting(18, m.use_clone_color, sm.use_clone_color);
    w.short_setting(21, m.expression_penetration, sm.expression_penetration);
    w.short_setting(17, m.multiple_bristles, sm.multiple_bristles);
    w.long_setting(11, shifted(m.n_multi), shifted(sm.n_multi));
    w.short_setting(23, m.expression_color, sm.expression_color);
    // The block keeps the complement while the setting carries the amount itself: a complement of
    // 16384 is written as 49151.
    w.long_setting(12, 65535u - m.resaturation_complement, 65535u - sm.resaturation_complement);
    w.long_setting(13, m.bleed, sm.bleed);
    w.short_setting(22, m.expression_concentration, sm.expression_concentration);
    w.long_setting(2, uint32_t(m.concentration), uint32_t(sm.concentration));
    w.short_setting(38, m.spread_bristles, sm.spread_bristles);
    w.short_setting(24, m.expression_angle, sm.expression_angle);
    w.long_setting(16, uint32_t(m.wet_fringe), uint32_t(sm.wet_fringe));
    w.long_setting(41, uint32_t(m.contact), uint32_t(sm.contact));
    w.short_setting(47, m.expression_resaturation, sm.expression_resaturation);
    w.short_setting(48, m.expression_bleed, sm.expression_bleed);
    w.long_setting(42, uint32_t(m.bristle_scale), uint32_t(sm.bristle_scale));
    w.long_setting(43, uint32_t(m.turn_angle), uint32_t(sm.turn_angle));
    w.long_setting(49, shifted(m.post_diffuse), shifted(sm.post_diffuse));
    w.short_setting(52, m.rank_1, sm.rank_1);
    w.short_setting(53, m.rank_2, sm.rank_2);
    w.short_setting(54, m.rank_3, sm.rank_3);
}
