#pragma once
// The portfolio: the library of floaters. The current portfolio store, choosing its file,
// placing its items into the current document as new floaters, the floater tool's drop onto
// its drawer, the item bodies a script or ring peer carries, and the "portfolio_change",
// "portfolio_place" and "floater_body" commands. Main thread only.
#include <cstdint>

#include "materials/library_bodies.h"
#include "materials/library_store.h"
#include "platform/core/types.h"
#include "script/handler.h"

struct cruiser;
struct picture;
struct GrafPort;
struct drawer_record;
struct drawer_item;
struct palette_object;

inline constexpr int16_t kPortfolioDrawer = 9;

struct portfolio_state {
    attr_address item = kNoAddress;   // the current item; block -1 = look it up by name
    Str63 item_name{};
    int16_t library_folder = 0;       // the volume of the last library open dialog (0 none)
};
portfolio_state& portfolio();
void reset_portfolio();

// The open portfolio store (its name and volume are the store's), or null.
library_store* current_portfolio();

// String 27 of list 3 becomes string 26 (the script name); any other name stays.
void portfolio_script_name(ConstStr255Param name, Str255 out);
// String 26 becomes string 27 with the portfolio extension added.
void portfolio_file_name(ConstStr255Param name, Str255 out);

// The library palette's push button: asks for a portfolio file, opens and records it, reopens
// the drawer.
void choose_portfolio_library();
// After the portfolio changed on disk (the library mover): the current item is found again by
// its name, or forgotten when it is gone.
void reload_portfolio_library();
void record_portfolio_change(ConstStr255Param name);
void write_portfolio_change(script_session* s, ConstStr255Param name);

// The drawer's choice: the item becomes the current portfolio item.
void select_portfolio_item(ConstStr255Param name, attr_address address);
// Places the item at the document point (v, h) as a new selected floater of the current
// document, one undo step; records portfolio_place (also when nothing was there to place).
void place_portfolio_item(Point point, ConstStr255Param name, attr_address address);

// The body of a portfolio item (a group is refused with alert 543).
bool read_portfolio_item_body(ConstStr255Param name, attr_address address, item_body* body);
bool store_portfolio_item_body(bool check_only, ConstStr255Param library, int16_t volume, ConstStr255Param item,
                               const item_body* body);

// The floater tool's drop: true with the portfolio drawer's window and rectangle (in that
// window's coordinates) when a palette shows drawer 9.
bool get_portfolio_drop_rect(GrafPort** window, Rect* rect);
// Adds a floater (or group) dropped onto the drawer under the name and reopens the drawer;
// true when stored.
bool add_floater_to_portfolio(cruiser* node, ConstStr255Param name);

// Dragging an item out of the drawer: only a floater item of a current document is dragged;
// `size` is its size at the document's zoom (h width, v height).
bool begin_portfolio_item_drag(palette_object* button, drawer_record* drawer, drawer_item* item, Point* size);
// The drop at the global point: the item is placed with its centre under the point.
void drop_portfolio_item(Point global, palette_object* button, drawer_record* drawer, drawer_item* item);
// Whether the portfolio holds an item of the name.
bool portfolio_holds(ConstStr255Param name);

bool portfolio_change_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool portfolio_place_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
bool floater_body_command(int16_t op, script_session* s, script_record_header* h, void* arg, uint8_t variant);
