// Sites of a ring session as processes of the program, each with folders of its own:
// A hosts through menu 32 and paints strokes, a colour and a paper; B joins through the
// session dialog's Join button, straight or across a lossy relay in this process. After Wait
// for the Ring, B's canvas equals A's byte for byte. Then the token goes to B and back: the
// site without it refuses a press with message 521 and locks its menus. A third process that
// knows A's port but not the passphrase sends joins and records meanwhile in a test of its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "colour/current_colors.h"
#include "materials/library_openers.h"
#include "materials/paper_library.h"
#include "materials/paper_texture.h"
#include "network/ring_files.h"
#include "network/ring_relay.h"
#include "palette/model/palette_records.h"
#include "palette/palette_table.h"
#include "network/ring_session.h"
#include "network/ring_state.h"
#include "network/ring_typing.h"
#include "platform/dialogs/dialogs.h"
#include "platform/draw/ports.h"
#include "platform/events/app_messages.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/windows/windows.h"
#include "shell/commands/menu_enabling.h"
#include "ui/alerts.h"
#include "ui/dialog_drawing.h"
#include "platform/menus/menus.h"
#include "shell/startup/event_loop.h"
#include "shell/windows/document_list.h"
#include "shell/windows/floating_windows.h"
#include "shell/startup_fixture.h"
#include "shell/startup_painter.h"
#include "ring_test_keys.h"
#include "script/session.h"
#include "script/playback.h"
#include "support/script_text.h"
#include "platform/core/bytes.h"
#include "network/ring_transport.h"
#include "network/ring_wire.h"

namespace {

using namespace startup_test;
using clock_type = std::chrono::steady_clock;
namespace fs = std::filesystem;

const char* const done_line = "canvas done";

std::string site_dir() {
    const char* d = std::getenv("TESSARO_RING_SITE_DIR");
    return d ? d : "";
}

void write_bytes(const std::string& path, const std::vector<uint32_t>& c) {
    std::ofstream out(path + ".part", std::ios::binary);
    out.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size() * 4));
    out.close();
    fs::rename(path + ".part", path);  // whole or not there
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
}

