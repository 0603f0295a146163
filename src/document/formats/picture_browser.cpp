/*
 * Runs a modal dialog that shows a folder's pictures as a scrolling grid of cells and gives back
 * the name of the chosen one. picture_browser_dialog fits the window to the screen, gathers and
 * sorts the entries, then loops in ModalDialog; browser_dialog_filter turns presses and keys into
 * a selection, a scroll or a closing item, and draw_list repaints the cells. A cell shows its
 * stored thumbnail, or else a preview read from the file the first time the cell is drawn. The
 * functions share the static state, which is reset on opening, so one browser can be open at a
 * time.
 */
#include "document/formats/picture_browser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/sort.h"
#include "platform/controls/controls.h"
#include "document/commands/reduced_document.h"
#include "document/files/open_dispatcher.h"
#include "document/formats/picture_sizes.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "platform/core/fixmath.h"
#include "platform/core/rects.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/copybits.h"
#include "platform/draw/devices.h"
#include "platform/draw/pens.h"
#include "platform/draw/pict.h"
#include "platform/draw/ports.h"
#include "platform/draw/shapes.h"
#include "platform/draw/text.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/windows/windows.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"

namespace {

// Kept at file level because the user item, control and filter callbacks have no argument to carry
// it.
picture_browser_state state;
// The last press in the list, for double clicks.
uint32_t last_press_when = 0;
// -1 means no press yet, so the first press on cell 0 is not taken for the second of a pair.
int16_t last_press_cell = -1;

constexpr int16_t dialog_id = 61;
// item_double_click is a code the filter reports to end the dialog loop; no item is looked up by
// it here.
constexpr int16_t item_ok = 1, item_cancel = 2, item_list = 3, item_double_click = 20;
constexpr int16_t scroll_width = 16, button_band = 30;
constexpr int16_t thumb_side = 120, thumb_inset = 3;
constexpr int16_t preview_side = thumb_side - 2;  // the thumbnail area inset by 1
constexpr int32_t most_preview_pixels = 16000000;  // larger pictures keep the placeholder

constexpr OSType listed_types[] = {four_cc("RIFF"), four_cc("TIFF"), four_cc("PICT"), four_cc("8BIM"),
                                   four_cc("8BPS"), four_cc("PCX "), four_cc("AVI "), four_cc("BMP "),
                                   four_cc("TPIC"), four_cc("GIFf"), four_cc("JPEG")};

// Gives the number of the type's name in string list 1, the list message() reads, or 0 for a type
// without one.
int16_t type_message(OSType t) {
    switch (t) {
    case four_cc("RIFF"): return 105;
    case four_cc("TIFF"): return 106;
    case four_cc("PICT"): return 107;
    case four_cc("8BIM"): return 108;
    case four_cc("8BPS"): return 208;
    case four_cc("BMP "): return 109;
    case four_cc("PCX "): return 110;
    case four_cc("TPIC"): return 111;
    case four_cc("GIFf"): return 407;
    case four_cc("JPEG"): return 414;
    case four_cc("AVI "): return 361;
    default: return 0;
    }
}

bool listed(OSType t, bool native_only) {
    if (native_only) return t == four_cc("RIFF");
    return std::find(std::begin(listed_types), std::end(listed_types), t) != std::end(listed_types);
}

std::string message(int16_t n) {
    Str255 s;
    GetIndString(s, 1, n);
    return pstring_to_std(s);
}

// The entry's picture read and drawn reduced, centred in a preview_side square; false when it
// cannot be read. A file that cannot be read says nothing: it keeps the placeholder.
bool read_preview(const browser_entry& e, picture_browser_state::preview* out) {
    // 4000 by 4000 is exactly the limit and is still read; 5000 by 4000 is not. A size of 0, as
    // left by a failed probe, stops here too.
    if (e.width < 1 || e.height < 1 || int32_t(e.width) * e.height > most_preview_pixels) return false;
    FSSpec spec{};
    spec.vRefNum = state.volume;
    spec.parID = state.directory;
    std::memcpy(spec.name, e.name, size_t(e.name[0]) + 1);
    picture* p = nullptr;
    int16_t kind = 0;
    {
        const bool dialogs = alert_dialogs();
        // Alerts are off for the read alone, and the earlier setting returns before the result is
        // looked at, so a failed read cannot leave them off.
        set_alert_dialogs(false);
        const bool read = open_file_by_type(spec, false, false, &p, &kind);
        set_alert_dialogs(dialogs);
        if (!read || !p) return false;
    }
    out->pixels.assign(size_t(preview_side) * preview_side, 0xFFFFFF);
    bool drawn = false;
    if (PixMapHandle map = NewPixMap()) {
        (*map)->baseAddr = reinterpret_cast<Ptr>(out->pixels.data());
        (*map)->rowBytes = int16_t(uint16_t(preview_side * 4) | kPixMapFlag);
        (*map)->bounds = Rect{0, 0, preview_side, preview_side};
        const Rect square{0, 0, preview_side, preview_side};
        // The longer side sets the scale: 1180 by 590 is reduced by 118/1180 to about 118 by 59.
        const Fixed scale = FixRatio(preview_side, std::max(p->width, p->height));
        draw_reduced_document(p, square, 0, *map, scale);
        DisposePixMap(map);
        // The placement is worked out again to learn which part of the square the picture covers;
        // draw_preview copies just that part.
        const Rect placed = reduced_placement(p, square, reduction_factor(scale));
        drawn = SectRect(&square, &placed, &out->drawn);
    }
    free_picture_record(p);
    // Empty pixels are how draw_preview knows there is nothing to show.
    if (!drawn) out->pixels.clear();
    return drawn;
}

// The preview of entry i into `area` of the current port; false when there is none.
bool draw_preview(const browser_entry* entry, const Rect& area) {
    // The index comes from the entry's address, so an entry held outside state.entries has no
    // preview.
    if (state.entries.empty() || entry < state.entries.data() || entry >= state.entries.data() + state.entries.size())
        return false;
    const size_t i = size_t(entry - state.entries.data());
    // previews runs parallel to entries, with the same index for both.
    state.previews.resize(state.entries.size());
    picture_browser_state::preview& shown = state.previews[i];
    if (!shown.read) {
        // Marked before the read, so a file that fails is tried once and not again at each redraw.
        shown.read = true;
        read_preview(*entry, &shown);
    }
    if (shown.pixels.empty()) return false;
    PixMapHandle map = NewPixMap();
    if (!map) return false;
    (*map)->baseAddr = reinterpret_cast<Ptr>(shown.pixels.data());
    (*map)->rowBytes = int16_t(uint16_t(preview_side * 4) | kPixMapFlag);
    (*map)->bounds = Rect{0, 0, preview_side, preview_side};
    GrafPtr port = nullptr;
    GetPort(&port);
    // Only the picture: the cell shows round it, as round a thumbnail.
    const Rect from = shown.drawn;
    Rect to = from;
    // preview_side is 2 less than the thumbnail area, hence the offset of 1 on each axis.
    OffsetRect(&to, int16_t(area.left + 1), int16_t(area.top + 1));
    CopyBits(reinterpret_cast<const BitMap*>(*map), GetPortBitMapForCopyBits(reinterpret_cast<CGrafPtr>(port)), &from,
             &to, srcCopy, nullptr);
    DisposePixMap(map);
    return true;
}

// Cell i's rectangle in the dialog, or an empty one when it is scrolled out of the list.
Rect cell_rect(int16_t i) {
    // With 5 columns and top_row 2, cell 13 lies in row 2 of the list, so it shows in row 0,
    // column 3.
    const int16_t row = int16_t(i / state.columns - state.top_row), column = int16_t(i % state.columns);
    if (row < 0 || row >= state.visible_rows) return Rect{};
    const int16_t top = int16_t(state.list_rect.top + row * browser_cell_height);
    const int16_t left = int16_t(state.list_rect.left + column * browser_cell_width);
    return Rect{top, left, int16_t(top + browser_cell_height), int16_t(left + browser_cell_width)};
}

void invert_thick_frame(Rect r) {
    for (int k = 0; k < 2; ++k) {
        Rect t{r.top, r.left, int16_t(r.top + 1), r.right}, b{int16_t(r.bottom - 1), r.left, r.bottom, r.right};
        // The side strips leave out the top and bottom rows; a corner inverted twice would return
        // to its old colour.
        Rect l{int16_t(r.top + 1), r.left, int16_t(r.bottom - 1), int16_t(r.left + 1)};
        Rect rr{int16_t(r.top + 1), int16_t(r.right - 1), int16_t(r.bottom - 1), r.right};
        for (const Rect* e : {&t, &b, &l, &rr}) InvertRect(e);
        InsetRect(&r, 1, 1);
    }
}

// The name cut to fit the width, an ellipsis at its end.
std::string fitted(const std::string& name, int16_t width) {
    // 0xC9 is the ellipsis in Mac Roman, one byte to a character, so dropping bytes from the end
    // never splits one. When no character fits, the ellipsis stands alone.
    std::string s = name;
    auto w = [](const std::string& t) { return TextWidth(t.data(), 0, int16_t(t.size())); };
    if (w(s) <= width) return s;
    while (!s.empty() && w(s + "\xC9") > width) s.pop_back();
    return s + "\xC9";
}

void draw_text_at(const std::string& t, int16_t left, int16_t right, int16_t baseline) {
    const int16_t width = TextWidth(t.data(), 0, int16_t(t.size()));
    // Centres the text: between 100 and 200, a text 40 wide starts at 130.
    MoveTo(int16_t((left + right + 1 - width) / 2), baseline);
    Str255 p;
    std_to_pstring(t, p);
    DrawString(p);
}

void draw_list(DialogPtr d, int16_t) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Rect frame = state.list_rect;
    frame.right = int16_t(frame.right + scroll_width);
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
    if (state.scroll_bar) Draw1Control(state.scroll_bar);
    // Counts whole rows, so it can run past the last entry; those cells get a null entry and are
    // painted blank.
    const int16_t cells = int16_t(state.list_rows * state.columns);
    for (int16_t i = 0; i < cells; ++i) {
        Rect r = cell_rect(i);
        // cell_rect's empty rectangle marks a cell that is scrolled out of view.
        if (r.bottom <= r.top) continue;
        draw_browser_cell(i < int16_t(state.entries.size()) ? &state.entries[size_t(i)] : nullptr, r, i == state.selected);
    }
    SetPort(saved);
}

