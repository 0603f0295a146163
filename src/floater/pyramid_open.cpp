/*
 * Turns a pyramid file into an ordinary document at a resolution the user picks.
 * open_pyramid_document reads the header, runs the dialog, renders the choice and then drops the
 * pyramid, which must live until rendering ends because its levels are read from the file on
 * demand. Dialog and renderer both size the document through document_size, so the same rounding
 * and limits apply, and resolutions pass through per_inch first so that file and request are
 * compared in one unit.
 */
#include "floater/pyramid_open.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "floater/floater_services.h"
#include "floater/pyramid_image.h"
#include "floater/row_buffer.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/text/strings.h"
#include "ui/display_flags.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "ui/dialog_popups.h"
#include "ui/number_fields.h"

namespace {

constexpr int16_t dialog_id = 91, unit_menu = 107;
constexpr int16_t strings_list = 1, rendering_message = 466;
constexpr double cm_per_inch = 2.54;

enum : int16_t {
    item_ok = 1,
    item_cancel = 2,
    item_resolution = 3,
    item_unit = 4,
    item_unit_label = 5,
    item_size = 6,
    item_detail = 7,
};

// A unit of 1 is already per inch; otherwise 100 per centimetre becomes 254.
double per_inch(double value, uint16_t unit) { return unit == 1 ? value : value * cm_per_inch; }

double file_resolution(const pyramid_image* p) {
    return per_inch(p->header.resolution / 65536.0, p->header.unit);
}

// The document's size for a requested resolution (per inch); false past 32,767 a side.
bool document_size(const pyramid_image* p, double requested, int32_t* h, int32_t* w) {
    if (!(requested > 0)) return false;
    // A level 0 of 3,000 by 2,000 pixels at 300 per inch, requested at 150, has a scale of 0.5 and
    // gives 1,500 by 1,000.
    const double scale = requested / file_resolution(p);
    *h = int32_t(std::lround(p->header.level[0].height * scale));
    *w = int32_t(std::lround(p->header.level[0].width * scale));
    return *h >= 1 && *w >= 1 && *h <= 32767 && *w <= 32767;
}

void show_size(DialogPtr d, const pyramid_image* p, double value, uint16_t unit) {
    int32_t h = 0, w = 0;
    char text[64] = "-";
    if (document_size(p, per_inch(value, unit), &h, &w)) std::snprintf(text, sizeof text, "%d x %d pixels", int(w), int(h));
    Str255 s;
    c_to_pstring(text, s);
    set_item_text(d, item_size, s);
}

}  // namespace

bool pyramid_open_dialog(pyramid_image* p, pyramid_open_choice* choice) {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    // Edits go to a copy that is written back only after OK, so cancelling leaves the caller's
    // choice alone.
    pyramid_open_choice c = *choice;
    uint16_t unit = c.unit;
    dialog_popup popup;
    clear_dialog_popups(d);
    install_dialog_popup(&popup, d, 0, item_unit, item_unit_label, unit_menu, nullptr, &unit, nullptr, true);
    Str255 text;
    format_tenths(c.resolution, text);
    set_item_text(d, item_resolution, text);
    // Detail runs against the bias: 50 percent is bias 0, 100 is -0.5 and 0 is +0.5. A lower bias
    // makes the renderer sample finer levels.
    set_item_number(d, item_detail, int32_t(std::lround((0.5 - c.bias / 65536.0) * 100)));
    show_size(d, p, c.resolution, unit);
    SelIText(d, item_resolution, 0, 32767);
    ShowWindow(d);
    outline_default_button(d);
    bool ok = false;
    for (;;) {
        int16_t hit = 0;
        display_flags().modal_dialog_up = 1;
        ModalDialog(nullptr, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == item_cancel || hit <= 0) break;
        get_item_text(d, item_resolution, text);
        double value = parse_double_text(text);
        if (hit == item_unit) {
            const uint16_t before = unit;
            SetPort(d);
            track_dialog_popup(&popup);
            if (unit != before && value > 0) {
                // unit already holds the new setting, so 1 means the old value was per centimetre:
                // 100 turns into 254, and the document size stays about the same.
                value = unit == 1 ? value * cm_per_inch : value / cm_per_inch;
                format_tenths(value, text);
                set_item_text(d, item_resolution, text);
            }
        }
        show_size(d, p, value, unit);
        if (hit != item_ok) continue;
        double resolution = 0;
        int16_t percent = 0;
        // The limits apply to the number as typed, whichever unit is chosen; a rejected field
        // keeps the dialog up.
        if (!parse_double_in_range(text, &resolution, 0.2, 10000)) continue;
        if (!get_item_short(d, item_detail, &percent, 0, 100)) continue;
        int32_t h = 0, w = 0;
        if (!document_size(p, per_inch(resolution, unit), &h, &w)) {
            SysBeep(1);  // a side past 32,767 cannot be made
            continue;
        }
        c.resolution = double(std::lround(resolution * 65536.0)) / 65536.0;
        c.unit = unit;
        c.bias = Fixed(std::lround((0.5 - percent / 100.0) * 65536.0));
        ok = true;
        break;
    }
    dispose_dialog_popups(d);
    DisposeDialog(d);
    if (ok) *choice = c;
    return ok;
}

