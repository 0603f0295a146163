/*
 * Runs the life of a ring session, from hosting or joining through its packets, drawing token and
 * playback to the stop that releases everything. Control comes in through ring_turn, called from
 * the window message and from the alert idle hook, which takes one delivery, dispatches it by kind
 * and plays at most one waiting record. The sites form a star: a guest has the host as its peer,
 * and the host relays recordings and token changes to the others. Nearly everything shares the one
 * `data` object, which start_transport and stop_ring_session reset, so code that may have ended
 * the session tests data.transport again before going on.
 */
#include "network/ring_session.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "network/ring_wire.h"
#include "network/ring_windows.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/crypto/message_auth.h"
#include "platform/events/app_messages.h"
#include "platform/events/events.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "platform/time/ticks.h"
#include "script/paged_session.h"
#include "script/playback.h"
#include "script/session.h"
#include "ui/menu_requests.h"
#include "ui/prefs_file.h"
#include "ui/alerts.h"
#include "ui/current_document.h"

namespace {

// One object for the whole program, reset by assignment, so the reference ring_data() hands out
// stays valid from session to session. A non-null transport marks a session that is running or
// being joined.
ring_session_data data;
ring_settings settings;
bool settings_loaded = false;

constexpr uint16_t ring_host_site = 1;
constexpr size_t kNetpSize = 38;  // u16 version, u16 port, u8 everyone, u8 float, name[32]
constexpr uint32_t kRecordMax = 4u << 20;    // a record longer than this is torn
constexpr size_t kReadyMax = 16u << 20;      // whole records waiting before the peer floods
constexpr int kFullBacklogWaitMs = 10000;
constexpr int16_t menu_ring = 32;
constexpr int16_t join_question_alert = 216;

// The transport's callback does no ring work itself; the posted message leads to
// ring_window_message, which takes the turns.
void notify(uint32_t message) { post_app_message(message, 0, 0); }

std::string text_of(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

void default_site_name(unsigned char* out) {
    static const char name[] = "Site";
    out[0] = sizeof name - 1;
    std::memcpy(out + 1, name, sizeof name - 1);
}

// The ring folder, `ring` in the user's Tessaro folder, made when missing.
int16_t open_ring_folder() {
    // With an error code the call does not throw for a file system failure. The code is not looked
    // at; a folder that cannot be registered or opened gives 0, which open_session_here treats as
    // failure.
    std::error_code ec;
    const std::string path = HomeFolderPath() + "/ring";
    std::filesystem::create_directories(path, ec);
    int16_t volume = 0;
    int32_t directory = 0;
    if (register_folder(path, &volume, &directory) != noErr) return 0;
    int16_t wd = 0;
    if (OpenWD(volume, directory, 0, &wd) != noErr) return 0;
    return wd;
}

std::vector<uint8_t> sites_payload() {
    ring_writer w;
    // The count and the loop use the same limit, so the number sent matches the entries that
    // follow it: a u16 site and a counted name for each.
    w.u16(uint16_t(std::min(data.sites.size(), ring_sites_max)));
    for (size_t i = 0; i < data.sites.size() && i < ring_sites_max; ++i) {
        w.u16(data.sites[i].site);
        unsigned char n[256];
        n[0] = uint8_t(std::min<size_t>(data.sites[i].name.size(), ring_site_name_max));
        std::memcpy(n + 1, data.sites[i].name.data(), n[0]);
        w.pstring(n);
    }
    return w.bytes;
}

void changed_input_state() {
    set_ring_menus(1);
    adjust_menus();
    refresh_ring_windows();
}

// The session begins at this site: the ring's script sessions and the ring folder.
bool open_session_here() {
    // The three parts are made first and tested together, because stop_ring_session can release
    // whichever of them exist. data.flags must already be set, since the float effects setting is
    // read from it; the host sets it before calling here and a guest takes it from the welcome.
    ring_state& r = ring();
    r.ring_volume = open_ring_folder();
    r.net_script = new_script_session(session_kind_ring, 0);
    r.net_incoming_script = open_script_session(session_kind_memory, 0, 0, nullptr);
    if (!r.net_script || !r.net_incoming_script || !r.ring_volume) {
        ring_notice(ring_text_cannot_open);
        stop_ring_session();
        return false;
    }
    r.net_script->flags |= session_recording;
    r.ring_session_open = 1;
    r.ring_session_state = ring_state_active;
    r.ring_float_effects = (data.flags & ring_flag_float_effects) ? 1 : 0;
    changed_input_state();
    show_ring_windows();
    return true;
}

bool start_transport(const ring_transport_config& c) {
    // Everything in `data` is cleared here, so callers fill in hosting, site, holder and flags
    // after this returns, and must have stopped an earlier session before calling.
    data = ring_session_data{};
    data.transport = std::make_unique<ring_transport>();
    // An alert waiting for the user still gives the ring its turns.
    set_alert_idle_hook(poll_ring_network);
    if (!data.transport->start(c, notify)) {
        data.transport.reset();
        ring_notice(ring_text_cannot_open);
        return false;
    }
    return true;
}

// Runs at the host alone, after the site's peer has been removed. What is half received from the
// site is dropped along with its queued token ask. A token it held comes back to the host: if site
// 3 leaves while drawing, holder becomes 1 and the others are told, so the token is not lost with
// it.
void site_left(uint16_t site) {
    for (auto it = data.sites.begin(); it != data.sites.end(); ++it) {
        if (it->site == site) {
            data.sites.erase(it);
            break;
        }
    }
    data.records_in.erase(site);
    data.files_in.erase(site);
    ring_items_site_left(site);
    std::erase(data.token_asks, site);
    if (data.holder == site) {
        data.holder = data.site;
        ring_send_all(ring_token_pass, [] {
            ring_writer w;
            w.u16(data.holder);
            return w.bytes;
        }());
    }
    ring_send_all(ring_sites, sites_payload());
    changed_input_state();
}

// A `to` of 0 means that nobody holds the token. The holder is changed here first and then
// announced; a guest's announcement reaches the host, which relays it in token_packet.
void pass_token(uint16_t to) {
    data.holder = to;
    ring_writer w;
    w.u16(to);
    ring_send_all(ring_token_pass, w.bytes);
    changed_input_state();
}

// A whole record from a peer: into the background recording, as the ring's receive path puts
// it, and into the queue the ring's playback takes from.
void whole_record(uint16_t from, std::vector<uint8_t>& bytes) {
    if (script_session* bg = sessions().background_session)
        script_session_put_bytes(bg, bytes.data(), uint32_t(bytes.size()), true);
    // Tested before the insert, so `ready` stays within 16 MiB and takes a record whole or not at
    // all.
    if (data.ready.size() + bytes.size() > kReadyMax) {
        ring_end_peer(from, ring_text_flooded);
        return;
    }
    data.ready.insert(data.ready.end(), bytes.begin(), bytes.end());
}

// Puts a record together from its packets. The 8-byte header sets `left` to the rest of the length
// and each body piece takes its count off: a record of 2000 bytes starts with 1992 due and is
// whole when that reaches 0. A record of just 8 bytes is whole with its header. A piece longer
// than what is due ends the peer.
void recording_packet(const ring_delivery& d) {
    ring_recording_payload p;
    if (!parse_recording(d.payload.data(), d.payload.size(), &p)) {
        ring_end_peer(d.site, ring_text_torn_record);
        return;
    }
    ring_record_in& in = data.records_in[d.site];
    if (p.header) {
        // A header while a body is still due, or one whose length field is not the length sent
        // with it, is a torn record.
        if (in.left > 0 || be::get32(p.bytes + 4) != p.record_length || p.record_length > kRecordMax) {
            ring_end_peer(d.site, ring_text_torn_record);
            return;
        }
        in.bytes.assign(p.bytes, p.bytes + 8);
        in.left = p.record_length - 8;
    } else {
        if (p.count > in.left) {
            ring_end_peer(d.site, ring_text_torn_record);
            return;
        }
        in.bytes.insert(in.bytes.end(), p.bytes, p.bytes + p.count);
        in.left -= uint32_t(p.count);
    }
    // The host relays each packet as it arrives, without waiting for the whole record, and leaves
    // out the site it came from.
    if (data.hosting) ring_send_all(ring_recording, d.payload, d.site);
    if (in.left == 0) {
        // The bytes move to a local first because whole_record may end the peer, which erases the
        // entry `in` refers to.
        std::vector<uint8_t> whole = std::move(in.bytes);
        in.bytes.clear();
        whole_record(d.site, whole);
    }
}

std::string dotted(const udp_address& a) {
    return std::to_string(a.host >> 24) + "." + std::to_string((a.host >> 16) & 0xFF) + "." +
           std::to_string((a.host >> 8) & 0xFF) + "." + std::to_string(a.host & 0xFF) + ":" + std::to_string(a.port);
}

// The host's user sees each site that asks to join, by name and address, and may refuse it.
// The ring takes no turns while the question is up.
bool host_lets_join(const ring_delivery& d, const unsigned char* name) {
    Str255 shown, address;
    shown[0] = name[0];
    for (int i = 1; i <= name[0]; ++i) shown[i] = name[i] < 0x20 || name[i] == 0x7F ? '?' : name[i];
    const std::string where = dotted(d.from);
    address[0] = uint8_t(where.size());
    std::memcpy(address + 1, where.data(), where.size());
    ParamText(shown, address, nullptr, nullptr);
    // The alert's idle hook calls poll_ring_network, and ring_turn returns at once while this is
    // set. Otherwise a second join could be dispatched and put its question on top of this one.
    data.asking = true;
    const int16_t item = caution_alert_centered(join_question_alert);
    data.asking = false;
    // Item 1 admits the site; whatever else the alert returns counts as a refusal.
    return item == 1;
}

bool is_refused(uint16_t site) { return std::find(data.refused.begin(), data.refused.end(), site) != data.refused.end(); }

// Admits a site at the host. A repeated join from a site already listed is dropped before the
// question, so the user is not asked twice. An admitted site is listed before the site list is
// built, so the list sent round includes it.
void join_packet(const ring_delivery& d) {
    unsigned char name[256];
    if (!data.hosting || !parse_join(d.payload.data(), d.payload.size(), name)) {
        ring_end_peer(d.site, ring_text_torn_record);
        return;
    }
    for (const ring_site_entry& s : data.sites)
        if (s.site == d.site) return;
    if (!host_lets_join(d, name)) {
        // The site hears that it was refused; its peer goes once that is acknowledged.
        data.refused.push_back(d.site);
        ring_send_to(d.site, ring_leave, {});
        return;
    }
    data.sites.push_back({d.site, text_of(name)});
    ring_writer w;
    w.u16(d.site);
    w.u8(data.flags);
    w.u16(data.holder);
    w.pstring(settings.site_name);
    ring_send_to(d.site, ring_welcome, w.bytes);
    ring_send_all(ring_sites, sites_payload());
    changed_input_state();
}

// Completes a join. It is accepted while this site is joining, so a second welcome after the
// session has opened ends the peer as torn. Site numbers below 2 are refused because 1 is the
// host. Number, flags and holder are stored before the session opens, which reads them.
void welcome_packet(const ring_delivery& d) {
    ring_welcome_payload w;
    if (data.hosting || ring().ring_session_state != ring_state_joining ||
        !parse_welcome(d.payload.data(), d.payload.size(), &w) || w.site < 2) {
        ring_end_peer(d.site, ring_text_torn_record);
        return;
    }
    data.site = w.site;
    data.flags = w.flags;
    data.holder = w.holder;
    data.transport->set_identity(w.site, data.transport->session());
    open_session_here();
}

// Handles both asking for the token and passing it. Suppose site 2 holds it and site 3 asks: the
// host queues 3 and asks site 2, which queues the host as the asker and passes the token to 1. The
// host is then the holder with 3 still queued, so its ring_turn passes the token on to 3. A guest
// that does not hold the token ignores an ask.
void token_packet(const ring_delivery& d) {
    if (d.kind == ring_token_ask) {
        if (d.payload.size() != 0) return ring_end_peer(d.site, ring_text_torn_record);
        // A site stands in the queue once however often it asks, so repeated asks do not earn it
        // extra turns.
        const bool queued = std::find(data.token_asks.begin(), data.token_asks.end(), d.site) != data.token_asks.end();
        if (data.holder == data.site) {
            if (!queued) data.token_asks.push_back(d.site);
        } else if (data.hosting && data.holder == 0) {
            pass_token(d.site);
        } else if (data.hosting) {
            // The host keeps the asks and asks the holder for the token itself.
            if (!queued) data.token_asks.push_back(d.site);
            ring_send_to(data.holder, ring_token_ask, {});
        }
        return;
    }
    uint16_t holder = 0;
    if (!parse_token_pass(d.payload.data(), d.payload.size(), &holder))
        return ring_end_peer(d.site, ring_text_torn_record);
    data.holder = holder;
    if (data.hosting) ring_send_all(ring_token_pass, d.payload, d.site);
    changed_input_state();
}

void sites_packet(const ring_delivery& d) {
    uint16_t sites[ring_sites_max];
    unsigned char names[ring_sites_max][256];
    size_t count = 0;
    if (data.hosting || !parse_sites(d.payload.data(), d.payload.size(), sites, names, &count))
        return ring_end_peer(d.site, ring_text_torn_record);
    // The host's list replaces the local one entirely, so sites that have left disappear without a
    // message of their own.
    data.sites.clear();
    for (size_t i = 0; i < count; ++i) data.sites.push_back({sites[i], text_of(names[i])});
}

void dispatch_ring_packet(const ring_delivery& d) {
    // A refused site stays a peer until its leave is acknowledged; whatever it sends meanwhile is
    // dropped.
    if (data.hosting && is_refused(d.site)) return;
    switch (d.kind) {
    case ring_join:
        return join_packet(d);
    case ring_welcome:
        return welcome_packet(d);
    case ring_recording:
        // A recording needs the incoming script session, which does not exist until the session is
        // open.
        if (!ring().ring_session_open) return;
        return recording_packet(d);
    case ring_token_ask:
    case ring_token_pass:
        return token_packet(d);
    case ring_item_ask:
    case ring_item_answer:
        return ring_items_packet(d);
    case ring_file_begin:
    case ring_file_data:
    case ring_file_end:
        return ring_files_packet(d);
    case ring_message:
        return ring_message_packet(d);
    case ring_leave:
        if (!data.hosting) {
            ring_notice(ring().ring_session_state == ring_state_joining ? ring_text_refused : ring_text_host_left);
            stop_ring_session();
            return;
        }
        // The peer is removed before site_left sends the new list, so nothing more is sent to a
        // site that has gone.
        data.transport->remove_peer(d.site);
        ring_notice(ring_text_peer_left);
        site_left(d.site);
        return;
    case ring_sites:
        return sites_packet(d);
    default:
        return;
    }
}

void lost_peers() {
    ring_lost_peer lost;
    while (data.transport && data.transport->take_lost(&lost)) {
        // A refused site was not added to the list, so its loss needs neither a notice nor
        // site_left.
        if (data.hosting && is_refused(lost.site)) {
            std::erase(data.refused, lost.site);
            continue;
        }
        if (!data.hosting) {
            ring_notice(ring().ring_session_state == ring_state_joining ? ring_text_join_failed : ring_text_host_left);
            stop_ring_session();
            return;
        }
        ring_notice(lost.reason == ring_loss_flood ? ring_text_flooded : ring_text_peer_left);
        site_left(lost.site);
    }
}

// One record of what the ring delivered, played as the ring's own playback: the commands run
// on the current picture and nothing they record goes back to the ring.
bool play_ring_record() {
    ring_state& r = ring();
    playback_state& p = playback();
    script_session* s = r.net_incoming_script;
    // Nothing is played while another playback is running or listed, or while answers about a
    // library item are still due; the record stays where it is for a later turn.
    if (!s || p.active || p.list || data.item_wait.answers_due > 0) return false;
    // The incoming session is refilled once it has been read to the end, with all that is ready as
    // one block. When no memory can be had, `ready` is left as it was and a later turn tries
    // again.
    if (session_bytes_left(s) == 0) {
        if (data.ready.empty()) return false;
        Handle block = NewHandle(Size(data.ready.size()));
        if (!block) return false;
        std::memcpy(*block, data.ready.data(), data.ready.size());
        data.ready.clear();
        session_attach_block(s, block);
    }
    uint8_t header[8];
    if (session_bytes_left(s) < 8) return false;
    const uint32_t start = session_get_address(s);
    std::memcpy(header, reinterpret_cast<const uint8_t*>(*s->chunk) + start, 8);
    // The length in the header counts the header too: a record at 100 with length 20 ends at 120.
    // The end is worked out before playing, which moves the read position.
    const uint32_t next = start + be::get32(header + 4);
    // One playback record for the whole session: a stroke's start, points and end come in
    // records of their own and share its stroke state.
    if (!data.play) {
        data.play = new (std::nothrow) playback_record;
        if (!data.play) return false;
        data.play->ring = 1;
        data.play->session = s;
    }
    playback_record* record = data.play;
    // These are set afresh for each record, since the current picture and the playback nesting may
    // have changed since the last one.
    record->next = nullptr;
    record->target = current_picture;
    record->saved_in_playback = p.in_playback;
    p.list = record;
    p.in_playback = 1;
    r.net_recording_blocked = 1;
    const bool ok = play_next_token(record, false);
    r.net_recording_blocked = 0;
    // The record may have started a playback of its own on top; ours is taken out of the list.
    playback_record** link = &p.list;
    while (*link && *link != record) link = &(*link)->next;
    if (*link) *link = record->next;
    record->next = nullptr;
    p.in_playback = record->saved_in_playback;
    // Whether the command failed or read too little or too much, reading resumes at the next
    // record, or at the end of the block if the length points beyond it. One bad command therefore
    // does not shift those after it.
    if (!ok || session_get_address(s) != next) session_address(s, std::min(next, s->capacity));
    return true;
}

}  // namespace

ring_session_data& ring_data() { return data; }

ring_settings& ring_settings_now() {
    if (!settings_loaded) load_ring_settings();
    return settings;
}

bool ring_settings_loaded() { return settings_loaded; }

bool load_ring_settings() {
    // Set before anything can fail, so a missing resource leaves the defaults in use and is not
    // looked for again by ring_settings_now.
    settings_loaded = true;
    // The assumed rate is not part of the stored resource, so it is carried across the reset to
    // defaults.
    const uint32_t rate = settings.assumed_rate;
    settings = ring_settings{};
    settings.assumed_rate = rate;
    default_site_name(settings.site_name);
    if (!prefs_file().file) return false;
    prefs_file_scope scope;
    Handle h = Get1Resource(four_cc("NETP"), 0);
    if (!h) return false;
    bool ok = false;
    // The fixed offsets below need all 38 bytes; a longer resource is accepted and its extra bytes
    // ignored.
    if (GetHandleSize(h) >= Size(kNetpSize)) {
        const auto* b = reinterpret_cast<const uint8_t*>(*h);
        uint16_t port;
        std::memcpy(&port, b + 2, 2);  // turned into host order as the resource is loaded
        const uint8_t n = b[6];
        // Port and name length are judged together: a port under 1024 or a name over 31 bytes
        // leaves all the defaults standing. An empty name is accepted but keeps the default one.
        if (port >= 1024 && n <= 31) {
            settings.port = port;
            settings.everyone_draws = b[4] ? 1 : 0;
            settings.float_effects = b[5] ? 1 : 0;
            if (n > 0) std::memcpy(settings.site_name, b + 6, size_t(n) + 1);
            ok = true;
        }
    }
    ReleaseResource(h);
    return ok;
}

bool store_ring_settings() {
    uint8_t b[kNetpSize] = {0};
    be::put16(b, 1);
    std::memcpy(b + 2, &settings.port, 2);  // the byte-order hook turns it big-endian
    b[4] = settings.everyone_draws;
    b[5] = settings.float_effects;
    // The length byte and at most 31 characters make 32 bytes, which from offset 6 end exactly at
    // 38.
    std::memcpy(b + 6, settings.site_name, std::min<size_t>(settings.site_name[0], 31) + 1);
    return replace_prefs_resource(four_cc("NETP"), 0, nullptr, b, Size(sizeof b));
}

void ring_send_to(uint16_t site, uint8_t kind, const std::vector<uint8_t>& payload) {
    // Also lets the loop in ring_send_all run on after an earlier send has ended the session.
    if (!data.transport) return;
    // A full backlog makes the caller wait, retrying each millisecond for up to 10 seconds. If the
    // send failed because the site is no longer a peer, it returns quietly.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFullBacklogWaitMs);
    while (!data.transport->send(site, kind, payload.data(), payload.size())) {
        const auto peers = data.transport->peer_sites();
        if (std::find(peers.begin(), peers.end(), site) == peers.end()) return;
        if (std::chrono::steady_clock::now() > until) {
            // Removed before ring_end_peer, because at a guest that stops the session and sends a
            // leave to the remaining peers, which would otherwise wait on the same full backlog
            // again.
            data.transport->remove_peer(site);
            ring_end_peer(site, ring_text_flooded);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void ring_send_all(uint8_t kind, const std::vector<uint8_t>& payload, uint16_t except) {
    if (!data.transport) return;
    for (uint16_t site : data.transport->peer_sites())
        if (site != except) ring_send_to(site, kind, payload);
}

void ring_notice(int16_t index, const std::string& detail) {
    Str255 text;
    GetIndString(text, ring_strings, index);
    std::string s = text_of(text);
    if (!detail.empty()) s += " " + detail;
    if (s.size() > 250) s.resize(250);
    // Notices are kept apart from the alert and survive stop_ring_session, so the reason for an
    // ending can still be read afterwards.
    data.notices.push_back(s);
    text_alert(s.c_str());
}

// For a guest, losing the host ends the session; the host drops the one site and carries on. The
// host removes the peer before the notice, since the ring takes turns while the alert is up.
// Callers must expect `data` to have been reset on return.
void ring_end_peer(uint16_t site, int16_t notice) {
    if (!data.transport) return;
    if (!data.hosting) {
        ring_notice(notice);
        stop_ring_session();
        return;
    }
    data.transport->remove_peer(site);
    ring_notice(notice);
    site_left(site);
}

void ring_write_script_bytes(const void* bytes, uint32_t count, uint32_t record_length, bool header) {
    if (!ring().ring_session_open || !data.transport || count == 0) return;
    auto b = static_cast<const uint8_t*>(bytes);
    // The 5 bytes are the u32 record length and the u8 header flag in front of the script bytes.
    constexpr size_t piece = ring_payload_max - 5;
    if (header && count == 8) {
        ring_writer w;
        w.u32(record_length);
        w.u8(1);
        w.raw(b, 8);
        ring_send_all(ring_recording, w.bytes);
        return;
    }
    // A body of two and a half pieces goes as three packets, the last one short. Their length
    // field is 0 because the receiver counts down from the length given in the header.
    for (uint32_t at = 0; at < count;) {
        const uint32_t n = uint32_t(std::min<size_t>(piece, count - at));
        ring_writer w;
        w.u32(0);
        w.u8(0);
        w.raw(b + at, n);
        ring_send_all(ring_recording, w.bytes);
        at += n;
    }
}

namespace {

// One turn: a lost peer, one delivery, the token passed on, one record played; false when
// there was nothing to do.
bool ring_turn() {
    if (!data.transport || data.asking) return false;
    bool did = false;
    lost_peers();
    // The session ended in lost_peers, which counts as work done; nothing below may touch the
    // transport.
    if (!data.transport) return true;
    // Loops over a copy because sites are erased from the list on the way. Acknowledgement shows
    // that the leave has arrived, so the peer can go.
    for (uint16_t site : std::vector<uint16_t>(data.refused)) {
        if (!data.transport->acknowledged(site)) continue;
        data.transport->remove_peer(site);
        std::erase(data.refused, site);
        did = true;
    }
    ring_delivery d;
    if (data.transport->take(&d)) {
        dispatch_ring_packet(d);
        did = true;
    }
    if (!data.transport) return true;
    // The holder passes the token on once no stroke is under way; the host gives a token
    // nobody holds to the first who asked.
    if ((data.holder == data.site || (data.hosting && data.holder == 0)) && !data.token_asks.empty() && !Button()) {
        const uint16_t to = data.token_asks.front();
        data.token_asks.pop_front();
        // An ask from the present holder is taken off the queue without passing anything.
        if (to != data.holder) pass_token(to);
        did = true;
    }
    if (ring_records_waiting() && play_ring_record()) did = true;
    return did;
}

}  // namespace

void poll_ring_network() { ring_turn(); }

long ring_window_message(void*, uint32_t message, uintptr_t, intptr_t) {
    if (message < 0x464 || message > 0x46B) return 0;
    // What is waiting is taken now, a bounded number at a time; the rest on the next message.
    int turns = 0;
    while (turns < 512 && ring_turn()) ++turns;
    // After 512 turns the same message is posted again, so other events get their chance between
    // batches. Should the queue have emptied on the last turn, the next message finds nothing to
    // do.
    if (turns == 512) post_app_message(message, 0, 0);
    return 1;
}

bool ring_records_waiting() {
    const ring_state& r = ring();
    // Eight bytes is a record header, the least play_ring_record can start from.
    return r.ring_session_open && (!data.ready.empty() || (r.net_incoming_script && session_bytes_left(r.net_incoming_script) >= 8));
}

// Without a session drawing is free. Within one it takes either the host's flag that everyone
// draws or the token.
bool ring_allows_input() {
    const ring_state& r = ring();
    if (!r.ring_session_open) return true;
    return (data.flags & ring_flag_everyone_draws) || data.holder == data.site;
}

namespace {

// The key of the session's passphrase; false (after a message) when there is none or it cannot
// be made.
bool passphrase_key(std::string_view passphrase, auth_key* key) {
    if (passphrase.empty()) {
        ring_notice(ring_text_passphrase);
        return false;
    }
    if (!ring_passphrase_key(passphrase, key)) {
        ring_notice(ring_text_no_key);
        return false;
    }
    return true;
}

}  // namespace

bool ring_host_session(uint16_t port, std::string_view passphrase) {
    // start_transport overwrites `data` without closing anything, so a running session has to be
    // stopped first.
    if (data.transport) stop_ring_session();
    ring_settings_now();
    ring_transport_config c;
    if (!passphrase_key(passphrase, &c.key)) return false;
    c.port = port;
    // Zero is drawn again, so a hosted session has a nonzero number.
    do {
        c.session = random_u32();
    } while (c.session == 0);
    c.site = ring_host_site;
    c.accept_joins = true;
    if (!start_transport(c)) return false;
    data.hosting = true;
    data.site = ring_host_site;
    data.holder = ring_host_site;
    data.flags = uint8_t((settings.everyone_draws ? ring_flag_everyone_draws : 0) |
                         (settings.float_effects ? ring_flag_float_effects : 0));
    data.sites.push_back({ring_host_site, text_of(settings.site_name)});
    return open_session_here();
}

// True means that the request was sent, not that the session is open; that follows in
// welcome_packet, or a refusal or loss ends it. The address is checked before the running session
// is stopped, so a mistyped one leaves that session alone.
bool ring_join_session(const char* address, uint16_t port, std::string_view passphrase) {
    uint32_t host = 0;
    if (!parse_ipv4(address, &host) || port == 0) {
        ring_notice(ring_text_bad_address);
        return false;
    }
    if (data.transport) stop_ring_session();
    ring_settings_now();
    ring_transport_config c;
    if (!passphrase_key(passphrase, &c.key)) return false;
    c.port = 0;
    if (!start_transport(c)) return false;
    data.transport->add_peer(ring_host_site, {host, port});
    ring_writer w;
    w.pstring(settings.site_name);
    ring_send_to(ring_host_site, ring_join, w.bytes);
    // welcome_packet accepts a welcome in this state alone, so it must be set before the ring
    // takes its next turn.
    ring().ring_session_state = ring_state_joining;
    return true;
}

// Works on a session in whatever stage it is, including half opened or still joining, because each
// part is tested before it is released. With nothing running it merely resets the state.
void stop_ring_session() {
    ring_state& r = ring();
    const bool was_open = r.ring_session_open || data.transport;
    if (data.transport) {
        // A leave that gets out goes at once; the threads are joined and the socket closed.
        ring_send_all(ring_leave, {});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        data.transport->stop();
        data.transport.reset();
    }
    if (r.net_script) {
        session_finish(r.net_script);
        dispose_script_session(r.net_script);
    }
    if (r.net_incoming_script) {
        session_close(r.net_incoming_script);
        dispose_script_session(r.net_incoming_script);
    }
    delete data.play;  // it does not own the incoming session
    r.net_script = nullptr;
    r.net_incoming_script = nullptr;
    r.ring_session_open = 0;
    r.net_recording_blocked = 0;
    r.ring_session_state = ring_state_idle;
    r.ring_float_effects = 0;
    r.ring_volume = 0;
    // The notices are moved out before `data` is reset and put back after.
    std::vector<std::string> notices = std::move(data.notices);
    data = ring_session_data{};
    data.notices = std::move(notices);
    reset_ring_items();
    reset_ring_files();
    reset_ring_messages();
    if (was_open) changed_input_state();
}

// The host takes a free token at once. Otherwise the ask goes to the peers: a guest's reaches the
// host, which sorts it out, and the host's own is queued by the holder and ignored by the rest.
void request_ring_token() {
    if (!ring().ring_session_open || data.holder == data.site) return;
    if (data.hosting && data.holder == 0) {
        pass_token(data.site);
        return;
    }
    ring_send_all(ring_token_ask, {});
}

void release_ring_token() {
    if (!ring().ring_session_open || data.holder != data.site) return;
    // With nobody queued the token goes to 0. When a guest releases it so, the host sees a free
    // token and its ring_turn gives it to the first in the host's own queue.
    uint16_t to = 0;
    if (!data.token_asks.empty()) {
        to = data.token_asks.front();
        data.token_asks.pop_front();
    }
    pass_token(to);
}

void wait_ring_idle() {
    if (!data.transport || !ring().ring_session_open) return;
    Str255 text;
    GetIndString(text, ring_strings, ring_text_waiting);
    progress_start(text);
    uint16_t shown = 0;
    // Polling keeps packets moving during the wait, and a turn may end the session, so the
    // transport is tested on each pass. Stopping the progress display ends the wait but not the
    // session.
    while (data.transport && !data.transport->all_acknowledged()) {
        poll_ring_network();
        shown = uint16_t((shown + 1) % 0x10000);
        if (progress_update(shown)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    progress_end();
}

void adjust_ring_menu() {
    MenuHandle m = GetMHandle(menu_ring);
    if (!m) return;
    const ring_state& r = ring();
    const bool open = r.ring_session_open != 0;
    // Item 0 stands for the menu as a whole.
    EnableItem(m, 0);
    EnableItem(m, 1);
    // The settings are those the next session starts with.
    if (open) DisableItem(m, 2); else EnableItem(m, 2);
    // Items 3 and 7 need an open session. Of 5 and 6 at most one is enabled: 5 while another site
    // or nobody holds the token, 6 while this site does.
    for (int16_t item : {3, 7}) open ? EnableItem(m, item) : DisableItem(m, item);
    (open && data.holder != data.site) ? EnableItem(m, 5) : DisableItem(m, 5);
    (open && data.holder == data.site) ? EnableItem(m, 6) : DisableItem(m, 6);
}

ring_status ring_session_status() {
    ring_status s;
    s.hosting = data.hosting;
    s.site = data.site;
    s.holder = data.holder;
    s.sites = int(data.sites.size());
    if (data.transport) {
        s.port = data.transport->port();
        const ring_counters c = data.transport->counters();
        // Three kinds of rejected packets are shown as a single figure.
        s.garbage = c.garbage + c.forged + c.strangers;
    }
    return s;
}

void forget_ring_transfer_rate() {
    if (data.transport) data.transport->forget_measured_rate();
}

uint32_t ring_transfer_ticks(uint32_t bytes) {
    // The rate is in bytes a second and a tick is a sixtieth: 30000 bytes at 15000 a second take
    // 120 ticks. Before anything has been measured the assumed rate serves, raised to at least 1
    // so that the division holds.
    double rate = data.transport ? data.transport->measured_rate() : 0;
    if (rate <= 0) rate = std::max<uint32_t>(ring_settings_now().assumed_rate, 1);
    return uint32_t(double(bytes) * 60.0 / rate);
}
