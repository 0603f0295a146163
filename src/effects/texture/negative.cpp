/*
 * Inverts the pixels of a chosen area and offers that as the script command "negative".
 * do_negative picks the area, prepares undo before a pixel changes, runs the row pass and records
 * the command only when the pass was done. Playing the command from a script takes the same path.
 */
#include "effects/texture/negative.h"

#include "effects/effect_frame.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/text_args.h"
#include "script/text_print.h"

namespace {

constexpr int16_t negative_message = 172;

void flip_row(uint32_t* row, int32_t count, const void* context) {
    const uint32_t bits = *static_cast<const uint32_t*>(context);
    // XOR with set bits inverts them: 0x00FF8000 with 0x00FFFFFF gives 0x00007FFF, and a second
    // run restores the pixel.
    for (int32_t i = 0; i < count; ++i) row[i] ^= bits;
}

}  // namespace

bool negative_rect(picture* target, const Rect* rect, bool through_mask) {
    // In mask view only the mask byte flips; otherwise the colour and never the mask.
    const uint32_t bits = target->mask_view ? 0xFF000000u : 0x00FFFFFFu;
    effect_pass pass;
    pass.target = target;
    pass.rect = *rect;
    pass.through_mask = through_mask;
    pass.message = negative_message;
    pass.rows_apart = true;
    pass.rule = flip_row;
    // Points at a local, so the pass must not use it after run_effect_pass returns.
    pass.context = &bits;
    return run_effect_pass(pass) == effect_pass_result::done;
}

void record_negative() { record_command(negative_command_id); }

void do_negative() {
    effect_area area;
    if (!choose_effect_area(&area)) return;
    // The canvas keeps option 0 in mask view; a floater in mask view saves the mask variant.
    const bool mask_view = area.target->mask_view != 0;
    if (!begin_effect_undo(area, negative_command_id, mask_view, 0)) return;
    if (!negative_rect(area.target, &area.rect, area.through_mask)) return;
    record_negative();
    finish_effect(area);
}

bool negative(int16_t op, script_session* script, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("negative", negative);
        register_command(negative_command_id, negative, 2);
        set_command_flags(negative_command_id, 2);
        return true;
    case op_parse:
        if (!expect_end_of_line(handler_cursor(arg))) return false;
        emit_command(script, negative_command_id);
        return true;
    case op_print:
        // The printed word is the registered keyword, so printed text parses back into the same
        // command.
        write_script_text_line("negative\n");
        return true;
    case op_play:
        do_negative();
        return true;
    default:
        return true;
    }
}
