/*
 * Keeps the state of the open brush library (current brush, ids of its variants, the item chosen
 * among them) and moves variants between the resource file and the blocks in memory. A variant is
 * a 'QVVG' record named after its brush; its built dabs ('PBDF') and captured image ('PPIC') share
 * its id. list_variants must run before a variant is taken, as current_variant_item is a 1-based
 * place in its list. Loading prefers the built form and otherwise builds from the record and
 * stores the result. The resource helpers work on the current resource file, so callers wrap them
 * in in_file.
 */
#include "brush/library/variant_library.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fixed_math.h"
#include "brush/brush_sample.h"
#include "brush/brush_setup.h"
#include "brush/commands/variant_commands.h"
#include "brush/commands/brush_commands.h"
#include "brush/commands/method_controls.h"
#include "brush/dabs/captured_brush.h"
#include "brush/dabs/dab_set.h"
#include "brush/library/brush_icons.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/library/variant_pack.h"
#include "brush/library/variant_record.h"
#include "brush/variant/rebuild_test.h"
#include "colour/colour_variability.h"
#include "document/files/file_type_table.h"
#include "materials/library_files.h"
#include "brush/variant/brush_variant.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/resource_updates.h"
#include "ui/alerts.h"

namespace {

variant_library_state state;

constexpr OSType kVariantType = four_cc("QVVG");
constexpr OSType kDrawerIconType = four_cc("QVBI");
constexpr Fixed kOne = 0x10000;
constexpr Fixed kLargestSize = 750 * kOne;  // the largest radius the size controls give
constexpr Fixed kLeastSizeRatio = 66191;    // 1.01, the size-step slider's range
constexpr Fixed kGreatestSizeRatio = 2 * kOne;

// An exact comparison, case included; the length test first keeps memcmp within both strings.
bool same_name(ConstStr255Param a, ConstStr255Param b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

// Cuts to the 63 characters a Str63 holds and clears the rest of it. The source must not be the
// target itself, which is cleared before the characters are copied.
void copy_name(ConstStr255Param from, Str63 to) {
    const uint8_t n = from[0] > 63 ? 63 : from[0];
    std::memset(to, 0, sizeof(Str63));
    to[0] = n;
    std::memcpy(to + 1, from + 1, n);
}

// Runs `body` with `file` as the current resource file, then puts the previous one back.
template <typename F>
void in_file(int16_t file, F body) {
    // A return inside `body` leaves only the lambda, so the previous file is put back on early
    // exits too.
    const int16_t saved = CurResFile();
    UseResFile(file);
    body();
    UseResFile(saved);
}

// The 'QVVG' ids named `brush`, in file order.
std::vector<int16_t> variants_of(ConstStr255Param brush) {
    std::vector<int16_t> ids;
    // Ids and names come from the resource map, so loading is off to spare reading each record. It
    // must be on again before read_record, which needs the data.
    SetResLoad(false);
    const int16_t n = Count1Resources(kVariantType);
    for (int16_t i = 1; i <= n; ++i) {
        Handle h = Get1IndResource(kVariantType, i);
        if (!h) continue;
        int16_t id = 0;
        Str255 name;
        GetResInfo(h, &id, nullptr, name);
        if (same_name(name, brush)) ids.push_back(id);
    }
    SetResLoad(true);
    return ids;
}

// The resource name of the first resource of `type` in file order; false when there is none.
bool first_name_of(OSType type, Str255 name) {
    // `name` is left untouched when there is no such resource, so callers must look at the result
    // first.
    SetResLoad(false);
    Handle h = Count1Resources(type) > 0 ? Get1IndResource(type, 1) : nullptr;
    if (h) GetResInfo(h, nullptr, nullptr, name);
    SetResLoad(true);
    return h != nullptr;
}

// The stored record of `id`, copied out; false when it is missing or not of the record size.
bool read_record(int16_t id, uint8_t* record) {
    Handle h = Get1Resource(kVariantType, id);
    if (!h || !*h) return false;
    const Size size = GetHandleSize(h);
    // The size is tested before copying, so `record`, which must have room for kStoredVariantSize
    // bytes, is written whole or not at all.
    const bool whole = size == kStoredVariantSize;  // any other size is not a record
    if (whole) std::memcpy(record, *h, kStoredVariantSize);
    // The release comes after the copy because it frees the handle's data.
    ReleaseResource(h);
    return whole;
}

// A record read from a file is kept to what the shape controls can give, so that its dab set
// stays of a size that can be built: the radii up to 750 pixels, the size-step ratio within
// its slider and the angle range within a half turn.
void keep_shape_in_range(pen_block& pen) {
    // For example, a stored ratio of 3.0 becomes 2.0, a ratio of 0 becomes 1.01, and a radius of
    // 900 pixels becomes 750.
    Fixed smallest = pen.min_size, largest = pen.max_size, ratio = pen.percent_of_size;
    Fixed spread = pen.delta_angle;
    pen.min_size = std::min(smallest, kLargestSize);
    pen.max_size = std::min(largest, kLargestSize);
    pen.percent_of_size = std::clamp(ratio, kLeastSizeRatio, kGreatestSizeRatio);
    pen.delta_angle = std::min(spread, kFixedPi);
}

// The values the brush controls keep beside the blocks, then the kernels for the method.
void sync_variant_controls() {
    take_sizes_from_pen();
    apply_derived_angle_fields();
    refresh_method_controls();
    refresh_variability_sliders();
}

void damaged(ConstStr255Param brush) {
    const std::string text = "The library item \"" + pstring_to_std(brush) + "\" is damaged.";
    text_alert(text.c_str());
}

}  // namespace

variant_library_state& variant_library() { return state; }

void reset_variant_library() { state = variant_library_state{}; }

void list_variants(int16_t file) {
    state.variant_ids.clear();
    state.current_variant_item = 0;
    // Without an open file the list stays empty and the item 0, which current_id reports as no
    // variant.
    if (file <= 0) return;
    in_file(file, [] {
        state.variant_ids = variants_of(state.current_brush_name);
        // Items are numbered in id order, whatever the order in the file.
        std::sort(state.variant_ids.begin(), state.variant_ids.end());
        uint8_t record[kStoredVariantSize];
        for (size_t i = 0; i < state.variant_ids.size(); ++i) {
            if (!read_record(state.variant_ids[i], record)) continue;
            uint16_t marker;
            std::memcpy(&marker, record + kStoredMarker, 2);
            // The last marked record wins. With ids 1030, 1024 and 1027 in the file and the mark
            // on 1027, the sorted list makes it item 2.
            if (marker & 1) state.current_variant_item = int16_t(i + 1);
        }
    });
    // With no mark the first variant is current, so item 0 is left to mean an empty list.
    if (state.current_variant_item == 0 && !state.variant_ids.empty())
        state.current_variant_item = 1;
}

bool take_stored_variant(int16_t file) {
    if (file <= 0 || state.variant_ids.empty()) return false;
    // An item outside the list falls back to the first, which exists because the empty list was
    // turned away above.
    if (state.current_variant_item <= 0 ||
        size_t(state.current_variant_item) > state.variant_ids.size())
        state.current_variant_item = 1;
    const int16_t id = state.variant_ids[size_t(state.current_variant_item) - 1];

    uint8_t record[kStoredVariantSize];
    bool read = false;
    in_file(file, [&] { read = read_record(id, record); });
    stored_variant fields{};
    // The record is checked before the current blocks are touched, so a damaged one leaves the
    // brush in use as it was.
    if (!read || !unpack_variant_record(record, sizeof record, &fields)) {
        damaged(state.current_brush_name);
        return false;
    }

    // The step counts describe the dab set in memory, which stays current until the build.
    pen_block& pen = current_pen();
    const int16_t size_steps = pen.size_steps, angle_steps = pen.angle_steps;
    if (!take_stored_variant_blocks(record, sizeof record)) return false;
    pen.size_steps = size_steps;
    pen.angle_steps = angle_steps;
    // This must precede build_brush_dabs, which works from these values.
    keep_shape_in_range(pen);
    copy_name(fields.name, state.current_variant_name);
    state.variant_taken = true;
    // The previous variant's captured dab is dropped even when the new one has none; the flag
    // tested next is already the new variant's.
    clear_captured_brush();
    if (pen.pen_flags & pen_captured_dab) load_captured_brush(id);

    sync_variant_controls();
    build_brush_dabs(pen);
    redraw_brush_sample();
    return true;
}

bool take_first_variant(int16_t file) {
    if (file <= 0) return false;
    bool listed = false;
    in_file(file, [&] {
        // The brush already current is kept while the file still has variants of it.
        if (state.current_brush_name[0] && !variants_of(state.current_brush_name).empty()) {
            listed = true;
            return;
        }
        Str255 name{};
        // An icon may name a brush without variants; then the brush of the first 'QVVG' record is
        // taken, which has at least that record.
        if (first_name_of(kDrawerIconType, name) && !variants_of(name).empty()) {
            copy_name(name, state.current_brush_name);
            listed = true;
        } else if (first_name_of(kVariantType, name)) {
            copy_name(name, state.current_brush_name);
            listed = true;
        }
    });
    if (!listed) {
        state.variant_ids.clear();
        state.current_variant_item = 0;
        return false;
    }
    list_variants(file);
    return take_stored_variant(file);
}

void map_library_name(ConstStr255Param name, Str255 out, bool to_old) {
    // The name is copied first, so one that matches no pair comes out unchanged.
    std::memcpy(out, name, size_t(name[0]) + 1);
    // Item numbers in STR# 3, each pair an old name and its new one. With to_old false, a name
    // equal to item 1 becomes item 2; with to_old true, item 2 becomes item 1.
    const int16_t pairs[2][2] = {{1, 2}, {30, 31}};
    for (const auto& pair : pairs) {
        Str255 from, to;
        GetIndString(from, 3, to_old ? pair[1] : pair[0]);
        GetIndString(to, 3, to_old ? pair[0] : pair[1]);
        // GetIndString gives an empty string for a missing item, and such a pair is passed over.
        if (from[0] && to[0] && same_name(name, from)) {
            std::memcpy(out, to, size_t(to[0]) + 1);
            return;
        }
    }
}

void library_file_name(ConstStr255Param library, int16_t volume, Str255 out) {
    Str255 bare;
    map_library_name(library, bare, false);
    std::memcpy(out, bare, size_t(bare[0]) + 1);
    if (!add_file_extension(out, four_cc("QVPB"), false)) return;
    FSSpec spec{};
    // A file with the extension is preferred, then one under the bare name. When neither exists
    // `out` keeps the extended name, under which find_or_install_variant can create the library.
    if (FSMakeFSSpec(volume, 0, out, &spec) == noErr) return;
    if (FSMakeFSSpec(volume, 0, bare, &spec) == noErr) std::memcpy(out, bare, size_t(bare[0]) + 1);
}

bool select_variant_by_names(ConstStr255Param library, int16_t volume, ConstStr255Param brush,
                             ConstStr255Param variant, bool show_alerts) {
    Str255 wanted;
    library_file_name(library, volume, wanted);
    brush_setup_state& setup = brush_setup();
    // A library already open under this name and volume is used as it is; otherwise another one is
    // opened in its place.
    if (setup.variant_library <= 0 || !same_name(wanted, setup.variant_library_name) ||
        volume != setup.variant_library_volume) {
        // Copied before the open call because that call may change the setup's fields, and the old
        // name is needed to go back.
        Str255 previous;
        std::memcpy(previous, setup.variant_library_name, size_t(setup.variant_library_name[0]) + 1);
        const int16_t previous_volume = setup.variant_library_volume;
        if (!open_variant_library(wanted, volume)) {
            // The earlier library is reopened only when the failed attempt left none open.
            if (previous[0] && setup.variant_library <= 0) open_variant_library(previous, previous_volume);
            if (show_alerts) message_alert(198);
            return false;
        }
    }
    const int16_t file = setup.variant_library;

    // Working copies, because the passes below replace both names after a fallback or a rename.
    Str255 brush_name, variant_name;
    std::memcpy(brush_name, brush, size_t(brush[0]) + 1);
    std::memcpy(variant_name, variant, size_t(variant[0]) + 1);
    bool found_brush = false, found_variant = false, missing_brush = false;
    // The first pass looks for the names as given; each further one follows a rename, so at most
    // two renames are followed.
    for (int pass = 0; pass < 3 && !found_variant; ++pass) {
        found_brush = false;
        in_file(file, [&] { found_brush = !variants_of(brush_name).empty(); });
        if (!found_brush) {
            // The drawer's first brush instead; the choice is then not recorded.
            if (show_alerts) message_alert(199);
            Str255 first{};
            bool any = false;
            in_file(file, [&] {
                // The same order of choice as in take_first_variant: the first icon's brush if it
                // has variants, else the first record's brush.
                any = (first_name_of(kDrawerIconType, first) && !variants_of(first).empty()) ||
                      first_name_of(kVariantType, first);
            });
            if (!any) return false;
            std::memcpy(brush_name, first, size_t(first[0]) + 1);
            // The flag outlasts the passes, so finding the variant name in the substitute brush
            // still returns false.
            missing_brush = true;
        }
        copy_name(brush_name, state.current_brush_name);
        list_variants(file);
        in_file(file, [&] {
            uint8_t record[kStoredVariantSize];
            for (size_t i = 0; i < state.variant_ids.size() && !found_variant; ++i) {
                if (!read_record(state.variant_ids[i], record)) continue;
                // The length byte comes from the file, so it is held to a Str63's 63 before the
                // name is compared.
                if (record[kStoredName] <= 63 && same_name(record + kStoredName, variant_name)) {
                    state.current_variant_item = int16_t(i + 1);
                    found_variant = true;
                }
            }
        });
        if (found_variant) break;
        // Variants renamed since: STR# 16 items 1/2 became 3/4, items 5/6 became 7/8.
        bool renamed = false;
        // With `first` at 1, items 1 and 2 are the old brush and variant and items 3 and 4 the new
        // ones. Both old names must match, as the pair is renamed together.
        for (int16_t first : {int16_t(1), int16_t(5)}) {
            Str255 old_brush, old_variant;
            GetIndString(old_brush, 16, first);
            GetIndString(old_variant, 16, int16_t(first + 1));
            if (old_brush[0] && same_name(brush_name, old_brush) && same_name(variant_name, old_variant)) {
                GetIndString(brush_name, 16, int16_t(first + 2));
                GetIndString(variant_name, 16, int16_t(first + 3));
                renamed = true;
                break;
            }
        }
        if (!renamed) break;
    }
    if (!found_variant) {
        if (show_alerts) message_alert(344);
        // Falling back to item 1 gives the load below something to take; an empty list gets 0 and
        // nothing is loaded.
        state.current_variant_item = state.variant_ids.empty() ? 0 : 1;
    }
    load_current_variant();
    if (found_variant && !missing_brush) record_current_variant();
    return found_variant && !missing_brush;
}

namespace {

constexpr OSType kPackedType = four_cc("PBDF");
constexpr OSType kCapturedType = four_cc("PPIC");
constexpr int16_t kFirstUserId = 1024;
constexpr int16_t kMessageOutOfMemory = 11;

// Turns the 1-based item into a resource id; 0 stands for no valid choice, and callers stop on it.
int16_t current_id() {
    if (state.current_variant_item <= 0 || size_t(state.current_variant_item) > state.variant_ids.size())
        return 0;
    return state.variant_ids[size_t(state.current_variant_item) - 1];
}

// Marker bit 0 of the record `id`, written back.
void set_marker(int16_t id, bool current) {
    Handle h = Get1Resource(kVariantType, id);
    if (!h || GetHandleSize(h) < kStoredVariantSize) return;
    uint16_t marker;
    std::memcpy(&marker, *h + kStoredMarker, 2);
    // Only bit 0 changes: a marker of 5 becomes 4 when cleared, and 4 becomes 5 when set.
    marker = current ? uint16_t(marker | 1) : uint16_t(marker & ~1u);
    std::memcpy(*h + kStoredMarker, &marker, 2);
    // WriteResource writes only a resource marked as changed, so this call has to come first.
    ChangedResource(h);
    WriteResource(h);
}

void remove_resource(OSType type, int16_t id) {
    SetResLoad(false);
    Handle h = Get1Resource(type, id);
    // Loading is turned on again before the null test, so the early return cannot leave it off.
    SetResLoad(true);
    if (!h) return;
    // RemoveResource takes the entry out of the file's map but leaves the memory to the caller,
    // hence the disposal after it.
    RemoveResource(h);
    DisposeHandle(h);
}

void store_packed(Handle packed, int16_t id) {
    // The old built form goes first, so that the id does not end up with two.
    remove_resource(kPackedType, id);
    AddResource(packed, kPackedType, id, state.current_brush_name);
    WriteResource(packed);
    // Detaching makes the block an ordinary handle again, which the caller still owns and disposes
    // of.
    DetachResource(packed);
}

// The id of `name` among the current brush's variants, or 0.
int16_t id_named(ConstStr255Param name) {
    // Searches the ids last listed, so list_variants must have run for this brush, and the library
    // must be the current resource file.
    uint8_t record[kStoredVariantSize];
    for (int16_t id : state.variant_ids)
        if (read_record(id, record) && record[kStoredName] <= 63 && same_name(record + kStoredName, name))
            return id;
    return 0;
}

// The first free 'QVVG' id of 1024 or above, in the current file.
int16_t first_free_user_id() {
    // Gaps are filled: with 1024, 1025 and 1027 taken the answer is 1026. A handle is returned for
    // an existing resource even with loading off, so the test needs no data.
    int16_t id = kFirstUserId;
    SetResLoad(false);
    while (id < INT16_MAX && Get1Resource(kVariantType, id)) ++id;
    SetResLoad(true);
    return id;
}

// Adds a record to the current file under a new id of 1024 or above; false when it cannot.
// The new record's id, or 0.
int16_t add_record(const uint8_t* record, ConstStr255Param brush) {
    Handle h = NewHandle(kStoredVariantSize);
    if (!h) return 0;
    std::memcpy(*h, record, kStoredVariantSize);
    const int16_t id = first_free_user_id();
    AddResource(h, kVariantType, id, brush);
    // After a failed AddResource the handle is still ours and not a resource, so it is disposed of
    // directly.
    if (ResError() != noErr) {
        DisposeHandle(h);
        return 0;
    }
    WriteResource(h);
    // Once written, the block is detached so that it can be disposed of without touching the
    // resource map's entry.
    DetachResource(h);
    DisposeHandle(h);
    return id;
}

void id_kind_text(int16_t id) {
    Str255 kind;
    // Ids below 1024 take item 128 of STR# 1, the others item 129; ParamText puts the text into
    // the next alert.
    GetIndString(kind, 1, id < kFirstUserId ? 128 : 129);
    ParamText(kind, nullptr, nullptr, nullptr);
}

}  // namespace

int16_t open_variant_library_file() { return brush_setup().variant_library; }

void save_built_variant() {
    const int16_t file = open_variant_library_file();
    const int16_t id = current_id();
    if (file <= 0 || id == 0) return;
    pen_block& pen = current_pen();
    // Dabs that no longer match the settings are built again only on answer 1; any other answer
    // stores nothing.
    if (brush_needs_rebuild()) {
        if (caution_alert_centered(3) != 1) return;
        build_brush_dabs(pen);
    }
    int16_t reused = 0;
    Handle packed = PenPack(&reused);
    if (!packed) return;
    Handle copy = packed;
    if (reused) {
        // The dabs live in this block: the library gets a copy, the block stays current.
        copy = NewHandle(GetHandleSize(packed));
        if (copy) std::memcpy(*copy, *packed, size_t(GetHandleSize(packed)));
        // The block is unpacked before the copy is tested, so the dabs are usable again even when
        // memory for the copy ran out.
        unpack_variant(packed);
        if (!copy) return;
    }
    in_file(file, [&] { store_packed(copy, id); });
    // This is the packed block itself when it was not reused, otherwise the library's copy; the
    // block holding the live dabs is not disposed of here.
    DisposeHandle(copy);
    UpdateResFile(file);
}

void load_built_variant() {
    const int16_t file = open_variant_library_file();
    const int16_t id = current_id();
    if (file <= 0 || id == 0) return;
    clear_captured_brush();
    Handle packed = nullptr;
    in_file(file, [&] {
        if (Handle h = Get1Resource(kPackedType, id)) {
            // An own copy is needed because the dabs can go on living in the unpacked block, while
            // the resource's handle is released.
            packed = NewHandle(GetHandleSize(h));
            if (packed) std::memcpy(*packed, *h, size_t(GetHandleSize(h)));
            ReleaseResource(h);
        }
    });
    // Reached when the copy could not be made, and also when the id has no built form. The old
    // dabs are released and the built sizes zeroed together, so that block does not describe a set
    // that has gone.
    if (!packed) {
        release_brush_dabs(current_pen());
        built_pen_block().min_size = 0;
        built_pen_block().max_size = 0;
        message_alert(kMessageOutOfMemory);
        return;
    }
    uint16_t flags = 0;
    // The flags are the first two bytes, read only when the block has them; a shorter block leaves
    // 0 and is made again from its record.
    if (GetHandleSize(packed) >= 2) std::memcpy(&flags, *packed, 2);
    stored_variant fields{};
    const bool named = GetHandleSize(packed) >= kStoredVariantSize &&
                       unpack_variant_record(reinterpret_cast<const uint8_t*>(*packed), kStoredVariantSize, &fields);
    if (flags & pen_captured_dab) load_captured_brush(id);
    // The order matters: unpacking is tried last, only on a block flagged as holding dabs and with
    // a readable record at its start. After success the handle is not disposed of here.
    if (!(flags & pen_has_built_dabs) || !named || !unpack_variant(packed)) {
        // Stored without dabs (or unreadable): made again from the record.
        DisposeHandle(packed);
        // The unusable form is removed first, so if the record cannot be taken either, the next
        // load goes straight to the record.
        in_file(file, [&] { remove_resource(kPackedType, id); });
        if (take_stored_variant(file)) save_built_variant();
        return;
    }
    copy_name(fields.name, state.current_variant_name);
    state.variant_taken = true;
    sync_variant_controls();
    redraw_brush_sample();
}

void load_current_variant() {
    const int16_t file = open_variant_library_file();
    const int16_t id = current_id();
    if (file <= 0 || id == 0) return;
    bool built = false;
    in_file(file, [&] {
        // Only the presence of a built form is asked, so its data is not read here;
        // load_built_variant reads it.
        SetResLoad(false);
        built = Get1Resource(kPackedType, id) != nullptr;
        SetResLoad(true);
    });
    if (built) {
        // A built form needs no new dabs; without one the record is taken, built, and its dabs
        // stored for the next load.
        load_built_variant();
    } else if (take_stored_variant(file)) {
        save_built_variant();
    }
}

bool save_variant(ConstStr255Param name) {
    const int16_t file = open_variant_library_file();
    if (file <= 0) return false;
    int16_t replaced = 0;
    in_file(file, [&] { replaced = id_named(name); });
    // The name already belongs to a variant of this brush; answer 2 leaves before anything is
    // changed.
    if (replaced) {
        id_kind_text(replaced);
        if (caution_alert_centered(28) == 2) return false;
    }
    uint8_t record[kStoredVariantSize];
    pack_variant_record(current_pen(), current_method(), 1, name, record);
    // A captured dab goes beside its variant.
    Handle image = (current_pen().pen_flags & pen_captured_dab) ? pack_captured_brush() : nullptr;
    // The id is taken before the file changes, while the list still matches it.
    const int16_t current = current_id();
    bool written = false;
    in_file(file, [&] {
        if (replaced) {
            // All three resources of the id go, so its old dabs and image cannot be joined to a
            // new record that takes the freed id.
            remove_resource(kVariantType, replaced);
            remove_resource(kPackedType, replaced);
            remove_resource(kCapturedType, replaced);
        }
        // The variant current until now loses its mark; if it is the one replaced, its record has
        // gone and there is nothing to clear.
        if (current && current != replaced) set_marker(current, false);
        const int16_t id = add_record(record, state.current_brush_name);
        if (!id) return;
        written = true;
        // A deleted variant's image never passes to the next record of its id.
        remove_resource(kCapturedType, id);
        if (!image) return;
        AddResource(image, kCapturedType, id, state.current_brush_name);
        if (ResError() != noErr) return;
        WriteResource(image);
        DetachResource(image);
    });
    // The image is a plain handle here on each path: detached after writing, not added, or refused
    // by AddResource.
    if (image) DisposeHandle(image);
    if (!written) return false;
    // A refused write is told; the variant stays for the library's next update.
    const bool saved = update_resource_file(file);
    // The ids have changed, so the list is read again before anything uses the current item.
    list_variants(file);
    copy_name(name, state.current_variant_name);
    return saved;
}

// `name` serves only the alert's text; the variant removed is the current one.
bool delete_variant(ConstStr255Param name) {
    const int16_t file = open_variant_library_file();
    const int16_t id = current_id();
    if (file <= 0 || id == 0) return false;
    Str255 kind;
    GetIndString(kind, 1, id < kFirstUserId ? 128 : 129);
    ParamText(kind, name, state.current_brush_name, nullptr);
    if (caution_alert_centered(31) != 1) return false;
    in_file(file, [&] {
        remove_resource(kVariantType, id);
        remove_resource(kPackedType, id);
        remove_resource(kCapturedType, id);
    });
    // Listing again drops the deleted id; otherwise current_id could still return it.
    list_variants(file);
    if (!state.variant_ids.empty()) {
        // The first variant left takes the mark and is loaded. Deleting 1025 from 1024, 1025 and
        // 1026 makes 1024 current.
        in_file(file, [&] { set_marker(state.variant_ids.front(), true); });
        state.current_variant_item = 1;
        load_current_variant();
    }
    UpdateResFile(file);
    return true;
}

namespace {

// A name from a script names a file in the library folder, never a path.
bool plain_file_name(ConstStr255Param name) {
    // Refusing a leading dot also turns away "." and "..", and the length test comes first because
    // an empty name has no first character.
    if (name[0] == 0 || name[1] == '.') return false;
    // A zero byte is refused along with the slash, since it would end the name early as a C
    // string.
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] == '/' || name[i] == 0) return false;
    return true;
}

}  // namespace

