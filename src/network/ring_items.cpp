/*
 * Finds out whether other sites lack a library item such as a paper or a brush variant. The asking
 * side sends the item's kind and names to its peers, then polls the network until each has
 * answered, the user cancels or time runs out. The receiving side looks in its own library and
 * ring folder and replies with 1 when the item is needed. A host first passes the ask on to its
 * other sites and replies once for all of them, so asks and relays share one request counter and
 * the session's data.
 */
#include "network/ring_items.h"

#include <chrono>
#include <thread>

#include "brush/brush_setup.h"
#include "brush/library/variant_library.h"
#include "materials/material_libraries.h"
#include "materials/paper_library.h"
#include "materials/paper_texture.h"
#include "materials/portfolio.h"
#include "network/ring_session.h"
#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "network/ring_wire.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "selection/path_library.h"
#include "selection/selection_setup.h"
#include "ui/alerts.h"
#include "shell/windows/window_objects.h"

namespace {

// Ten seconds at 60 ticks a second.
constexpr uint32_t kAnswerTicks = 600;
constexpr int16_t kNoAnswerMessage = 527;
constexpr size_t kRelaysMax = 64;  // asks passed on and not yet answered, at the host

const unsigned char empty_name[1] = {0};
// Lets callers pass null for names a kind does not use; it becomes a Pascal string of length 0.
const unsigned char* or_empty(ConstStr255Param p) { return p ? p : empty_name; }

// The volume of the open library of the item's kind, where its store looks first.
int16_t library_volume_of(int16_t code) {
    switch (code) {
    case ring_item_variant:
        return brush_setup().variant_library_volume;
    case ring_item_paper:
        return current_paper().library_volume;
    case ring_item_portfolio:
        // Without an open library the home volume stands in.
        return current_portfolio() ? current_portfolio()->volume : int16_t(kHomeVRefNum);
    case ring_item_pattern:
        return current_pattern_library() ? current_pattern_library()->volume : int16_t(kHomeVRefNum);
    case ring_item_nozzle:
        return current_nozzle_library() ? current_nozzle_library()->volume : int16_t(kHomeVRefNum);
    case ring_item_path: {
        const selection_setup_state& s = selection_setup();
        return s.path_library > 0 ? s.path_library_volume : int16_t(kHomeVRefNum);
    }
    default:
        return 0;
    }
}

// The check-only form of each kind's store: nothing is created or written.
bool holds(int16_t code, int16_t volume, ConstStr255Param n1, ConstStr255Param n2, ConstStr255Param n3) {
    switch (code) {
    case ring_item_variant:
        return find_or_install_variant(true, n1, volume, n2, n3, nullptr, 0);
    case ring_item_paper:
        return store_paper_in_library(true, n1, volume, n2, nullptr);
    case ring_item_portfolio:
        return store_portfolio_item_body(true, n1, volume, n2, nullptr);
    case ring_item_pattern:
        return store_pattern_item_body(true, n1, volume, n2, nullptr);
    case ring_item_nozzle:
        return store_nozzle_item_body(true, n1, volume, n2, nullptr);
    case ring_item_path:
        return store_path_in_library(true, n1, volume, n2, nullptr, 0);
    default:
        // An unknown kind counts as held, so this site does not report it as needed.
        return true;
    }
}

// A site's answer to an ask the host passed on; the asker hears once every site has answered.
void answered(uint32_t request, uint16_t site) {
    ring_session_data& d = ring_data();
    // An answer to a relay that is already settled finds nothing here and is dropped.
    auto relay = d.item_relays.find(request);
    if (relay == d.item_relays.end()) return;
    // Removing by site means a second answer from the same site changes nothing.
    std::erase(relay->second.due, site);
    if (!relay->second.due.empty()) return;
    ring_writer w;
    // The asker knows the ask by its own number, not by the one the host gave the relay.
    w.u32(relay->second.their_request);
    w.u8(relay->second.needed ? 1 : 0);
    // Copied out first, because the iterator is dead once the entry is erased.
    const uint16_t to = relay->second.from;
    d.item_relays.erase(relay);
    ring_send_to(to, ring_item_answer, w.bytes);
}

}  // namespace

// Keeps relays from waiting for a site that is gone. Asks made by that site are dropped, and in
// the others it counts as having answered without needing the item.
void ring_items_site_left(uint16_t site) {
    ring_session_data& d = ring_data();
    std::vector<uint32_t> waiting;
    for (auto it = d.item_relays.begin(); it != d.item_relays.end();) {
        if (it->second.from == site) {
            it = d.item_relays.erase(it);
        } else {
            // The numbers are collected first because answered may erase entries, which must not
            // happen while the loop is walking the map.
            waiting.push_back(it->first);
            ++it;
        }
    }
    for (uint32_t request : waiting) answered(request, site);
}

bool ring_site_has_item(int16_t code, ConstStr255Param n1, ConstStr255Param n2, ConstStr255Param n3) {
    n1 = or_empty(n1);
    n2 = or_empty(n2);
    n3 = or_empty(n3);
    if (holds(code, library_volume_of(code), n1, n2, n3)) return true;
    const int16_t ring_folder = ring_folder_volume();
    // A folder volume of 0 means there is none to search.
    return ring_folder != 0 && holds(code, ring_folder, n1, n2, n3);
}

