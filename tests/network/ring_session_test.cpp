// A ring session at this site, driven through menu 32 and its dialogs, with a second site made
// of a bare transport that speaks the datagrams by hand.
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brush/brush_setup.h"
#include "brush/commands/variant_commands.h"
#include "brush/library/variant_library.h"
#include "base/pstrings.h"
#include "colour/current_colors.h"
#include "materials/library_items.h"
#include "materials/library_store.h"
#include "materials/library_openers.h"
#include "materials/material_libraries.h"
#include "materials/portfolio.h"
#include "materials/paper_library.h"
#include "materials/paper_texture.h"
#include "platform/resources/resources.h"
#include "network/ring_files.h"
#include "network/ring_items.h"
#include "network/ring_relay.h"
#include "network/ring_session.h"
#include "network/ring_session_data.h"
#include "network/ring_state.h"
#include "network/ring_transport.h"
#include "network/ring_typing.h"
#include "network/ring_wire.h"
#include "network/ring_windows.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "palette/runtime/palette_refresh.h"
#include "platform/testing/test_interface.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "base/resource_byte_order.h"
#include "platform/events/app_messages.h"
#include "platform/files/file_paths.h"
#include "platform/menus/menus.h"
#include "platform/time/ticks.h"
#include "script/recording.h"
#include "script/session.h"
#include "shell/commands/menu_enabling.h"
#include "shell/windows/document_window.h"
#include "palette/runtime/palette_drawers.h"
#include "palette/palette_presses.h"
#include "platform/text/strings.h"
#include "ui/dialog_drawing.h"
#include "shell/commands/key_commands.h"
#include "shell/startup/event_loop.h"
#include "shell/startup/quit.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "ring_test_keys.h"
#include "support/script_text.h"

// Font set-up at start-up keeps a fontconfig cache for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using namespace startup_test;
using clock_type = std::chrono::steady_clock;

bool item_enabled(int16_t menu, int16_t item) {
    if (item) return menus::item_enabled(menu, item);
    menus::MenuView v;
    return menus::view(menu, &v) && v.enabled;
}

// The other site: a transport that joins this one and is driven by the test.
struct peer_site {
    ring_transport t;
    uint16_t site = 0;
    std::vector<ring_delivery> seen;

