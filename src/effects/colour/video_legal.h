#pragma once
// Video-legal colours: colours a television signal of the chosen system (1 NTSC, 2 PAL)
// could not carry, by their chroma or their luma plus chroma peak, are scaled toward black
// just far enough to come inside the limits; legal colours stay exactly as they are.
#include <cstdint>

#include "effects/effect_frame.h"
#include "script/handler.h"

constexpr uint16_t enforce_video_legal_command_id = 66;

int16_t& video_legal_system();  // 1 or 2, 1 at start
void reset_video_legal();

struct video_legal_tables {
    int16_t table[9][256];  // luma R G B, first chroma R G B, second chroma R G B
    int16_t composite_limit;
    int16_t chroma_limit;
    int32_t chroma_limit_squared;
    Fixed gamma;
};
// The tables of a system (1 or 2; anything else is system 1).
void build_video_legal_tables(video_legal_tables* t, int16_t system);
// The estimate-and-correct integer square root of the limiting rule, 16 bits.
int16_t isqrt_table(int32_t v);
// count pixels from `source` into `result`, each limited; top bytes kept.
void limit_video_row(const video_legal_tables& t, const uint32_t* source, uint32_t* result, int32_t count);

effect_pass_result video_legal_pass(const effect_area& area, bool preview);
// Tonal Control > Video Legal Colours (0), play back (1).
void enforce_video_legal_entry(int16_t from_script);
void record_enforce_video_legal();
bool enforce_video_legal(int16_t op, script_session* script, script_record_header* header, void* arg,
                         uint8_t variant);