void redraw_list(DialogPtr d) { draw_list(d, item_list); }

// Set by scroll_click for scroll_action, which is handed just the control and the part.
int16_t scroll_step = 0;

void scroll_to(int16_t row) {
    // Clamped first, so an arrow at either end gives the row already shown and nothing is redrawn.
    // The control's value is set even then, which keeps the bar in step with top_row.
    row = std::clamp<int16_t>(row, 0, GetCtlMax(state.scroll_bar));
    SetCtlValue(state.scroll_bar, row);
    if (row == state.top_row) return;
    state.top_row = row;
    redraw_list(state.dialog);
}

void scroll_action(ControlHandle c, int16_t part) {
    // Part 0 means the pointer has slid off the pressed part, so scrolling pauses until it
    // returns.
    if (part != 0) scroll_to(int16_t(GetCtlValue(c) + scroll_step));
}

// The arrows step a row, the areas beside the thumb a page of rows; the thumb is read once it
// is let go.
void scroll_click(Point local) {
    ControlHandle c = state.scroll_bar;
    switch (TestControl(c, local)) {
    case inUpButton: scroll_step = -1; break;
    case inDownButton: scroll_step = 1; break;
    case inPageUp: scroll_step = int16_t(-state.visible_rows); break;
    case inPageDown: scroll_step = state.visible_rows; break;
    case inThumb:
        TrackControl(c, local, nullptr);
        scroll_to(GetCtlValue(c));
        return;
    default: return;
    }
    TrackControl(c, local, scroll_action);
}

