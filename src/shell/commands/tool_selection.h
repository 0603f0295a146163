#pragma once
// Choosing the tool and its variants: the handlers of the tool requests (ui/tool_state.h),
// recording the choices (`new_tool`, `sub_tool`) and the palette actions of the tool buttons.
#include <cstdint>

#include "ui/tool_state.h"

void set_current_tool_now(int16_t n);
void select_tool_now(int16_t n);
void set_sub_tool_now(int16_t k);
// The variant setter shared by the six tools with variants.
void set_tool_variant_now(int16_t tool, int16_t k);
void tool_button_pressed_now(int16_t i);
void tool_button_held_now(int16_t i);
void tool_button_double_clicked_now(int16_t i);

void record_new_tool(int16_t n);
void record_sub_tool(int16_t tool, int16_t k);
