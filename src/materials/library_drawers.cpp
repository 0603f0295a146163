/*
 * Fills the portfolio, pattern and nozzle drawers from the open library stores and passes a chosen
 * item on to the matching library. One builder serves all three: it walks the store, makes a
 * drawer item for each top-level item with a usable icon, places items in the slots and finally
 * chooses one. Every drawer item it makes carries the store address of its record, which the
 * portfolio uses for selection, while patterns and nozzles are selected by name.
 * bind_library_drawers puts the builders into the binding tables, so it has to run before these
 * drawers are opened.
 */
#include "materials/library_drawers.h"

#include <algorithm>
#include <cstring>

#include "colour/fill_kernels.h"
#include "materials/library_controls.h"
#include "materials/library_openers.h"
#include "materials/material_libraries.h"
#include "materials/pattern_commands.h"
#include "palette/dialog_slider.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "materials/portfolio.h"
#include "palette/model/palette_locations.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/runtime/palette_refresh.h"
#include "palette/model/palette_records.h"
#include "palette/runtime/palette_tables.h"
#include "picture/pixelops/quick_pic.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/memory.h"

namespace {

constexpr OSType kFlot = four_cc("FLOT");
constexpr OSType kPict = four_cc("PICT");
constexpr int16_t kIconSide = 30;
constexpr int16_t kFillSourceRect = 12;  // the paint bucket's source swatch
// The choose-library push buttons of the library palette.
constexpr int16_t kChoosePortfolioButton = 4, kChoosePatternButton = 25, kChooseNozzleButton = 48;
// The pattern's repeat controls: the wrap-mode radio, the offset slider and the preview.

library_store* store_of_drawer(int16_t drawer) {
    // A drawer number outside the three gives null, which build_drawer treats like a library that
    // is not open: there is nothing to show.
    switch (drawer) {
    case kPortfolioDrawer: return library_openers().portfolio;
    case kPatternDrawer: return library_openers().patterns;
    case kNozzleDrawer: return library_openers().nozzles;
    default: return nullptr;
    }
}

// The block is packed from words_d[0] on and the offset from words_d[2] on. drawer_item_address
// unpacks them from the same places, so the two functions must change together.
void set_address(drawer_item* item, attr_address a) {
    std::memcpy(&item->words_d[0], &a.block, 4);
    std::memcpy(&item->words_d[2], &a.offset, 4);
}

// The central 30 x 30 pixels of the item's 32 x 32 icon record, or null.
Handle slot_icon(library_store* store, const uint8_t* record) {
    attr_address at{};
    std::memcpy(&at.block, record + flot_icon_address, 4);
    std::memcpy(&at.offset, record + flot_icon_address + 4, 4);
    // A negative block means that the item has no icon record.
    if (at.block < 0) return nullptr;
    OSType type = 0;
    Handle icon = read_attr_record(store, at, &type);
    if (!icon) return nullptr;
    Handle q = nullptr;
    // Type and size must both match before any pixel is copied, because the loop below reads fixed
    // positions of a 32 x 32 picture.
    if (type == kPict && GetHandleSize(icon) == kStoreIconBytes) {
        restore_memory_reserve();
        q = new_quick_pic(kIconSide, kIconSide);
        if (q) {
            const auto* from = reinterpret_cast<const uint32_t*>(*icon);
            uint32_t* to = quick_pic_pixels(q);
            // One pixel is dropped along each edge: result row 0 starts at source pixel 33 (row 1,
            // column 1), and row 29 starts at 30 x 32 + 1 = 961.
            for (int y = 0; y < kIconSide; ++y)
                std::memcpy(to + y * kIconSide, from + (y + 1) * 32 + 1, kIconSide * 4);
        }
    }
    DisposeHandle(icon);
    return q;
}

void build_drawer(int16_t number, drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    if (!d) return;
    // The old items are freed before the store is looked up, so a drawer without an open library
    // ends up empty and does not keep items of an earlier one.
    free_drawer_items(d);
    library_store* store = store_of_drawer(number);
    if (!store) return;
    rewind_library_store(store);
    OSType type = 0;
    attr_address at{};
    while (Handle h = next_item_record(store, &type, &at)) {
        const auto* r = reinterpret_cast<const uint8_t*>(*h);
        uint32_t flags = 0;
        // Flags stay 0 for other record types and for records too short to hold the item fields,
        // so these are skipped together with group members, which lack the top-level flag.
        if (type == kFlot && GetHandleSize(h) >= kStoreItemRecordSize) std::memcpy(&flags, r + flot_flags, 4);
        Handle icon = (flags & flot_top_level) ? slot_icon(store, r) : nullptr;
        if (icon) {
            auto* item = new drawer_item;
            // Items are numbered from 1 in store order. Items without a usable icon take no
            // number, so the numbers have no gaps.
            item->words_a[1] = int16_t(d->items.size() + 1);
            item->words_b[1] = -1;
            item->picture = icon;
            // A drawer text takes at most 31 characters after its length byte, so a longer name is
            // cut here.
            const size_t n = r[flot_name] < 31 ? r[flot_name] : 31;
            item->text[0] = uint8_t(n);
            std::memcpy(item->text + 1, r + flot_name + 1, n);
            item->drawer = d;
            set_address(item, at);
            d->items.push_back(item);
        }
        DisposeHandle(h);
    }
    // A saved arrangement that holds puts its items back in their slots; otherwise the first
    // items fill the slots in order. Slot 0's item is the fallback choice.
    const int16_t slots = d->number_on_front < drawer_slot_count ? d->number_on_front : int16_t(drawer_slot_count);
    int16_t entries[drawer_slot_count][3]{};
    drawer_item* current = nullptr;
    drawer_item* fallback = nullptr;
    // Each entry holds an item number counted from 1, a mark for the current item and a flag that
    // goes into bytes_a[0]. The number is lowered by 1 to index the list, so number 3 means
    // d->items[2].
    if (valid_saved_slots(saved, slots, d->items.size(), entries)) {
        for (int16_t slot = 0; slot < slots; ++slot) {
            drawer_item* item = d->items[size_t(entries[slot][0] - 1)];
            item->bytes_a[0] = entries[slot][2] ? 1 : 0;
            show_drawer_item_in_slot(d, p, s, item, slot);
            // If several entries carry the mark, the first one wins.
            if (entries[slot][1] && !current) current = item;
            if (slot == 0) fallback = item;
        }
    } else {
        // Stops at whichever runs out first: with 12 items and 8 slots the first 8 are shown, with
        // 3 items only slots 0 to 2 are filled.
        for (int16_t slot = 0; slot < slots && size_t(slot) < d->items.size(); ++slot)
            show_drawer_item_in_slot(d, p, s, d->items[size_t(slot)], slot);
        if (!d->items.empty()) fallback = d->items.front();
    }
    drawer_item* chosen = current ? current : fallback;
    if (!chosen) return;
    // The test keeps the index within the first 14 choices of the table. The choice is noted
    // before the item is selected below.
    if (number >= 0 && number < 14) binding_tables().drawer_choice[number] = chosen->shown_item();
    // The pattern drawer's choice leaves the fill source as it was.
    const uint16_t fill = fill_settings().fill_source;
    choose_library_drawer_item(d, chosen);
    if (number == kPatternDrawer) {
        fill_settings().fill_source = fill;
        refresh_rect_program_object(kFillSourceRect, true);
    }
}

}  // namespace