void update_ok(DialogPtr d) {
    // 255 dims the button. The default outline is drawn just while a cell is selected.
    if (Handle c = dialog_item_handle(d, item_ok)) HiliteControl(reinterpret_cast<ControlHandle>(c), state.selected < 0 ? 255 : 0);
    if (state.selected >= 0) outline_default_button(d);
}

// True ends this round of ModalDialog with *item as the hit; false leaves the event to the
// dialog's usual handling, which is how presses on the buttons get through.
Boolean browser_dialog_filter(DialogPtr d, EventRecord* e, int16_t* item) {
    if (e->what == keyDown) {
        // The character is the low byte of the message: 13 is Return, 3 Enter and 27 Escape.
        const char c = char(e->message & 0xFF);
        if (c == 13 || c == 3) return *item = item_ok, true;
        if (c == 27) return *item = item_cancel, true;
        return false;
    }
    if (e->what != mouseDown) return false;
    GrafPtr saved;
    GetPort(&saved);
    SetPort(d);
    Point at = e->where;
    // The press comes in global coordinates, so the dialog's port has to be current for the
    // conversion.
    GlobalToLocal(&at);
    SetPort(saved);
    const Rect& l = state.list_rect;
    if (at.v < l.top || at.v >= l.bottom || at.h < l.left || at.h >= l.right + scroll_width) return false;
    if (at.h >= l.right) {
        if (state.scroll_bar) {
            // Control tracking and the redraw it causes work in the dialog's coordinates.
            SetPort(d);
            scroll_click(at);
            SetPort(saved);
        }
        return *item = item_list, true;
    }
    // top_row makes this a row of the whole list: a press in the third visible row with top_row 4
    // is row 6, and in column 1 of 5 that is cell 31.
    const int16_t row = int16_t((at.v - l.top) / browser_cell_height + state.top_row);
    const int16_t column = int16_t((at.h - l.left) / browser_cell_width);
    const int16_t i = int16_t(row * state.columns + column);
    // Compared before the press is recorded below; the other way round, each press would match
    // itself.
    const bool twice = i == last_press_cell && e->when - last_press_when <= GetDblTime();
    last_press_when = e->when;
    last_press_cell = i;
    // Rows count up to list_rows, so a blank cell after the last entry can be selected as well.
    state.selected = column < state.columns && row < state.list_rows ? i : -1;
    redraw_list(d);
    update_ok(d);
    if (twice && state.selected >= 0) return *item = item_double_click, true;
    return *item = item_list, true;
}

}  // namespace

