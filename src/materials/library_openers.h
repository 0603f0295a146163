#pragma once
// The libraries start-up opens: the paper library (a resource file of papers) and the portfolio,
// pattern and nozzle libraries (block stores). Each replaces the library of its kind that was
// open before.
#include <cstdint>

#include "platform/core/types.h"

struct library_store;

struct library_openers_state {
    int16_t paper_library = 0;        // resource file, 0 when none
    OSType paper_type = 0;            // 'QVPG' or 'QVFP'
    library_store* portfolio = nullptr;
    library_store* patterns = nullptr;
    library_store* nozzles = nullptr;
};
library_openers_state& library_openers();
void reset_library_openers();  // closes what is open

// The paper library's resource file (paper_texture.h opens it as the current paper library).
// Read-write, else read-only; false after alert 14 when it cannot be opened, after alert 143
// when it holds no papers.
bool open_paper_library_file(ConstStr255Param name, int16_t volume);
// False when the store cannot be opened (the previous one then stays). The current item of
// the kind is then looked up by name in the new store (portfolio.h, material_libraries.h).
bool open_portfolio_library(ConstStr255Param name, int16_t volume);
bool open_pattern_library(ConstStr255Param name, int16_t volume);
bool open_nozzle_library(ConstStr255Param name, int16_t volume);
