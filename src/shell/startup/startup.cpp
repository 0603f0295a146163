/*
 * Brings the program up to a running event loop and holds the state that start-up leaves behind.
 * application_main runs init_toolbox, which ends in check_machine, and then init_application; if
 * either returns false the event loop is not entered. The steps share one startup_state, which
 * other code reaches through startup(), and their order matters: the screen size comes before the
 * palette places, the main support file before what is read from it, and the preferences before
 * the libraries they name. The current resource file is switched between the main support file and
 * the application's own as steps need it. reset_startup releases what the state holds and empties
 * it.
 */
#include "shell/startup/startup.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "brush/dabs/bristle_dabs.h"
#include "brush/brush_setup.h"
#include "brush/kernels/kernel_selection.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_libraries.h"
#include "colour/colour_set.h"
#include "colour/colour_set_window.h"
#include "document/document_setup.h"
#include "document/movie/frame_stack.h"
#include "document/files/file_type_table.h"
#include "effects/colour/preview_tables.h"
#include "effects/texture/light_library.h"
#include "effects/texture/lights.h"
#include "materials/library_kinds.h"
#include "materials/library_openers.h"
#include "materials/paper_texture.h"
#include "mosaic/mosaic_pool.h"
#include "palette/model/interface_resources.h"
#include "palette/model/palette_builder.h"
#include "palette/model/palette_locations.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_tables.h"
#include "picture/display/tile_pixmaps.h"
#include "picture/pixelops/blend_noise.h"
#include "picture/pixelops/cubic_weights.h"
#include "picture/pixelops/density_tables.h"
#include "picture/tiles/scratch_file.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"
#include "platform/core/rects.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/ports.h"
#include "platform/draw/regions.h"
#include "platform/draw/text.h"
#include "platform/events/machine.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/files/file_types.h"
#include "platform/qt/qt_host.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "platform/windows/windows.h"
#include "plugin/plugin_host.h"
#include "script/library.h"
#include "script/registry.h"
#include "script/script_file.h"
#include "script/script_setup.h"
#include "script/text_args.h"
#include "selection/selection_setup.h"
#include "shape/shape_buffers.h"
#include "shape/text_fonts.h"
#include "shape/text_typing.h"
#include "shell/commands/menu_dispatch.h"
#include "shell/commands/menu_enabling.h"
#include "shell/prefs/default_shape_attributes.h"
#include "shell/prefs/porting_options.h"
#include "shell/prefs/preferences.h"
#include "ui/prefs_record.h"
#include "ui/prefs_file.h"
#include "shell/prefs/undo_depth.h"
#include "ui/alerts.h"
#include "base/lists.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/program_folder.h"
#include "shell/startup/tablet_detection.h"
#include "ui/dialog_placement.h"
#include "shell/windows/document_list.h"
#include "shell/windows/palette_layout.h"
#include "shell/windows/window_objects.h"

// load_cursors keeps the cursor of entry i in state.cursors[i], so an entry's position here is its
// index there.
const int16_t startup_cursor_ids[startup_cursor_count] = {
    200, 4,   2,   204, 205, 206, 207, 208, 209, 210, 211, 212, 215, 216, 217, 218, 220,
    221, 222, 223, 224, 225, 226, 116, 117, 118, 119, 120, 121, 122, 123, 136, 137, 138,
    139, 99,  98,  140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153,
    154, 213, 128, 129, 130, 131, 132, 133, 134, 135, 228, 229, 230, 231, 232, 233, 234,
    235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251};

// Slot k of state.cursor_table gets the cursor with the id at k. An id used here must also stand
// in startup_cursor_ids, or its slot is left unset.
const int16_t cursor_table_ids[cursor_table_size] = {
    228, 236, 244, 128, 213, 232, 240, 248, 132, 230, 238, 246, 130, 235, 243, 251, 135,
    229, 237, 245, 129, 234, 242, 250, 134, 231, 239, 247, 131, 233, 241, 249, 133};

// The menus are appended in this order, so it is their order in the bar from left to right.
const int16_t bar_menu_ids[bar_menu_count] = {1, 186, 187, 167, 174, 15, 184, 185};

// These menus are inserted as submenus, and the same list is what the host is told it may offer.
const int16_t hierarchical_menu_ids[hierarchical_menu_count] = {
    192, 163, 164, 189, 168, 169, 170, 171, 172, 173, 139, 138, 140, 137, 133, 23, 24,
    178, 17,  18,  19,  181, 20,  22,  25,  26,  27,  28,  29,  30,  31,  32,  134, 135};

