#include "brush/library/variant_menu.h"

#include <cstring>

#include "brush/brush_sample.h"
#include "brush/dabs/dab_set.h"
#include "brush/library/variant_library.h"
#include "brush/variant/brush_variant.h"
#include "platform/text/strings.h"
#include "script/records.h"
#include "shell/services/alerts.h"
#include "shell/services/name_dialog.h"

namespace {
constexpr int16_t kVariantNameDialog = 27;
constexpr int16_t kMessageOnlyVariant = 559;
constexpr int16_t kMessageTooManyVariants = 85;
constexpr size_t kMostVariants = 32;
constexpr uint16_t kBuildSetting = 33;
}  // namespace

bool brush_variants_exist() {
    return open_variant_library_file() > 0 && !variant_library().variant_ids.empty();
}

void do_delete_variant() {
    const variant_library_state& v = variant_library();
    if (v.variant_ids.size() == 1) {
        message_alert(kMessageOnlyVariant);
        return;
    }
    if (v.variant_ids.size() > 1) delete_variant(v.current_variant_name);
}

void do_restore_variant() {
    if (!brush_variants_exist()) return;
    if (take_stored_variant(open_variant_library_file())) save_built_variant();
}

void store_current_variant() { save_built_variant(); }

void do_save_variant() {
    const variant_library_state& v = variant_library();
    if (open_variant_library_file() <= 0) return;
    if (v.variant_ids.size() >= kMostVariants) {
        message_alert(kMessageTooManyVariants);
        return;
    }
    Str255 initial{};
    if (!v.variant_ids.empty()) std::memcpy(initial, v.current_variant_name, size_t(v.current_variant_name[0]) + 1);
    Str255 name;
    if (!ask_short_name(kVariantNameDialog, initial, name)) return;
    save_variant(name);
}

void do_build() {
    build_brush_dabs(current_pen());
    record_setting_short(kBuildSetting, 0);
    redraw_brush_sample();
}