    bool join(uint16_t port, const udp_address* via = nullptr, const auth_key& key = ring_test::passphrase_key()) {
        ring_transport_config c;
        c.key = key;
        c.bind_host = udp_loopback;
        if (!t.start(c, nullptr)) return false;
        t.add_peer(1, via ? *via : udp_address{udp_loopback, port});
        const unsigned char name[] = {4, 'P', 'e', 'e', 'r'};
        send(ring_join, std::vector<uint8_t>(name, name + sizeof name));
        return wait_for(ring_welcome) != nullptr;
    }
    void send(uint8_t kind, const std::vector<uint8_t>& payload) { t.send(1, kind, payload.data(), payload.size()); }
    // Gives both sites turns until a delivery of `kind` comes (the host's turns as its window
    // messages would give them).
    const ring_delivery* wait_for(uint8_t kind, int ms = 5000) {
        const auto until = clock_type::now() + std::chrono::milliseconds(ms);
        while (clock_type::now() < until) {
            deliver_app_messages();
            poll_ring_network();
            ring_delivery d;
            while (t.take(&d)) {
                if (d.kind == ring_welcome) {
                    ring_welcome_payload w;
                    if (parse_welcome(d.payload.data(), d.payload.size(), &w)) site = w.site;
                }
                seen.push_back(std::move(d));
                if (seen.back().kind == kind) return &seen.back();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }
    void send_ask(uint32_t request, int16_t code, const unsigned char* n1, const unsigned char* n2,
                  const unsigned char* n3) {
        ring_writer w;
        w.u32(request);
        w.u16(uint16_t(code));
        w.pstring(n1);
        w.pstring(n2);
        w.pstring(n3);
        send(ring_item_ask, w.bytes);
    }
    // The "needed" of the next item answer, or -1 when none came for `request`.
    int answer_for(uint32_t request) {
        const ring_delivery* a = wait_for(ring_item_answer);
        uint32_t got = 0;
        uint8_t needed = 0;
        if (!a || !parse_item_answer(a->payload.data(), a->payload.size(), &got, &needed) || got != request) return -1;
        return needed;
    }
    // A file as begin, data in pieces of 480 and end.
    void send_file(uint32_t id, const unsigned char* name, const std::vector<uint8_t>& bytes) {
        ring_writer begin;
        begin.u32(id);
        begin.u32(uint32_t(bytes.size()));
        begin.pstring(name);
        send(ring_file_begin, begin.bytes);
        for (size_t at = 0; at < bytes.size(); at += 480) {
            ring_writer w;
            w.u32(id);
            w.raw(bytes.data() + at, std::min<size_t>(480, bytes.size() - at));
            send(ring_file_data, w.bytes);
        }
        ring_writer end;
        end.u32(id);
        send(ring_file_end, end.bytes);
    }
    // Turns for a while, collecting what comes.
    void settle(int ms = 150) { wait_for(0xFF, ms); }
    int count(uint8_t kind) const {
        int n = 0;
        for (const ring_delivery& d : seen) n += d.kind == kind;
        return n;
    }
    // The script bytes of the recording packets seen, whole records in order.
    std::vector<uint8_t> recorded() const {
        std::vector<uint8_t> out;
        for (const ring_delivery& d : seen) {
            ring_recording_payload r;
            if (d.kind == ring_recording && parse_recording(d.payload.data(), d.payload.size(), &r))
                out.insert(out.end(), r.bytes, r.bytes + r.count);
        }
        return out;
    }
    // One delivery taken on the peer's own thread: an item ask is answered with `needed` and
    // its code returned; a recording packet's bytes go to `script`. 0 otherwise, -1 for none.
    int serve_one(uint8_t needed, std::vector<uint8_t>* script) {
        ring_delivery d;
        if (!t.take(&d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return -1;
        }
        ring_item_payload ask;
        if (d.kind == ring_item_ask && parse_item_ask(d.payload.data(), d.payload.size(), &ask)) {
            ring_writer w;
            w.u32(ask.request);
            w.u8(needed);
            send(ring_item_answer, w.bytes);
            return ask.code;
        }
        ring_recording_payload r;
        if (d.kind == ring_recording && parse_recording(d.payload.data(), d.payload.size(), &r))
            script->insert(script->end(), r.bytes, r.bytes + r.count);
        return 0;
    }
    // Sends script bytes as recording packets, one record at a time.
    void send_records(const std::vector<uint8_t>& bytes) {
        size_t at = 0;
        while (at + 8 <= bytes.size()) {
            const uint32_t length = be::get32(bytes.data() + at + 4);
            ring_writer h;
            h.u32(length);
            h.u8(1);
            h.raw(bytes.data() + at, 8);
            send(ring_recording, h.bytes);
            for (size_t body = 8; body < length; body += 400) {
                ring_writer w;
                w.u32(0);
                w.u8(0);
                w.raw(bytes.data() + at + body, std::min<size_t>(400, length - body));
                send(ring_recording, w.bytes);
            }
            at += length;
        }
    }
};

// The peer answering every item ask with "needed" on a thread of its own, keeping the script
// bytes recorded to it.
class answering_peer {
public:
    explicit answering_peer(peer_site& b)
        : thread_([this, &b] {
              while (!stop_) {
                  std::vector<uint8_t> got;
                  if (b.serve_one(1, &got) > 0) ++asks_;
                  std::lock_guard<std::mutex> g(lock_);
                  script_.insert(script_.end(), got.begin(), got.end());
              }
          }) {}
    ~answering_peer() { finish(); }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<uint8_t> script() {
        std::lock_guard<std::mutex> g(lock_);
        return script_;
    }
    void clear() {
        std::lock_guard<std::mutex> g(lock_);
        script_.clear();
    }
    // Waits up to 5 seconds for a record of `id`.
    bool wait_for_record(uint16_t id) {
        const auto until = clock_type::now() + std::chrono::seconds(5);
        while (test_support::records_with_id(script(), id).empty()) {
            if (clock_type::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    int asks() const { return asks_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> asks_{0};
    std::mutex lock_;
    std::vector<uint8_t> script_;
    std::thread thread_;
};

class network_session : public startup_fixture {
protected:
    void SetUp() override {
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        dialogs::set_modal_idle_limit(400);
        dialogs::set_alert_observer([this](const dialogs::AlertShown& a) {
            alerts.push_back(a.texts.empty() ? std::string() : a.texts.back());
            return int16_t(1);
        });
    }
    void TearDown() override {
        stop_ring_session();
        dialogs::set_alert_observer(nullptr);
        dialogs::set_modal_idle_limit(0);
        startup_fixture::TearDown();
    }
    // Hosts through Ring > Ring Session's Host button on a free port.
    uint16_t host_through_menu() {
        ring_settings_now().port = 0;
        dialogs::queue_modal_idle_action([] { ring_test::type_passphrase(front_dialog()); });
        dialogs::queue_modal_idle_action([] { click_item(2); });
        do_menu_command(pack_menu_choice(32, 1), 0);
        EXPECT_EQ(ring().ring_session_state, ring_state_active);
        return ring_session_status().port;
    }
    // A host that is a bare transport holding the passphrase's key.
    static bool start_bare_host(ring_transport& host, uint32_t session) {
        ring_transport_config c;
        c.key = ring_test::passphrase_key();
        c.bind_host = udp_loopback;
        c.session = session;
        c.site = 1;
        c.accept_joins = true;
        return host.start(c, nullptr);
    }
    // Two patterns in the library, "Ring One" and "Ring Two": a new document stored twice. Not
    // recorded, so the ring measures no rate of its own and the estimate takes the setting.
    static picture* two_library_patterns() {
        const uint8_t keep = suspend_recording();
        picture* doc = file_new();
        resume_recording(keep);
        if (!doc) return nullptr;
        for (const char* name : {"Ring One", "Ring Two"}) {
            Str255 n;
            c_to_pstring(name, n);
            if (write_library_item(current_pattern_library(), &doc->node, n, true, 0, 0, nullptr).block < 0)
                return nullptr;
        }
        return doc;
    }
    // The front dialog (the palettes float above it in the window list).
    static DialogPtr front_dialog() {
        for (WindowPtr w = FrontWindow(); w; w = reinterpret_cast<WindowPtr>(peek(w)->nextWindow))
            if (peek(w)->windowKind == dialogKind && peek(w)->visible) return w;
        return FrontWindow();
    }
    static void click_item(int16_t item) {
        DialogPtr d = front_dialog();
        int16_t type = 0;
        Handle h = nullptr;
        Rect box{};
        GetDItem(d, item, &type, &h, &box);
        SetPort(d);
        Point at{int16_t((box.top + box.bottom) / 2), int16_t(box.left + 6)};
        LocalToGlobal(&at);
        ui_test::click(at);
    }
    bool alerted(const std::string& part) const {
        for (const alert_record& a : alert_log())
            if (a.text.find(part) != std::string::npos) return true;
        return false;
    }
    uint32_t background_written() const {
        script_session* bg = sessions().background_session;
        return bg ? uint32_t(bg->offset) : 0;
    }
    std::vector<std::string> alerts;
};

TEST_F(network_session, HostJoinTokenAndMenuLocks) {
    EXPECT_TRUE(item_enabled(32, 1));
    EXPECT_FALSE(item_enabled(32, 5));
    const uint16_t port = host_through_menu();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(ring_allows_input());
    peer_site b;
    ASSERT_TRUE(b.join(port));
    EXPECT_EQ(b.site, 2);
    EXPECT_EQ(ring_session_status().sites, 2);
    EXPECT_TRUE(item_enabled(32, 6));  // the host holds the token
    EXPECT_FALSE(item_enabled(32, 5));
    // The movie menu and the effects that need floating point are off while the ring is busy.
    adjust_menus();
    EXPECT_FALSE(item_enabled(184, 1));

    // B asks; the host passes the token at its next idle and its menus lock.
    b.send(ring_token_ask, {});
    const ring_delivery* pass = b.wait_for(ring_token_pass);
    ASSERT_NE(pass, nullptr);
    uint16_t holder = 0;
    ASSERT_TRUE(parse_token_pass(pass->payload.data(), pass->payload.size(), &holder));
    EXPECT_EQ(holder, 2);
    EXPECT_FALSE(ring_allows_input());
    EXPECT_EQ(menu_enabling().ring_menus_locked, 1);
    EXPECT_FALSE(item_enabled(187, 0));
    EXPECT_FALSE(item_enabled(17, 0));
    EXPECT_FALSE(item_enabled(186, 1));
    EXPECT_TRUE(item_enabled(186, 24));
    EXPECT_TRUE(item_enabled(32, 5));
    // A key at this site gives message 521.
    EventRecord key{};
    key.what = keyDown;
    key.message = 'b';
    handle_key_down(&key);
    EXPECT_TRUE(alerted("Ask for the token"));

    // Request Token goes to the holder; B releases to nobody and the host takes it.
    do_menu_command(pack_menu_choice(32, 5), 0);
    ASSERT_NE(b.wait_for(ring_token_ask), nullptr);
    ring_writer w;
    w.u16(1);
    b.send(ring_token_pass, w.bytes);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (!ring_allows_input() && clock_type::now() < until) b.settle(5);
    EXPECT_TRUE(ring_allows_input());
    EXPECT_EQ(menu_enabling().ring_menus_locked, 0);
    EXPECT_TRUE(item_enabled(186, 1));

    // Release Token with nobody asking leaves it with nobody; B's leave is a message.
    do_menu_command(pack_menu_choice(32, 6), 0);
    EXPECT_FALSE(ring_allows_input());
    b.send(ring_leave, {});
    b.settle(200);
    EXPECT_EQ(ring_session_status().sites, 1);
    EXPECT_TRUE(alerted("has left"));
    // Nobody holds the token; asking for it at the host takes it.
    EXPECT_FALSE(ring_allows_input());
    do_menu_command(pack_menu_choice(32, 5), 0);
    EXPECT_TRUE(ring_allows_input());
    stop_ring_session();
    EXPECT_EQ(ring().ring_session_state, ring_state_idle);
    EXPECT_EQ(ring().net_script, nullptr);
    EXPECT_TRUE(ring_allows_input());
}

// A site that does not know the passphrase is never heard: its joins and records are dropped
// and counted, nothing of them is asked, played or recorded. The host's user sees a site that
// knows it (name and address) and may refuse it: it hears so and is no site of the session.
TEST_F(network_session, OnlyASiteWithThePassphraseJoinsAndTheHostMayRefuseIt) {
    const uint16_t port = host_through_menu();
    ASSERT_NE(port, 0);
    set_alert_dialogs(true);
    int16_t answer = 2;
    std::vector<std::string> asked;
    dialogs::set_alert_observer([&](const dialogs::AlertShown& a) {
        if (a.id != 216) return int16_t(1);
        asked.push_back(a.texts.empty() ? std::string() : a.texts.back());
        return answer;
    });
    const uint32_t background = background_written();
    const uint32_t colour = current_colors().current_color;
    auth_key wrong = ring_test::passphrase_key();
    wrong[5] ^= 0x10;
    peer_site stranger;
    EXPECT_FALSE(stranger.join(port, nullptr, wrong));
    stranger.send_records(test_support::compile_script_text("color red 1 green 2 blue 3\nnegative\n"));
    stranger.settle(300);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ring_session_status().sites, 1);
    EXPECT_GT(ring_session_status().garbage, 0u);
    EXPECT_EQ(current_colors().current_color, colour);
    EXPECT_EQ(background_written(), background);

    peer_site refused;
    EXPECT_FALSE(refused.join(port));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("\"Peer\" at 127.0.0.1:"), std::string::npos) << asked[0];
    if (refused.count(ring_leave) == 0) {
        EXPECT_NE(refused.wait_for(ring_leave), nullptr);
    }
    EXPECT_EQ(ring_session_status().sites, 1);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (!ring_data().transport->peer_sites().empty() && clock_type::now() < until) refused.settle(5);
    EXPECT_TRUE(ring_data().transport->peer_sites().empty());

    answer = 1;
    peer_site welcome;
    ASSERT_TRUE(welcome.join(port));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(ring_session_status().sites, 2);
    welcome.send_records(test_support::compile_script_text("color red 255 green 128 blue 0\n"));
    const auto until_colour = clock_type::now() + std::chrono::seconds(5);
    while (current_colors().current_color != 0xFF8000 && clock_type::now() < until_colour) welcome.settle(5);
    EXPECT_EQ(current_colors().current_color, 0xFF8000u);
    set_alert_dialogs(false);
}

// The dialog hosts and joins only with a passphrase; a host that refuses this site is told.
TEST_F(network_session, APassphraseIsNeededAndARefusalIsTold) {
    ring_settings_now().port = 0;
    dialogs::queue_modal_idle_action([] { click_item(2); });
    do_menu_command(pack_menu_choice(32, 1), 0);
    EXPECT_EQ(ring().ring_session_state, ring_state_idle);
    EXPECT_TRUE(alerted("passphrase"));

    ring_transport host;
    ASSERT_TRUE(start_bare_host(host, 99));
    ASSERT_TRUE(ring_join_session("127.0.0.1", host.port(), ring_test::passphrase));
    ring_delivery d;
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (!(host.take(&d) && d.kind == ring_join) && clock_type::now() < until) {
        poll_ring_network();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(d.kind, ring_join);
    host.send(d.site, ring_leave, nullptr, 0);
    while (ring().ring_session_state != ring_state_idle && clock_type::now() < until + std::chrono::seconds(5)) {
        deliver_app_messages();
        poll_ring_network();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ring().ring_session_state, ring_state_idle);
    EXPECT_TRUE(alerted("did not let this site join"));
    host.stop();
}

TEST_F(network_session, SettingsAreKeptInThePreferencesFile) {
    // The name and the port are typed into their fields, the box clicked, then OK.
    dialogs::queue_modal_idle_action([] {
        for (int i = 0; i < 6; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type("Anna");
    });
    dialogs::queue_modal_idle_action([] {
        const unsigned char port[] = {4, '6', '0', '0', '1'};
        set_item_text(front_dialog(), 6, port);
    });
    dialogs::queue_modal_idle_action([] { click_item(7); });
    dialogs::queue_modal_idle_action([] { click_item(1); });
    do_menu_command(pack_menu_choice(32, 2), 0);
    for (const alert_record& a : alert_log()) ADD_FAILURE() << a.text;
    load_ring_settings();
    const ring_settings& s = ring_settings_now();
    EXPECT_EQ(s.port, 6001);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.site_name + 1), s.site_name[0]), "Anna");
    EXPECT_EQ(s.everyone_draws, 1);
    // The stored port is big-endian at offset 2.
    SetResourceByteOrderHook(nullptr, nullptr);
    {
        prefs_file_scope scope;
        Handle h = Get1Resource(four_cc("NETP"), 0);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(be::get16(reinterpret_cast<uint8_t*>(*h) + 2), 6001);
        ReleaseResource(h);
    }
    install_resource_byte_order_hook();
}

TEST_F(network_session, RecordsPlayOnceHereAndLocalPlaybackGoesToTheRingOnly) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    const auto colour = test_support::compile_script_text("color red 255 green 128 blue 0\n");
    ASSERT_FALSE(colour.empty());
    const uint32_t before = background_written();
    b.send_records(colour);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (current_colors().current_color != 0xFF8000 && clock_type::now() < until) b.settle(5);
    EXPECT_EQ(current_colors().current_color, 0xFF8000u);
    b.settle(100);
    EXPECT_EQ(background_written() - before, colour.size());  // landed once
    EXPECT_EQ(b.count(ring_recording), 0);                     // and never went back

    // A script played here goes to the ring, not into the background recording.
    const auto blue = test_support::compile_script_text("color red 0 green 0 blue 255\n");
    const uint32_t mid = background_written();
    script_session* s = open_memory_session(blue.data(), uint32_t(blue.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    for (int i = 0; i < 20 && playback().active; ++i) playback_idle_step();
    b.settle(200);
    EXPECT_EQ(current_colors().current_color, 0x0000FFu);
    EXPECT_EQ(b.recorded(), blue);
    EXPECT_EQ(background_written(), mid);
}

TEST_F(network_session, TornRecordEndsThePeersSession) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    const auto colour = test_support::compile_script_text("color red 1 green 2 blue 3\n");
    ring_writer h;
    h.u32(be::get32(colour.data() + 4) + 4);  // a record length the header does not give
    h.u8(1);
    h.raw(colour.data(), 8);
    b.send(ring_recording, h.bytes);
    b.settle(300);
    EXPECT_EQ(ring_session_status().sites, 1);
    EXPECT_TRUE(alerted("damaged record"));
    EXPECT_NE(current_colors().current_color, 0x010203u);
}

TEST_F(network_session, ItemRequests) {
    const unsigned char lib[] = {3, 'L', 'i', 'b'}, brush[] = {1, 'B'}, var[] = {1, 'V'};
    EXPECT_FALSE(ring_request_item(ring_item_variant, lib, brush, var));  // no session
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    for (uint8_t needed : {1, 0}) {
        std::thread answer([&] {
            // The peer answers as soon as the ask is in.
            const auto until = clock_type::now() + std::chrono::seconds(5);
            while (clock_type::now() < until) {
                ring_delivery d;
                if (b.t.take(&d) && d.kind == ring_item_ask) {
                    ring_item_payload ask;
                    ASSERT_TRUE(parse_item_ask(d.payload.data(), d.payload.size(), &ask));
                    EXPECT_EQ(ask.code, ring_item_variant);
                    EXPECT_EQ(ask.names[2][1], 'V');
                    ring_writer w;
                    w.u32(ask.request);
                    w.u8(needed);
                    b.send(ring_item_answer, w.bytes);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_EQ(ring_request_item(ring_item_variant, lib, brush, var), needed == 1);
        answer.join();
    }
    // A silent peer: message 527 after 600 ticks of the virtual clock.
    alert_log_clear();
    const uint32_t start = TickCount();
    EXPECT_FALSE(ring_request_item(ring_item_paper, lib, brush, var));
    EXPECT_GE(TickCount() - start, 600u);
    EXPECT_TRUE(alerted("No answer came"));
    // Command-period: false without an alert.
    alert_log_clear();
    set_user_abort(1);
    EXPECT_FALSE(ring_request_item(ring_item_paper, lib, brush, var));
    set_user_abort(0);
    EXPECT_TRUE(alert_log().empty());
    // This site answers a peer's ask for an item it lacks with "needed".
    b.send_ask(77, ring_item_variant, lib, brush, var);
    EXPECT_EQ(b.answer_for(77), 1);
}

// A peer asks for an item of each kind: this site answers from its check-only store, "has it"
// for an item its open library holds and "needed" for one it lacks, and creates nothing.
TEST_F(network_session, PeerAsksAreAnsweredFromEachKindsStore) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    struct kind_case {
        int16_t code;
        std::string library, item;
    };
    std::vector<kind_case> cases;
    auto first_item = [](library_store* store) {
        const auto names = store ? build_store_item_list(store) : std::vector<std::string>{};
        return names.empty() ? std::string() : names.front();
    };
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    Str255 name;
    portfolio_script_name(current_portfolio()->name, name);
    cases.push_back({ring_item_portfolio, text(name), first_item(current_portfolio())});
    pattern_library_script_name(current_pattern_library()->name, name);
    cases.push_back({ring_item_pattern, text(name), first_item(current_pattern_library())});
    nozzle_library_script_name(current_nozzle_library()->name, name);
    cases.push_back({ring_item_nozzle, text(name), first_item(current_nozzle_library())});
    paper_library_script_name(current_paper().library_name, name);
    cases.push_back({ring_item_paper, text(name), text(current_paper().paper_name)});
    const auto home_before = std::distance(std::filesystem::recursive_directory_iterator(dir.file("home")),
                                           std::filesystem::recursive_directory_iterator());
    uint32_t request = 100;
    for (const kind_case& c : cases) {
        // A library without items (the default portfolio) is asked only for one it lacks.
        for (const std::string& item : {c.item, std::string("Nothing Of That Name")}) {
            if (item.empty()) continue;
            Str255 n1, n2;
            n1[0] = uint8_t(c.library.size());
            std::memcpy(n1 + 1, c.library.data(), c.library.size());
            n2[0] = uint8_t(item.size());
            std::memcpy(n2 + 1, item.data(), item.size());
            const unsigned char none[1] = {0};
            b.send_ask(++request, c.code, n1, n2, none);
            EXPECT_EQ(b.answer_for(request), item == c.item ? 0 : 1) << c.code << " " << c.library << " / " << item;
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.file("home")),
                            std::filesystem::recursive_directory_iterator()),
              home_before);
}

// Libraries a peer sent into the ring folder: a played variant or paper that this site's own
// libraries lack is taken from the ring folder's library of that name.
TEST_F(network_session, PlayedChoicesFindLibrariesInTheRingFolder) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    namespace fs = std::filesystem;
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    const std::string home = dir.file("home");
    auto file_named = [&](const std::string& name) {
        for (const auto& e : fs::recursive_directory_iterator(home))
            if (e.path().filename() == name) return e.path();
        return fs::path();
    };
    const fs::path brushes = file_named(text(brush_setup().variant_library_name));
    const fs::path papers = file_named(text(current_paper().library_name));
    ASSERT_FALSE(brushes.empty());
    ASSERT_FALSE(papers.empty());
    fs::copy_file(brushes, fs::path(ring_folder_path()) / "Ring Brushes");
    fs::copy_file(papers, fs::path(ring_folder_path()) / "Ring Papers.PAP");
    const std::string brush = text(variant_library().current_brush_name);
    const std::string variant = text(variant_library().current_variant_name);
    const std::string paper = text(current_paper().paper_name);
    const auto script = test_support::compile_script_text("variant \"Ring Brushes\" \"" + brush + "\" \"" + variant +
                                                          "\"\ntexture \"Ring Papers\" \"" + paper + "\"\n");
    ASSERT_FALSE(script.empty());
    alert_log_clear();
    b.send_records(script);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (current_paper().library_volume != ring_folder_volume() && clock_type::now() < until) b.settle(5);
    for (const alert_record& a : alert_log()) ADD_FAILURE() << a.text;
    EXPECT_EQ(text(brush_setup().variant_library_name), "Ring Brushes");
    EXPECT_EQ(current_paper().library_volume, ring_folder_volume());
    EXPECT_EQ(text(current_paper().paper_name), paper);
}

// A played pattern choice or portfolio placing whose item this site's library lacks takes the
// ring folder's library of that name when that one holds it.
TEST_F(network_session, PlayedItemsFindLibrariesInTheRingFolder) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    namespace fs = std::filesystem;
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    const uint8_t keep = suspend_recording();
    picture* doc = file_new();
    resume_recording(keep);
    ASSERT_NE(doc, nullptr);
    // The ring folder holds each library under the same name, with one item more.
    const unsigned char item[] = {9, 'R', 'i', 'n', 'g', ' ', 'O', 'n', 'l', 'y'};
    std::string script;
    for (library_store* store : {current_pattern_library(), current_portfolio()}) {
        ASSERT_NE(store, nullptr);
        std::string path;
        ASSERT_TRUE(resolve_file_path(store->volume, 0, store->name, &path));
        // Under the file form of its script name.
        Str255 script_name, file;
        if (store == current_portfolio()) {
            portfolio_script_name(store->name, script_name);
            portfolio_file_name(script_name, file);
        } else {
            pattern_library_script_name(store->name, script_name);
            pattern_library_file_name(script_name, file);
        }
        fs::copy_file(path, fs::path(ring_folder_path()) / text(file));
        library_store* copy = open_library_store(file, ring_folder_volume());
        ASSERT_NE(copy, nullptr);
        ASSERT_GE(write_library_item(copy, &doc->node, item, true, 0, 0, nullptr).block, 0);
        close_library_store(copy);
        EXPECT_LT(find_library_item_address(store, item).block, 0);  // not here
    }
    Str255 patterns, portfolio;
    pattern_library_script_name(current_pattern_library()->name, patterns);
    portfolio_script_name(current_portfolio()->name, portfolio);
    const auto bytes = test_support::compile_script_text("pattern_change \"" + text(patterns) + "\" \"Ring Only\"\n" +
                                                         "portfolio_place \"Ring Only\" x 10 y 20\n");
    ASSERT_FALSE(bytes.empty());
    alert_log_clear();
    b.send_records(bytes);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (current_portfolio()->volume != ring_folder_volume() && clock_type::now() < until) b.settle(5);
    b.settle(50);
    // (The drawers are not shown here: opening one tells so.)
    for (const alert_record& a : alert_log())
        if (a.text != "Can't find drawer") ADD_FAILURE() << a.text;
    EXPECT_EQ(current_pattern_library()->volume, ring_folder_volume());
    EXPECT_EQ(text(material_libraries().patterns.item_name), "Ring Only");
    EXPECT_EQ(current_portfolio()->volume, ring_folder_volume());
    EXPECT_NE(doc->current_cruiser, &doc->node);  // placed
    EXPECT_TRUE(close_document_window(false));
}

// The default libraries sent through the ring keep their bare file names in the ring folder:
// a paper stored there goes into that file, and played choices of items only it holds find it.
TEST_F(network_session, DefaultLibrariesInTheRingFolderKeepTheirBareNames) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    namespace fs = std::filesystem;
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    const fs::path ring_dir = ring_folder_path();
    // The paper library and the pattern library, each copied under its bare name.
    std::string papers_path;
    ASSERT_TRUE(resolve_file_path(current_paper().library_volume, 0, current_paper().library_name, &papers_path));
    fs::copy_file(papers_path, ring_dir / text(current_paper().library_name));
    library_store* patterns = current_pattern_library();
    ASSERT_NE(patterns, nullptr);
    std::string patterns_path;
    ASSERT_TRUE(resolve_file_path(patterns->volume, 0, patterns->name, &patterns_path));
    fs::copy_file(patterns_path, ring_dir / text(patterns->name));
    Str255 paper_library, pattern_library, file;
    paper_library_script_name(current_paper().library_name, paper_library);
    pattern_library_script_name(patterns->name, pattern_library);
    paper_library_file_name(paper_library, file);
    ASSERT_NE(text(file), text(current_paper().library_name));  // the file form differs
    pattern_library_file_name(pattern_library, file);
    ASSERT_NE(text(file), text(patterns->name));

    // A paper and a pattern only the ring folder's copies hold.
    const unsigned char only[] = {9, 'R', 'i', 'n', 'g', ' ', 'O', 'n', 'l', 'y'};
    Handle record = nullptr;
    {
        const int16_t keep = CurResFile();
        UseResFile(library_openers().paper_library);
        Handle h = Get1NamedResource(four_cc("QVPG"), current_paper().paper_name);
        ASSERT_NE(h, nullptr);
        record = h;
        ASSERT_EQ(HandToHand(&record), noErr);
        ReleaseResource(h);
        UseResFile(keep);
    }
    EXPECT_TRUE(store_paper_in_library(false, paper_library, ring_folder_volume(), only, record));
    DisposeHandle(record);
    EXPECT_TRUE(store_paper_in_library(true, paper_library, ring_folder_volume(), only, nullptr));
    EXPECT_FALSE(store_paper_in_library(true, paper_library, current_paper().library_volume, only, nullptr));
    const uint8_t keep = suspend_recording();
    picture* doc = file_new();
    resume_recording(keep);
    ASSERT_NE(doc, nullptr);
    library_store* copy = open_library_store(patterns->name, ring_folder_volume());
    ASSERT_NE(copy, nullptr);
    ASSERT_GE(write_library_item(copy, &doc->node, only, true, 0, 0, nullptr).block, 0);
    close_library_store(copy);
    // Nothing was made under the file forms.
    EXPECT_EQ(std::distance(fs::directory_iterator(ring_dir), fs::directory_iterator()), 2);

    const auto script = test_support::compile_script_text("texture \"" + text(paper_library) + "\" \"Ring Only\"\n" +
                                                          "pattern_change \"" + text(pattern_library) +
                                                          "\" \"Ring Only\"\n");
    ASSERT_FALSE(script.empty());
    alert_log_clear();
    b.send_records(script);
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (current_pattern_library()->volume != ring_folder_volume() && clock_type::now() < until) b.settle(5);
    b.settle(20);
    for (const alert_record& a : alert_log())
        if (a.text != "Can't find drawer") ADD_FAILURE() << a.text;
    EXPECT_EQ(current_paper().library_volume, ring_folder_volume());
    EXPECT_EQ(text(current_paper().paper_name), "Ring Only");
    EXPECT_EQ(current_pattern_library()->volume, ring_folder_volume());
    EXPECT_EQ(text(material_libraries().patterns.item_name), "Ring Only");
    EXPECT_TRUE(close_document_window(false));
}

// Three sites: two joined this host. An ask from one is passed on to the other, whose
// "needed" reaches the asker; a file from one reaches the other through the host.
TEST_F(network_session, TheHostPassesAsksAndFilesBetweenJoinedSites) {
    const uint16_t port = host_through_menu();
    peer_site b, c;
    ASSERT_TRUE(b.join(port));
    ASSERT_TRUE(c.join(port));
    ASSERT_EQ(ring_session_status().sites, 3);
    Str255 library;
    paper_library_script_name(current_paper().library_name, library);
    for (uint8_t c_needs : {0, 1}) {
        const unsigned char none[1] = {0};
        b.send_ask(500u + c_needs, ring_item_paper, library, current_paper().paper_name, none);  // held here
        const ring_delivery* passed = c.wait_for(ring_item_ask);
        ASSERT_NE(passed, nullptr);
        ring_item_payload on;
        ASSERT_TRUE(parse_item_ask(passed->payload.data(), passed->payload.size(), &on));
        EXPECT_EQ(on.code, ring_item_paper);
        ring_writer w;
        w.u32(on.request);
        w.u8(c_needs);
        c.send(ring_item_answer, w.bytes);
        EXPECT_EQ(b.answer_for(500u + c_needs), c_needs);
        c.seen.clear();
        b.seen.clear();
    }
    // A file from B lands here and at C, byte for byte.
    std::vector<uint8_t> bytes(1500);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 3);
    const unsigned char name[] = {5, 'S', 'h', 'a', 'r', 'e'};
    b.send_file(9, name, bytes);
    ASSERT_NE(c.wait_for(ring_file_end), nullptr);
    std::vector<uint8_t> at_c;
    for (const ring_delivery& d : c.seen) {
        ring_file_payload f;
        if (d.kind == ring_file_data && parse_file_data(d.payload.data(), d.payload.size(), &f))
            at_c.insert(at_c.end(), f.bytes, f.bytes + f.count);
    }
    EXPECT_EQ(at_c, bytes);
    EXPECT_EQ(b.count(ring_file_begin), 0);  // not sent back
    std::ifstream in(ring_folder_path() + "/Share", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes);
}

TEST_F(network_session, FilesLandWholeUnderPlainNamesOnly) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    const std::string folder = ring_folder_path();
    ASSERT_FALSE(folder.empty());
    auto send_file = [&](const std::string& name, const std::vector<uint8_t>& bytes, uint32_t id) {
        unsigned char n[256];
        n[0] = uint8_t(name.size());
        std::memcpy(n + 1, name.data(), name.size());
        b.send_file(id, n, bytes);
        b.settle(300);
    };
    std::vector<uint8_t> library(5000);
    for (size_t i = 0; i < library.size(); ++i) library[i] = uint8_t(i * 31 + 7);
    send_file("Papers Two", library, 1);
    std::ifstream in(folder + "/Papers Two", std::ios::binary);
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, library);