namespace {

startup_state state;
std::vector<std::string> startup_files;

constexpr int32_t large_memory_threshold = 7000000;
constexpr int16_t splash_dialog_id = 14;
constexpr int16_t window_menu_id = 185;
constexpr int16_t file_menu_id = 186;
constexpr int16_t effects_menu_id = 167;

void names_item(int16_t item, Str255 out) { GetIndString(out, 3, item); }

// A library name kept in a preferences field, as a length-prefixed string.
void pref_name(const char (&field)[prefs_name_size], Str255 out) {
    prefs_name_to_pstring(field, out);
}

// Opens a library by its stored name, then by its default name when that differs.
bool open_with_default(bool (*open)(ConstStr255Param, int16_t), const char* call,
                       ConstStr255Param stored, int16_t default_item) {
    Str255 fallback;
    names_item(default_item, fallback);
    startup_trace(call);
    // An empty stored name has length byte 0 and goes straight to the default.
    if (stored[0] > 0 && open(stored, state.default_volume)) return true;
    // The comparison takes in the length byte, so a stored name of 7 characters compares 8 bytes.
    // Equal names mean the default has just failed and is not tried a second time.
    if (stored[0] > 0 && std::memcmp(stored, fallback, size_t(stored[0]) + 1) == 0) return false;
    return open(fallback, state.default_volume);
}

// A required library that did not open: alert 251 with its name.
bool open_required(bool (*open)(ConstStr255Param, int16_t), const char* call,
                   ConstStr255Param name) {
    startup_trace(call);
    if (open(name, state.default_volume)) return true;
    // The name fills the fourth text slot, which the alert's wording refers to as ^3.
    ParamText(nullptr, nullptr, nullptr, name);
    message_alert(251);
    return false;
}

// The script library is a paged script file, made empty on first start. One that does not
// open is set aside under a new name (the user is told) and a new one made in its place.
bool open_script_library_at_startup(ConstStr255Param name, int16_t volume) {
    FInfo info;
    // Only a file that exists and does not open is set aside; a missing one goes straight to the
    // call at the end, which makes it.
    if (GetFInfo(name, volume, &info) == noErr && !open_script_file(name, volume, fsRdWrPerm)) {
        Str255 aside;
        for (int n = 1; n < 100; ++n) {
            // Cutting the name to 48 characters leaves room for the suffix: " (damaged 99)" adds
            // 13, giving 61, within the 63 a file name may have.
            std::string text = pstring_to_std(name).substr(0, 48) + " (damaged " + std::to_string(n) + ")";
            c_to_pstring(text.c_str(), aside);
            // Only a name already taken moves on to the next number; success or another error ends
            // the search.
            if (Rename(name, volume, aside) != dupFNErr) break;
        }
        ParamText(nullptr, nullptr, nullptr, aside);
        message_alert(174);
    }
    return open_script_library(name, volume, true);
}

// Centres the window across the screen and leaves a third of the spare height above it. With top
// at 40, a screen bottom of 480 and a window 200 high, v is 40 + 240 / 3 = 120. A window too large
// for the screen is held at the left edge and just below the menu bar.
void centre_below_menu_bar(WindowPtr w) {
    WindowPeek p = peek(w);
    Rect content = (*p->contRgn)->rgnBBox;
    int16_t width = int16_t(content.right - content.left);
    int16_t height = int16_t(content.bottom - content.top);
    int16_t top = int16_t(GetMBarHeight() + kTitleBarHeight);
    int16_t left = int16_t((state.screen_rect.right - state.screen_rect.left - width) / 2);
    int16_t v = int16_t(top + (state.screen_rect.bottom - top - height) / 3);
    MoveWindow(w, left > 0 ? left : 0, v > top ? v : top, false);
}

// Has the signature the Dialog Manager calls for a user item, so its address can be stored in the
// dialog by show_splash.
void splash_user_item(DialogPtr dialog, int16_t item) { draw_version_item(dialog, item); }

// Measures the screens for the later steps: the splash is placed by screen_rect, and the palette
// places are looked up by palette_layout_width.
void screen_walk() {
    state.has_second_screen = false;
    GDHandle main = GetMainDevice();
    if (main) state.screen_rect = (*main)->gdRect;
    for (GDHandle d = GetDeviceList(); d; d = GetNextDevice(d)) {
        if (d == main) continue;
        // Each further screen replaces the one before, so with three screens the last in the
        // device list is kept.
        state.second_screen_rect = (*d)->gdRect;
        state.has_second_screen = true;
    }
    const Rect& s = state.screen_rect;
    int16_t width = int16_t(s.right - s.left);
    int16_t height = int16_t(s.bottom - s.top);
    // A screen 640 wide but not 480 high is known by its height: 640 by 870 gives 870, while 640
    // by 480 gives 640.
    state.palette_layout_width = (width == 640 && height != 480) ? height : width;
    state.desktop_bounds = s;
    if (state.has_second_screen)
        UnionRect(&state.desktop_bounds, &state.second_screen_rect, &state.desktop_bounds);
    state.wide_open_rect = Rect{-16000, -16000, 16000, 16000};
}

// Finds the palette places for this screen, or the defaults when none are stored or the stored
// ones are not current. It leaves the main support file as the current resource file.
void read_palette_locations() {
    UseResFile(state.main_data_file);
    // The resource id is the layout width plus 2, so each width has its own record: 1024 is looked
    // up as 1026.
    Handle h = Get1Resource(four_cc("PLOC"), int16_t(state.palette_layout_width + 2));
    if (h && !palette_locations_current(h)) {
        // RemoveResource detaches the handle from its file first, since a handle that is still a
        // resource must not be disposed of with DisposeHandle.
        RemoveResource(h);
        DisposeHandle(h);
        h = nullptr;
    }
    // Later steps read this flag: only stored places give the main window a rectangle, and without
    // them the palettes are laid out afresh.
    state.palette_locations_stored = h != nullptr;
    if (!h) h = default_palette_locations();
    state.palette_locations = h;
}

bool show_splash() {
    Str255 first, second;
    GetIndString(first, 1, 152);
    GetIndString(second, 1, 153);
    prefs().pref_flags |= pref_port_option;
    porting_option_call(0, 0, 0x1004, 0x1004);
    // The window pointer -1 asks for the dialog in front of all other windows.
    DialogPtr d = get_new_dialog_centered(splash_dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) {
        message_alert(11);
        return false;
    }
    state.splash_dialog = d;
    centre_below_menu_bar(d);
    int16_t type;
    Handle item;
    Rect box;
    GetDItem(d, 2, &type, &item, &box);
    if (item) SetIText(item, first);
    GetDItem(d, 3, &type, &item, &box);
    if (item) SetIText(item, second);
    // The version text must exist before DrawDialog runs the user item, which draws no text
    // without it.
    make_version_line();
    GetDItem(d, 5, &type, &item, &box);
    // For a user item the handle argument carries the drawing procedure, hence the cast.
    SetDItem(d, 5, userItem, reinterpret_cast<Handle>(&splash_user_item), &box);
    ShowWindow(d);
    DrawDialog(d);
    return true;
}

// Loads the cursors in list order and stops at the first that is missing, which ends start-up.
bool load_cursors() {
    for (int i = 0; i < startup_cursor_count; ++i) {
        int16_t id = startup_cursor_ids[i];
        CursHandle c = load_cursor(id);
        if (!c) return false;
        state.cursors[i] = c;
        // The watch is shown as soon as it is loaded, so the rest of start-up runs under it.
        if (id == watchCursor) SetCursor(*c);
        // The table shares the handles kept in state.cursors rather than owning its own, which is
        // why reset_startup disposes of that array alone.
        for (int k = 0; k < cursor_table_size; ++k)
            if (cursor_table_ids[k] == id) state.cursor_table[k] = c;
    }
    state.colour_cursor = GetCCursor(200);
    return true;
}

// A failure is remembered but the remaining libraries are still tried, so each one opened through
// open_required that is missing gets its own alert in the same run.
bool open_libraries() {
    const prefs_record& p = prefs();
    Str255 name;
    bool failed = false;
    pref_name(p.brush_library_name, name);
    if (!open_with_default(&open_variant_library, "open_variant_library", name, 2)) failed = true;
    pref_name(p.paper_library_name, name);
    if (!open_with_default(&open_paper_library, "open_paper_library", name, 4))
        failed = true;
    else
        select_first_paper();  // the paper drawer would select it when it is built
    pref_name(p.path_library_name, name);
    // The result is not counted: start-up goes on without a path library.
    open_with_default(&open_path_library, "open_path_library", name, 6);
    pref_name(p.portfolio_name, name);
    if (!open_required(&open_portfolio_library, "open_portfolio_library", name)) failed = true;
    names_item(40, name);
    if (!open_required(&open_pattern_library, "open_pattern_library", name)) failed = true;
    names_item(42, name);
    if (!open_required(&open_nozzle_library, "open_nozzle_library", name)) failed = true;
    // Item 10 is not in kSeededNames; the opener passed here makes the file when there is none.
    names_item(10, name);
    if (!open_required(&open_script_library_at_startup, "open_script_library", name))
        failed = true;
    return !failed;
}

// Makes the regions that do_quit and reset_startup dispose of, and finds the first pattern. It
// runs once per start, after screen_walk, because it shrinks the desktop bounds in place.
void make_regions() {
    state.desktop_copy = NewRgn();
    if (state.desktop_copy) CopyRgn(GetGrayRgn(), state.desktop_copy);
    for (RgnHandle& r : state.work_regions) r = NewRgn();
    state.mouse_region = NewRgn();
    // Both states now hold one handle. This one owns it, and whoever disposes of it must clear the
    // event loop's copy too.
    event_loop_state().mouse_region = state.mouse_region;
    state.pattern_list = GetResource(four_cc("PAT#"), 1);
    // A PAT# resource is a 2-byte count followed by 8-byte patterns, so 10 bytes is the least that
    // holds one. The pointer leads into the resource's block and holds only while that block stays
    // in place.
    state.first_pattern = (state.pattern_list && *state.pattern_list &&
                           GetHandleSize(state.pattern_list) >= 10)
                              ? reinterpret_cast<const uint8_t*>(*state.pattern_list) + 2
                              : nullptr;
    // Takes 4 off each side: a desktop of 0, 0, 768, 1024 becomes 4, 4, 764, 1020.
    InsetRect(&state.desktop_bounds, 4, 4);
}

// The start-up brush, unless the variant library's first variant is current already.
void clear_brush_blocks() { set_startup_brush_blocks(); }

// Opens the first path given and ignores the others. A path that cannot be resolved leaves the
// program without a document but does not stop start-up.
void open_first_startup_file() {
    if (startup_files.empty()) return;
    FSSpec spec;
    if (!spec_for_opened_path(startup_files.front(), &spec)) return;
    int16_t wd = 0;
    // open_startup_document takes a name and one volume number, so volume and directory are folded
    // into a working directory reference; it unfolds them again for pictures.
    if (OpenWD(spec.vRefNum, spec.parID, 0, &wd) != noErr) return;
    uint8_t flag = 0;
    open_startup_document(spec.name, wd, 0, &flag);
}

}  // namespace