// Turns for the ring until `done` holds or the time is up.
template <class F>
bool turn_until(F done, int seconds) {
    const auto until = clock_type::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (clock_type::now() > until) return false;
        deliver_app_messages();
        poll_ring_network();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class network_site_child : public startup_fixture {
protected:
    void SetUp() override {
        if (site_dir().empty()) GTEST_SKIP() << "started by the two-site test only";
        startup_fixture::SetUp();
        ASSERT_TRUE(start_program());
        dialogs::set_modal_idle_limit(400);
        dialogs::set_alert_observer([](const dialogs::AlertShown&) { return int16_t(1); });
    }
    void TearDown() override {
        if (site_dir().empty()) return;
        stop_ring_session();
        dialogs::set_alert_observer(nullptr);
        dialogs::set_modal_idle_limit(0);
        startup_fixture::TearDown();
    }
    static DialogPtr front_dialog() {
        for (WindowPtr w = FrontWindow(); w; w = reinterpret_cast<WindowPtr>(peek(w)->nextWindow))
            if (peek(w)->windowKind == dialogKind && peek(w)->visible) return w;
        return FrontWindow();
    }
    // A press on the canvas is refused with message 521 and the menus are locked, all but
    // menu 186's item 24.
    static void expect_input_refused(const painter& paint) {
        alert_log_clear();
        paint.mouse_stroke(30, 30, 60, 60);
        bool told = false;
        for (const alert_record& a : alert_log()) told = told || a.text.find("Ask for the token") != std::string::npos;
        EXPECT_TRUE(told);
        EXPECT_EQ(menu_enabling().ring_menus_locked, 1);
        EXPECT_FALSE(menus::item_enabled(186, 1));
        EXPECT_TRUE(menus::item_enabled(186, 24));
        EXPECT_TRUE(menus::item_enabled(32, 5));
    }
    static void expect_input_allowed() {
        EXPECT_TRUE(ring_allows_input());
        EXPECT_EQ(menu_enabling().ring_menus_locked, 0);
        EXPECT_TRUE(menus::item_enabled(186, 1));
    }
    // Ring > Ring Session's Join with the port the parent gave and the passphrase.
    static void join_through_dialog() {
        const char* port = std::getenv("TESSARO_RING_JOIN_PORT");
        ASSERT_NE(port, nullptr);
        const std::string text = port;
        dialogs::queue_modal_idle_action([text] {
            unsigned char t[16];
            t[0] = uint8_t(std::min<size_t>(text.size(), 15));
            std::memcpy(t + 1, text.data(), t[0]);
            set_item_text(front_dialog(), 7, t);
            ring_test::type_passphrase(front_dialog());
        });
        dialogs::queue_modal_idle_action([] { click_item(3); });
        do_menu_command(pack_menu_choice(32, 1), 0);
    }
    // The other site's done line came and everything before it has played.
    static bool told_done() {
        for (const std::string& line : ring_message_lines())
            if (line.find(done_line) != std::string::npos) return !ring_records_waiting() && !playback().active;
        return false;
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
};

// Site A: hosts, waits for B, paints, and after Wait for the Ring keeps its canvas.
TEST_F(network_site_child, host_paints) {
    const std::string dir = site_dir();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    ring_settings_now().port = 0;
    dialogs::queue_modal_idle_action([] { ring_test::type_passphrase(front_dialog()); });
    dialogs::queue_modal_idle_action([] { click_item(2); });
    do_menu_command(pack_menu_choice(32, 1), 0);
    ASSERT_EQ(ring().ring_session_state, ring_state_active);
    std::ofstream(dir + "/port") << ring_session_status().port;
    ASSERT_TRUE(turn_until([] { return ring_session_status().sites == 2; }, 30));
    ASSERT_TRUE(ring_allows_input());

    painter paint{p};
    paint.mouse_stroke(20, 30, 150, 60);
    // Red from the colour palette's hue ring, clicked at its right edge.
    palette_record* colour = palette_table_entry(3);
    ASSERT_NE(colour, nullptr);
    select_app_window(colour->window);
    palette_object* hues = registered_object(7, 6);
    ASSERT_NE(hues, nullptr);
    Point at{int16_t((hues->rect.top + hues->rect.bottom) / 2), int16_t(hues->rect.right - 6)};
    SetPort(colour->window);
    LocalToGlobal(&at);
    ui_test::click(at);
    for (int i = 0; i < 5; ++i) event_loop_pass();
    EXPECT_EQ(current_colors().current_color & 0xFFFFFF, 0xFF0000u);
    bring_document_to_front(p);
    paint.tablet_stroke(40, 90, 170, 20);
    // A paper B lacks: made here through Art Materials > Make Paper with the dialog's
    // defaults, then chosen.
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyReturn); });
    do_menu_command(pack_menu_choice(18, 2), 0);
    Str255 paper;
    GetIndString(paper, 1, 6);
    ASSERT_GT(paper[0], 0);
    Str255 library, previous;
    std::memcpy(library, current_paper().library_name, size_t(current_paper().library_name[0]) + 1);
    std::memcpy(previous, current_paper().paper_name, size_t(current_paper().paper_name[0]) + 1);
    ASSERT_TRUE(select_paper(paper));
    record_texture(library, paper, previous, nullptr, 0);
    paint.mouse_stroke(10, 100, 190, 15);
    // Wait for the Ring, then the line that tells B everything is sent.
    // Ring > Send File with the paper library chosen in the file dialog, then Wait for the Ring.
    fs::path library_file;
    for (const auto& e : fs::recursive_directory_iterator(HomeFolderPath()))
        if (e.path().filename().string().rfind(std::string(reinterpret_cast<const char*>(library + 1), library[0]), 0) == 0)
            library_file = e.path();
    ASSERT_FALSE(library_file.empty());
    std::ofstream(dir + "/a.library") << library_file.string();
    ui_test::answer_file_dialog(library_file.string());
    ASSERT_TRUE(ui_test::choose_menu(32, 7));
    for (int i = 0; i < 3; ++i) event_loop_pass();
    ASSERT_TRUE(ui_test::choose_menu(32, 3));
    for (int i = 0; i < 3; ++i) event_loop_pass();
    for (const char* c = done_line; *c; ++c) ring_type_char(uint8_t(*c), 0);
    ring_end_line();
    do_menu_command(pack_menu_choice(32, 3), 0);
    write_bytes(dir + "/a.canvas", paint.canvas());
    // B asks for the token and A passes it at its next idle; then A asks it back through
    // menu 32, and releases it to nobody.
    ASSERT_TRUE(turn_until([] { return !ring_allows_input(); }, 60));
    expect_input_refused(paint);
    do_menu_command(pack_menu_choice(32, 5), 0);
    ASSERT_TRUE(turn_until(ring_allows_input, 30));
    expect_input_allowed();
    do_menu_command(pack_menu_choice(32, 6), 0);
    EXPECT_FALSE(ring_allows_input());
    std::ofstream(dir + "/a.done") << 1;
    // B leaves once it has seen the token go.
    EXPECT_TRUE(turn_until([&] { return fs::exists(dir + "/b.done"); }, 60));
}