    const auto home_before = std::distance(std::filesystem::recursive_directory_iterator(dir.file("home")),
                                           std::filesystem::recursive_directory_iterator());
    uint32_t id = 2;
    for (const std::string& bad : {std::string("../escape"), std::string("a/b"), std::string("a\\b"),
                                   std::string(".."), std::string("bad\x01name"), std::string(64, 'x'),
                                   std::string("x..y")}) {
        send_file(bad, library, id++);
        EXPECT_TRUE(alerted("refused")) << bad;
        alert_log_clear();
    }
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.file("home")),
                            std::filesystem::recursive_directory_iterator()),
              home_before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("escape")));
    // A file whose data overruns its size is not written.
    ring_writer begin;
    begin.u32(50);
    begin.u32(10);
    const unsigned char name[] = {4, 'L', 'o', 'n', 'g'};
    begin.pstring(name);
    b.send(ring_file_begin, begin.bytes);
    ring_writer data;
    data.u32(50);
    data.raw(library.data(), 20);
    b.send(ring_file_data, data.bytes);
    ring_writer end;
    end.u32(50);
    b.send(ring_file_end, end.bytes);
    b.settle(200);
    EXPECT_FALSE(std::filesystem::exists(folder + "/Long"));

    // From this site: the file goes out as begin, data and end.
    const unsigned char out_name[] = {3, 'O', 'u', 't'};
    EXPECT_TRUE(ring_send_file(out_name, library));
    b.settle(300);
    EXPECT_EQ(b.count(ring_file_begin), 1);
    EXPECT_EQ(b.count(ring_file_end), 1);
    const unsigned char bad_out[] = {4, '.', '.', '/', 'x'};
    EXPECT_FALSE(ring_send_file(bad_out, library));
}