picture_browser_state& picture_browser() { return state; }

// True when a belongs after b. Bytes compare as signed, so characters from 0x80 up sort before the
// ASCII ones, and capitals come before small letters. When one name begins the other, the shorter
// goes first: Cat before Cats.
bool compare_browser_names(const void* a, const void* b) {
    const unsigned char* x = static_cast<const browser_entry*>(a)->name;
    const unsigned char* y = static_cast<const browser_entry*>(b)->name;
    const int n = std::min(x[0], y[0]);
    for (int i = 1; i <= n; ++i)
        if (int8_t(x[i]) != int8_t(y[i])) return int8_t(x[i]) > int8_t(y[i]);
    return x[0] > y[0];
}

bool read_picture_file_info(int16_t volume, int32_t directory, ConstStr255Param name, browser_entry* out) {
    *out = browser_entry{};
    // Cut to 63 characters, which leaves room for the length byte in a 64-byte name.
    const uint8_t n = std::min<uint8_t>(name[0], 63);
    out->name[0] = n;
    std::memcpy(out->name + 1, name + 1, n);
    FSSpec spec{};
    spec.vRefNum = volume;
    spec.parID = directory;
    std::memcpy(spec.name, out->name, size_t(n) + 1);
    FInfo info{};
    if (FSpGetFInfo(&spec, &info) != noErr) return false;
    out->type = info.fdType;
    // Preset to 0, so a probe that leaves them alone, as photoshop_picture_size does on a bad
    // header, gives 0 by 0.
    uint16_t h = 0, w = 0;
    probe_picture_size(spec, out->type, &h, &w);
    out->height = h;
    out->width = w;
    return true;
}

