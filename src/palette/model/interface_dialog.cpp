/*
 * Runs the modal dialog for the look of the interface: shadow and emphasis numbers, highlight and
 * desktop colours and the two backdrop patterns, 0 and 7. The buttons change the live settings at
 * once and redraw what shows them, while the six number fields are checked and stored when the
 * dialog is confirmed or the interface is saved to a file. Patterns travel as handles:
 * put_patterns takes over those it is given, and the file functions detach theirs before the file
 * they came from is closed.
 */
#include "palette/model/interface_dialog.h"

#include <cstring>

#include "brush/kernels/paper_grain.h"
#include "brush/stores/clone_source.h"
#include "colour/current_colors.h"
#include "palette/compiler/palette_documents.h"
#include "palette/model/interface_resources.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_windows.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "picture/tiles/tile_resources.h"
#include "platform/controls/controls.h"
#include "platform/core/memory.h"
#include "platform/draw/ports.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/cursors/cursors.h"
#include "platform/windows/windows.h"
#include "ui/display_flags.h"
#include "ui/menu_requests.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "ui/dialog_placement.h"
#include "picture/display/view_geometry.h"
#include "ui/text_files.h"
#include "shell/windows/document_list.h"
#include "shell/windows/floating_windows.h"
#include "ui/current_document.h"