TEST_F(network_session, MessagesTypedAndReceived) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    for (char c : std::string("hix")) ring_type_char(uint8_t(c), 0);
    ring_delete_char();
    ring_end_line();
    const ring_delivery* m = b.wait_for(ring_message);
    ASSERT_NE(m, nullptr);
    unsigned char text[256];
    ASSERT_TRUE(parse_message(m->payload.data(), m->payload.size(), text));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "hi");
    const unsigned char hello[] = {6, 'h', 'e', 'l', 'l', 'o', 0x07};
    b.send(ring_message, std::vector<uint8_t>(hello, hello + sizeof hello));
    b.settle(200);
    const auto lines = ring_message_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Peer: hello ");
}

// The objects palette's ring page holds the status and message panes, the three buttons and
// the scroll bar; a session's start shows it, and the panes follow the session.
TEST_F(network_session, TheRingPageShowsTheSession) {
    palette_record* objects = palette_table_entry(6);
    ASSERT_NE(objects, nullptr);
    const std::pair<int, int> controls[] = {{20, 4}, {20, 5}, {21, 4}, {6, 1}, {6, 2}, {6, 3}};
    for (const auto& [kind, n] : controls) {
        const palette_object* o = registered_object(kind, n);
        ASSERT_NE(o, nullptr) << kind << " " << n;
        EXPECT_EQ(o->palette, objects) << kind << " " << n;
        EXPECT_EQ(o->state_number, 11) << kind << " " << n;
    }
    EXPECT_EQ(ring_status_lines(), std::vector<std::string>{"No ring session"});
    const palette_object* status = registered_object(20, 4);
    const palette_object* messages = registered_object(20, 5);
    auto pixels_of = [&](const palette_object* o) {
        std::vector<uint32_t> out;
        for (int16_t v = o->rect.top; v < o->rect.bottom; ++v)
            for (int16_t h = o->rect.left; h < o->rect.right; ++h)
                out.push_back(ui_test::window_pixel(objects->window, Point{v, h}));
        return out;
    };
    auto pump = [] {
        for (int i = 0; i < 3; ++i) event_loop_pass();
    };
    const uint16_t port = host_through_menu();
    EXPECT_EQ(objects->current_state, 11);
    EXPECT_TRUE(peek(objects->window)->visible);
    EXPECT_EQ(registered_object(6, 1)->on, 1);  // the host holds the token
    EXPECT_EQ(registered_object(6, 2)->on, 0);
    const std::string hosting = "Hosting on port " + std::to_string(port);
    EXPECT_EQ(ring_status_lines(), (std::vector<std::string>{hosting, "1 site, token at site 1", "0 datagrams dropped"}));
    refresh_quickdraw_rect(4, true);
    refresh_quickdraw_rect(5, true);
    const auto alone = pixels_of(status);
    const auto no_lines = pixels_of(messages);
    EXPECT_NE(std::count(alone.begin(), alone.end(), alone.front()), std::ptrdiff_t(alone.size()));  // text drawn

    peer_site b;
    ASSERT_TRUE(b.join(port));
    EXPECT_EQ(ring_status_lines()[1], "2 sites, token at site 1");
    // The status pane is drawn again within its interval.
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (pixels_of(status) == alone && clock_type::now() < until) {
        ring_windows_idle();
        pump();
        b.settle(20);
    }
    EXPECT_NE(pixels_of(status), alone);
    // A line from the peer shows in the message pane; a click there makes it take typing.
    const unsigned char hello[] = {5, 'h', 'e', 'l', 'l', 'o'};
    b.send(ring_message, std::vector<uint8_t>(hello, hello + sizeof hello));
    b.settle(200);
    pump();
    EXPECT_NE(pixels_of(messages), no_lines);
    EXPECT_TRUE(ring_pane_click(const_cast<palette_object*>(messages), nullptr));
    EXPECT_EQ(registered_object(6, 2)->on, 1);
    stop_ring_session();
    EXPECT_EQ(registered_object(6, 1)->on, 0);
    EXPECT_EQ(ring_status_lines(), std::vector<std::string>{"No ring session"});
}

