// The background recording of a working session, from start-up to quit: what a user does is
// in the library afterwards and plays again to the same canvas; a session killed in the
// middle of a stroke keeps every stroke it finished.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "brush/stroke/stroke_engine.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "platform/core/bytes.h"
#include "platform/events/events.h"
#include "platform/draw/ports.h"
#include "platform/windows/windows.h"
#include "script/paged_session.h"
#include "script/recording_sessions.h"
#include "script/script_file.h"
#include "script/session.h"
#include "shell/startup/quit.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "startup_fixture.h"
#include "startup_painter.h"
#include "support/paged_scripts.h"

namespace {

using namespace startup_test;

// What the event loop's idle does for the recording.
void idle_pass() { background_idle(); }

using test_support::paged_record_ids;

// Plays a stored script to its end as the event loop would: the canvas of its document as the
// last record before the quit's close left it.
std::vector<uint32_t> play_to_end(int16_t n) {
    if (!start_playback(n, playback_from_library)) return {};
    std::vector<uint32_t> last;
    for (int i = 0; i < 100000 && playback().list; ++i) {
        if (!play_next_token(playback().list, 1)) stop_playback(1);
        if (current_picture) last = painter{current_picture}.canvas();
    }
    return last;
}

// The one stored session with the background flag, other than the running recording.
int16_t earlier_background_session(script_file* f) {
    int16_t running = sessions().background_session ? sessions().background_session->script_number : -1;
    for (int16_t n = 0; n < int(script_count(f)); ++n)
        if (n != running && get_script_time(f, n) && (get_script_flags(f, n) & script_flag_background)) return n;
    return -1;
}

class shell_background_recording : public startup_fixture {};

}  // namespace

TEST_F(shell_background_recording, a_working_session_is_in_the_library_and_plays_to_the_same_canvas) {
    ASSERT_TRUE(start_program());
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    painter paint{p};
    paint.mouse_stroke(20, 30, 150, 60);
    idle_pass();
    paint.tablet_stroke(40, 90, 170, 20);
    idle_pass();
    std::vector<uint32_t> painted = paint.canvas();
    size_t paper = size_t(std::count(painted.begin(), painted.end(), painted[0]));
    ASSERT_LT(paper, painted.size() - 200);  // both strokes painted
    ASSERT_TRUE(do_quit());

    reset_all();
    SetProgramFolders(dir.file("home"), app(), dir.file("cache"));
    ASSERT_TRUE(start_program());
    script_file* f = paged_script_library();
    ASSERT_NE(f, nullptr);
    int16_t n = earlier_background_session(f);
    ASSERT_GE(n, 0);
    EXPECT_EQ(get_script_flags(f, n), script_flag_background);
    std::vector<uint16_t> ids = paged_record_ids(f, n);
    ASSERT_GE(ids.size(), 8u);
    EXPECT_EQ(std::vector<uint16_t>(ids.begin(), ids.begin() + 4), (std::vector<uint16_t>{132, 13, 11, 105}));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 4), 1);  // the brush snapshot: the variant
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 7), 2);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), 2);  // two strokes
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 3), 2);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 57), 1);  // the quit closes the document
    EXPECT_EQ(ids.back(), 12);
    std::vector<uint32_t> replayed = play_to_end(n);
    EXPECT_TRUE(replayed == painted);
}

