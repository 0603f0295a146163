#pragma once
// The network windows' palette panes: the status pane (quickdraw rect 4), the message pane
// (quickdraw rect 5) with its scroll bar (4), and the two-state buttons 1 (token), 2 (the
// message pane takes typing) and 3 (everyone may draw, at the host).
#include <cstdint>

#include "platform/core/types.h"

struct palette_object;
struct EventRecord;

void ring_toggle(int16_t number, uint8_t state);
void ring_status_draw(palette_object* object, const Rect* update);
void ring_messages_draw(palette_object* object, const Rect* update);
bool ring_pane_click(palette_object* object, EventRecord* event);
bool ring_scroll_click(palette_object* object, EventRecord* event);
// The first message line the pane shows (tests).
int ring_messages_scroll();