// Site B: joins through the dialog, plays what comes, and keeps its canvas once A is done.
TEST_F(network_site_child, join_follows) {
    const std::string dir = site_dir();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(join_through_dialog());
    ASSERT_TRUE(turn_until([] { return ring().ring_session_state == ring_state_active; }, 30));
    EXPECT_FALSE(ring_allows_input());
    ASSERT_TRUE(turn_until([&] { return told_done() || !ring().ring_session_open; }, 60));
    ASSERT_TRUE(told_done());
    // A's new paper came with its body: stored in B's library and chosen here.
    Str255 made, library;
    GetIndString(made, 1, 6);
    paper_library_script_name(current_paper().library_name, library);
    EXPECT_TRUE(store_paper_in_library(true, library, current_paper().library_volume, made, nullptr));
    EXPECT_EQ(std::memcmp(current_paper().paper_name, made, size_t(made[0]) + 1), 0);
    painter paint{p};
    write_bytes(dir + "/b.canvas", paint.canvas());
    // A's library arrived whole in the ring folder.
    std::string sent;
    std::getline(std::ifstream(dir + "/a.library"), sent);
    ASSERT_FALSE(sent.empty());
    const std::vector<uint8_t> here = read_bytes(ring_folder_path() + "/" + fs::path(sent).filename().string());
    EXPECT_FALSE(here.empty());
    EXPECT_TRUE(here == read_bytes(sent));
    // Refused here while A holds the token; Request Token brings it, and A's ask takes it back
    // at this site's next idle.
    expect_input_refused(paint);
    do_menu_command(pack_menu_choice(32, 5), 0);
    ASSERT_TRUE(turn_until(ring_allows_input, 30));
    expect_input_allowed();
    EXPECT_TRUE(turn_until([] { return !ring_allows_input(); }, 30));
    EXPECT_EQ(menu_enabling().ring_menus_locked, 1);
    EXPECT_TRUE(turn_until([&] { return fs::exists(dir + "/a.done"); }, 30));
    std::ofstream(dir + "/b.done") << 1;
}