// The child of the kill test: paints three strokes, saves its canvas, and is killed in the
// middle of a fourth. Runs only when the parent starts it.
TEST(shell_background_recording_child, paints_until_killed) {
    const char* root = std::getenv("TESSARO_KILL_TEST_DIR");
    if (!root) GTEST_SKIP() << "started by the kill test only";
    std::string dir = root;
    SetProgramFolders(dir + "/home", dir + "/app", dir + "/cache");
    ASSERT_TRUE(ui_test::start(1024, 768));
    ASSERT_TRUE(open_application_resources() && init_toolbox() && init_application());
    picture* p = file_new();
    ASSERT_NE(p, nullptr);
    painter paint{p};
    paint.mouse_stroke(20, 30, 150, 60);
    idle_pass();
    paint.mouse_stroke(30, 100, 180, 10);
    idle_pass();
    paint.tablet_stroke(40, 90, 170, 20);
    idle_pass();
    {
        std::vector<uint32_t> c = paint.canvas();
        std::ofstream out(dir + "/canvas.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(c.data()), std::streamsize(c.size() * 4));
    }
    std::ofstream(dir + "/ready") << "ready";
    ui_test::press(paint.global_of(10, 10));
    paint.deliver(mDownMask);
    for (int i = 0;; ++i) {
        ui_test::move(paint.global_of(10 + i % 180, 10 + (i / 7) % 100));
        paint.idle();
        idle_pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(shell_background_recording, a_session_killed_mid_stroke_plays_its_finished_strokes) {
    // The child starts on this test's folders.
    fs::create_directories(dir.file("home"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("TESSARO_KILL_TEST_DIR", dir.path().c_str(), 1);
        execl("/proc/self/exe", "test_shell", "--gtest_filter=shell_background_recording_child.*", nullptr);
        _exit(127);
    }
    bool ready = false;
    for (int i = 0; i < 1200 && !ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ready = fs::exists(dir.file("ready"));
        int status = 0;
        if (!ready && waitpid(child, &status, WNOHANG) == child) break;
    }
    if (ready) std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well into the fourth
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ready) << "the child did not paint its strokes";
    std::vector<uint32_t> saved;
    {
        std::ifstream in(dir.file("canvas.bin"), std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        saved.resize(bytes.size() / 4);
        std::memcpy(saved.data(), bytes.data(), saved.size() * 4);
    }

    ASSERT_TRUE(start_program());
    script_file* f = paged_script_library();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->recovered, 1u);
    int16_t n = earlier_background_session(f);
    ASSERT_GE(n, 0);
    EXPECT_EQ(get_script_flags(f, n), script_flag_background);  // the mark is cleared
    std::vector<uint16_t> ids = paged_record_ids(f, n);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 1), 3);  // three strokes, the fourth not
    EXPECT_TRUE(play_to_end(n) == saved);
}

TEST_F(shell_background_recording, a_library_that_does_not_open_is_set_aside_and_made_new) {
    // An older library of the same name, a resource file: not a paged script file.
    ASSERT_TRUE(open_application_resources());
    ASSERT_GT(seed_program_folder(), 0);
    ResetResourceManager();
    {
        std::ofstream out(home_file("Tessaro Scripts"), std::ios::binary | std::ios::trunc);
        out << std::string(70000, 'x');
    }
    ASSERT_TRUE(start_program());
    EXPECT_TRUE(fs::exists(home_file("Tessaro Scripts (damaged 1)")));
    EXPECT_EQ(fs::file_size(home_file("Tessaro Scripts (damaged 1)")), 70000u);
    bool told = false;
    for (const alert_record& a : alert_log()) told |= a.kind == alert_kind::message && a.number == 174;
    EXPECT_TRUE(told);
    EXPECT_NE(paged_script_library(), nullptr);
}

TEST_F(shell_background_recording, a_script_file_of_one_script_opened_as_a_document_plays_at_once) {
    ASSERT_TRUE(start_program());
    script_file* startup_library = paged_script_library();
    Str255 name;
    c_to_pstring("Demo.ssd", name);
    ASSERT_EQ(create_script_file(name, -1), noErr);
    {
        script_file* f = open_script_file(name, -1, fsRdWrPerm);
        ASSERT_NE(f, nullptr);
        int16_t n = new_script_slot(f);
        ASSERT_GE(n, 0);
        ASSERT_TRUE(close_script_file(f));
    }
    uint8_t flag = 1;
    open_startup_document(name, -1, 0, &flag);
    EXPECT_NE(paged_script_library(), startup_library);
    ASSERT_NE(playback().list, nullptr);  // played without the scripts dialog
    stop_playback(1);
    // The background recording goes on into the start-up library.
    ASSERT_NE(sessions().background_session, nullptr);
    EXPECT_EQ(sessions().background_session->paged_file, startup_library);
}