namespace {

constexpr int16_t dialog_id = 12;
enum : int16_t {
    item_paper_pattern = 20, item_grey_0 = 21, item_colour_0 = 22, item_clone_pattern = 23,
    item_paper_pattern_7 = 24, item_grey_7 = 25, item_colour_7 = 26, item_highlight = 27, item_desktop = 28,
    item_load = 29, item_save = 30, item_defaults = 31,
};
constexpr int16_t field_items[6] = {3, 6, 9, 12, 15, 18};
constexpr OSType interface_type = four_cc("QVIZ"), interface_creator = four_cc("QVX3");

// Whether patterns 0 and 7 are made from the paper in grey or in colour; both start as grey when
// the dialog opens.
struct dialog_state {
    bool grey_0 = true, grey_7 = true;
};
dialog_state st;

void watch_cursor() {
    if (CursHandle c = GetCursor(watchCursor)) {
        SetCursor(*c);  // copied: the handle can go
        DisposeHandle(reinterpret_cast<Handle>(c));
    }
}

// Points into the live settings, in the order of field_items. The widths stand at 2 and 5, which
// store_interface_fields relies on.
int16_t* setting_of(int i) {
    interface_settings& s = interface_resources().settings;
    int16_t* fields[6] = {&s.shadow_dh, &s.shadow_dv, &s.shadow_width, &s.emphasis_dh, &s.emphasis_dv, &s.emphasis_width};
    return fields[i];
}

void show_fields(DialogPtr d) {
    for (int i = 0; i < 6; ++i) set_item_number(d, field_items[i], *setting_of(i));
    SelIText(d, field_items[0], 0, 32767);
}

void set_control(DialogPtr d, int16_t item, bool on) {
    if (Handle h = dialog_item_handle(d, item)) SetCtlValue(reinterpret_cast<ControlHandle>(h), on ? 1 : 0);
}

void show_modes(DialogPtr d) {
    set_control(d, item_grey_0, st.grey_0);
    set_control(d, item_colour_0, !st.grey_0);
    set_control(d, item_grey_7, st.grey_7);
    set_control(d, item_colour_7, !st.grey_7);
}

void redraw_palettes() {
    for (palette_record* p : palette_list())
        if (p && p->window) redraw_palette_rect(p, &p->window->portRect);
}

void refill_document_margins() {
    // The list is a ring closed by picture_list itself, which is no picture and ends the walk. A
    // node's address is used as the picture's, so the link has to stay at the picture's start.
    for (list_node* n = picture_list.next; n && n != &picture_list; n = n->next) {
        picture* p = reinterpret_cast<picture*>(n);
        fill_tile_margins(p);
        if (p->port) {
            GrafPtr saved;
            GetPort(&saved);
            SetPort(p->port);
            InvalRect(&p->port->portRect);
            SetPort(saved);
        }
    }
}

bool clone_source_is_pattern() {
    const picture* s = clone_state().clone_source;
    return s && s->wrap;
}

// A new backdrop pattern from a quick pic (null: none); the old one goes.
void install_pattern(int number, Handle picture, bool eight_bit) {
    // Takes over the handle, so the caller must not dispose of it. An 8-bit pattern gets black and
    // white as its two colours, a colour one the current pair. The save call follows at once,
    // without waiting for the dialog to be confirmed.
    backdrop_pattern& b = backdrop(number);
    if (b.picture) DisposeHandle(b.picture);
    b.picture = picture;
    b.eight_bit = eight_bit ? 1 : 0;
    b.first_colour = eight_bit ? 0x000000 : current_colors().current_color;
    b.second_colour = eight_bit ? 0xFFFFFF : current_colors().current_background_color;
    if (number == 0) save_backdrop_pattern_0();
    else save_backdrop_pattern_7();
}

Handle paper_picture(bool grey) {
    return grey ? quick_pic8_from_grain()
                : quick_pic_from_grain(current_colors().current_color, current_colors().current_background_color);
}

void pattern_from_paper(DialogPtr d, int number) {
    const bool grey = number == 0 ? st.grey_0 : st.grey_7;
    if (number == 0) {
        const paper_grain& g = current_paper_grain();
        // 1 byte a pixel for grey, 4 for colour: a 128 by 128 grain asks for 16384 or 65536 bytes.
        if (!make_memory_available(int32_t(g.width) * g.height * (grey ? 1 : 4))) return void(message_alert(11));
    }
    Handle q = paper_picture(grey);
    // For pattern 7 a failed picture is not refused: the null handle is installed and leaves that
    // backdrop without a picture.
    if (number == 0 && !q) return void(message_alert(11));
    watch_cursor();
    install_pattern(number, q, grey);
    redraw_palettes();
    InitCursor();
    restore_memory_reserve();
    SetPort(reinterpret_cast<GrafPtr>(d));
}

void pattern_from_clone_source(DialogPtr d) {
    const picture* s = clone_state().clone_source;
    if (!s) return;
    // The memory is asked for and the picture built before install_pattern, so a shortage leaves
    // the old pattern in place.
    if (!make_memory_available(int32_t(s->width) * s->height * 4)) return void(message_alert(11));
    Handle q = quick_pic_from_clone_source();
    if (!q) return void(message_alert(11));
    watch_cursor();
    install_pattern(0, q, false);
    redraw_palettes();
    InitCursor();
    restore_memory_reserve();
    SetPort(reinterpret_cast<GrafPtr>(d));
}

// Replaces 'T3BP' 0 and 7 of the current file with the two handles, which become its.
void put_patterns(Handle p0, Handle p7) {
    unsigned char empty[1] = {0};
    for (int k = 0; k < 2; ++k) {
        const int16_t id = k ? 7 : 0;
        Handle h = k ? p7 : p0;
        // With loading off, the old resource is found without its data being read, as it is about
        // to go anyway. Loading has to be on again before other resources are fetched.
        SetResLoad(false);
        if (Handle old = Get1Resource(four_cc("T3BP"), id)) {
            RemoveResource(old);
            DisposeHandle(old);
        }
        SetResLoad(true);
        AddResource(h, four_cc("T3BP"), id, empty);
        // The order counts: the data is written while the handle still belongs to the file, then
        // the handle is detached, and only after that may it be disposed of directly.
        WriteResource(h);
        DetachResource(h);
        DisposeHandle(h);
    }
}

void restore_defaults(DialogPtr d) {
    interface_settings& s = interface_resources().settings;
    s.shadow_dh = 3, s.shadow_dv = 3, s.shadow_width = 6;
    s.emphasis_dh = 2, s.emphasis_dv = 2, s.emphasis_width = 4;
    s.highlight_colour = 0xFF0000;
    // Patterns and colours are all set before the redraws below, so these show the defaults. The
    // settings are written to the preferences when the dialog is confirmed.
    reset_backdrop_pattern_0();
    reset_backdrop_pattern_7();
    load_backdrop_pattern_0();
    load_backdrop_pattern_7();
    s.desktop_colour = 0x606060;
    show_fields(d);
    redraw_palettes();
    refill_document_margins();
}

FSSpec spec_of(const file_reply& r) {
    FSSpec spec{};
    FSMakeFSSpec(r.volume, 0, r.name, &spec);
    return spec;
}

void load_file(DialogPtr d) {
    file_reply reply;
    text_files().types[0] = interface_type;
    text_files().types[1] = 0;
    text_files().creator = 0;
    Str255 prompt;
    c_to_pstring("Load an interface file:", prompt);
    if (!ask_open_file(prompt, &reply)) return;
    load_interface_file(spec_of(reply));
    show_fields(d);
    SetPort(reinterpret_cast<GrafPtr>(d));
}

void save_file(DialogPtr d) {
    // The file is to hold what is typed in the fields, so they are stored first; a bad number ends
    // the saving before a file is asked for.
    if (!store_interface_fields(d)) return;
    Str255 name, prompt;
    GetIndString(name, 1, 6);
    // Leaves room for the 4 characters of the suffix in the 255 a Str255 holds: a name of 10
    // becomes 14 long, one of 255 is cut to 251.
    const size_t n = std::min<size_t>(name[0], 251);
    std::memcpy(name + 1 + n, ".IFC", 4);
    name[0] = uint8_t(n + 4);
    c_to_pstring("Save the interface as:", prompt);
    text_files().types[0] = interface_type;
    file_reply reply;
    if (!ask_save_file(prompt, name, &reply)) return;
    save_interface_file(spec_of(reply));
    SetPort(reinterpret_cast<GrafPtr>(d));
}

Boolean interface_filter(DialogPtr d, EventRecord* e, int16_t* hit) {
    if (e && (e->what == keyDown || e->what == autoKey)) {
        const char c = char(e->message & charCodeMask);
        // Return, Enter and Escape all confirm.
        if (c == 13 || c == 3 || c == 27) {
            *hit = ok;
            return true;
        }
    }
    return dialog_background_filter(d, e, hit);
}

}  // namespace

