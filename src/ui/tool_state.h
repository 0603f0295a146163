#pragma once
// The current tool (1 to 14) and the variants of tools 6, 7, 9, 10, 11 and 14, as every module
// reads them, and the requests that choose them. The shell's tool selection
// (shell/commands/tool_selection.h) handles the requests: it records the choices (`new_tool`,
// `sub_tool`), swaps the tool buttons' icons and tells the modules a change concerns.
#include <cstdint>

#include "platform/core/types.h"

struct script_session;

constexpr int16_t tool_brush = 4;
constexpr int16_t tool_layer = 7;  // variant 1: the frisket tool
constexpr int16_t tool_text = 12;
constexpr int16_t tool_count = 14;
constexpr int16_t tool_radio_group = 22;
constexpr int16_t tool_palette_entry = 5;

constexpr uint16_t id_new_tool = 42;
constexpr uint16_t id_sub_tool = 237;

// One tool with variants: its variant, the icon group of its variant icons (also the variant
// radio group), its button in the tool radio group and the default icon saved from it.
struct tool_variant_slot {
    int16_t tool;
    int16_t count;
    int16_t icon_group;
    int16_t button;
    int16_t variant = 0;
    Handle default_icon = nullptr;
    int16_t default_value = 0;
    bool default_saved = false;
};

struct tool_selection_state {
    int16_t current_tool = tool_brush;
    tool_variant_slot slots[6] = {
        {14, 4, 16, 13}, {6, 2, 35, 5}, {11, 2, 36, 10},
        {7, 2, 37, 6},   {10, 2, 10, 9}, {9, 2, 38, 8},
    };
};
tool_selection_state& tool_selection();
void reset_tool_selection();
// The slot of a tool with variants; null for the others.
tool_variant_slot* tool_slot(int16_t tool);

int16_t current_tool();
bool is_shape_tool(int16_t tool);  // 9, 10, 13 and 14
// The number of variants of a tool (1 for tools without variants, 0 outside 1..14).
int16_t tool_variant_count(int16_t tool);
int16_t current_tool_index();
int16_t get_sub_tool();
int16_t tool14_variant();
int16_t tool6_variant();
int16_t tool11_variant();
int16_t tool7_variant();
int16_t tool10_variant();
int16_t tool9_variant();

struct tool_request_handlers {
    void (*set_current_tool)(int16_t n) = nullptr;
    void (*select_tool)(int16_t n) = nullptr;
    void (*set_sub_tool)(int16_t k) = nullptr;
    void (*set_variant)(int16_t tool, int16_t k) = nullptr;
    void (*tool_button_pressed)(int16_t i) = nullptr;
    void (*tool_button_held)(int16_t i) = nullptr;
    void (*tool_button_double_clicked)(int16_t i) = nullptr;
};
void install_tool_request_handlers(const tool_request_handlers& handlers);

// Choosing: each does nothing until the handlers are installed.
void set_current_tool(int16_t n);
// With the tool palette present: its state becomes n and n the current tool; else nothing.
void select_tool(int16_t n);
void set_sub_tool(int16_t k);
void set_tool14_variant(int16_t k);
void set_tool6_variant(int16_t k);
void set_tool11_variant(int16_t k);
void set_tool7_variant(int16_t k);
void set_tool10_variant(int16_t k);
void set_tool9_variant(int16_t k);

// Palette actions of the tool buttons (i = button index from 0).
void tool_button_pressed(int16_t i);
void tool_button_held(int16_t i);
// A double click on tool button i: the tool's shortcut (zoom, fit, unrotate, its palette...).
void tool_button_double_clicked(int16_t i);