bool find_or_install_variant(bool check_only, ConstStr255Param library, int16_t volume,
                             ConstStr255Param brush, ConstStr255Param variant,
                             const uint8_t* record, size_t record_size, bool* brush_added) {
    if (brush_added) *brush_added = false;
    Str255 name;
    library_file_name(library, volume, name);
    const brush_setup_state& setup = brush_setup();
    int16_t file = 0;
    bool opened_here = false;
    // The open library is used through its existing file number, and opened_here stays false so
    // that it is not closed at the end.
    if (setup.variant_library > 0 && volume == setup.variant_library_volume &&
        same_name(name, setup.variant_library_name)) {
        file = setup.variant_library;
    } else {
        if (!plain_file_name(name)) return false;
        // Opening a resource file makes it the current one, so the previous file is put back on
        // success and failure alike.
        const int16_t saved = CurResFile();
        file = OpenRFPerm(name, volume, fsRdWrPerm);
        if (file <= 0) {
            // A mere check creates nothing: a library that cannot be opened then counts as not
            // having the variant.
            if (check_only || !create_resource_library(name, volume, library_file_type(library_kind_brushes))) {
                UseResFile(saved);
                return false;
            }
            file = OpenRFPerm(name, volume, fsRdWrPerm);
        }
        UseResFile(saved);
        if (file <= 0) return false;
        opened_here = true;
    }
    bool found = false;
    in_file(file, [&] {
        uint8_t stored[kStoredVariantSize];
        for (int16_t id : variants_of(brush))
            if (read_record(id, stored) && stored[kStoredName] <= 63 && same_name(stored + kStoredName, variant))
                found = true;
        // A variant already there is left as it is, so installing it twice adds no second record.
        if (found || check_only) return;
        // The record comes from the caller, so its size must match exactly and its name length fit
        // a Str63 before it is stored.
        if (!record || record_size != size_t(kStoredVariantSize) || record[kStoredName] > 63) return;
        // A brush new to the library gets the blank icon the drawer shows it by.
        const bool new_brush = variants_of(brush).empty() && add_blank_brush_icon(brush);
        found = add_record(record, brush) != 0;
        if (new_brush && brush_added) *brush_added = true;
    });
    // Changes are written while the file is still open, then only a file opened here is closed.
    UpdateResFile(file);
    if (opened_here) CloseResFile(file);
    return found;
}

