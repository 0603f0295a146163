/*
 * Keeps the chosen item of the current portfolio, a library of floaters, and places its items into
 * the document from a drawer drag or a script. Library names have two forms, a script form and a
 * file form with an extension, and scripts store the first while files are opened by the second.
 * Placing sends the item's body ahead when a ring peer lacks it, links the floater into the
 * document with recording suspended, and then records the placement. The three command handlers
 * read and write the same records, and on play may turn to the ring folder's portfolio.
 */
#include "materials/library_files.h"
#include "materials/portfolio.h"

#include <cstdio>
#include <cctype>
#include <cstring>

#include "document/files/file_type_table.h"
#include "floater/floater_services.h"
#include "floater/layer_walks.h"
#include "materials/library_drawers.h"
#include "materials/library_items.h"
#include "materials/library_openers.h"
#include "materials/paper_library.h"
#include "network/ring_items.h"
#include "network/ring_state.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_drawers.h"
#include "picture/tiles/picture.h"
#include "platform/draw/ports.h"
#include "picture/tiles/undo_records.h"
#include "picture/display/document_pictures.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "selection/frisket.h"
#include "ui/menu_requests.h"
#include "ui/tool_state.h"
#include "ui/alerts.h"
#include "picture/display/view_geometry.h"
#include "ui/text_files.h"
#include "ui/current_document.h"