// Through a lossy relay with garbage: every record plays once, the garbage is counted.
TEST_F(network_session, LossyRelayPlaysEveryRecordOnce) {
    const uint16_t port = host_through_menu();
    ring_relay relay({udp_loopback, port}, 5, relay_fates{});
    const udp_address via{udp_loopback, relay.near_port()};
    peer_site b;
    ASSERT_TRUE(b.join(port, &via));
    std::vector<uint8_t> all;
    for (int i = 0; i < 60; ++i) {
        auto r = test_support::compile_script_text("color red " + std::to_string(i) + " green 0 blue 9\n");
        all.insert(all.end(), r.begin(), r.end());
    }
    const uint32_t before = background_written();
    b.send_records(all);
    const auto until = clock_type::now() + std::chrono::seconds(20);
    while (background_written() - before < all.size() && clock_type::now() < until) b.settle(5);
    b.settle(50);
    EXPECT_EQ(background_written() - before, all.size());
    EXPECT_EQ(current_colors().current_color, 0x3B0009u);
    EXPECT_GT(ring_session_status().garbage, 0u);
}

// Choosing a variant a peer lacks records its body first; one the peer has goes alone.
TEST_F(network_session, VariantBodyGoesFirstWhenAPeerLacksIt) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    for (uint8_t needed : {1, 0}) {
        std::vector<uint8_t> script;
        std::thread peer([&] {
            const auto until = clock_type::now() + std::chrono::seconds(5);
            bool answered = false;
            while (clock_type::now() < until) {
                const int code = b.serve_one(needed, &script);
                if (code > 0) {
                    EXPECT_EQ(code, ring_item_variant);
                    answered = true;
                }
                if (answered && test_support::records_with_id(script, 4).size() == 1) return;
            }
        });
        record_current_variant();
        peer.join();
        EXPECT_EQ(test_support::records_with_id(script, 164).size(), size_t(needed)) << int(needed);
        ASSERT_EQ(test_support::records_with_id(script, 4).size(), 1u);
        if (needed) {
            EXPECT_EQ(be::get16(script.data()), 164);  // the body before the choice
        }
    }
}