void draw_browser_cell(const browser_entry* entry, const Rect& cell, bool selected) {
    RGBColor black{0, 0, 0}, white{0xFFFF, 0xFFFF, 0xFFFF}, grey{0xC0C0, 0xC0C0, 0xC0C0};
    RGBForeColor(&white);
    // White clears whatever the cell held before scrolling; a cell without an entry is then
    // finished.
    PaintRect(&cell);
    if (!entry) {
        RGBForeColor(&black);
        return;
    }
    RGBForeColor(&grey);
    PaintRect(&cell);
    RGBForeColor(&black);
    MoveTo(cell.left, int16_t(cell.bottom - 1));
    LineTo(cell.left, cell.top);
    LineTo(int16_t(cell.right - 2), cell.top);
    const Rect area{int16_t(cell.top + thumb_inset), int16_t(cell.left + thumb_inset),
                    int16_t(cell.top + thumb_inset + thumb_side), int16_t(cell.left + thumb_inset + thumb_side)};
    Handle pic = nullptr;
    // Thumbnails are stored under the file's name. The current resource file is switched just for
    // the lookup, so later resource calls still search where they did.
    if (state.thumbnails > 0) {
        const int16_t saved = CurResFile();
        UseResFile(state.thumbnails);
        pic = Get1NamedResource(four_cc("PICT"), entry->name);
        UseResFile(saved);
    }
    // The file itself is read just when no stored thumbnail could be drawn, since a preview costs
    // a full open.
    const bool drawn = draw_picture_in_square(pic, area) || draw_preview(entry, area);
    if (pic) ReleaseResource(pic);
    if (!drawn) draw_text_at(message(104), area.left, int16_t(area.right - 1), int16_t((area.top + area.bottom + 12) / 2));
    TextFont(3);
    TextSize(9);
    // The line height must be taken after the font and size are set, as it depends on both.
    FontInfo fi{};
    GetFontInfo(&fi);
    const int16_t line = int16_t(fi.ascent + fi.descent + fi.leading);
    // 123 is thumb_inset plus thumb_side, so the text starts where the thumbnail area ends.
    const Rect text{int16_t(cell.top + 123), int16_t(cell.left + 3), int16_t(cell.bottom - 3), int16_t(cell.right - 3)};
    EraseRect(&text);
    const std::string name(reinterpret_cast<const char*>(entry->name + 1), entry->name[0]);
    draw_text_at(fitted(name, int16_t(text.right - text.left - 3)), text.left, text.right, int16_t(text.top + fi.ascent));
    // Width by height, as a picture's size is read.
    std::string description = message(154);
    const std::string args[3] = {std::to_string(entry->width), std::to_string(entry->height), message(type_message(entry->type))};
    for (const std::string& a : args) {
        // Fills the first mark left on each turn, so the text must name width, height and type in
        // that order. %ld takes up three characters and marks such as %s two: "%ld x %ld %s"
        // becomes "640 x 480" and the type's name.
        size_t at = description.find('%');
        if (at == std::string::npos) break;
        size_t len = description.compare(at + 1, 2, "ld") == 0 ? 3 : 2;
        description.replace(at, len, a);
    }
    draw_text_at(description, text.left, text.right, int16_t(text.top + fi.ascent + line));
    // Back to the system font at 12 points, so the rest of the dialog does not draw in the cell's
    // small font.
    TextFont(0);
    TextSize(12);
    if (selected) {
        // Done last, because inverting works on the pixels already in the cell.
        Rect r = cell;
        InsetRect(&r, 3, 3);
        invert_thick_frame(r);
    }
}