startup_state& startup() { return state; }

void report_long_file_name(const std::string& name) {
    Str255 text;
    // A Pascal string keeps its length in one byte, so 255 characters is the most it can hold.
    std_to_pstring(name.substr(0, 255), text);
    report_open_failure(bdNamErr, text);
}

// Turns a path into a file specification. On failure it tells the user only about a last component
// over 63 characters; other errors give a silent false, which callers must handle.
bool spec_for_opened_path(const std::string& path, FSSpec* spec) {
    OSErr err = path_to_fsspec(path, spec);
    if (err == noErr) return true;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
    // name.
    std::string leaf = path.substr(path.rfind('/') + 1);
    if (err == bdNamErr && leaf.size() > 63) report_long_file_name(leaf);
    return false;
}

void reset_startup() {
    reset_palette_subsystem();
    if (state.version_line) DisposePtr(reinterpret_cast<Ptr>(state.version_line));
    if (state.splash_dialog) DisposeDialog(state.splash_dialog);
    // Places read from a file belong to that resource file. Only a handle with no home file, for
    // which HomeResFile gives -1, is disposed of here.
    if (state.palette_locations && HomeResFile(state.palette_locations) == -1)
        DisposeHandle(state.palette_locations);
    for (CursHandle& c : state.cursors)
        if (c) DisposeHandle(reinterpret_cast<Handle>(c));
    if (state.colour_cursor) DisposeCCursor(state.colour_cursor);
    // After do_quit these are null already, and the test below passes over them.
    for (RgnHandle r : {state.desktop_copy, state.work_regions[0], state.work_regions[1],
                        state.work_regions[2], state.mouse_region})
        if (r) DisposeRgn(r);
    // A fresh state clears the pointers just released, so a second call finds nothing to dispose
    // of.
    state = startup_state{};
    startup_files.clear();
}

