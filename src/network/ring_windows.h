#pragma once
// The network windows' palette panes: the status pane (quickdraw rect 4), the message pane
// (quickdraw rect 5) with its scroll bar (4), and the two-state buttons 1 (token), 2 (the
// message pane takes typing) and 3 (everyone may draw, at the host).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/types.h"

struct palette_object;
struct EventRecord;

// What the status pane shows: the session's role and port, its sites and the token's holder,
// and the datagrams dropped.
std::vector<std::string> ring_status_lines();

void ring_toggle(int16_t number, uint8_t state);
void ring_status_draw(palette_object* object, const Rect* update);
void ring_messages_draw(palette_object* object, const Rect* update);
bool ring_pane_click(palette_object* object, EventRecord* event);
bool ring_scroll_click(palette_object* object, EventRecord* event);
// Brings the buttons and both panes in line with the session (at start-up and on each change).
void refresh_ring_windows();
// The status pane again (every 60 ticks of a session).
void refresh_ring_status();
// The message pane again, after a line came or the typed line changed.
void refresh_ring_messages();
// Shows the objects palette at its ring page (state 11), as a session opens.
void show_ring_windows();
// The first message line the pane shows (tests).
int ring_messages_scroll();
