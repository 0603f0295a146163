// Recording sessions into the paged library: the header records, the background recording's
// name, flags and expiry, the name dialog, and playing scripts of a paged library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "paged_fixture.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "support/paged_scripts.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/dialogs/dialogs.h"
#include "platform/testing/test_interface.h"
#include "platform/time/date_time.h"
#include "script/paged_session.h"
#include "script/playback.h"
#include "script/text_print.h"
#include "script/recording.h"
#include "script/recording_sessions.h"
#include "script/registry.h"
#include "script/script_file.h"
#include "script/script_setup.h"
#include "script/session.h"
#include "shell/prefs/preferences.h"
#include "ui/stand_in_log.h"

using paged_test::PagedFile;

namespace {

class PagedRecording : public PagedFile {
protected:
    void SetUp() override {
        PagedFile::SetUp();
        register_script_commands();
        recording().recording_suppressed = 0;
        reset_recording_sessions();
        reset_playback();
        ASSERT_TRUE(open_script_library(name, -1, true));
    }
    void TearDown() override {
        reset_playback();
        if (script_session* s = sessions().background_session) dispose_script_session(s);
        sessions().background_session = nullptr;
        PagedFile::TearDown();
    }
    script_file* library() { return paged_script_library(); }

    std::vector<uint16_t> record_ids(int16_t n) { return test_support::paged_record_ids(library(), n); }
    // A stored script of `age` seconds with the flags.
    int16_t old_script(uint32_t age, uint16_t flags) {
        int16_t n = write_script(library(), pattern(100));
        script_entry e;
        get_script_entry(library(), n, &e);
        uint32_t now = 0;
        GetDateTime(&now);
        e.created = now - age;
        e.flags = flags;
        put_script_entry(library(), n, e);
        return n;
    }
};

}  // namespace

TEST_F(PagedRecording, the_background_recording_starts_named_flagged_and_expires_old_ones) {
    prefs().session_keep_days = 1;
    int16_t stale = old_script(25 * 3600, script_flag_background);
    int16_t user = old_script(400 * 86400, 0);
    int16_t fresh = old_script(3600, script_flag_background);
    uint32_t created_user = get_script_time(library(), user);
    uint32_t created_stale = get_script_time(library(), stale);
    start_background_recording();
    script_session* b = sessions().background_session;
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->flags & session_background);
    // The stale one is gone, and the new recording took its slot.
    EXPECT_EQ(count_scripts(library()), 3);
    EXPECT_EQ(b->script_number, stale);
    EXPECT_NE(get_script_time(library(), stale), created_stale);
    EXPECT_EQ(get_script_time(library(), user), created_user);
    EXPECT_NE(get_script_time(library(), fresh), 0u);
    int16_t n = b->script_number;
    EXPECT_EQ(get_script_flags(library(), n), script_flag_background | script_flag_being_written);
    Str255 want, got;
    background_session_name(get_script_time(library(), n), want);
    get_script_name(library(), n, got);
    EXPECT_EQ(std::string(got + 1, got + 1 + got[0]), std::string(want + 1, want + 1 + want[0]));

    // What is recorded reaches it; quit ends it unasked and closes the library.
    uint8_t record[8] = {0};
    be::put16(record, 35);  // undo
    be::put32(record + 4, 8);
    record_bytes(record, 8, 0);
    EXPECT_TRUE(recording_sessions().write_point_due);
    background_idle();
    EXPECT_FALSE(recording_sessions().write_point_due);
    end_background_recording();
    EXPECT_EQ(script_files().list.next, &script_files().list);  // every script file closed

    script_file* f = open_script_file(name, -1, fsRdWrPerm);
    ASSERT_NE(f, nullptr);
    script_library().session_library = f;
    EXPECT_EQ(get_script_flags(f, n), script_flag_background);
    std::vector<uint16_t> ids = record_ids(n);
    // The header, the seed, the colours (no variant handler yet), the tool, the undo, the end.
    std::vector<uint16_t> head(ids.begin(), ids.begin() + std::min<size_t>(3, ids.size()));
    EXPECT_EQ(head, (std::vector<uint16_t>{132, 13, 11}));
    ASSERT_GE(ids.size(), 7u);
    EXPECT_EQ(ids[3], 105);
    // The brush snapshot of what is built (the variant once it has a handler; every brush
    // setting, as no variant library is open to compare with; the paper's settings, the
    // nozzle options, the tool), then the two colours.
    const command_slot* variant = command_slot_of(4);
    size_t at = 4;
    if (variant && variant->handler) {
        EXPECT_EQ(ids[at], 4);
        ++at;
    }
    while (at < ids.size() && (ids[at] == 5 || ids[at] == 6)) ++at;
    // The path library, then the settings that follow it.
    ASSERT_LT(at, ids.size());
    EXPECT_EQ(ids[at], 238);
    ++at;
    while (at < ids.size() && (ids[at] == 5 || ids[at] == 6)) ++at;
    ASSERT_LT(at + 3, ids.size());
    EXPECT_EQ(std::vector<uint16_t>(ids.begin() + long(at), ids.begin() + long(at) + 3), (std::vector<uint16_t>{42, 7, 7}));
    EXPECT_EQ(ids.back(), 12);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 7), 2);
    EXPECT_EQ(ids[ids.size() - 2], 35);
    forget_script_files();
}