// Steps are noted before they run, so after a failed start the last entry is the latest noted step
// that was reached.
void startup_trace(const char* call) { state.trace.emplace_back(call); }

void set_startup_files(const std::vector<std::string>& paths) { startup_files = paths; }

bool application_main() {
    // Only the low 16 bits are kept: tick 70000 is stored as 4464.
    uint16_t now = uint16_t(TickCount());
    for (auto& table : state.startup_tick_tables)
        for (auto& entry : table) entry = now;
    if (!init_toolbox()) return false;
    if (!init_application()) return false;
    event_loop();
    return true;
}

// Sets up memory, drawing, windows and menus, then records what init_application relies on: the
// application's resource file, the home folder, the decimal separator and the screens. The result
// is that of check_machine.
bool init_toolbox() {
    startup_trace("init_toolbox");
    MaxApplZone();
    Size grow = 0;
    Size most = MaxMem(&grow);
    // The sum is formed in 64 bits so that two large sizes cannot overflow before the comparison.
    state.large_memory = (int64_t(grow) + int64_t(most) > large_memory_threshold) ? 1 : 0;
    // InitGraf comes first because the window and menu managers draw through it.
    InitGraf();
    InitWindows();
    InitMenus();
    InitCursor();
    startup_trace("alloc_preview_tables");
    alloc_preview_tables();
    // Kept so that later steps can make the application's file current again after working in the
    // main support file.
    state.app_resource_file = CurResFile();
    for (int i = 0; i < 10; ++i) MoreMasters();
    EventRecord ignored;
    // EventAvail only looks at the queue, so events that have arrived stay there.
    for (int i = 0; i < 3; ++i) EventAvail(everyEvent, &ignored);
    // The program's folder is the user's Tessaro folder: the default volume's root.
    state.default_volume = kHomeVRefNum;
    // The record holds the volume number with its sign reversed.
    state.home_folder = folder_ref{uint32_t(fsRtDirID), int16_t(-kHomeVRefNum)};
    startup_trace("init_window_list");
    init_window_list();
    Handle intl = GetResource(four_cc("itl0"), 0);
    // The first byte of the itl0 resource is the decimal separator; a full stop stands in when the
    // resource is missing or empty.
    state.decimal_separator = (intl && *intl && GetHandleSize(intl) > 0) ? (*intl)[0] : '.';
    screen_walk();
    return check_machine();
}