// Checks and stores field by field, so the fields before a refused one are already stored when
// false comes back. Offsets may run from -20 to 20 and widths from 0 to 10, where a width of 0 is
// stored as 1.
bool store_interface_fields(DialogPtr d) {
    for (int i = 0; i < 6; ++i) {
        const bool width = i == 2 || i == 5;
        Str255 text;
        get_item_text(d, field_items[i], text);
        const std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 10);
        // strtol must have used up the whole text, so "5x" and an empty field are refused. A
        // number too long for it comes back as the largest or smallest long and fails the range
        // test.
        const bool number = !s.empty() && end && *end == 0;
        if (!number || v < (width ? 0 : -20) || v > (width ? 10 : 20)) {
            message_alert(13);
            SelIText(d, field_items[i], 0, 32767);
            return false;
        }
        *setting_of(i) = int16_t(width && v == 0 ? 1 : v);
    }
    return true;
}

bool load_interface_file(const FSSpec& spec) {
    watch_cursor();
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
    if (ref <= 0) {
        InitCursor();
        text_alert("The interface file could not be opened.");
        return false;
    }
    UseResFile(ref);
    load_interface_settings(true);
    // Only the file's own patterns count: a missing one leaves both as they were.
    Handle patterns[2] = {Get1Resource(four_cc("T3BP"), 0), Get1Resource(four_cc("T3BP"), 7)};
    const bool both = patterns[0] && patterns[1];
    // Closing the file frees the resources still attached to it, so both patterns are detached
    // first. If just one was found, it goes with the file.
    if (both)
        for (Handle h : patterns) DetachResource(h);
    CloseResFile(ref);
    UseResFile(previous);
    if (both) {
        {
            // The scope ends with this block, before the backdrops are loaded again. put_patterns
            // has disposed of both handles by then.
            prefs_file_scope scope;
            put_patterns(patterns[0], patterns[1]);
            update_prefs_file();
        }
        load_backdrop_pattern_0();
        load_backdrop_pattern_7();
        redraw_palettes();
        refill_document_margins();
    }
    InitCursor();
    restore_memory_reserve();
    return true;
}