// Site A of the stranger test: hosts and lets in whoever knows the passphrase. Once the
// stranger has sent for a while its script and its colour are as before; then B joins and
// paints, the stranger still sending, and A keeps its canvas.
TEST_F(network_site_child, host_among_strangers) {
    const std::string dir = site_dir();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    ring_settings_now().port = 0;
    ring_settings_now().everyone_draws = 1;
    dialogs::queue_modal_idle_action([] { ring_test::type_passphrase(front_dialog()); });
    dialogs::queue_modal_idle_action([] { click_item(2); });
    do_menu_command(pack_menu_choice(32, 1), 0);
    ASSERT_EQ(ring().ring_session_state, ring_state_active);
    script_session* background = sessions().background_session;
    ASSERT_NE(background, nullptr);
    const int64_t written = background->offset;
    const uint32_t colour = current_colors().current_color;
    std::ofstream(dir + "/port") << ring_session_status().port;
    ASSERT_TRUE(turn_until([&] { return fs::exists(dir + "/s.half"); }, 60));
    EXPECT_EQ(sessions().background_session->offset, written);  // nothing reached the script
    EXPECT_EQ(current_colors().current_color, colour);
    EXPECT_EQ(ring_session_status().sites, 1);
    EXPECT_GT(ring_session_status().garbage, 0u);  // the stranger was heard, and dropped
    std::ofstream(dir + "/a.checked") << 1;
    ASSERT_TRUE(turn_until([&] { return told_done() && fs::exists(dir + "/s.done"); }, 120));
    EXPECT_EQ(ring_session_status().sites, 2);
    EXPECT_EQ(current_colors().current_color, colour);
    int asked = 0;
    for (const alert_record& a : alert_log()) asked += a.kind == alert_kind::caution && a.number == 216;
    EXPECT_EQ(asked, 1);  // B alone came far enough to be asked about
    painter paint{p};
    write_bytes(dir + "/a.canvas", paint.canvas());
    std::ofstream(dir + "/a.done") << 1;
    EXPECT_TRUE(turn_until([&] { return fs::exists(dir + "/b.done"); }, 60));
}

