#include "shell/prefs/preferences.h"

#include <algorithm>
#include <cstring>

#include "brush/brush_sample.h"
#include "palette/model/palette_locations.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "shell/prefs/porting_options.h"
#include "ui/prefs_file.h"
#include "shell/prefs/saved_folders.h"
#include "shell/prefs/undo_depth.h"
#include "ui/resource_updates.h"
#include "ui/volumes.h"

namespace {

constexpr int16_t library_names_list = 3;
const unsigned char empty_name[1] = {0};

// The porting layer's second option word: 0x04 and 0x10 set, 0x40 clear, 0x1000 as the record
// says.
void apply_port_option(const prefs_record& p) {
    porting_option_call(0, 0, 0x1054, (p.pref_flags & pref_port_option) ? 0x1014 : 0x0014);
}

void name_from_list(int16_t index, char (&field)[prefs_name_size]) {
    Str255 name;
    GetIndString(name, library_names_list, index);
    prefs_name_from_pstring(name, field);
}

// Adds `h` as 'PTRP' 2 and writes it; the handle is released either way. Then the file is
// updated and the record's port option applied.
void store_prefs_record(Handle h, const prefs_record& p) {
    AddResource(h, prefs_record_type, 2, empty_name);
    if (ResError() != noErr) {
        DisposeHandle(h);
    } else {
        WriteResource(h);
        DetachResource(h);
        DisposeHandle(h);
    }
    update_prefs_file();
    apply_port_option(p);
}

// A fresh record over what `prefs` holds: the fields below are set, the others (the reserved
// bytes, the other pref_flags bits) keep their bytes. Stored as 'PTRP' 2.
void make_fresh_record(prefs_file_scope& scope) {
    prefs_record& p = prefs();
    Handle h = NewHandle(prefs_record_size);
    if (!h) return;
    p.pref_flags |= pref_memory_option_b;
    p.pref_flags |= pref_memory_option_a;
    p.brush_cursor = 1;
    p.version = prefs_current_version;
    p.prefs_flags = prefs_clone_crosshair;
    scope.use_app();
    name_from_list(2, p.brush_library_name);
    name_from_list(4, p.paper_library_name);
    name_from_list(6, p.path_library_name);
    name_from_list(27, p.portfolio_name);
    name_from_list(29, p.color_set_name);
    scope.use_prefs();
    std::memset(p.scratch_volume, 0, sizeof p.scratch_volume);
    Str63 volume_name{};
    if (default_volume_name(volume_name) == noErr) {
        size_t n = std::min<size_t>(volume_name[0], prefs_volume_size - 1);
        p.scratch_volume[0] = uint8_t(n);
        std::memcpy(p.scratch_volume + 1, volume_name + 1, n);
    }
    p.default_units = 1;
    p.session_keep_days = 1;
    p.floater_margin = 0x100000;
    prefs_record_to_bytes(p, reinterpret_cast<uint8_t*>(*h));
    store_prefs_record(h, p);
}

}  // namespace

void load_prefs() {
    prefs_file_scope scope;
    prefs_record& p = prefs();
    Handle h = Get1Resource(prefs_record_type, 2);
    if (h) {
        if (SizeResource(h) == prefs_record_size && *h && GetHandleSize(h) >= prefs_record_size) {
            prefs_record_from_bytes(reinterpret_cast<const uint8_t*>(*h), &p);
            if (p.version >= prefs_current_version && !(p.prefs_flags & prefs_reject)) {
                if (p.session_keep_days == 0) p.session_keep_days = 1;
                ReleaseResource(h);
                apply_port_option(p);
                return;
            }
        }
        RemoveResource(h);
        DisposeHandle(h);
        make_fresh_record(scope);
        return;
    }
    h = Get1Resource(prefs_record_type, 1);
    if (h) {
        // An older id: as many of its bytes as the record holds.
        uint8_t image[prefs_record_size];
        prefs_record_to_bytes(p, image);
        Size n = *h ? std::min<Size>(GetHandleSize(h), prefs_record_size) : 0;
        if (n > 0) std::memcpy(image, *h, size_t(n));
        prefs_record_from_bytes(image, &p);
        if (p.version >= prefs_current_version) {
            RemoveResource(h);
            store_prefs_record(h, p);
            return;
        }
        ReleaseResource(h);
    }
    make_fresh_record(scope);
}

void save_prefs() {
    // Everything quitting keeps goes to the file in one save.
    resource_change change(prefs_file().file);
    save_palette_locations();
    prefs_file_scope scope;
    if (!write_saved_folders()) return;
    if (!write_undo_depth()) return;
    scope.use_app();
    save_brush_sample(0, nullptr);
    update_prefs_file();
}