bool save_interface_file(const FSSpec& spec) {
    watch_cursor();
    Handle patterns[2] = {};
    {
        prefs_file_scope scope;  // the preferences' patterns first, the application's below them
        for (int k = 0; k < 2; ++k) {
            patterns[k] = get_resource_with_room(four_cc("T3BP"), int16_t(k ? 7 : 0));
            if (patterns[k]) DetachResource(patterns[k]);
        }
    }
    // Both patterns are needed before a file is created; with one missing the other is disposed of
    // and nothing is written.
    if (!patterns[0] || !patterns[1]) {
        for (Handle h : patterns)
            if (h) DisposeHandle(h);
        InitCursor();
        return false;
    }
    FSpCreateResFile(&spec, interface_creator, interface_type, 0);
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    if (ref <= 0) {
        for (Handle h : patterns) DisposeHandle(h);
        InitCursor();
        text_alert("The interface file could not be written.");
        return false;
    }
    // FSpCreateResFile does not change the type and creator of a file that already exists, so they
    // are set here as well.
    FInfo info{};
    if (FSpGetFInfo(&spec, &info) == noErr) {
        info.fdType = interface_type;
        info.fdCreator = interface_creator;
        FSpSetFInfo(&spec, &info);
    }
    UseResFile(ref);
    save_interface_settings();
    put_patterns(patterns[0], patterns[1]);
    CloseResFile(ref);
    UseResFile(previous);
    InitCursor();
    restore_memory_reserve();
    return true;
}

void draw_interface_dialog_item(DialogPtr d, int16_t item) {
    if (item < 32 || item > 40 || (item & 1)) return;
    Rect box = dialog_item_box(d, item);
    draw_group_box(d, &box, item);
}

void interface_preferences_dialog() {
    DialogPtr d = get_new_dialog_centered(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return;
    for (int16_t item = 32; item <= 40; item = int16_t(item + 2)) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        // A user item keeps its drawing procedure in place of a handle. It is installed before
        // ShowWindow, so the group boxes can be drawn as soon as the window appears.
        SetDItem(d, item, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_interface_dialog_item)), &box);
    }
    for (int16_t item = 33; item <= 41; item = int16_t(item + 2)) HideDItem(d, item);
    st = dialog_state{};
    show_modes(d);
    show_fields(d);
    InitCursor();
    ShowWindow(d);
    outline_default_button(d);
    // The value 255 makes a control inactive. The loop tests the clone source again when the item
    // is hit.
    if (!clone_source_is_pattern())
        if (Handle h = dialog_item_handle(d, item_clone_pattern)) HiliteControl(reinterpret_cast<ControlHandle>(h), 255);
    disable_all_menus();
    const int16_t previous = CurResFile();
    int16_t hit = 0;
    for (;;) {
        // The flag is up just while ModalDialog runs, so it is down while a hit is handled and
        // further alerts or file dialogs may open.
        display_flags().modal_dialog_up = 1;
        ModalDialog(interface_filter, &hit);
        display_flags().modal_dialog_up = 0;
        if (hit == 0) break;
        if (hit == ok) {
            if (!store_interface_fields(d)) continue;
            // Without a preferences file the settings stay changed in memory but are not stored.
            if (prefs_file().file) {
                prefs_file_scope scope;
                save_interface_settings();
                update_prefs_file();
            }
            UseResFile(previous);
            for (palette_record* p : palette_list())
                if (p && p->window) invalidate_palette_rect(p, &p->window->portRect);
            break;
        }
        // The items beside a field select its text: hits 2 and 4 lead to field 3, hits 5 and 7 to
        // field 6.
        if (hit >= 2 && hit <= 19) {
            for (int16_t f : field_items)
                if (hit == f - 1 || hit == f + 1) SelIText(d, f, 0, 32767);
        }
        switch (hit) {
        case item_paper_pattern: pattern_from_paper(d, 0); break;
        case item_grey_0: st.grey_0 = true; break;
        case item_colour_0: st.grey_0 = false; break;
        case item_clone_pattern:
            if (clone_source_is_pattern()) pattern_from_clone_source(d);
            break;
        case item_paper_pattern_7: pattern_from_paper(d, 7); break;
        case item_grey_7: st.grey_7 = true; break;
        case item_colour_7: st.grey_7 = false; break;
        case item_highlight:
            interface_resources().settings.highlight_colour = current_colors().current_color;
            redraw_palettes();
            break;
        case item_desktop:
            interface_resources().settings.desktop_colour = current_colors().current_color;
            refill_document_margins();
            break;
        case item_load: load_file(d); break;
        case item_save: save_file(d); break;
        case item_defaults: restore_defaults(d); break;
        default: break;
        }
        // Both buttons of a pair are set from st after a hit, so one goes off as the other goes
        // on.
        show_modes(d);
    }
    DisposeDialog(d);
    restore_memory_reserve();
    adjust_menus();
    DrawMenuBar();
}
