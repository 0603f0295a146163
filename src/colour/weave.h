#pragma once
// Weaving: a weave is a draft, the loom's set-up: each warp thread (running down) has a colour
// and a shaft, each weft pick (running across) a colour and a treadle, and the tie-up says
// which shafts each treadle lifts. Where a warp thread's shaft is lifted by the pick's treadle
// the warp shows, elsewhere the weft. The threads are laid at the weaving settings' spacing
// (pixels per thread across and down) and thickness (the part of its spacing a thread covers;
// the rest shows the background colour), flat or round (shaded across the thread). Until a
// weave is chosen the current one is a plain weave of the current colour (warp) and the
// background colour (weft). Fill source 3 fills with it at picture coordinates.
//
// Stored form ('WEAV', 6,420 bytes, fields in host order in memory as the byte-order hook
// leaves them): u16 format 1, u16 warp count, u16 weft count (1..1024 each), u16 shafts, u16
// treadles (1..32 each), u16 colours (1..256); bytes 12.. the warp colours, 1036.. the warp
// shafts, 2060.. the weft colours, 3084.. the weft treadles (1,024 each, 0-based); u16 0 at
// 4108 and 4110; the tie-up at 4112 (32 x 32 bytes, shaft row by treadle column, 1 lifts);
// u32 0 at 5136; 256 zero bytes; 256 u32 colours 0x00RRGGBB at 5396. Anything else is damaged.
//
// The draft language (`weaving_draft` and the draft dialog): clauses separated by ";":
//   threading SEQ    the warp threads' shafts, from 1        treadling SEQ  the picks' treadles
//   tieup SEQ/SEQ/.. for each treadle in turn, the shafts it lifts
//   warp SEQ, weft SEQ  colour numbers (from 1), repeated along the threads (default 1 and 2)
//   colours #RRGGBB ...  the colours (default the current and the background colour)
// SEQ is numbers, runs "a-b" (up or down) and groups "(SEQ)*n". So "threading 1-4;
// treadling 1-4; tieup 1 2/2 3/3 4/4 1" is a 2/2 twill.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

constexpr int weave_most_threads = 1024;
constexpr int weave_most_shafts = 32;
constexpr int weave_most_colours = 256;
constexpr int32_t weave_bytes_size = 6420;

struct weave_draft {
    uint16_t warp_count = 0, weft_count = 0, shafts = 0, treadles = 0, colour_count = 0;
    std::array<uint8_t, weave_most_threads> warp_colour{}, warp_shaft{}, weft_colour{}, weft_treadle{};
    std::array<uint8_t, weave_most_shafts * weave_most_shafts> tieup{};  // [shaft * 32 + treadle]
    std::array<uint32_t, weave_most_colours> colours{};
    Str255 name{};
};

enum : uint16_t { fibre_flat = 0, fibre_round = 1 };

struct weave_state {
    bool current = false;
    bool plain = true;  // the plain weave of the current colours, following them
    weave_draft draft;
    // The weaving settings (67 to 71): thread spacing in pixels (16.16, 1 to 64) across and
    // down, the part of it a thread covers (16.16, 0.05 to 1), the fibre.
    Fixed h_scale = 4 << 16, v_scale = 4 << 16;
    Fixed h_thick = 1 << 16, v_thick = 1 << 16;
    uint16_t fiber_type = fibre_flat;
};
const weave_state& weave();
weave_state& weave_settings();  // the settings alone are the caller's to change
void reset_weave();

// The plain weave of the current colours when none is current; and again when those moved.
void ensure_current_weave();
// Makes the draft current; false (the current one kept) for a draft that is not sound.
bool set_current_weave(const weave_draft& draft);
bool weave_is_sound(const weave_draft& draft);
// The plain weave of two colours.
weave_draft plain_weave(uint32_t warp, uint32_t weft);

std::vector<uint8_t> weave_bytes(const weave_draft& draft);
bool parse_weave_bytes(const uint8_t* data, size_t size, weave_draft* draft);

// A draft from the draft language; false with a reason in `error` (the draft untouched).
bool expand_weave_draft(const std::string& text, weave_draft* draft, std::string* error);

// The woven colours of row y from column x on, n of them, at picture coordinates; pixels
// between threads take `gap`.
void weave_row(int32_t y, int32_t x, int32_t n, uint32_t gap, uint32_t* out);
