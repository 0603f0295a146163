#pragma once
// What the dialog layout test lets items of the program's item lists share, each with its
// reason: group boxes (user items that frame others, titled by the item after each, which the
// program hides and draws over the box's top edge), and items that are never shown together.
#include <cstdint>

namespace dialog_layout {

// The group boxes of one item list. A group box may hold whole items.
struct group_boxes_of {
    int16_t list;
    int16_t items[5];  // 0 ends the list
    const char* why;
};

inline constexpr group_boxes_of group_boxes[] = {
    {9, {17, 19}, "New picture: the size and the paper colour"},
    {12, {32, 34, 36, 38, 40}, "Interface: shadow, emphasis, the two backgrounds, the colours"},
    {21, {35, 37}, "General preferences: the brush cursor and the memory"},
    {62, {15}, "Resize: the new size"},
    {66, {20, 22, 24}, "Set Transform: scale, turn and pixels"},
    {102, {16, 18}, "Grid options: the grid and its colours"},
    {163, {21, 23}, "Canvas size: top and bottom, left and right"},
    {303, {16, 18}, "Blend: the ramp and the colour space"},
    {304, {20, 22, 24}, "Transform shapes: offset, scale, rotation and slant"},
    {309, {11, 13}, "Shape settings: new paths and markers"},
};

// Items first .. last of an item list shown only while the others of its list are hidden.
struct alternate_items {
    int16_t list, first, last;
    const char* why;
};

inline constexpr alternate_items alternates[] = {
    {172, 10, 11, "Grain movement: the fixed step's note, shown for Fixed step only"},
    {172, 12, 12, "Grain movement: the random grain's note, shown for Random grain only"},
    {307, 11, 14, "Colour correction: Bend and colours, its width slider and colour boxes"},
    {307, 15, 16, "Colour correction: Freehand, its point read-out"},
    {307, 17, 18, "Colour correction: Sliders, contrast and brightness"},
    {307, 19, 41, "Colour correction: Handles, the table of levels"},
};

inline bool is_group_box(int16_t list, int16_t item) {
    for (const group_boxes_of& g : group_boxes)
        if (g.list == list)
            for (int16_t box : g.items)
                if (box == item) return true;
    return false;
}

// The alternate group of an item, -1 when it has none.
inline int alternate_of(int16_t list, int16_t item) {
    for (int i = 0; i < int(sizeof alternates / sizeof alternates[0]); ++i)
        if (alternates[i].list == list && item >= alternates[i].first && item <= alternates[i].last) return i;
    return -1;
}

inline bool never_shown_together(int16_t list, int16_t a, int16_t b) {
    const int one = alternate_of(list, a), two = alternate_of(list, b);
    return one >= 0 && two >= 0 && one != two;
}

}  // namespace dialog_layout