attr_address drawer_item_address(const drawer_item* item) {
    attr_address a{};
    std::memcpy(&a.block, &item->words_d[0], 4);
    std::memcpy(&a.offset, &item->words_d[2], 4);
    return a;
}

// Serves both as the choose function of the drawers and as the last step of a build, so opening a
// drawer selects its item in the same way as a choice does.
void choose_library_drawer_item(drawer_record* d, drawer_item* item) {
    if (!d || !item) return;
    switch (d->number) {
    case kPortfolioDrawer:
        select_portfolio_item(item->text, drawer_item_address(item));
        break;
    case kPatternDrawer:
        select_pattern_by_name(item->text);
        break;
    case kNozzleDrawer:
        select_nozzle_by_name(item->text);
        break;
    default:
        break;
    }
}

void build_portfolio_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    build_drawer(kPortfolioDrawer, d, p, s, saved);
}
void build_pattern_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    build_drawer(kPatternDrawer, d, p, s, saved);
}
void build_nozzle_drawer(drawer_record* d, palette_record* p, palette_state* s, const uint8_t* saved) {
    build_drawer(kNozzleDrawer, d, p, s, saved);
}

namespace {

}  // namespace

void bind_library_drawers() {
    palette_binding_tables& t = binding_tables();
    t.drawer_open[kPortfolioDrawer] = build_portfolio_drawer;
    t.drawer_open[kPatternDrawer] = build_pattern_drawer;
    t.drawer_open[kNozzleDrawer] = build_nozzle_drawer;
    // One function can serve the three drawers because it tells them apart by the number in the
    // drawer record.
    for (int16_t n : {kPortfolioDrawer, kPatternDrawer, kNozzleDrawer}) t.drawer_item[n] = choose_library_drawer_item;
    // Dragging and dropping are bound for the portfolio alone.
    t.drawer_drag[kPortfolioDrawer] = begin_portfolio_item_drag;
    t.drawer_drop[kPortfolioDrawer] = drop_portfolio_item;
    t.push_button_action[kChoosePortfolioButton] = choose_portfolio_library;
    t.push_button_action[kChoosePatternButton] = choose_pattern_library;
    t.push_button_action[kChooseNozzleButton] = choose_nozzle_library;
    // The controls are bound from here too, so one call sets up drawers, buttons, sliders and
    // read-outs.
    bind_library_controls();
}