namespace {

// The selected item's name and address, and the folder last chosen from. The open library itself
// belongs to library_openers(), so the address here has to be dropped or looked up again whenever
// that library changes.
portfolio_state state;

constexpr uint16_t kChangeId = 102, kChangeFlags = 513;
constexpr uint16_t kPlaceId = 103, kPlaceFlags = 514;
constexpr int16_t kNamesList = 3, kScriptName = 26, kFileName = 27;
constexpr int16_t kOpenPrompt = 236;
constexpr int16_t kGroupBodyAlert = 543;
constexpr int16_t kFloaterTool = 7;
constexpr int16_t kToolRadioGroup = 22;
constexpr uint16_t kPlaceUndoKind = 3;
constexpr int16_t kChangeLabel = 233, kXLabel = 234, kYLabel = 235, kItemLabel = 236;




int16_t portfolio_volume() {
    library_store* s = current_portfolio();
    // With no portfolio open, names are looked for on the home volume.
    return s ? s->volume : int16_t(kHomeVRefNum);
}

// Whether `file` (a file form) names the current portfolio, with or without its extension.
bool is_current_portfolio(ConstStr255Param script_name, ConstStr255Param file) {
    library_store* s = current_portfolio();
    if (!s) return false;
    // `bare` is the name without an added extension. For the default portfolio's script name it
    // becomes that portfolio's file name, because the two differ.
    Str255 bare;
    copy_library_name(bare, script_name);
    Str255 a, b;
    GetIndString(a, kNamesList, kScriptName);
    GetIndString(b, kNamesList, kFileName);
    if (a[0] && same_library_name(a, script_name)) copy_library_name(bare, b);
    // Either form may match. Volumes are not compared here, so a caller to whom the volume matters
    // tests it itself.
    return same_library_name(s->name, file) || same_library_name(s->name, bare);
}

// Opens the named library on the volume: its file form, else the bare default name.
bool open_named_portfolio(ConstStr255Param script_name, int16_t volume) {
    Str255 file;
    portfolio_file_name(script_name, file);
    // Only plain file names go on to be opened; the name may have come out of a script.
    if (!plain_library_file_name(file)) return false;
    if (open_portfolio_library(file, volume)) return true;
    Str255 a, b;
    GetIndString(a, kNamesList, kScriptName);
    GetIndString(b, kNamesList, kFileName);
    // portfolio_file_name adds the extension to the default name as well, so the default portfolio
    // is tried once more without it. Other names get no second try.
    return a[0] && same_library_name(a, script_name) && open_portfolio_library(b, volume);
}

template <typename Header, typename Put>
void write_change(ConstStr255Param name, Header header, Put put) {
    Str255 script_name;
    // The script form is made here, so callers may pass a file name or a script name.
    portfolio_script_name(name, script_name);
    // 8 bytes of header plus the padded name. The length is needed before the bytes, so it is
    // worked out from the converted name, not the one passed in.
    header(uint32_t(8 + padded_pstring_size(script_name)));
    put_padded_name(script_name, put);
}

template <typename Header, typename Put>
void write_place(Point point, ConstStr255Param item, Header header, Put put) {
    // 8 bytes of header and two 2-byte coordinates make the 12. Horizontal goes before vertical,
    // and the print, play and describe steps below rely on that order.
    header(uint32_t(12 + padded_pstring_size(item)));
    put(&point.h, 2, bo_short);
    put(&point.v, 2, bo_short);
    put_padded_name(item, put);
}

void record_portfolio_place(Point point, ConstStr255Param item) {
    write_place(point, item, [](uint32_t length) { record_header(kPlaceId, 0, length); },
                [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

// Whether a ring peer lacks the item; outside a ring session none does.
bool ring_peer_lacks(ConstStr255Param library, ConstStr255Param item) {
    return ring_request_item(ring_item_portfolio, library, item, nullptr);
}

// True means the placement may go on, which includes having nothing to send: no portfolio open, or
// no peer lacking the item. False means the body could not be read or the user declined the send.
bool record_portfolio_item_body(ConstStr255Param item) {
    library_store* s = current_portfolio();
    if (!s) return true;
    Str255 script_name;
    portfolio_script_name(s->name, script_name);
    if (!ring_peer_lacks(script_name, item)) return true;
    item_body body;
    // Reads at the selected item's address; when that is unset the item is looked up by name.
    if (!read_portfolio_item_body(item, state.item, &body)) return false;
    // A slow send asks first; declined, the item is not placed.
    constexpr int16_t kSlowItemAlert = 215;
    constexpr uint32_t kBodyOverhead = 200;
    // The size shown to the ring is an estimate, four bytes per unit of the body plus a fixed 200:
    // 1000 units count as 4200 bytes.
    if (ring_send_declined(kSlowItemAlert, uint32_t(body.size() * 4 + kBodyOverhead))) return false;
    write_body_record(nullptr, body_kind::floater, script_name, item, body);
    return true;
}

void mark_selected_friskets(list_node* list) {
    // The list is circular with `list` as its head, so the walk ends on coming back to it; a null
    // link ends it too.
    for (list_node* n = list->next; n && n != list; n = n->next) {
        frisket* f = as_frisket(n);
        if (f->flags & frisket_selected) f->flags |= frisket_in_mask;
        // Groups are entered whether or not they are selected themselves, so a selected frisket
        // inside an unselected group is still marked.
        if (f->is_group) mark_selected_friskets(&f->children);
    }
}

void script_to_file(ConstStr255Param name, Str255 out) { portfolio_file_name(name, out); }
void file_to_script(ConstStr255Param name, Str255 out) { portfolio_script_name(name, out); }

}  // namespace

portfolio_state& portfolio() { return state; }
void reset_portfolio() { state = portfolio_state{}; }

library_store* current_portfolio() { return library_openers().portfolio; }

void portfolio_script_name(ConstStr255Param name, Str255 out) {
    copy_library_name(out, name);
    // The script form has no file extension: the text form prints the file name with one, and
    // reads back to the same bytes.
    Str255 ext;
    // Adding the extension to an empty name leaves just the extension to compare with. When none
    // is added the length stays 0 and the name is not shortened.
    ext[0] = 0;
    add_file_extension(ext, four_cc("PICD"), true);
    // The name must be longer than the extension, so that stripping cannot leave it empty.
    if (ext[0] > 0 && out[0] > ext[0]) {
        bool ends = true;
        // Compares the tail without regard to case. With a 10 character name and a 4 character
        // extension, i runs over positions 7 to 10.
        for (int i = 1; i <= ext[0] && ends; ++i)
            ends = std::toupper(out[out[0] - ext[0] + i]) == std::toupper(ext[i]);
        if (ends) out[0] = uint8_t(out[0] - ext[0]);
    }
    // From here the comparison uses the stripped name, so the default file is recognised with or
    // without its extension.
    name = out;
    Str255 file, script;
    GetIndString(file, kNamesList, kFileName);
    GetIndString(script, kNamesList, kScriptName);
    if (file[0] && script[0] && same_library_name(file, name)) copy_library_name(out, script);
}

void portfolio_file_name(ConstStr255Param name, Str255 out) {
    copy_library_name(out, name);
    Str255 file, script;
    GetIndString(file, kNamesList, kFileName);
    GetIndString(script, kNamesList, kScriptName);
    // The test uses the caller's name. The extension is added after this step, so the default
    // file's name gets it as well; code that needs the bare one handles that itself.
    if (file[0] && script[0] && same_library_name(script, name)) copy_library_name(out, file);
    add_file_extension(out, four_cc("PICD"), false);
}

void reload_portfolio_library() {
    portfolio_state& st = portfolio();
    library_store* store = current_portfolio();
    // An address from before the reload may no longer fit the library, so the item is found again
    // by its name.
    st.item = store && st.item_name[0] ? find_library_item_address(store, st.item_name) : kNoAddress;
    // An item that is gone is no longer selected; without its name a later reload does not search
    // for it.
    if (st.item.block == -1) st.item_name[0] = 0;
}

void choose_portfolio_library() {
    text_files_state& files = text_files();
    // The file filter is shared by other open dialogs, so it is set for this question and cleared
    // again below, also after a cancel.
    files.types[0] = library_file_type(library_kind_portfolio);
    files.types[1] = 0;
    files.creator = 0;
    // Starts the dialog in the folder of the last choice.
    if (state.library_folder) SetVol(nullptr, state.library_folder);
    Str255 prompt;
    GetIndString(prompt, 1, kOpenPrompt);
    file_reply reply;
    const bool chosen = ask_open_file(prompt, &reply);
    // The type is checked again after the dialog, so a file of another kind is neither opened nor
    // recorded.
    if (chosen && check_library_file_type(reply.name, reply.volume, library_kind_portfolio)) {
        // Remembered once the type check has passed, even if the library then fails to open.
        state.library_folder = reply.volume;
        if (open_portfolio_library(reply.name, reply.volume)) {
            // The selection belonged to the previous library, where its address had its meaning.
            state.item = kNoAddress;
            state.item_name[0] = 0;
        }
        record_portfolio_change(reply.name);
    }
    files.types[0] = 0;
    open_drawer(kPortfolioDrawer);
}

void record_portfolio_change(ConstStr255Param name) {
    write_change(name, [](uint32_t length) { record_header(kChangeId, 0, length); },
                 [](const void* d, uint16_t n, int16_t type) { record_bytes(d, n, type); });
}

void write_portfolio_change(script_session* s, ConstStr255Param name) {
    if (!s) return;
    write_change(name, [s](uint32_t length) { emit_header(s, kChangeId, 0, length); },
                 [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
}

void select_portfolio_item(ConstStr255Param name, attr_address address) {
    // The address may be kNoAddress; the item is then looked up by name when it is read or placed.
    state.item = address;
    // The stored name is a length byte and at most 63 characters; a longer one is cut.
    const size_t n = std::min<size_t>(name[0], 63);
    state.item_name[0] = uint8_t(n);
    std::memcpy(state.item_name + 1, name + 1, n);
}

void place_portfolio_item(Point point, ConstStr255Param name, attr_address address) {
    // Comes before recording is suspended, so that the body goes out ahead of the placement that
    // needs it. A false result leaves the document unchanged.
    if (!record_portfolio_item_body(name)) return;
    // Selecting the tool and refreshing the palettes below would otherwise be able to add records
    // of their own. There is no return between here and resume_recording, which must stay so.
    const uint8_t suspended = suspend_recording();
    picture* doc = current_picture;
    library_store* store = current_portfolio();
    cruiser* node = nullptr;
    if (doc && store) {
        // A drag brings the address from its drawer slot, while a script passes none and relies on
        // the name.
        if (address.block < 0) address = find_library_item_address(store, name);
        if (address.block >= 0) node = read_library_item(store, true, address, 1, true);
    }
    if (node) {
        // The list head's prev is the last child, so the floater is linked in at that end of the
        // document's children.
        list_insert(doc->node.children.prev, &node->links);
        // A group's bounds are brought up to date before it is moved, and again after the move.
        if (node->type == cruiser_group) update_group_bounds(node);
        if (doc->selection_floating || doc->current_cruiser) {
            // The document has one current floater, so the old one gives up its selected mark
            // before the new one takes over.
            if (doc->current_cruiser) doc->current_cruiser->selected = 0;
        }
        if (node->type == cruiser_picture) {
            picture* f = as_picture(node);
            // The point is the top left corner: h 30, v 20 with a floater 200 wide and 100 high
            // gives top 20, left 30, bottom 120, right 230.
            node->bounds = Rect{point.v, point.h, int16_t(point.v + f->height), int16_t(point.h + f->width)};
            f->item_masking_on = 0;
            f->item_masking_sense = 0;
        } else {
            // Without a single height and width to build a rectangle from, the node is moved by
            // the point instead.
            offset_cruiser_rect(node, point.h, point.v);
            update_group_bounds(node);
        }
        // The document's own bounds serve as its working rectangle, so they must follow the new
        // floater, as must the current floater and the floating flag below.
        doc->node.bounds = node->bounds;
        node->selected = 1;
        doc->current_cruiser = node;
        doc->selection_floating = 1;
        // The undo record points at the placed node. If no record can be begun the placement still
        // stands, without the link.
        if (begin_undo(doc, kPlaceUndoKind, kPlaceId)) newest_undo_record(doc)->node_link = node;
        doc->modified = 1;
        // Runs after the node is in place. It applies to a single floater, as the frisket list
        // hangs on its picture.
        if (node->type == cruiser_picture) mark_selected_friskets(&as_picture(node)->frisket_list);
        invalidate_image_rect(doc, &node->bounds);
        select_tool(kFloaterTool);
        refresh_radio_group(kToolRadioGroup, true);
        refresh_floater_controls(1);
    }
    resume_recording(suspended);
    // Recording has resumed by now, so this is the one record of the placement made here.
    record_portfolio_place(point, name);
    adjust_menus();
}

bool read_portfolio_item_body(ConstStr255Param name, attr_address address, item_body* body) {
    library_store* store = current_portfolio();
    if (!store) return false;
    if (address.block < 0) address = find_library_item_address(store, name);
    cruiser* node = read_library_item(store, true, address, 0, true);
    if (!node) return false;
    // A body carries one picture. A group is disposed of and refused with an alert.
    if (node->type != cruiser_picture) {
        dispose_cruiser(node);
        message_alert(kGroupBodyAlert);
        return false;
    }
    const bool made = make_item_body(body_kind::floater, as_picture(node), body);
    // The picture read from the library belongs to this function, so it is freed whether or not
    // the body could be made.
    free_picture_record(as_picture(node));
    if (!made) message_alert(11);
    return made;
}

bool store_portfolio_item_body(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                               const item_body* body) {
    Str255 file;
    portfolio_file_name(library, file);
    // The library name can come from a script or from the ring, so anything but a plain file name
    // is refused before the volume is touched.
    if (!plain_library_file_name(file)) return false;
    library_store* current = current_portfolio();
    // The default portfolio's file keeps its name without the extension.
    if (current && current->volume == volume && is_current_portfolio(library, file)) copy_library_name(file, current->name);
    bool shown = false;
    // With check_only the body may be null, as portfolio_place_command calls it. `shown` comes
    // back true when the drawer should be brought up, which is separate from whether the call
    // succeeded.
    const bool stored = store_item_body(body_kind::floater, check_only, file, volume, current, item, body, &shown);
    if (shown) open_drawer(kPortfolioDrawer);
    return stored;
}

bool portfolio_holds(ConstStr255Param name) {
    library_store* s = current_portfolio();
    return s && find_library_item_address(s, name).block >= 0;
}

bool add_floater_to_portfolio(cruiser* node, ConstStr255Param name) {
    library_store* s = current_portfolio();
    // An empty name is refused; slots and lookups here take one to mean no item.
    if (!s || !node || !name[0]) return false;
    Str255 held;
    copy_library_name(held, name);
    // The floater's top left corner is stored with it. The node is not disposed of here, and a
    // block of 0 or more means it was stored.
    const bool stored = write_library_item(s, node, held, true, node->bounds.left, node->bounds.top, nullptr).block >= 0;
    if (stored) open_drawer(kPortfolioDrawer);
    return stored;
}

bool get_portfolio_drop_rect(GrafPort** window, Rect* rect) {
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(kPortfolioDrawer, &p, &s);
    // A closed drawer takes no drop, even when its palette window is up.
    if (!d || !p || !p->window || !d->open) return false;
    // A torn-off palette remembers its open drawer directly. An attached one encodes it in the
    // state number, the drawer's state number plus drawer_open_state.
    const bool shown = p->torn_off ? p->open_drawer == d
                                   : p->current_state == int16_t((s ? s->number : 0) + drawer_open_state);
    if (!shown) return false;
    if (window) *window = p->window;
    // An item frame with no height has not been laid out, so the whole window takes the drop
    // instead. Both results are optional.
    if (rect) *rect = d->frames[0].bottom > d->frames[0].top ? d->frames[0] : p->window->portRect;
    return true;
}

namespace {
// The floater item a drawer slot stands for, read from the current portfolio (null for a
// group or an empty slot).
picture* read_drawer_floater(const drawer_item* item) {
    // The caller owns the picture it gets and must free it.
    library_store* store = current_portfolio();
    if (!store || !item || !item->text[0]) return nullptr;
    attr_address address = drawer_item_address(item);
    // A slot without an address is looked up by the name it shows.
    if (address.block < 0) address = find_library_item_address(store, item->text);
    if (address.block < 0) return nullptr;
    cruiser* node = read_library_item(store, true, address, 0, true);
    if (!node) return nullptr;
    if (node->type != cruiser_picture) {
        dispose_cruiser(node);
        return nullptr;
    }
    return as_picture(node);
}

// The dragged outline in window pixels, vertical and horizontal, set when a drag begins and read
// when it is dropped; a drop therefore relies on a drag having begun.
Point drag_size{};
}  // namespace

bool begin_portfolio_item_drag(palette_object*, drawer_record*, drawer_item* item, Point* size) {
    picture* doc = current_picture;
    if (!doc) return false;
    picture* f = read_drawer_floater(item);
    if (!f) return false;
    // The size is all that is wanted of the floater, so it is copied out and the picture freed at
    // once; the drop reads the item again.
    int16_t dv = int16_t(f->height), dh = int16_t(f->width);
    free_picture_record(f);
    // Changes the extent in place from image pixels to window pixels at the document's present
    // view.
    image_to_window_extent(doc, &dv, &dh);
    drag_size = Point{dv, dh};
    if (size) *size = drag_size;
    return true;
}

void drop_portfolio_item(Point global, palette_object*, drawer_record*, drawer_item* item) {
    picture* doc = current_picture;
    if (!doc || !doc->port || !item || !item->text[0]) return;
    Point at;
    // The mouse point and the outline's size together give the floater's top left corner in image
    // coordinates.
    drop_corner_to_image(doc, global, drag_size, &at);
    Str255 name;
    copy_library_name(name, item->text);
    place_portfolio_item(at, name, drawer_item_address(item));
}

bool portfolio_change_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("portfolio_change", portfolio_change_command);
        register_command(kChangeId, portfolio_change_command, kChangeFlags);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 name;
        if (!read_string_arg(cursor, name) || !expect_end_of_line(cursor)) return false;
        // The text carries the file form, as op_print writes it; writing the record turns it back
        // into the script form.
        write_portfolio_change(s, name);
        return true;
    }
    case op_print: {
        Str255 name, file;
        if (session_get_pstring(s, name)) return false;
        portfolio_file_name(name, file);
        char a[256], line[320];
        library_name_text(file, a);
        std::snprintf(line, sizeof line, "portfolio_change \"%s\"\n", a);
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        Str255 name, file;
        if (session_get_pstring(s, name)) return false;
        portfolio_file_name(name, file);
        if (!plain_library_file_name(file)) {
            // A name that is not a plain file name stops the whole playback, not just this
            // command.
            set_user_abort(1);
            return false;
        }
        // Reopening the current library would lose the selected item for nothing, so this ends
        // early and records nothing.
        if (is_current_portfolio(name, file)) return true;
        // From the ring, the portfolio of that name in the ring folder comes first.
        if (ring().net_recording_blocked && ring_folder_volume() != 0 && open_named_portfolio(name, ring_folder_volume())) {
            // As in choose_portfolio_library, an address from the old library must not be used in
            // the new one.
            state.item = kNoAddress;
            state.item_name[0] = 0;
            open_drawer(kPortfolioDrawer);
            return true;
        }
        // Any other portfolio is looked for beside the current one, or on the home volume when
        // none is open.
        if (open_named_portfolio(name, portfolio_volume())) {
            state.item = kNoAddress;
            state.item_name[0] = 0;
            open_drawer(kPortfolioDrawer);
        }
        // Records the library that is current after the attempt, so when the opening failed it is
        // the old one's name that goes into the script.
        if (library_store* current = current_portfolio()) record_portfolio_change(current->name);
        return true;
    }
    case op_describe: {
        // Must be taken before the string is read, since reading moves the session past it.
        const uint32_t at = session_get_address(s);
        Str255 name;
        if (session_get_pstring(s, name)) return false;
        return describe_param_string(kChangeLabel, at, padded_pstring_size(name));
    }
    default:
        return true;
    }
}

bool portfolio_place_command(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("portfolio_place", portfolio_place_command);
        register_command(kPlaceId, portfolio_place_command, kPlaceFlags);
        return true;
    case op_parse: {
        char** cursor = handler_cursor(arg);
        Str255 name;
        Point p{};
        // The text gives the name first and the record gives the point first, so everything is
        // parsed before write_place puts it in record order.
        if (!read_string_arg(cursor, name) || !read_short_arg(cursor, "x", &p.h, -32767, 32767) ||
            !read_short_arg(cursor, "y", &p.v, -32767, 32767) || !expect_end_of_line(cursor))
            return false;
        write_place(p, name, [s](uint32_t length) { emit_header(s, kPlaceId, 0, length); },
                    [s](const void* d, uint16_t n, int16_t type) { session_put_bytes(s, d, n, type); });
        return true;
    }
    case op_print: {
        Point p{};
        Str255 name;
        if (session_get_bytes(s, &p.h, 2, bo_short) || session_get_bytes(s, &p.v, 2, bo_short) ||
            session_get_pstring(s, name))
            return false;
        char a[256], line[340];
        library_name_text(name, a);
        std::snprintf(line, sizeof line, "portfolio_place \"%s\" x %d y %d\n", a, int(p.h), int(p.v));
        write_script_text_line(line);
        return true;
    }
    case op_play: {
        Point p{};
        Str255 name;
        if (session_get_bytes(s, &p.h, 2, bo_short) || session_get_bytes(s, &p.v, 2, bo_short) ||
            session_get_pstring(s, name))
            return false;
        // When the playback has a mapping, the point is taken through it, so the placement and its
        // new record both use the mapped position.
        if (playback_record* r = handler_playback(arg); r && r->map) map_point(r, &p.h, &p.v);
        // From the ring, an item missing here is taken from the ring folder's portfolio of the
        // same name when that one holds it.
        if (library_store* current = current_portfolio(); current && ring().net_recording_blocked &&
                                                          ring_folder_volume() != 0 && !portfolio_holds(name)) {
            Str255 library;
            portfolio_script_name(current->name, library);
            // Asks first, with check_only and no body, so the current portfolio is not switched
            // away for a library that lacks the item.
            if (store_portfolio_item_body(true, library, ring_folder_volume(), name, nullptr)) {
                if (!open_named_portfolio(library, ring_folder_volume())) {
                    set_user_abort(1);
                    return false;
                }
                open_drawer(kPortfolioDrawer);
            }
        }
        // record_portfolio_item_body reads through the selected address, so the item is selected
        // before it is placed. With no address given, the name is looked up in whichever library
        // is now current.
        select_portfolio_item(name, kNoAddress);
        place_portfolio_item(p, name, kNoAddress);
        return true;
    }
    case op_describe: {
        uint32_t at = session_get_address(s);
        // The value is not used; reading it moves the session on to the next field, whose address
        // is then taken.
        int16_t v = 0;
        if (session_get_bytes(s, &v, 2, bo_short) || !describe_param_int16(kXLabel, at, 0)) return false;
        at = session_get_address(s);
        if (session_get_bytes(s, &v, 2, bo_short) || !describe_param_int16(kYLabel, at, 0)) return false;
        at = session_get_address(s);
        Str255 name;
        if (session_get_pstring(s, name)) return false;
        return describe_param_string(kItemLabel, at, padded_pstring_size(name));
    }
    default:
        return true;
    }
}

bool floater_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t) {
    switch (op) {
    case op_register:
        register_keyword("floater_body", floater_body_command);
        register_command(format_of(body_kind::floater).id, floater_body_command, 1);
        return true;
    case op_parse:
        // Parsing turns the file name in the text into the script form; printing below goes the
        // other way.
        return parse_body_command(s, arg, body_kind::floater, &file_to_script);
    case op_print:
        return print_body_command(s, h, body_kind::floater, &script_to_file);
    case op_play: {
        Str255 library, item;
        item_body body;
        if (!read_body_record(s, h, library, item, &body)) return false;
        // The body is checked before anything is written, so a damaged one leaves the library
        // unchanged.
        if (!body_is_sound(body_kind::floater, body)) {
            text_alert("The floater carried by the script is damaged and was not stored.");
            return false;
        }
        // Stored under the library name in the record, on the current portfolio's volume; that
        // library need not be the current one.
        return store_portfolio_item_body(false, library, portfolio_volume(), item, &body);
    }
    case op_describe:
        return describe_body_command(s);
    default:
        return true;
    }
}