TEST_F(PagedRecording, the_name_dialog_cancels_refuses_long_names_and_names) {
    const char* built = std::getenv("TESSARO_RESOURCE_DIR");
    int16_t app = OpenResFileAtPath(std::string(built ? built : TESSARO_BUILD_DIR) + "/TESSARO4.RSR", fsRdPerm);
    ASSERT_GT(app, 0);
    ASSERT_TRUE(ui_test::start(1024, 768));
    dialogs::set_modal_idle_limit(20);
    uint16_t before = count_scripts(library());
    // No answer: the dialog gives up as a Cancel, and nothing of the session is left.
    script_session* s = start_recording_session(true);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(end_recording_session(s));
    EXPECT_EQ(count_scripts(library()), before);

    // 32 characters are refused with message 335, and the dialog stays.
    alert_log_clear();
    s = start_recording_session(true);
    ui_test::type(std::string(32, 'x'));
    ui_test::special_key(host::kQtKeyReturn);
    EXPECT_FALSE(end_recording_session(s));
    bool refused = false;
    for (const alert_record& a : alert_log()) refused |= a.kind == alert_kind::message && a.number == 335;
    EXPECT_TRUE(refused);
    EXPECT_EQ(count_scripts(library()), before);

    // A name: stored under it with a thumbnail, its mark cleared.
    s = start_recording_session(true);
    ui_test::type("Sketch");
    ui_test::special_key(host::kQtKeyReturn);
    EXPECT_TRUE(end_recording_session(s));
    Str255 sketch;
    c_to_pstring("Sketch", sketch);
    int16_t n = find_script_by_name(library(), sketch);
    ASSERT_GE(n, 0);
    bool has_block = false;
    Str255 got;
    ASSERT_TRUE(get_script_info(library(), n, got, &has_block));
    EXPECT_TRUE(has_block);
    EXPECT_EQ(get_script_flags(library(), n), 0);

    // The same name again: alert 83 asks, and the answer Replace leaves one of the name.
    uint16_t stored = count_scripts(library());
    alert_log_clear();
    s = start_recording_session(true);
    int16_t second = s->script_number;
    ui_test::type("Sketch");
    ui_test::special_key(host::kQtKeyReturn);
    EXPECT_TRUE(end_recording_session(s));
    bool asked = false;
    for (const alert_record& a : alert_log()) asked |= a.number == 83;
    EXPECT_TRUE(asked);
    EXPECT_EQ(count_scripts(library()), stored);
    EXPECT_EQ(find_script_by_name(library(), sketch), second);
    dialogs::set_modal_idle_limit(0);
    ui_test::stop();
    CloseResFile(app);
}

