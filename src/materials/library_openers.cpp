/*
 * Opens the start-up libraries and keeps them in one shared state record, which holds one paper
 * file and one store each for portfolio, patterns and nozzles. An opener gets the new library
 * before it closes the old one, so a failed open leaves the old one in use. The store openers go
 * through replace_store and then clear the kind's current item address, which belonged to the
 * closed store.
 */
#include "materials/library_openers.h"

#include "materials/library_files.h"
#include "materials/library_store.h"
#include "materials/material_libraries.h"
#include "materials/portfolio.h"
#include "materials/paper_texture.h"
#include "platform/resources/resources.h"

namespace {

library_openers_state state;

bool replace_store(library_store** slot, ConstStr255Param name, int16_t volume) {
    library_store* store = open_library_store(name, volume);
    if (!store) return false;
    close_library_store(*slot);
    *slot = store;
    return true;
}

}  // namespace

library_openers_state& library_openers() { return state; }

// Overwriting the whole record after the closes drops the stale pointers and file reference, so a
// second call does not close the same paper file again.
void reset_library_openers() {
    if (state.paper_library > 0) CloseResFile(state.paper_library);
    close_library_store(state.portfolio);
    close_library_store(state.patterns);
    close_library_store(state.nozzles);
    state = library_openers_state{};
    reset_current_paper();
}

bool open_paper_library_file(ConstStr255Param name, int16_t volume) {
    OSType found = 0;
    // A paper library's papers, or the older kind's.
    const library_kind* papers = library_kind_for_file_type(four_cc("QVPP"));
    int16_t ref = open_resource_library(name, volume, papers->item_type, four_cc("QVFP"), 14, &found);
    if (ref <= 0) return false;
    // Opening the file already in use can give back the same reference; closing it then would
    // close the library just opened.
    if (state.paper_library > 0 && state.paper_library != ref) CloseResFile(state.paper_library);
    state.paper_library = ref;
    state.paper_type = found;
    return true;
}

// A new store's items are looked up again by name; the scale and suppress flag stay.
bool open_portfolio_library(ConstStr255Param name, int16_t volume) {
    if (!replace_store(&state.portfolio, name, volume)) return false;
    portfolio().item = kNoAddress;
    return true;
}

bool open_pattern_library(ConstStr255Param name, int16_t volume) {
    if (!replace_store(&state.patterns, name, volume)) return false;
    material_libraries().patterns.item = kNoAddress;
    return true;
}

bool open_nozzle_library(ConstStr255Param name, int16_t volume) {
    if (!replace_store(&state.nozzles, name, volume)) return false;
    material_libraries().nozzles.item = kNoAddress;
    return true;
}