// Refuses a machine without the processor or colour drawing the program needs, and records whether
// there is a floating-point unit. Gestalt is asked where it exists, otherwise the older
// SysEnvirons record.
bool check_machine() {
    startup_trace("check_machine");
    // Trap 0x9F is the unimplemented one, so a trap with the same address as it does not exist.
    // The tests further down work the same way.
    state.gestalt_available = NGetTrapAddress(0xA1AD, 1) != NGetTrapAddress(0x9F, 1);
    if (state.gestalt_available) {
        int32_t answer = 0;
        // Processor code 3 is the 68020, so a 68000 or 68010 ends here.
        if (Gestalt(four_cc("proc"), &answer) != noErr || answer < 3) {
            message_alert(77);
            return false;
        }
        int32_t fpu = 0;
        state.has_fpu = (Gestalt(four_cc("fpu "), &fpu) == noErr && fpu != 0) ? 1 : 0;
        int32_t qd = 0;
        // Bit 0x200 marks 32-Bit QuickDraw; a version such as 0x100 lacks it and is refused.
        if (Gestalt(four_cc("qd  "), &qd) != noErr || !(qd & 0x200)) {
            message_alert(78);
            return false;
        }
    } else {
        SysEnvRec world{};
        SysEnvirons(2, &world);
        state.has_fpu = world.hasFPU ? 1 : 0;
        if (!world.hasColorQD || NGetTrapAddress(0xAB03, 1) == NGetTrapAddress(0x9F, 1)) {
            message_alert(78);
            return false;
        }
    }
    bristle_dabs().fpu_present = state.has_fpu;
    state.os_dispatch_available = NGetTrapAddress(0x8F, 1) != NGetTrapAddress(0x9F, 1);
    return true;
}

