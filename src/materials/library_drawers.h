#pragma once
// The library palette's drawers of the block-store libraries: portfolio (drawer 9), patterns
// (3) and nozzles (4). Each shows a 30 x 30 icon for every top-level item of its library, in
// store order, and chooses the first shown item. Main thread only.
#include <cstdint>

#include "materials/library_store.h"

struct drawer_record;
struct drawer_item;
struct palette_record;
struct palette_state;

// The drawers' open procedures: a saved slot arrangement that holds puts its items back,
// otherwise the first items fill the slots in order.
void build_portfolio_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved);
void build_pattern_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved);
void build_nozzle_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved);
// The drawers' choose procedures.
void choose_library_drawer_item(drawer_record* d, drawer_item* item);
// The store address a drawer item stands for.
attr_address drawer_item_address(const drawer_item* item);
// Binds the three drawers, the choose-library push buttons and the pattern's wrap-mode radio
// and offset slider.
void bind_library_drawers();