TEST_F(PagedRecording, a_paged_library_of_one_script_plays_at_once_and_nests_by_name) {
    // "Inner" paints nothing but is found by name from "Outer".
    int16_t inner = write_script(library(), {0, 132, 0, 0, 0, 0, 0, 8});
    Str255 pname;
    c_to_pstring("Inner", pname);
    set_script_name(library(), inner, pname);
    write_script_file_header(library());
    play_opened_script_file();
    EXPECT_NE(playback().list, nullptr);  // one script: played without the dialog
    reset_playback();

    std::vector<uint8_t> outer = {0, 47, 0, 0, 0, 0, 0, 14, 5, 'I', 'n', 'n', 'e', 'r'};
    int16_t o = write_script(library(), outer);
    ASSERT_TRUE(start_playback(o, playback_from_library));
    for (int i = 0; i < 10 && playback().list; ++i) {
        if (!play_next_token(playback().list, 1)) stop_playback(1);
        if (playback().list && playback().list->next) break;  // nested
    }
    ASSERT_NE(playback().list, nullptr);
    EXPECT_NE(playback().list->next, nullptr);
    reset_playback();

    // With two scripts the scripts dialog chooses; unanswered, it chooses none and nothing plays.
    play_opened_script_file();
    EXPECT_EQ(playback().list, nullptr);
}

namespace {

// A paged library in the script harness, which has a picture to draw thumbnails from.
class paged_playback : public script_test::ScriptHarness {};

}  // namespace

TEST_F(paged_playback, a_played_script_with_a_blank_thumbnail_takes_the_picture) {
    SetProgramFolders(dir.file("home"), dir.file("app"), dir.file("cache"));
    Str255 name;
    c_to_pstring("Paged.ssd", name);
    ASSERT_TRUE(open_script_library(name, -1, true));
    script_file* f = paged_script_library();
    ASSERT_NE(f, nullptr);
    script_session* s = new_script_session(session_kind_paged, 1);
    ASSERT_NE(s, nullptr);
    const uint8_t marker[8] = {0, 132, 0, 0, 0, 0, 0, 8};
    session_write_raw(s, marker, 8, false, 0);
    session_finish(s);
    int16_t n = s->script_number;
    store_blank_thumbnail(s, nullptr);
    dispose_script_session(s);

    // Red on the left half of a 64 by 32 picture.
    picture* p = make_picture(32, 64);
    std::vector<uint32_t> row(64, 0xFFFFFF);
    std::fill(row.begin(), row.begin() + 32, 0xFF0000);
    for (int16_t y = 0; y < 32; ++y) write_tile_row(&p->canvas, y, 0, 64, row.data());
    EXPECT_GE(play_stored(n), 1);
    Handle block = NewHandle(Size(script_block_size));
    ASSERT_TRUE(read_script_block(f, n, block));
    const auto* b = reinterpret_cast<const script_picture_block*>(*block);
    // The picture's 32 rows are centred: rows 16 to 47.
    EXPECT_EQ(b->pixels[16 * 64], 0xFF0000u);
    EXPECT_EQ(b->pixels[16 * 64 + 63], 0xFFFFFFu);
    EXPECT_EQ(b->pixels[0], 0xFFFFFFFFu);  // above the picture
    EXPECT_EQ(b->pixels[50 * 64], 0xFFFFFFFFu);
    DisposeHandle(block);
    reset_playback();
    close_all_script_files();
    reset_script_library();
    ForgetProgramFolders();
}

TEST_F(PagedRecording, a_paged_script_prints_as_text) {
    int16_t n = write_script(library(), {0, 132, 0, 0, 0, 0, 0, 8, 0, 105, 0, 0, 0, 0, 0, 12, 0, 0, 0, 42});
    std::string text;
    EXPECT_TRUE(convert_script_to_text(n, 1, text));
    EXPECT_EQ(text, "is_tessaro_3\nstart_random 42\n");
}