// Runs the numbered steps in order and returns false when one the program cannot do without fails.
// Missing palettes are the exception: they return true early, and the loop runs without them.
bool init_application() {
    // The file-type table goes to the platform first: file types come from it.
    install_file_type_table();
    // 1. Palette tables and the script commands.
    list_init(&picture_list);
    startup_trace("build_palette_tables");
    build_palette_tables();
    startup_trace("register_script_commands");
    register_script_commands();

    // 2. The main support file, in the program's folder (seeded on first start).
    startup_trace("seed_program_folder");
    // The result is not looked at, because a main file that could not be seeded shows up as a
    // failed open just below.
    seed_program_folder();
    Str255 main_name;
    names_item(8, main_name);
    startup_trace("open_main_support_file");
    state.main_data_file = OpenRFPerm(main_name, state.default_volume, fsRdWrPerm);
    // Opening a resource file makes it current, so the application's own file is selected again,
    // even when the open has failed.
    UseResFile(state.app_resource_file);
    if (state.main_data_file == -1) {
        ParamText(nullptr, nullptr, nullptr, main_name);
        message_alert(251);
        return false;
    }
    set_prefs_files(state.main_data_file, state.app_resource_file, state.default_volume);

    // 3. The main support file is the first library of four kinds.
    startup_trace("open_session_library");
    open_session_library(main_name, state.default_volume);
    startup_trace("open_light_library");
    open_light_library(main_name, state.default_volume);
    startup_trace("open_gradation_library");
    open_gradation_library(main_name, state.default_volume);
    startup_trace("open_weave_library");
    open_weave_library(main_name, state.default_volume);

    // 4. Palette locations for this screen size.
    startup_trace("read_palette_locations");
    read_palette_locations();
    startup_trace("init_frame_stacks");
    init_frame_stacks();

    // 5. The main window: shown maximised unless its rectangle was stored.
    Rect main_rect{0, 0, 0, 0};
    if (state.palette_locations_stored) get_saved_main_window_rect(state.palette_locations, &main_rect);
    startup_trace("show_main_window");
    // An empty rectangle counts as none: with bottom not below top, null is passed.
    host::show_main_window(main_rect.bottom > main_rect.top ? &main_rect : nullptr);

    // 6. Saved folders and the undo levels.
    UseResFile(state.main_data_file);
    startup_trace("load_saved_folders");
    load_saved_folders(state.home_folder);
    startup_trace("load_undo_levels");
    state.undo_levels = load_undo_levels();
    UseResFile(state.app_resource_file);

    // 7, 8. The splash dialog.
    FlushEvents(everyEvent, everyEvent);
    startup_trace("show_splash");
    if (!show_splash()) return false;

    // 9. The first module set-up.
    startup_trace("init_jpeg");
    init_jpeg();
    startup_trace("init_image_file_reader");
    init_image_file_reader();
    startup_trace("init_tile_pixmaps");
    if (!init_tile_pixmaps()) {
        message_alert(11);
        return false;
    }
    startup_trace("init_frisket_tool");
    init_frisket_tool();
    startup_trace("init_dab_buffer");
    init_dab_buffer();
    startup_trace("init_blend_noise");
    init_blend_noise();
    startup_trace("init_parsing");
    init_parsing();
    startup_trace("init_color_range_tables");
    init_color_range_tables();

    // 10. The cursors.
    startup_trace("load_cursors");
    if (!load_cursors()) return false;

    // 11, 12. Preferences, then the libraries they name.
    startup_trace("load_prefs");
    // Must come before open_libraries, which takes the brush, paper, path and portfolio names from
    // the preferences.
    load_prefs();
    startup_trace("load_default_shape_attributes");
    load_default_shape_attributes();
    if (!open_libraries()) state.startup_failed = true;
    if (state.startup_failed) return false;

    // 13, 14. Regions, the first pattern, the menu bar.
    make_regions();
    startup_trace("build_menu_bar");
    build_menu_bar();

    // 15. The remaining module set-up.
    startup_trace("build_cubic_weight_table");
    build_cubic_weight_table();
    startup_trace("detect_tablet");
    detect_tablet();
    startup_trace("init_tablet_sampling");
    // Reads what detect_tablet has just recorded, so the two calls must stay in this order.
    init_tablet_sampling(tablet_detection().tablet_present != 0, 1024);
    startup_trace("alloc_script_work_buffer");
    // A false return from here leaves the splash dialog in the state, and reset_startup disposes
    // of it.
    if (!alloc_script_work_buffer()) return false;
    startup_trace("init_lighting");
    init_lighting();
    startup_trace("init_twain");
    init_twain();
    startup_trace("clear_brush_blocks");
    clear_brush_blocks();
    startup_trace("load_backdrop_pattern_0");
    load_backdrop_pattern_0();
    startup_trace("load_backdrop_pattern_7");
    load_backdrop_pattern_7();
    startup_trace("load_interface_bitmaps");
    load_interface_bitmaps();
    startup_trace("load_interface_settings");
    load_interface_settings();
    startup_trace("load_blend_tables");
    load_blend_tables();
    startup_trace("select_brush_kernels");
    select_brush_kernels();
    startup_trace("set_preview_identity");
    set_preview_identity();
    startup_trace("init_plugins");
    init_plugins();
    startup_trace("register_builtin_plugins");
    register_builtin_plugins();

    // 16. The splash goes; the tile pool takes what memory is left.
    DisposeDialog(state.splash_dialog);
    // Cleared so that reset_startup does not dispose of the dialog again.
    state.splash_dialog = nullptr;
    PurgeMem(0x7FFC00);
    startup_trace("init_tile_manager");
    {
        // The preferred scratch volume is handed over before the tile manager starts.
        unsigned char volume[prefs_volume_size];
        prefs_scratch_volume(prefs(), volume);
        set_scratch_volume_name(volume);
    }
    if (!init_tile_manager()) return false;

    // 17. The palettes; without them the event loop still runs.
    startup_trace("build_interface_objects");
    state.interface_built = build_interface_objects();
    if (!state.interface_built) {
        message_alert(288);
        // Everything after this point is skipped, including the start-up document and the first
        // adjust_menus.
        return true;
    }

    // 18 - 20.
    startup_trace("init_brush_sample");
    init_brush_sample();
    Str255 color_set;
    pref_name(prefs().color_set_name, color_set);
    startup_trace("load_color_set_file");
    load_color_set_file(1, color_set, state.default_volume);
    create_colour_set_window();
    startup_trace("refresh_all_palettes");
    refresh_all_palettes();
    // With no places saved for this screen the palettes stand where Reset Palettes puts them.
    // The screen first takes the size the main window was shown at.
    if (!state.palette_locations_stored) {
        host::process_events();
        apply_pending_screen_size();
        lay_out_palettes();
    }
    startup_trace("start_background_recording");
    start_background_recording();
    // File item 14 heads the acquire and export plug-ins together; item 15 has none.
    if (MenuHandle file = GetMHandle(file_menu_id)) {
        // Either kind is enough to keep the item: no acquire and one export plug-in sum to 1, and
        // item 14 stays enabled.
        if (plugin_host().acquire_count + plugin_host().export_count == 0) DisableItem(file, 14);
        DisableItem(file, 15);
    }
    if (MenuHandle effects = GetMHandle(effects_menu_id))
        if (plugin_host().filter_count == 0) DisableItem(effects, 13);
    PurgeMem(0x800000);
    startup_trace("init_mosaic_pool");
    init_mosaic_pool();
    startup_trace("alloc_flatten_buffers");
    alloc_flatten_buffers();
    startup_trace("init_shape_raster_buffers");
    init_shape_raster_buffers();
    startup_trace("init_text_buffers");
    init_text_buffers();
    startup_trace("build_font_menu");
    build_font_menu();
    startup_trace("restore_memory_reserve");
    restore_memory_reserve();

    // 21, 22. The document given at start-up, then the menus.
    startup_trace("open_startup_document");
    open_first_startup_file();
    startup_trace("adjust_menus");
    // Comes last so that the menus are set with the start-up document already open.
    adjust_menus();
    return true;
}

