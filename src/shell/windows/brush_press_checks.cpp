/*
 * Tests what a brush stroke needs in a fixed order and stops at the first test that refuses, with
 * the picture itself untouched until the last step. The brush is rebuilt before the dab store and
 * method are read, so the later tests judge the brush that will really paint. prepare_stroke_layer
 * comes last because it can change the document, by converting a shape or committing a transform.
 */
#include "shell/windows/brush_press_checks.h"

#include "brush/dabs/dab_set.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/stores/clone_source.h"
#include "brush/variant/brush_variant.h"
#include "brush/variant/rebuild_test.h"
#include "floater/transform_commit.h"
#include "materials/image_hose.h"
#include "picture/tiles/picture.h"
#include "script/records.h"
#include "shape/shape_conversion.h"
#include "shape/shape_node.h"
#include "ui/alerts.h"

namespace {

constexpr int16_t rebuild_alert = 3;
constexpr int16_t no_clone_source_alert = 30;
constexpr int16_t no_wet_paint_alert = 51;
constexpr int16_t layer_alert = 130;
constexpr int16_t layer_method_message = 301;
constexpr int16_t nozzle_alert = 136;

bool is_layer_method(int16_t method) { return method >= 28 && method <= 33; }

}  // namespace

bool brush_press_checks(picture* p, const brush_press_options& o) {
    if (!p) return false;
    if (brush_needs_rebuild()) {
        // Only answer 1 builds the dabs. A plain press then still ends here, so painting takes a
        // second press unless the caller set go_on_after_rebuild.
        if (caution_alert_centered(rebuild_alert) != 1) return false;
        build_brush_dabs(current_pen());
        if (!o.go_on_after_rebuild) return false;
    }
    const dab_store store = kernel_selection().current_dab_store;
    // Either the clone store or a method that takes its colour from the clone is enough to need a
    // source.
    if ((store == dab_store::pen_store_clone || current_method().use_clone_color) && !clone_state().clone_source) {
        stop_alert_centered(no_clone_source_alert);
        return false;
    }
    if (store == dab_store::pen_store_wet) {
        if (!p->wet_paint_on) {
            stop_alert_centered(no_wet_paint_alert);
            return false;
        }
        if (p->current_cruiser) {
            stop_alert_centered(layer_alert);
            return false;
        }
    }
    if (is_layer_method(current_method().method) && !p->current_cruiser && p->frisket_display_mode == 0) {
        message_alert(layer_method_message);
        return false;
    }
    if ((current_pen().pen_flags & pen_nozzle) && !current_nozzle()) {
        if (caution_alert_centered(nozzle_alert) != 1) return false;
        prepare_image_hose();
        if (!o.go_on_after_nozzle) return false;
    }
    // Passing false keeps a shape conversion made by this route out of the script recording.
    return prepare_stroke_layer(p, o.shape_must_paint, false);
}

bool prepare_stroke_layer(picture* p, bool shape_must_paint, bool record_conversion) {
    cruiser* node = p ? p->current_cruiser : nullptr;
    // Without a current layer the stroke goes to the canvas, which needs no preparation.
    if (!node) return true;
    if (node->type == cruiser_group) return false;
    if (node->type == cruiser_shape) {
        const shape_node* s = as_shape(node);
        const bool filled = (s->shape_flags & shape_filled) != 0;
        // A stroke flag with width 0 paints nothing: such a shape, if also unfilled, is left
        // unconverted and passes only when shape_must_paint is false.
        const bool stroked = (s->shape_flags & shape_stroked) != 0 && s->stroke_width > 0;
        if (!filled && !stroked) return !shape_must_paint;
        if (!convert_shape_to_floater(node)) return false;
        if (record_conversion) record_command(id_convert_to_floater);
    } else if (node->type == cruiser_picture && as_picture(node)->reference_kind != 0) {
        commit_floater_transform();
    }
    return true;
}