// A peer's variant this site lacks comes as its body and then the choice: installed in this
// site's library and chosen; played again, the body installs nothing more.
TEST_F(network_session, AVariantBodyFromAPeerIsInstalledAndChosen) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    const std::string variant = text(variant_library().current_variant_name);
    std::string script;
    {
        test_support::recorded_script rec;
        embed_variant_bodies() = true;
        record_current_variant();
        embed_variant_bodies() = false;
        script = test_support::print_script_records(rec.take());
    }
    // The same variant under a name this site's library does not hold.
    for (size_t at = 0; (at = script.find("\"" + variant + "\"", at)) != std::string::npos;)
        script.replace(at, variant.size() + 2, "\"Ring Variant\"");
    ASSERT_NE(script.find("variant_body"), std::string::npos);
    auto bytes = test_support::compile_script_text(script);
    ASSERT_GT(bytes.size(), 10u);
    ASSERT_EQ(be::get16(bytes.data()), 164);
    // The stored variant carries its name too (a length-prefixed name at byte 452).
    const unsigned char ring_variant[] = {12, 'R', 'i', 'n', 'g', ' ', 'V', 'a', 'r', 'i', 'a', 'n', 't'};
    const size_t data = 10 + be::get16(bytes.data() + 8);
    ASSERT_LE(data + 452 + 64, bytes.size());
    std::memset(bytes.data() + data + 452, 0, 64);
    std::memcpy(bytes.data() + data + 452, ring_variant, sizeof ring_variant);
    Str255 library;
    std::memcpy(library, brush_setup().variant_library_name, size_t(brush_setup().variant_library_name[0]) + 1);
    const int16_t volume = brush_setup().variant_library_volume;
    ASSERT_FALSE(find_or_install_variant(true, library, volume, variant_library().current_brush_name, ring_variant, nullptr, 0));
    alert_log_clear();
    for (int round = 0; round < 2; ++round) {
        b.send_records(bytes);
        const auto until = clock_type::now() + std::chrono::seconds(5);
        while (text(variant_library().current_variant_name) != "Ring Variant" && clock_type::now() < until) b.settle(5);
        b.settle(50);
        EXPECT_EQ(text(variant_library().current_variant_name), "Ring Variant");
        EXPECT_TRUE(find_or_install_variant(true, library, volume, variant_library().current_brush_name, ring_variant, nullptr, 0));
    }
    for (const alert_record& a : alert_log()) ADD_FAILURE() << a.text;
}