CursHandle load_cursor(int16_t id) {
    CursHandle c = GetCursor(id);
    if (!c) text_alert("no cursor - application may be in use - exitting");
    return c;
}

void make_version_line() {
    // The block is made once and reused by later calls; 256 bytes hold the length byte and up to
    // 255 characters.
    if (!state.version_line) state.version_line = reinterpret_cast<unsigned char*>(NewPtrClear(256));
    if (!state.version_line) return;
    char text[256];
    std::snprintf(text, sizeof text, "%s%s %s%s", "4.0", "", "d", "");
    c_to_pstring(text, state.version_line);
}

void draw_version_item(DialogPtr dialog, int16_t item) {
    int16_t type;
    Handle handle;
    Rect box;
    GetDItem(dialog, item, &type, &handle, &box);
    // Text is drawn from its baseline, which is put on the bottom edge of the item's box.
    MoveTo(box.left, box.bottom);
    TextFont(21);
    TextSize(14);
    if (state.version_line) DrawString(state.version_line);
    PenNormal();
    // The font and size belong to the dialog's port, so they are set to font 0 at 12 points for
    // whatever is drawn next.
    TextFont(0);
    TextSize(12);
}

// Fills the bar from the menu resources, then adds the submenus. A menu that cannot be loaded is
// noted in missing_menus and left out, and the rest are still installed.
void build_menu_bar() {
    state.missing_menus.clear();
    for (int i = 0; i < bar_menu_count; ++i) {
        int16_t id = bar_menu_ids[i];
        MenuHandle m = GetMenu(id);
        state.bar_menus[i] = m;
        if (!m) {
            state.missing_menus.push_back(id);
            continue;
        }
        if (id == 1) AddResMenu(m, four_cc("DRVR"));
        // Inserting before menu 0 places the menu after those already in the bar.
        InsertMenu(m, 0);
        // Item 0 stands for the whole menu, so the effects menu starts disabled.
        if (id == effects_menu_id) DisableItem(m, 0);
        if (id == 174) DisableItem(m, 7);
        if (id == window_menu_id) {
            std::memset(state.window_menu_table, 0, sizeof state.window_menu_table);
            // Places the base two past the last resource item: with 5 items it is 7, leaving
            // position 6 between.
            state.window_menu_base = int16_t(CountMItems(m) + 2);
        }
    }
    for (int i = 0; i < hierarchical_menu_count; ++i) {
        MenuHandle m = GetMenu(hierarchical_menu_ids[i]);
        state.hierarchical_menus[i] = m;
        if (!m) {
            state.missing_menus.push_back(hierarchical_menu_ids[i]);
            continue;
        }
        // hierMenu puts the menu in the submenu part of the list, so it does not appear in the bar
        // itself.
        InsertMenu(m, hierMenu);
    }
    // Only these reach the host's Palettes menu: the pop-up menus installed later stay pop-ups.
    menus::set_offered_menus(std::vector<int16_t>(hierarchical_menu_ids, hierarchical_menu_ids + hierarchical_menu_count));
    if (!state.has_fpu) {
        last_commands[0].menu = 169;
        last_commands[0].item = 2;
    }
    refresh_last_effect_items();
    // Inserting and disabling menus does not redraw the bar, so it is drawn once at the end.
    DrawMenuBar();
}