// Returns true when at least one answer said the item is needed. False covers more than everyone
// having it: it also comes back without a session or peers, after a cancel and after a timeout.
bool ring_request_item(int16_t code, ConstStr255Param n1, ConstStr255Param n2, ConstStr255Param n3) {
    ring_session_data& d = ring_data();
    if (ring().ring_session_state != ring_state_active || !d.transport) return false;
    // Commands played from the ring record nothing for it.
    if (ring().net_recording_blocked) return false;
    if (d.transport->peer_sites().empty()) return false;
    ring_item_wait& wait = d.item_wait;
    wait = ring_item_wait{};
    wait.request = d.next_request++;
    // Number and count are in place before the ask goes out, so an answer can be matched whenever
    // it arrives.
    wait.answers_due = int(d.transport->peer_sites().size());
    ring_writer w;
    w.u32(wait.request);
    w.u16(uint16_t(code));
    w.pstring(or_empty(n1));
    w.pstring(or_empty(n2));
    w.pstring(or_empty(n3));
    ring_send_all(ring_item_ask, w.bytes);
    const uint32_t start = TickCount();
    // The count is lowered by ring_items_packet as answers come in during polling.
    while (d.item_wait.answers_due > 0) {
        poll_ring_network();
        idle_noop();
        if (!ring().ring_session_open) return false;
        if (check_command_period()) {
            // With the wait cleared, answers that arrive late are ignored.
            d.item_wait = ring_item_wait{};
            return false;
        }
        // The unsigned difference stays right even when the tick counter wraps around.
        if (TickCount() - start >= kAnswerTicks) {
            d.item_wait = ring_item_wait{};
            message_alert(kNoAnswerMessage);
            return false;
        }
        // A tick of the clock (on a test's virtual clock, one step of it) and a moment for
        // the peers' answers to come in.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        uint32_t ticks;
        Delay(1, &ticks);
    }
    const bool needed = d.item_wait.needed;
    d.item_wait = ring_item_wait{};
    return needed;
}

void ring_items_packet(const ring_delivery& p) {
    ring_session_data& d = ring_data();
    if (p.kind == ring_item_answer) {
        uint32_t request = 0;
        uint8_t needed = 0;
        if (!parse_item_answer(p.payload.data(), p.payload.size(), &request, &needed))
            return ring_end_peer(p.site, ring_text_torn_record);
        // Relays and this site's own asks draw their numbers from the same counter, so a number
        // found here cannot also be the one being waited for.
        auto relay = d.item_relays.find(request);
        if (relay != d.item_relays.end()) {
            // Recorded before answered runs, since that call may send the result and erase the
            // relay.
            if (needed) relay->second.needed = true;
            answered(request, p.site);
            return;
        }
        // Ignores answers to an earlier ask and any beyond the number expected.
        if (request != d.item_wait.request || d.item_wait.answers_due <= 0) return;
        --d.item_wait.answers_due;
        if (needed) d.item_wait.needed = true;
        return;
    }
    ring_item_payload ask;
    if (!parse_item_ask(p.payload.data(), p.payload.size(), &ask)) return ring_end_peer(p.site, ring_text_torn_record);
    // Names from a peer are looked up only as plain names inside the program's folders (the
    // store operations refuse any other).
    const bool has = ring_site_has_item(int16_t(ask.code), ask.names[0], ask.names[1], ask.names[2]);
    // The host asks the other sites that joined it too, and answers once they all have.
    std::vector<uint16_t> others;
    if (d.hosting)
        for (uint16_t site : d.transport->peer_sites())
            if (site != p.site) others.push_back(site);
    // With no other site to ask, or with too many relays open, the host replies at once from its
    // own lookup.
    if (!others.empty() && d.item_relays.size() < kRelaysMax) {
        const uint32_t request = d.next_request++;
        // The relay gets a fresh number, since two askers may use the same one, and starts from
        // the host's own lack of the item. Say site 3 asks under 5 and the host relays under 9 to
        // sites 2 and 4: if only 4 lacks the item, site 3 hears 5 and 1 after both have answered.
        d.item_relays[request] = ring_item_relay{p.site, ask.request, others, !has};
        ring_writer on;
        on.u32(request);
        on.u16(ask.code);
        for (const unsigned char* n : {ask.names[0], ask.names[1], ask.names[2]}) on.pstring(n);
        for (uint16_t site : others) ring_send_to(site, ring_item_ask, on.bytes);
        return;
    }
    ring_writer w;
    w.u32(ask.request);
    // The flag says needed, so it is the reverse of has.
    w.u8(has ? 0 : 1);
    ring_send_to(p.site, ring_item_answer, w.bytes);
}

// Asks before a slow transfer and returns true when the alert's second button is chosen. An
// estimate of 20 ticks passes without a question; at 21 the alert comes up with "21" as its ^1
// text.
bool ring_send_declined(int16_t alert, uint32_t bytes) {
    constexpr uint32_t kSlowTicks = 20;
    const uint32_t ticks = ring_transfer_ticks(bytes);
    if (ticks <= kSlowTicks) return false;
    Str255 text;
    NumToString(int32_t(ticks), text);
    static const unsigned char empty[1] = {0};
    ParamText(empty, text, empty, empty);
    return note_alert_centered(alert) == 2;
}

void reset_ring_items() {}