bool picture_browser_dialog(int16_t volume, int32_t directory, unsigned char* name_out, bool native_only) {
    // Cleared first, so the caller finds an empty name on cancel or when the dialog cannot be
    // made.
    name_out[0] = 0;
    GDHandle device = GetMainDevice();
    Rect screen = device ? (*device)->gdRect : Rect{0, 0, 768, 1024};
    screen.top = int16_t(screen.top + GetMBarHeight() + 40);
    InsetRect(&screen, 8, 8);
    DialogPtr d = GetNewDialog(dialog_id, nullptr, reinterpret_cast<WindowPtr>(-1));
    if (!d) return false;
    // Clears the entries, selection and scroll position of the previous opening.
    state = picture_browser_state{};
    state.dialog = d;
    state.volume = volume;
    state.directory = directory;
    last_press_cell = -1;
    const int16_t width = int16_t(screen.right - screen.left), height = int16_t(screen.bottom - screen.top);
    // At least one column and one row are kept, even on a screen too small for them; this also
    // keeps the divisions by columns valid.
    state.columns = int16_t(std::max(1, (width - scroll_width) / browser_cell_width));
    state.visible_rows = int16_t(std::max(1, (height - button_band) / browser_cell_height));
    const int16_t w = int16_t(state.columns * browser_cell_width + scroll_width);
    const int16_t h = int16_t(state.visible_rows * browser_cell_height + button_band);
    // Taken before SizeWindow, because the buttons move by the difference: a dialog 400 wide that
    // becomes 602 shifts them 202 to the right.
    const Rect before = d->portRect;
    SizeWindow(d, int16_t(w + 2), int16_t(h + 2), false);
    MoveWindow(d, int16_t(screen.left + (width - (w + 16)) / 2), int16_t(screen.top + (height - (h + 16)) / 2), true);
    // The buttons follow the dialog's corner.
    const int16_t dh = int16_t(w + 2 - (before.right - before.left)), dv = int16_t(h + 2 - (before.bottom - before.top));
    for (int16_t item : {item_ok, item_cancel}) {
        int16_t type = 0;
        Handle handle = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &handle, &box);
        OffsetRect(&box, dh, dv);
        SetDItem(d, item, type, handle, &box);
        // The item's box and the control are moved together, so clicks land where the button is
        // drawn.
        if (handle) MoveControl(reinterpret_cast<ControlHandle>(handle), box.left, box.top);
    }
    Str255 thumbs;
    GetIndString(thumbs, 3, 13);
    // Opening a resource file makes it the current one, so the previous file is remembered and put
    // back.
    const int16_t saved_res = CurResFile();
    if (thumbs[0]) state.thumbnails = HOpenResFile(volume, directory, thumbs, fsRdPerm);
    UseResFile(saved_res);

    // The folder's pictures, sorted by name.
    for (int16_t index = 1; index > 0 && state.entries.size() < 32000; ++index) {
        Str63 name{};
        CInfoPBRec pb{};
        // A fresh block on each pass, since the call writes its answers over its inputs, the
        // directory among them.
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = volume;
        pb.hFileInfo.ioDirID = directory;
        pb.hFileInfo.ioFDirIndex = index;
        if (PBGetCatInfo(&pb) != noErr) break;
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) continue;
        if (!listed(pb.hFileInfo.ioFlFndrInfo.fdType, native_only)) continue;
        browser_entry e;
        // The result is not needed: an entry whose information cannot be read is still listed, by
        // name and with a size of 0 by 0.
        read_picture_file_info(volume, directory, name, &e);
        state.entries.push_back(e);
    }
    if (!state.entries.empty())
        sort_elements(state.entries.data(), int16_t(state.entries.size()), int16_t(sizeof(browser_entry)), compare_browser_names);
    const int32_t count = int32_t(state.entries.size());
    // Rounded up, but never less than the visible rows: 11 entries in 4 columns need 3 rows, and a
    // window showing 5 gets 5, so last_top below cannot be negative.
    state.list_rows = int16_t(std::max<int32_t>((count + state.columns - 1) / state.columns, state.visible_rows));
    state.list_rect = Rect{1, 1, int16_t(1 + state.visible_rows * browser_cell_height),
                           int16_t(1 + state.columns * browser_cell_width)};
    {
        int16_t type = 0;
        Handle handle = nullptr;
        Rect box{};
        GetDItem(d, item_list, &type, &handle, &box);
        box = Rect{0, 0, int16_t(h - button_band + 2), int16_t(w + 2)};
        // Makes the list item a user item that calls draw_list, so the grid is repainted whenever
        // the dialog is updated.
        SetDItem(d, item_list, userItem, reinterpret_cast<Handle>(reinterpret_cast<void*>(&draw_list)), &box);
    }
    // A vertical scroll bar of whole rows beside the cells, dimmed when every row shows.
    const Rect bar{int16_t(state.list_rect.top - 1), state.list_rect.right, int16_t(state.list_rect.bottom + 1),
                   int16_t(state.list_rect.right + scroll_width + 1)};
    // The highest row that can stand at the top; 0 means the whole list shows, and 255 then dims
    // the bar.
    const int16_t last_top = int16_t(state.list_rows - state.visible_rows);
    state.scroll_bar = NewControl(d, &bar, reinterpret_cast<const unsigned char*>(""), true, 0, 0, last_top, scrollBarProc, 0);
    if (state.scroll_bar && last_top == 0) HiliteControl(state.scroll_bar, 255);
    update_ok(d);
    ShowWindow(d);
    int16_t hit = 0;
    // List presses come back as item_list and go round again; OK, cancel, a double click or a hit
    // of 0 leaves.
    do {
        ModalDialog(browser_dialog_filter, &hit);
        update_ok(d);
    } while (hit != item_ok && hit != item_cancel && hit != item_double_click && hit != 0);
    bool chosen = false;
    if (hit == item_ok || hit == item_double_click) {
        chosen = true;
        // With no selection, or a blank cell selected, name_out stays empty although the result is
        // true, so callers must look at the name too.
        if (state.selected >= 0 && state.selected < count) {
            const unsigned char* n = state.entries[size_t(state.selected)].name;
            std::memcpy(name_out, n, size_t(n[0]) + 1);
        }
    }
    // The dialog goes first, as drawing a cell still looks in the thumbnail file.
    DisposeDialog(d);
    if (state.thumbnails > 0) CloseResFile(state.thumbnails);
    UseResFile(saved_res);
    state.dialog = nullptr;
    // Frees the preview pixels; the entries stay in state until the next opening and can be read
    // through picture_browser().
    state.previews.clear();
    return chosen;
}