picture* render_pyramid_document(pyramid_image* p, const pyramid_open_choice& choice) {
    const double requested = per_inch(choice.resolution, choice.unit);
    int32_t h = 0, w = 0;
    if (!p || !document_size(p, requested, &h, &w)) return nullptr;
    const double q = file_resolution(p) / requested;
    // With 300 per inch in the file and 150 requested, q is 2 and the level 1.0, the half-size
    // copy; a bias of -0.25 makes it 0.75. Enlarging makes the logarithm negative, and
    // sample_pyramid treats a negative level as 0.
    const Fixed level = Fixed(std::lround((std::log2(q) + choice.bias / 65536.0) * 65536.0));
    picture* doc = new_picture(int16_t(h), int16_t(w));
    if (!doc) return nullptr;
    row_buffer row(w);
    if (!row) {
        release_picture(doc);
        return nullptr;
    }
    doc->whole_rect = Rect{0, 0, doc->height, doc->width};
    doc->resolution = float(choice.resolution);
    doc->resolution_unit = int16_t(choice.unit);
    Str255 text;
    GetIndString(text, strings_list, rendering_message);
    progress_start(text);
    // One document pixel spans q level-0 pixels. The products below are formed in 64 bits and stay
    // about within level 0's sides, because h and w come from the same ratio.
    const Fixed step = Fixed(std::lround(q * 65536.0));
    for (int32_t r = 0; r < h; ++r) {
        for (int32_t c = 0; c < w; ++c)
            row.data()[c] = sample_pyramid(p, Fixed(int64_t(c) * step), Fixed(int64_t(r) * step), level);
        write_tile_row(&doc->canvas, int16_t(r), 0, int16_t(w), row.data());
        progress_update(uint16_t(int64_t(r + 1) * 65535 / h));
    }
    progress_end();
    return doc;
}

picture* open_pyramid_document(const FSSpec& spec) {
    pyramid_image* p = read_pyramid_file(spec);
    if (!p) return nullptr;
    // read_pyramid_file leaves the count at 0; the use taken here is given back by the release
    // below, after a cancel or a failed render too.
    p->ref_count = 1;
    pyramid_open_choice choice;
    picture* doc = pyramid_open_dialog(p, &choice) ? render_pyramid_document(p, choice) : nullptr;
    if (doc) {
        // Names are Pascal strings with the length in byte 0, so a longer file name is cut to 31
        // bytes.
        const uint8_t n = std::min<uint8_t>(spec.name[0], 31);
        doc->node.name[0] = n;
        std::memcpy(doc->node.name + 1, spec.name + 1, n);
    }
    // Every pixel is the document's own now: the pyramid and its file go.
    release_pyramid_image(p);
    return doc;
}