// Opens a file according to its file type: picture types open as a document, a sessions library is
// played, and other types bring alert 44. The volume may be a working directory reference.
void open_startup_document(ConstStr255Param name, int16_t volume, int16_t print_flag,
                           uint8_t* flag) {
    FInfo info{};
    if (GetFInfo(name, volume, &info) != noErr) {
        message_alert(44);
        return;
    }
    switch (info.fdType) {
    case four_cc("RIFF"):
    case four_cc("TIFF"):
    case four_cc("PICT"):
    case four_cc("8BIM"):
    case four_cc("8BPS"):
    case four_cc("BMP "):
    case four_cc("PCX "):
    case four_cc("TPIC"):
    case four_cc("GIFf"):
    case four_cc("JPEG"):
    case four_cc("QVFS"):
    case four_cc("PYRA"): {
        FSSpec spec{};
        int16_t vref = volume;
        int32_t dir = 0, proc = 0;
        if (GetWDInfo(volume, &vref, &dir, &proc) != noErr) {
            // A number that is not a working directory is used as the volume itself, with
            // directory 0.
            vref = volume;
            dir = 0;
        }
        spec.vRefNum = vref;
        spec.parID = dir;
        // The specification's name holds 63 characters. A name of 80 copies its length byte and 63
        // characters, 64 bytes in all, and the next line sets the length from 80 to 63.
        std::memcpy(spec.name, name, size_t(name[0] > 63 ? 63 : name[0]) + 1);
        spec.name[0] = uint8_t(name[0] > 63 ? 63 : name[0]);
        bool opened = open_picture(spec, 0);
        // A print request, a nonzero print_flag, brings alert 69 once the picture is open and
        // clears the caller's flag if one was passed. Start-up passes 0, so this does not happen
        // there.
        if (opened && print_flag) {
            stop_alert_centered(69);
            if (flag) *flag = 0;
        }
        break;
    }
    default:
        // A recorded-sessions library, of either storage, plays; any other file is refused.
        if (!library_file_type_is_kind(info.fdType, library_kind_sessions)) {
            message_alert(44);
            break;
        }
        // The file type decides which storage the library is opened with, and playback starts only
        // if it opened.
        if (open_script_library(name, volume, library_file_type_is_paged_script(info.fdType)))
            play_opened_script_file();
        break;
    }
}