// While the ring is busy the effects that need floating point are off unless the host allows
// them; they come back when the session ends.
TEST_F(network_session, FloatingPointEffectsWhileTheRingIsBusy) {
    ASSERT_NE(file_new(), nullptr);
    adjust_menus();
    // Of the effects that need floating point, those this build has.
    std::vector<std::pair<int16_t, int16_t>> on;
    for (auto [menu, item] : {std::pair<int16_t, int16_t>{170, 1}, {170, 3}, {170, 8}, {170, 9}, {172, 4}})
        if (item_enabled(menu, item)) on.emplace_back(menu, item);
    ASSERT_FALSE(on.empty());
    host_through_menu();
    adjust_menus();
    for (auto [menu, item] : on) EXPECT_FALSE(item_enabled(menu, item)) << menu << "/" << item;
    stop_ring_session();
    adjust_menus();
    for (auto [menu, item] : on) EXPECT_TRUE(item_enabled(menu, item)) << menu << "/" << item;
    ring_settings_now().float_effects = 1;
    host_through_menu();
    adjust_menus();
    for (auto [menu, item] : on) EXPECT_TRUE(item_enabled(menu, item)) << menu << "/" << item;
    EXPECT_TRUE(close_document_window(false));
}

// This site joins a host (a bare transport) through the dialog's Join button.
TEST_F(network_session, JoinThroughTheDialogFollowsTheHostsToken) {
    ring_transport host;
    ASSERT_TRUE(start_bare_host(host, 4242));
    const std::string port = std::to_string(host.port());
    dialogs::queue_modal_idle_action([port] {
        unsigned char p[16];
        p[0] = uint8_t(port.size());
        std::memcpy(p + 1, port.data(), port.size());
        set_item_text(front_dialog(), 7, p);
        ring_test::type_passphrase(front_dialog());
    });
    dialogs::queue_modal_idle_action([] { click_item(3); });
    do_menu_command(pack_menu_choice(32, 1), 0);
    EXPECT_EQ(ring().ring_session_state, ring_state_joining);
    // The host hears the join and welcomes site 2; the token stays with the host.
    ring_delivery d;
    auto host_takes = [&](uint8_t kind) {
        const auto until = clock_type::now() + std::chrono::seconds(5);
        while (clock_type::now() < until) {
            poll_ring_network();
            if (host.take(&d) && d.kind == kind) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    ASSERT_TRUE(host_takes(ring_join));
    const uint16_t site = d.site;
    ring_writer w;
    w.u16(site);
    w.u8(0);
    w.u16(1);
    const unsigned char name[] = {4, 'H', 'o', 's', 't'};
    w.pstring(name);
    host.send(site, ring_welcome, w.bytes.data(), w.bytes.size());
    const auto until = clock_type::now() + std::chrono::seconds(5);
    while (ring().ring_session_state != ring_state_active && clock_type::now() < until) {
        poll_ring_network();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(ring().ring_session_state, ring_state_active);
    EXPECT_FALSE(ring_allows_input());
    EXPECT_EQ(menu_enabling().ring_menus_locked, 1);
    EXPECT_TRUE(item_enabled(32, 5));
    // Request Token asks the host; the host passes it here.
    do_menu_command(pack_menu_choice(32, 5), 0);
    ASSERT_TRUE(host_takes(ring_token_ask));
    ring_writer pass;
    pass.u16(site);
    host.send(site, ring_token_pass, pass.bytes.data(), pass.bytes.size());
    const auto until_token = clock_type::now() + std::chrono::seconds(5);
    while (!ring_allows_input() && clock_type::now() < until_token) {
        poll_ring_network();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ring_allows_input());
    EXPECT_EQ(menu_enabling().ring_menus_locked, 0);
    // The host leaves: the session ends here with a message.
    host.send(site, ring_leave, nullptr, 0);
    const auto until_leave = clock_type::now() + std::chrono::seconds(5);
    while (ring().ring_session_open && clock_type::now() < until_leave) {
        poll_ring_network();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ring().ring_session_state, ring_state_idle);
    EXPECT_TRUE(alerted("host is gone"));
    host.stop();
}

// A paper the peer lacks: an estimate above 20 ticks asks alert 214 first; its second answer
// takes the change back and records nothing, while 20 ticks sends the body without asking.
TEST_F(network_session, SlowPaperTransferAsksFirst) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    const int16_t file = library_openers().paper_library;
    ASSERT_GT(file, 0);
    Str255 paper;
    uint32_t sent = 0;  // the paper and its 200 bytes
    {
        const int16_t keep = CurResFile();
        UseResFile(file);
        SetResLoad(false);
        Handle h = Get1IndResource(four_cc("QVPG"), 1);
        SetResLoad(true);
        ASSERT_NE(h, nullptr);
        int16_t id;
        ResType t;
        GetResInfo(h, &id, &t, paper);
        // The estimate for the paper and its 200 bytes comes to 21 ticks or a little more.
        sent = uint32_t(GetResourceSizeOnDisk(h) + 200);
        ring_settings_now().assumed_rate = sent * 60 / 21;
        ReleaseResource(h);
        UseResFile(keep);
    }
    const unsigned char* first = paper;
    const unsigned char* second = paper;
    ASSERT_TRUE(select_paper(first));
    EXPECT_EQ(ring_transfer_ticks(sent), 21u);
    Str255 library;
    std::memcpy(library, current_paper().library_name, size_t(current_paper().library_name[0]) + 1);
    answering_peer peer(b);
    int shown = 0;
    set_alert_dialogs(true);
    dialogs::set_alert_observer([&](const dialogs::AlertShown& a) {
        if (a.id == 214) ++shown;
        return int16_t(2);
    });
    ASSERT_TRUE(select_paper(second));
    record_texture(library, second, first, nullptr, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(pstr_equal(current_paper().paper_name, first));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(peer.script().empty());  // taken back: nothing recorded
    // At 20 ticks the body goes without asking.
    ring_settings_now().assumed_rate = sent * 3;
    EXPECT_EQ(ring_transfer_ticks(sent), 20u);
    ASSERT_TRUE(select_paper(second));
    record_texture(library, second, first, nullptr, 0);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(peer.wait_for_record(8));
    peer.finish();
    set_alert_dialogs(false);
    EXPECT_EQ(peer.asks(), 2);
    const std::vector<uint8_t> script = peer.script();
    EXPECT_EQ(test_support::records_with_id(script, 8).size(), 1u);   // texture
    EXPECT_FALSE(script.empty());
    EXPECT_NE(be::get16(script.data()), 8);                           // the body came first
}

// A pattern the peer lacks: a slow send asks alert 211 first; its second answer brings the
// previous pattern back with nothing recorded, its first sends the body before the choice.
TEST_F(network_session, SlowPatternTransferAsksFirst) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    picture* doc = two_library_patterns();
    ASSERT_NE(doc, nullptr);
    const std::vector<std::string> names{"Ring One", "Ring Two"};
    Str255 first, second;
    for (auto [out, name] : {std::pair<unsigned char*, const std::string*>{first, &names[0]}, {second, &names[1]}}) {
        out[0] = uint8_t(name->size());
        std::memcpy(out + 1, name->data(), name->size());
    }
    b.settle(200);
    answering_peer peer(b);
    ASSERT_TRUE(select_pattern_by_name(first));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    peer.clear();
    ring_settings_now().assumed_rate = 60;  // a byte a tick: any body is slow
    forget_ring_transfer_rate();            // the first body's measured rate would say otherwise
    int shown = 0;
    int16_t answer = 2;
    set_alert_dialogs(true);
    dialogs::set_alert_observer([&](const dialogs::AlertShown& a) {
        if (a.id == 211) ++shown;
        return answer;
    });
    ASSERT_TRUE(select_pattern_by_name(second));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(pstr_equal(material_libraries().patterns.item_name, first));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(peer.script().empty());  // taken back: nothing recorded
    answer = 1;
    ASSERT_TRUE(select_pattern_by_name(second));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(peer.wait_for_record(163));
    peer.finish();
    set_alert_dialogs(false);
    const std::vector<uint8_t> script = peer.script();
    EXPECT_EQ(test_support::records_with_id(script, 167).size(), 1u);
    ASSERT_EQ(test_support::records_with_id(script, 163).size(), 1u);
    EXPECT_EQ(be::get16(script.data()), 167);  // the body first
    EXPECT_TRUE(close_document_window(false));
}

// The same choice made in the pattern drawer and declined: the previous pattern comes back
// and the drawer's front shows it chosen again.
TEST_F(network_session, ADeclinedPatternChoiceInTheDrawerGoesBack) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    picture* doc = two_library_patterns();
    ASSERT_NE(doc, nullptr);
    open_drawer(kPatternDrawer);  // the drawer shows the two
    palette_record* controls = palette_table_entry(4);
    ASSERT_NE(controls, nullptr);
    ShowWindow(controls->window);
    SelectWindow(controls->window);
    set_palette_state(controls, 6, true);
    palette_test::press(registries().two_state[14]);
    palette_record* p = nullptr;
    palette_state* s = nullptr;
    drawer_record* d = find_drawer(kPatternDrawer, &p, &s);
    ASSERT_NE(d, nullptr);
    drawer_item* other = nullptr;
    for (drawer_item* i : d->items)
        if (i->bound() && !pstr_equal(i->text, material_libraries().patterns.item_name)) other = i;
    ASSERT_NE(other, nullptr);
    Str255 before;
    std::memcpy(before, material_libraries().patterns.item_name, 64);
    radio_group* front = registered_group(kPatternSlotGroup);
    ASSERT_NE(front, nullptr);
    const palette_object* chosen = front->chosen_button;
    b.settle(200);
    answering_peer peer(b);
    peer.clear();
    ring_settings_now().assumed_rate = 60;
    forget_ring_transfer_rate();
    int shown = 0;
    set_alert_dialogs(true);
    dialogs::set_alert_observer([&](const dialogs::AlertShown& a) {
        if (a.id == 211) ++shown;
        return int16_t(2);
    });
    palette_test::press(other->bound_button);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(pstr_equal(material_libraries().patterns.item_name, before));
    EXPECT_EQ(front->chosen_button, chosen);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    peer.finish();
    set_alert_dialogs(false);
    EXPECT_TRUE(test_support::records_with_id(peer.script(), 163).empty());
    EXPECT_TRUE(close_document_window(false));
}

// A portfolio item the peer lacks, slow to send: alert 215's second answer places nothing and
// records nothing; its first sends the body before the placing.
TEST_F(network_session, SlowPortfolioTransferAsksFirst) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    const uint8_t keep = suspend_recording();
    picture* doc = file_new();
    resume_recording(keep);
    ASSERT_NE(doc, nullptr);
    const unsigned char name[] = {4, 'K', 'e', 'p', 't'};
    ASSERT_TRUE(add_floater_to_portfolio(&doc->node, name));
    b.settle(200);
    ring_settings_now().assumed_rate = 60;
    forget_ring_transfer_rate();
    answering_peer peer(b);
    int shown = 0;
    int16_t answer = 2;
    set_alert_dialogs(true);
    dialogs::set_alert_observer([&](const dialogs::AlertShown& a) {
        if (a.id == 215) ++shown;
        return answer;
    });
    const cruiser* before = doc->current_cruiser;
    place_portfolio_item(Point{10, 20}, name, attr_address{-1, 0});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(doc->current_cruiser, before);  // nothing placed
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(peer.script().empty());
    answer = 1;
    place_portfolio_item(Point{10, 20}, name, attr_address{-1, 0});
    EXPECT_EQ(shown, 2);
    EXPECT_NE(doc->current_cruiser, before);
    EXPECT_TRUE(peer.wait_for_record(103));
    peer.finish();
    set_alert_dialogs(false);
    const std::vector<uint8_t> script = peer.script();
    EXPECT_EQ(test_support::records_with_id(script, 170).size(), 1u);
    ASSERT_EQ(test_support::records_with_id(script, 103).size(), 1u);
    EXPECT_EQ(be::get16(script.data()), 170);  // the body first
    EXPECT_TRUE(close_document_window(false));
}

// Before the ring has measured itself the estimate uses the assumed rate.
TEST_F(network_session, TransferEstimate) {
    ring_settings_now().assumed_rate = 6000;  // 100 bytes a tick
    EXPECT_EQ(ring_transfer_ticks(2000), 20u);
    EXPECT_EQ(ring_transfer_ticks(2100), 21u);
    host_through_menu();
    EXPECT_EQ(ring_transfer_ticks(2100), 21u);
}

// Quitting ends the session: no thread is left behind.
TEST_F(network_session, QuitStopsTheSession) {
    const uint16_t port = host_through_menu();
    peer_site b;
    ASSERT_TRUE(b.join(port));
    ASSERT_TRUE(do_quit());
    EXPECT_EQ(ring().ring_session_open, 0);
    EXPECT_EQ(ring().net_script, nullptr);
    EXPECT_EQ(ring_session_status().port, 0);
    // The peer hears that this site left.
    ring_delivery d;
    bool left = false;
    const auto until = clock_type::now() + std::chrono::seconds(3);
    while (!left && clock_type::now() < until) {
        while (b.t.take(&d)) left = left || d.kind == ring_leave;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(left);
}

}  // namespace