// The stranger: knows A's port but not the passphrase. For a few seconds it joins and sends
// records through a transport of its own passphrase, and the same datagrams bare and with a
// tag made under the joins' key of its own passphrase, from sockets of their own.
TEST_F(network_site_child, stranger_sends) {
    const std::string dir = site_dir();
    const char* port_text = std::getenv("TESSARO_RING_JOIN_PORT");
    ASSERT_NE(port_text, nullptr);
    const udp_address host{udp_loopback, uint16_t(std::atoi(port_text))};
    auth_key guess{};
    ASSERT_TRUE(ring_passphrase_key("not the passphrase", &guess));
    const test_support::script_bytes records = test_support::compile_script_text(
        "color red 1 green 2 blue 3\nnegative\n");
    ASSERT_FALSE(records.empty());
    std::vector<std::vector<uint8_t>> payloads;
    {
        const unsigned char name[] = {8, 'S', 't', 'r', 'a', 'n', 'g', 'e', 'r'};
        ring_writer join;
        join.pstring(name);
        payloads.push_back(join.bytes);
        ring_writer header;
        header.u32(be::get32(records.data() + 4));
        header.u8(1);
        header.raw(records.data(), 8);
        payloads.push_back(header.bytes);
    }
    uint64_t sent = 0;
    const auto start = clock_type::now();
    bool half = false;
    uint32_t round = 0;
    while (clock_type::now() < start + std::chrono::seconds(6)) {
        if (!half && clock_type::now() > start + std::chrono::seconds(2)) {
            std::ofstream(dir + "/s.half") << sent;
            half = true;
        }
        ring_transport t;
        ring_transport_config c;
        c.key = guess;
        c.bind_host = udp_loopback;
        ASSERT_TRUE(t.start(c, nullptr));
        t.add_peer(1, host);
        t.send(1, ring_join, payloads[0].data(), payloads[0].size());
        for (size_t at = 0; at + 8 <= records.size();) {
            const uint32_t length = be::get32(records.data() + at + 4);
            ring_writer w;
            w.u32(length);
            w.u8(1);
            w.raw(records.data() + at, 8);
            t.send(1, ring_recording, w.bytes.data(), w.bytes.size());
            at += length;
        }
        udp_socket raw;
        ASSERT_TRUE(raw.open(udp_loopback, 0));
        for (uint32_t i = 0; i < 50; ++i, ++sent) {
            const std::vector<uint8_t>& payload = payloads[i % 2];
            std::vector<uint8_t> d(ring_header_size + payload.size());
            ring_header h;
            h.kind = i % 2 ? ring_recording : ring_join;
            h.site = i % 2 ? 2 : 0;
            h.session = i % 2 ? round * 7919 + i : 0;
            h.sequence = i % 2 ? 2 + i : 1;
            h.length = uint16_t(payload.size());
            write_ring_header(h, d.data());
            std::memcpy(d.data() + ring_header_size, payload.data(), payload.size());
            if (i % 3 == 0) d = seal_ring_datagram(ring_session_key(guess, h.session), d.data(), d.size());
            raw.send_to(host, d.data(), d.size());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        t.stop();
        ++round;
    }
    EXPECT_GT(sent, 0u);
    std::ofstream(dir + "/s.done") << sent;
}

// Site B of the stranger test: joins with the passphrase through the dialog, paints, waits for
// the ring and tells A it is done.
TEST_F(network_site_child, painter_joins) {
    const std::string dir = site_dir();
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    ASSERT_NO_FATAL_FAILURE(join_through_dialog());
    ASSERT_TRUE(turn_until([] { return ring().ring_session_state == ring_state_active; }, 60));
    ASSERT_TRUE(ring_allows_input());  // everyone draws
    painter paint{p};
    paint.mouse_stroke(20, 30, 150, 60);
    paint.mouse_stroke(40, 100, 170, 20);
    do_menu_command(pack_menu_choice(32, 3), 0);
    for (const char* c = done_line; *c; ++c) ring_type_char(uint8_t(*c), 0);
    ring_end_line();
    do_menu_command(pack_menu_choice(32, 3), 0);
    write_bytes(dir + "/b.canvas", paint.canvas());
    EXPECT_TRUE(turn_until([&] { return fs::exists(dir + "/a.done"); }, 120));
    std::ofstream(dir + "/b.done") << 1;
}

pid_t start_site(const char* test, const std::string& dir, const std::string& join_port) {
    pid_t child = fork();
    if (child == 0) {
        setenv("TESSARO_RING_SITE_DIR", dir.c_str(), 1);
        if (!join_port.empty()) setenv("TESSARO_RING_JOIN_PORT", join_port.c_str(), 1);
        const std::string filter = std::string("--gtest_filter=network_site_child.") + test;
        execl("/proc/self/exe", "test_network", filter.c_str(), nullptr);
        _exit(127);
    }
    return child;
}

// Waits for a child up to `seconds`, then kills it; its exit status, or -1.
int finish(pid_t child, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// Starts site A with `test` and waits up to 30 seconds for the port it writes once it hosts;
// *port stays 0 (and A is ended) when it did not.
pid_t start_host(const char* test, const test_support::TempDir& dir, uint16_t* port) {
    const pid_t a = start_site(test, dir.path().string(), "");
    for (int i = 0; a > 0 && i < 600 && !*port; ++i) {
        std::ifstream in(dir.file("port"));
        unsigned value = 0;
        if (in >> value) *port = uint16_t(value);
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (a > 0 && !*port) finish(a, 0);
    return a;
}

struct two_sites_case {
    const char* name;
    bool relay;
};

class network_two_sites : public ::testing::TestWithParam<two_sites_case> {};

TEST_P(network_two_sites, canvases_match_byte_for_byte) {
    test_support::TempDir dir;
    uint16_t port = 0;
    const pid_t a = start_host("host_paints", dir, &port);
    ASSERT_NE(port, 0) << "site A did not host";
    std::optional<ring_relay> relay;
    if (GetParam().relay) relay.emplace(udp_address{udp_loopback, port}, 11, relay_fates{});
    const uint16_t join = relay ? relay->near_port() : port;
    const pid_t b = start_site("join_follows", dir.path(), std::to_string(join));
    ASSERT_GT(b, 0);
    const int b_status = finish(b, 150);
    const int a_status = finish(a, 30);
    EXPECT_EQ(a_status, 0);
    EXPECT_EQ(b_status, 0);
    const std::vector<uint8_t> at_a = read_bytes(dir.file("a.canvas"));
    const std::vector<uint8_t> at_b = read_bytes(dir.file("b.canvas"));
    ASSERT_EQ(at_a.size(), size_t(200 * 120 * 4));
    // A painted: far from all one colour.
    size_t same = 0;
    for (size_t i = 0; i + 4 <= at_a.size(); i += 4) same += std::memcmp(at_a.data(), at_a.data() + i, 4) == 0;
    EXPECT_LT(same, size_t(200 * 120 - 500));
    size_t same_b = 0;
    for (size_t i = 0; i + 4 <= at_b.size(); i += 4) same_b += std::memcmp(at_a.data(), at_b.data() + i, 4) == 0;
    size_t differ = 0;
    for (size_t i = 0; i < std::min(at_a.size(), at_b.size()); i += 4) differ += std::memcmp(at_a.data() + i, at_b.data() + i, 4) != 0;
    EXPECT_TRUE(at_a == at_b) << "B's canvas differs from A's in " << differ << " pixels; B has " << same_b << " of A's first colour";
    if (relay) {
        EXPECT_GT(relay->garbage_sent() + relay->strangers_sent(), 0u);
    }
}

// A third process knows A's port but not the passphrase and sends joins and records, alone and
// then while B, which knows it, joins and paints: nothing of the stranger's reaches A's script
// or colour (A looks itself) or picture, and B's strokes reach A whole.
TEST(network_stranger, nothing_of_a_stranger_reaches_the_picture_or_the_script) {
    test_support::TempDir dir;
    uint16_t port = 0;
    const pid_t a = start_host("host_among_strangers", dir, &port);
    ASSERT_NE(port, 0) << "site A did not host";
    const pid_t stranger = start_site("stranger_sends", dir.path(), std::to_string(port));
    ASSERT_GT(stranger, 0);
    // B joins once A has looked at what the stranger's first seconds left, the stranger still
    // sending.
    for (int i = 0; i < 1200 && !std::filesystem::exists(dir.file("a.checked")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const pid_t b = start_site("painter_joins", dir.path(), std::to_string(port));
    ASSERT_GT(b, 0);
    const int stranger_status = finish(stranger, 120);
    const int b_status = finish(b, 150);
    const int a_status = finish(a, 30);
    EXPECT_EQ(stranger_status, 0);
    EXPECT_EQ(a_status, 0);
    EXPECT_EQ(b_status, 0);
    const std::vector<uint8_t> at_a = read_bytes(dir.file("a.canvas"));
    const std::vector<uint8_t> at_b = read_bytes(dir.file("b.canvas"));
    ASSERT_EQ(at_a.size(), size_t(200 * 120 * 4));
    EXPECT_TRUE(at_a == at_b);
    // White paper with B's two strokes: not inverted, and painted.
    size_t white = 0;
    for (size_t i = 0; i + 4 <= at_a.size(); i += 4) {
        uint32_t v;
        std::memcpy(&v, at_a.data() + i, 4);
        white += (v & 0xFFFFFF) == 0xFFFFFF;
    }
    EXPECT_GT(white, size_t(200 * 120 * 8 / 10));
    EXPECT_LT(white, size_t(200 * 120 - 100));
}

INSTANTIATE_TEST_SUITE_P(, network_two_sites,
                         ::testing::Values(two_sites_case{"straight", false}, two_sites_case{"lossy_relay", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