bool variant_item_name(int16_t item, Str255 name) {
    // Emptied first, so the caller has a valid empty string whenever the result is false.
    name[0] = 0;
    const int16_t file = open_variant_library_file();
    if (file <= 0 || item <= 0 || size_t(item) > state.variant_ids.size()) return false;
    bool found = false;
    in_file(file, [&] {
        uint8_t record[kStoredVariantSize];
        stored_variant fields{};
        if (read_record(state.variant_ids[size_t(item) - 1], record) &&
            unpack_variant_record(record, sizeof record, &fields)) {
            std::memcpy(name, fields.name, size_t(fields.name[0]) + 1);
            found = true;
        }
    });
    return found;
}

void mark_current_variant(int16_t previous) {
    const int16_t file = open_variant_library_file();
    if (file <= 0) return;
    in_file(file, [&] {
        // `previous` is a 1-based item of the present list, not an id. Its mark is cleared before
        // the current one is set, so when both are the same variant it ends up marked.
        if (previous > 0 && size_t(previous) <= state.variant_ids.size())
            set_marker(state.variant_ids[size_t(previous) - 1], false);
        if (const int16_t id = current_id()) set_marker(id, true);
    });
    UpdateResFile(file);
}

// `record` needs room for kStoredVariantSize bytes and is left untouched when the result is false.
bool current_variant_record(uint8_t* record) {
    const int16_t file = open_variant_library_file();
    const int16_t id = current_id();
    if (file <= 0 || id == 0) return false;
    bool read = false;
    in_file(file, [&] { read = read_record(id, record); });
    return read;
}
