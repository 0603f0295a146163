// Movies: the frame stack file, its formats, moving between frames and the writes that fail.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "brush/pen_fixture.h"
#include "brush/stores/clone_source.h"
#include "brush/stroke/collected_stroke.h"
#include "script/script_setup.h"
#include "document/files/file_block.h"
#include "document/formats/avi_file.h"
#include "document/movie/frame_runs.h"
#include "document/movie/frame_stack.h"
#include "document/movie/frame_stack_player.h"
#include "ui/dialog_drawing.h"
#include "shell/startup/event_loop.h"
#include "platform/testing/test_interface.h"
#include "document/movie/frame_stack_palette.h"
#include "document_files_fixture.h"
#include "picture/display/document_pictures.h"
#include "picture/display/draw_picture.h"
#include "picture/tiles/undo_records.h"
#include "platform/events/events.h"
#include "platform/qt/qt_host.h"
#include "document/movie/movie_menu.h"
#include "document/movie/numbered_series.h"
#include "shell/commands/key_commands.h"
#include "shell/commands/menu_dispatch.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

class movie_test : public document_files_fixture {
protected:
    void SetUp() override {
        document_files_fixture::SetUp();
        init_frame_stacks();
        reset_frame_stack_player();
    }
    void TearDown() override {
        while (current_picture) {
            current_picture->modified = 0;
            if (!close_document_window()) break;
        }
        files_test::set_volume_free_bytes(kHomeVRefNum, -1);
        document_files_fixture::TearDown();
    }
    // Answers the save dialog with `name` and the options dialog with its defaults (or the
    // format given: the radio button is chosen by a click on it).
    void answer_new_movie(const std::string& name) {
        ui_test::answer_file_dialog(home() + "/" + name);
        ui_test::special_key(host::kQtKeyReturn);
    }
    // A movie of `frames` frames 6 high and 8 wide on a red paper.
    frame_stack* new_movie(const std::string& name, int16_t frames) {
        answer_new_movie(name);
        if (!new_frame_stack(8, 6, 72.0, 1, 1, 1, 0x00FF0000, frames)) return nullptr;
        return frame_stack_of(current_picture);
    }
    static void paint(picture* p, uint32_t colour) {
        std::vector<uint32_t> row(size_t(p->width), colour);
        for (int16_t y = 0; y < p->height; ++y) write_tile_row(&p->canvas, y, 0, p->width, row.data());
        p->modified = 1;
    }
    // A little-endian (or big-endian) frame stack file written by hand.
    std::string put_stack(const std::string& name, uint32_t count, uint16_t h, uint16_t w, uint16_t order,
                          uint16_t format, uint32_t offset, uint32_t size, const std::vector<uint8_t>& frames) {
        std::vector<uint8_t> b(20);
        const bool big = order == 0;
        auto p16 = [&](size_t at, uint16_t v) {
            b[at + (big ? 1 : 0)] = uint8_t(v);
            b[at + (big ? 0 : 1)] = uint8_t(v >> 8);
        };
        auto p32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + size_t(big ? 3 - i : i)] = uint8_t(v >> (8 * i));
        };
        p32(0, count);
        p16(4, h);
        p16(6, w);
        p16(8, order);
        p16(10, format);
        p32(12, offset);
        p32(16, size);
        b.resize(offset, 0);
        b.insert(b.end(), frames.begin(), frames.end());
        riff_test::write_file(home() + "/" + name, b);
        return home() + "/" + name;
    }
    static void replace_field(const char* text) {
        for (int i = 0; i < 8; ++i) ui_test::special_key(host::kQtKeyBackspace);
        ui_test::type(text);
    }
    static bool item_enabled(MenuHandle m, int16_t item) { return m && ((*m)->enableFlags >> item) & 1; }
    static unsigned char* pname(const std::string& s, Str255 out) {
        out[0] = uint8_t(s.size());
        std::memcpy(out + 1, s.data(), s.size());
        return out;
    }
};

TEST_F(movie_test, formats_pack_and_unpack_as_stored) {
    struct {
        uint16_t format;
        uint32_t pixel, stored, back;
    } cases[] = {
        {1, 0x12345678u, 0x12345678u, 0x12345678u},
        {2, 0xFFFFFFFFu, 0xFFFFu, 0xFFFFFFFFu},              // 31 reads (31 x 33) >> 2 = 255
        {2, 0x7F084010u, 2u | (8u << 5) | (1u << 10), 0x00084210u},  // top bit of the fourth byte clear
        {3, 0xFF000000u, 255, 0xFF000000u},                   // black is 255, not 215
        {3, 0x00FFFFFFu, 0, 0xFFFFFFFFu},
        {3, 0x00FF0000u, 0 * 36 + 5 * 6 + 5, 0xFFFF0000u},
        {4, 0xFF102030u, (0x10 + 0x20 + 0x30 + 1) / 3, 0x00202020u},  // the fourth byte reads 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(pack_frame_pixel(c.format, c.pixel), c.stored);
        EXPECT_EQ(unpack_frame_pixel(c.format, c.stored), c.back);
    }
}

TEST_F(movie_test, a_new_movie_has_exactly_its_frames_of_paper_and_shows_frame_0) {
    frame_stack* s = new_movie("Walk.frm", 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(s->header.frame_count, 3u);
    auto b = file_bytes(home() + "/Walk.frm");
    ASSERT_EQ(b.size(), 20u + 3u * 8u * 6u * 4u);
    EXPECT_EQ(le32(b, 0), 3u);
    EXPECT_EQ(le16(b, 4), 6);
    EXPECT_EQ(le16(b, 6), 8);
    EXPECT_EQ(le16(b, 8), 0xFFFF);
    EXPECT_EQ(le16(b, 10), 1);
    EXPECT_EQ(le32(b, 12), 20u);
    EXPECT_EQ(le32(b, 16), 8u * 6u * 4u);
    for (size_t at = 20; at < b.size(); at += 4) ASSERT_EQ(le32(b, at), 0xFFFF0000u) << at;
    // Nothing is left beside the name, and the title names the frame.
    EXPECT_FALSE(std::filesystem::exists(home() + "/Walk.frm~"));
    EXPECT_EQ(title_of(current_picture->port), "Walk.frm (frame 1 of 3)");
}

TEST_F(movie_test, no_room_gives_alert_353_with_the_frames_that_fit_and_creates_nothing) {
    // The volume's free space in its allocation blocks: none left.
    files_test::set_volume_free_bytes(kHomeVRefNum, 0);
    answer_new_movie("Full.frm");
    EXPECT_FALSE(new_frame_stack(100, 100, 72.0, 1, 1, 1, 0x00FF0000, 5));
    EXPECT_EQ(last_alert(), 353);
    EXPECT_NE(alert_log().back().text.find("only 0 frames"), std::string::npos) << alert_log().back().text;
    EXPECT_FALSE(std::filesystem::exists(home() + "/Full.frm"));
    EXPECT_EQ(current_picture, nullptr);
}

TEST_F(movie_test, a_failed_write_while_making_keeps_the_old_movie_whole) {
    ASSERT_NE(new_movie("Keep.frm", 2), nullptr);
    current_picture->modified = 0;
    ASSERT_TRUE(close_document_window());
    auto before = file_bytes(home() + "/Keep.frm");
    files_test::fail_next_writes(1, 7);
    EXPECT_EQ(new_movie("Keep.frm", 4), nullptr);
    EXPECT_EQ(last_alert(), 20);
    EXPECT_EQ(file_bytes(home() + "/Keep.frm"), before);
    EXPECT_FALSE(std::filesystem::exists(home() + "/Keep.frm~"));
}

TEST_F(movie_test, moving_stores_changed_frames_and_grows_past_the_end_only_on_moving_on) {
    frame_stack* s = new_movie("Move.frm", 2);
    ASSERT_NE(s, nullptr);
    picture* p = current_picture;
    paint(p, 0xFF0000FFu);
    frame_stack_next_frame(1);
    EXPECT_EQ(s->current, 1);
    EXPECT_EQ(canvas_of(p)[0], 0xFFFF0000u);  // frame 1 is paper
    // Previous at frame 0 does nothing; next at the last frame shows the frame past the end.
    frame_stack_first_frame();
    EXPECT_EQ(canvas_of(p)[0], 0xFF0000FFu);
    frame_stack_previous_frame();
    EXPECT_EQ(s->current, 0);
    frame_stack_last_frame();
    frame_stack_next_frame(0);
    EXPECT_EQ(s->current, 2);
    EXPECT_EQ(s->header.frame_count, 2u);
    EXPECT_EQ(title_of(p->port), "Move.frm (frame 3 of 3)");
    EXPECT_EQ(canvas_of(p)[0], 0xFFFF0000u);  // a copy of the frame before
    frame_stack_previous_frame();
    EXPECT_EQ(s->header.frame_count, 3u);
    EXPECT_EQ(file_bytes(home() + "/Move.frm").size(), 20u + 3u * 192u);
    // With blank new frames checked the new frame starts as the paper.
    frame_stack_first_frame();
    frame_stack_last_frame();
    s->blank_new_frames = 0;
    frame_stack_next_frame(1);
    EXPECT_EQ(canvas_of(p)[0], 0xFFFF0000u);
    paint(p, 0xFF00FF00u);
    frame_stack_previous_frame();
    s->blank_new_frames = 1;
    frame_stack_last_frame();
    frame_stack_next_frame(1);
    EXPECT_EQ(canvas_of(p)[0], 0xFFFF0000u);  // paper, not the green frame before
}

TEST_F(movie_test, an_unchanged_frame_is_not_rewritten_and_a_move_empties_undo) {
    frame_stack* s = new_movie("Still.frm", 3);
    ASSERT_NE(s, nullptr);
    const int64_t writes = files_test::writes_made();
    frame_stack_next_frame(1);
    frame_stack_next_frame(1);
    frame_stack_first_frame();
    EXPECT_EQ(files_test::writes_made(), writes);
    // A failed write gives alert 20, stores nothing and stays on the frame.
    paint(current_picture, 0xFF123456u);
    files_test::fail_next_writes(1, 3);
    frame_stack_next_frame(1);
    EXPECT_EQ(last_alert(), 20);
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(canvas_of(current_picture)[0], 0xFF123456u);
    EXPECT_TRUE(list_is_empty(&current_picture->undo_list));
}

// Headers that cannot describe the file are refused as a damaged file: sizes that do not
// match, frames before the header, an unknown format, more frames than the file holds, and a
// frame larger than one block of memory (a sparse file that does hold it).
TEST_F(movie_test, bad_headers_are_refused_as_damaged_files) {
    struct {
        const char* name;
        uint32_t count;
        uint16_t side, format;
        uint32_t offset, size;
    } cases[] = {
        {"size.frm", 1, 2, 1, 20, 4 * 2 * 2 + 1},
        {"zero.frm", 1, 2, 1, 20, 0},
        {"offset.frm", 1, 2, 1, 12, 16},
        {"format.frm", 1, 2, 5, 20, 16},
        {"short.frm", 2, 2, 1, 20, 16},
        {"huge.frm", 1, 32767, 1, 20, 4u * 32767 * 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        alert_log_clear();
        const std::string path = put_stack(c.name, c.count, c.side, c.side, 0xFFFF, c.format, c.offset, c.size,
                                           std::vector<uint8_t>(16, 0));
        if (c.size > 16 && c.side > 2) std::filesystem::resize_file(path, c.offset + uint64_t(c.count) * c.size);
        Str255 n;
        EXPECT_EQ(open_frame_stack(pname(c.name, n), kHomeVRefNum, false, 2, 1), nullptr);
        EXPECT_EQ(last_alert(), 17);
    }
}

// A sparse movie of 16,400 frames of 256 x 256 runs past 2 GB and 4 GB: opened by File > Open,
// each far frame shows its own pixels, and a changed far frame is written at its own place,
// leaving the early frame that offsets cut to 32 bits would reach as it was.
TEST_F(movie_test, frames_past_4_gb_are_read_and_written_at_their_own_offsets) {
    constexpr uint32_t count = 16400, side = 256, size = 4 * side * side;
    const std::string path = put_stack("Long.frm", count, side, side, 0xFFFF, 1, 20, size, {});
    std::filesystem::resize_file(path, 20 + uint64_t(count) * size);
    auto at = [&](uint32_t frame) { return std::streamoff(20 + uint64_t(frame) * size); };
    const struct {
        uint32_t frame, colour;
    } marked[] = {{0, 0x00102030}, {15, 0x00405060}, {8195, 0x00708090}, {16399, 0x00A0B0C0}};
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        for (const auto& m : marked) {
            std::vector<uint8_t> frame(size);
            for (uint32_t i = 0; i < size; i += 4)
                for (int b = 0; b < 4; ++b) frame[i + size_t(b)] = uint8_t(m.colour >> (8 * b));
            f.seekp(at(m.frame));
            f.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(size));
        }
    }
    ui_test::answer_file_dialog(path);
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(186, 2), 0);
    frame_stack* s = frame_stack_of(current_picture);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->header.frame_count, count);
    for (const auto& m : marked) {
        ASSERT_TRUE(frame_stack_move_to(int32_t(m.frame), false));
        const std::vector<uint32_t> shown = canvas_of(current_picture);
        EXPECT_EQ(std::count(shown.begin(), shown.end(), m.colour), long(shown.size())) << m.frame;
    }
    alert_log_clear();
    paint(current_picture, 0x00ABCDEF);  // frame 16399, the last
    ASSERT_TRUE(frame_stack_move_to(0, false));
    EXPECT_TRUE(alert_log().empty());
    std::ifstream in(path, std::ios::binary);
    uint8_t last[4] = {}, early[4] = {};
    in.seekg(at(16399));
    in.read(reinterpret_cast<char*>(last), 4);
    in.seekg(at(15));
    in.read(reinterpret_cast<char*>(early), 4);
    EXPECT_EQ(last[0] | last[1] << 8 | last[2] << 16, 0xABCDEF);
    EXPECT_EQ(early[0] | early[1] << 8 | early[2] << 16, 0x405060);
}

// A frame that cannot be read (the file cut short by another program) is said to be damaged
// and shows white, never the pixels of the frame shown before it.
TEST_F(movie_test, a_frame_that_cannot_be_read_shows_white_with_alert_17) {
    std::vector<uint8_t> frames;
    for (uint8_t c : {0x11, 0x22, 0x33}) frames.insert(frames.end(), 16, c);
    const std::string path = put_stack("Cut.frm", 3, 2, 2, 0xFFFF, 1, 20, 16, frames);
    ui_test::answer_file_dialog(path);
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(186, 2), 0);
    frame_stack* s = frame_stack_of(current_picture);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(frame_stack_move_to(1, false));
    EXPECT_EQ(canvas_of(current_picture)[0], 0x22222222u);
    std::filesystem::resize_file(path, 20 + 2 * 16);
    alert_log_clear();
    ASSERT_TRUE(frame_stack_move_to(2, false));
    EXPECT_EQ(last_alert(), 17);
    EXPECT_EQ(canvas_of(current_picture), std::vector<uint32_t>(4, 0xFFFFFFFFu));
    EXPECT_EQ(current_picture->modified, 0);
}

// Revert on a movie reads the current frame again: enabled once the frame is changed, it
// shows the stored pixels and leaves nothing to undo.
TEST_F(movie_test, revert_reads_the_current_frame_again) {
    frame_stack* s = new_movie("Back.frm", 2);
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(frame_stack_move_to(1, false));
    adjust_menus();
    EXPECT_FALSE(menus::item_enabled(186, 11));
    const std::vector<uint32_t> stored = canvas_of(current_picture);
    Rect r{0, 0, 2, 2};
    ASSERT_TRUE(begin_canvas_undo_rect(current_picture, &r, 1));
    paint(current_picture, 0x0000FF00);
    adjust_menus();
    EXPECT_TRUE(menus::item_enabled(186, 11));
    ui_test::answer_alert(1);
    do_menu_command(pack_menu_choice(186, 11), 0);
    EXPECT_EQ(canvas_of(current_picture), stored);
    EXPECT_EQ(current_picture->modified, 0);
    EXPECT_TRUE(list_is_empty(&current_picture->undo_list));
    EXPECT_EQ(s->current, 1);
    EXPECT_FALSE(menus::item_enabled(186, 11));
}

TEST_F(movie_test, a_big_endian_file_reads_and_writes_swapped) {
    // One 1 x 2 frame of format 2: red and blue with the top bit set.
    put_stack("Big.frm", 1, 1, 2, 0, 2, 20, 4, {0xFC, 0x00, 0x80, 0x1F});
    Str255 n;
    frame_stack* s = open_frame_stack(pname("Big.frm", n), kHomeVRefNum, false, 2, 1);
    ASSERT_NE(s, nullptr);
    picture* p = new_picture(1, 2);
    ASSERT_TRUE(frame_stack_read_frame(s, 0, p));
    EXPECT_EQ(canvas_of(p), (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
    paint(p, 0x0000FF00u);
    ASSERT_TRUE(frame_stack_write_frame(s, 0, p));
    dispose_frame_stack(s);
    s->~frame_stack();
    DisposePtr(reinterpret_cast<Ptr>(s));
    release_picture(p);
    auto b = file_bytes(home() + "/Big.frm");
    ASSERT_EQ(b.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.end()), (std::vector<uint8_t>{0x03, 0xE0, 0x03, 0xE0}));
}

TEST_F(movie_test, play_starts_at_frame_0_and_command_period_returns_comma_stays) {
    frame_stack* s = new_movie("Play.frm", 3);
    ASSERT_NE(s, nullptr);
    frame_stack_next_frame(1);
    struct {
        char key;
        int16_t after;
    } cases[] = {{'.', 1}, {',', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EventRecord e{};
        e.what = keyDown;
        e.message = uint32_t(uint8_t(c.key));
        e.modifiers = cmdKey;
        events::post(e);
        play_frame_stack();
        EXPECT_EQ(frame_stack_player().frames_shown, 1);  // frame 0 first
        EXPECT_EQ(s->current, c.after);
        frame_stack_move_to(1, false);
    }
    // It loops: frames 0, 1, 2, 0, 1 until stopped.
    frame_stack_player().max_frames = 5;
    play_frame_stack();
    EXPECT_EQ(s->current, 1);
    // Minimised, or with another program made active, it stops after the first frame and goes
    // back; active again, it plays on.
    for (const bool minimised : {true, false}) {
        SCOPED_TRACE(minimised);
        if (minimised)
            host::set_main_window_minimised(true);
        else
            ui_test::set_application_active(false);
        play_frame_stack();
        host::set_main_window_minimised(false);
        ui_test::set_application_active(true);
        EXPECT_EQ(frame_stack_player().frames_shown, 1);
        EXPECT_EQ(s->current, 1);
    }
    frame_stack_player().max_frames = 4;
    play_frame_stack();
    EXPECT_EQ(frame_stack_player().frames_shown, 4);
    EXPECT_EQ(s->current, 0);
}

TEST_F(movie_test, the_keys_step_and_play_the_movie) {
    frame_stack* s = new_movie("Keys.frm", 3);
    ASSERT_NE(s, nullptr);
    auto press = [](uint8_t ch, uint16_t modifiers = 0) {
        EventRecord e{};
        e.what = keyDown;
        e.message = ch;
        e.modifiers = modifiers;
        handle_key_down(&e);
    };
    struct {
        uint8_t key;
        int16_t after;
    } steps[] = {{4, 2}, {12, 1}, {11, 2}, {11, 3}, {1, 0}, {12, 0}};  // end, page down, up, up, home
    for (const auto& c : steps) {
        press(c.key);
        EXPECT_EQ(s->current, c.after) << int(c.key);
    }
    EXPECT_EQ(s->header.frame_count, 4u);  // the frame past the end was stored on moving on
    // Command-shift-P plays with the playing flag set around it; a Command-comma stops it.
    frame_stack_player().max_frames = 4;
    press('P', cmdKey | shiftKey);
    EXPECT_EQ(frame_stack_player().frames_shown, 4);
    EXPECT_EQ(frame_stack_player().playing, 0);
    EXPECT_EQ(s->current, 3);
}

TEST_F(movie_test, a_played_new_3_makes_the_same_movie) {
    register_script_commands();
    answer_new_movie("Played.frm");
    play_text("new_3 \"M\" width 8 height 6 resolution   72.00000 width_unit 1 height_unit 1 resolution_unit 1 "
              "paper_color red 255 green 0 blue 0 movie 1 frames 3\n");
    frame_stack* s = frame_stack_of(current_picture);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header.frame_count, 3u);
    EXPECT_EQ(file_bytes(home() + "/Played.frm").size(), 20u + 3u * 192u);
}

TEST_F(movie_test, the_movie_menu_is_enabled_with_a_current_movie_and_item_10_after_a_stroke) {
    InsertMenu(GetMenu(178), -1);
    adjust_menus();
    MenuHandle m = GetMHandle(184);
    ASSERT_NE(m, nullptr);
    for (int16_t item : {1, 2, 3, 4, 6, 7, 9, 11, 12}) EXPECT_FALSE(item_enabled(m, item)) << item;
    ASSERT_NE(new_movie("Menu.frm", 2), nullptr);
    adjust_menus();
    for (int16_t item : {1, 2, 3, 4, 6, 7, 9, 11, 12}) EXPECT_TRUE(item_enabled(m, item)) << item;
    EXPECT_FALSE(item_enabled(m, 10));
    EXPECT_TRUE(item_enabled(GetMHandle(178), 5));
}

// A recorded stroke spread over the frames: windows that overlap by about a seventh of an
// advance with a share of a quarter, the last ending at the last point.
TEST_F(movie_test, a_stroke_of_100_points_over_10_frames_replays_overlapping_windows) {
    struct row {
        int32_t frame, frames, points, first, end;
    } rows[] = {
        {0, 10, 100, 0, 11}, {1, 10, 100, 8, 21}, {9, 10, 100, 87, 100}, {0, 1, 5, 0, 5}, {0, 3, 0, 0, 0},
    };
    for (const row& r : rows) {
        const stroke_window w = stroke_window_of(r.frame, r.frames, r.points, 0x4000);
        EXPECT_EQ(w.first, r.first) << r.frame << " of " << r.frames;
        EXPECT_EQ(w.end, r.end) << r.frame << " of " << r.frames;
    }
    // Every point is laid at least once.
    int32_t reached = 0;
    for (int32_t f = 0; f < 10; ++f) {
        const stroke_window w = stroke_window_of(f, 10, 100, 0x4000);
        EXPECT_LE(w.first, reached) << f;
        reached = w.end;
    }
    EXPECT_EQ(reached, 100);
}

// Movie > Apply Brush Stroke to Frames: the recorded stroke of 8 points along row 3 over
// 3 frames lays points 0 to 1, 1 to 4 and 4 to 7, each frame stored, and the movie goes back
// to the frame that was current.
TEST_F(movie_test, the_recorded_stroke_is_spread_over_the_frames) {
    brush_test::reset_brush();
    brush_test::pixel_pen();
    current_colors().current_color = 0x0000FF;
    frame_stack* s = new_movie("Stroke.frm", 3);
    ASSERT_NE(s, nullptr);
    frame_stack_next_frame(1);
    ASSERT_TRUE(alloc_script_work_buffer());
    clear_stroke_buffer();
    for (int x = 0; x < 8; ++x) {
        stroke_point pt{};
        pt.x = Fixed(x << 16);
        pt.y = Fixed(3 << 16);
        pt.pressure = 0x10000;
        pt.time = uint32_t(x);
        append_stroke_buffer(pt);
    }
    center_stroke_buffer();
    ASSERT_EQ(collected_stroke().count, 8);
    adjust_menus();
    ASSERT_TRUE(item_enabled(GetMHandle(184), 10));
    do_menu_command((int32_t(184) << 16) | 10, 0);
    EXPECT_EQ(s->current, 1);
    auto pixel = [&](int32_t frame, int16_t x) {
        picture* p = current_picture;
        frame_stack_move_to(frame, false);
        uint32_t v = 0;
        read_tile_row(&p->canvas, 3, x, 1, &v);
        return v & 0xFFFFFF;
    };
    EXPECT_EQ(pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(pixel(0, 5), 0xFF0000u);
    EXPECT_EQ(pixel(1, 3), 0x0000FFu);
    EXPECT_EQ(pixel(1, 7), 0xFF0000u);
    EXPECT_EQ(pixel(2, 7), 0x0000FFu);
    EXPECT_EQ(pixel(2, 0), 0xFF0000u);
    brush_test::reset_brush();
    reset_collected_stroke();
}

// The frame stack palette by presses on its items: next steps, a thumbnail moves the current
// slot to the frame it shows, the marker follows it.
TEST_F(movie_test, the_palette_steps_and_picks_frames_by_its_buttons_and_thumbnails) {
    frame_stack* s = new_movie("Palette.frm", 3);
    ASSERT_NE(s, nullptr);
    DialogPtr d = frame_stack_palette_dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s->visible, 2);
    auto item_rect = [d](int16_t item) {
        int16_t type = 0;
        Handle h = nullptr;
        Rect r{};
        GetDItem(d, item, &type, &h, &r);
        return r;
    };
    auto click = [d, &item_rect](int16_t item) {
        const Rect r = item_rect(item);
        SetPort(d);
        Point at{int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2)};
        LocalToGlobal(&at);
        ui_test::press(at);
        ui_test::release(at);
        EventRecord e{};
        ASSERT_TRUE(GetNextEvent(mDownMask, &e));
        handle_mouse_down(&e, true);
        GetNextEvent(mUpMask, &e);
    };
    auto numbers = [d]() {
        std::string out;
        for (int16_t item : {1, 2}) {
            Str255 t{};
            GetIText(dialog_item_handle(d, item), t);
            out += std::string(reinterpret_cast<const char*>(t + 1), t[0]) + ' ';
        }
        return out;
    };
    EXPECT_EQ(numbers(), "1 3 ");
    click(7);  // next
    EXPECT_EQ(s->current, 1);
    EXPECT_EQ(numbers(), "2 3 ");
    click(9);  // the thumbnail of slot 0 shows frame 0
    EXPECT_EQ(s->current, 0);
    EXPECT_EQ(s->current_slot, 0);
    // The marker under slot 0 is drawn, the one under slot 1 is not.
    const Rect m0 = item_rect(11), m1 = item_rect(14);
    const Point tip0{int16_t(m0.bottom - 1), int16_t((m0.left + m0.right) / 2)};
    const Point tip1{int16_t(m1.bottom - 1), int16_t((m1.left + m1.right) / 2)};
    EXPECT_EQ(ui_test::window_pixel(d, tip0) & 0xFFFFFF, 0xCC2222u);
    EXPECT_NE(ui_test::window_pixel(d, tip1) & 0xFFFFFF, 0xCC2222u);
    click(4);  // previous at frame 0 does nothing
    EXPECT_EQ(s->current, 0);
    click(8);  // last
    EXPECT_EQ(s->current, 2);
}

TEST_F(movie_test, insert_delete_and_erase_frames_through_their_dialogs) {
    frame_stack* s = new_movie("Edit.frm", 3);
    ASSERT_NE(s, nullptr);
    picture* p = current_picture;
    paint(p, 0xFF0000FFu);  // frame 1 blue
    frame_stack_next_frame(1);
    // At most 1,000 frames per insert: 1001 beeps and the dialog stays until cancelled.
    replace_field("1001");
    ui_test::special_key(host::kQtKeyReturn);
    ui_test::special_key(host::kQtKeyEscape);
    do_menu_command(pack_menu_choice(184, 1), 0);
    EXPECT_EQ(s->header.frame_count, 3u);
    // Two blank frames at the end (the default place).
    replace_field("2");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(184, 1), 0);
    EXPECT_EQ(s->header.frame_count, 5u);
    EXPECT_EQ(file_bytes(home() + "/Edit.frm").size(), 20u + 5u * 192u);
    EXPECT_FALSE(std::filesystem::exists(home() + "/Edit.frm~"));
    // Deleting every frame is refused with alert 360.
    replace_field("1");
    ui_test::special_key(host::kQtKeyTab);
    replace_field("5");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(184, 2), 0);
    EXPECT_EQ(last_alert(), 360);
    EXPECT_EQ(s->header.frame_count, 5u);
    // Deleting frame 1 leaves the blue frame first.
    EXPECT_TRUE(delete_frames(1, 1));
    EXPECT_EQ(s->header.frame_count, 4u);
    frame_stack_first_frame();
    EXPECT_EQ(canvas_of(p)[0], 0xFF0000FFu);
    // Erase fills frames with bytes of 0xFF.
    EXPECT_TRUE(erase_frames(0, 1));
    EXPECT_EQ(canvas_of(p)[0], 0xFFFFFFFFu);
    // Go to frame 3.
    replace_field("3");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(184, 4), 0);
    EXPECT_EQ(s->current, 2);
}

// The grain dialog shows only the note of the chosen mode; the two notes share one place.
TEST_F(movie_test, the_grain_dialog_shows_the_note_of_the_chosen_mode) {
    ASSERT_NE(new_movie("Grain.frm", 2), nullptr);
    struct shown {
        bool fixed_step_note, random_note;
    };
    std::vector<shown> seen;
    auto look = [&seen] {
        DialogPtr d = FrontWindow();
        auto visible = [d](int16_t item) { return dialog_item_box(d, item).left < 8192; };
        EXPECT_EQ(visible(10), visible(11));
        seen.push_back({visible(10), visible(12)});
    };
    auto choose = [](int16_t radio) {
        DialogPtr d = FrontWindow();
        SetPort(d);
        const Rect r = dialog_item_box(d, radio);
        Point g{int16_t((r.top + r.bottom) / 2), int16_t(r.left + 8)};
        LocalToGlobal(&g);
        ui_test::click(g);
    };
    dialogs::queue_modal_idle_action(look);  // no grain movement
    for (int16_t radio : {5, 4, 3}) {
        dialogs::queue_modal_idle_action([&choose, radio] { choose(radio); });
        dialogs::queue_modal_idle_action(look);
    }
    dialogs::queue_modal_idle_action([] { ui_test::special_key(host::kQtKeyEscape); });
    do_menu_command(pack_menu_choice(184, 11), 0);
    ASSERT_EQ(seen.size(), 4u);
    const shown want[] = {{false, false}, {true, false}, {false, true}, {false, false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].fixed_step_note, want[i].fixed_step_note) << "look " << i;
        EXPECT_EQ(seen[i].random_note, want[i].random_note) << "look " << i;
    }
}

TEST_F(movie_test, insert_movie_refuses_itself_another_size_and_another_format) {
    put_stack("Small.frm", 1, 2, 2, 0xFFFF, 1, 20, 16, std::vector<uint8_t>(16, 0));
    put_stack("Grey.frm", 1, 6, 8, 0xFFFF, 4, 20, 48, std::vector<uint8_t>(48, 0x80));
    put_stack("Same.frm", 2, 6, 8, 0xFFFF, 1, 20, 192, std::vector<uint8_t>(384, 0x11));
    frame_stack* s = new_movie("Host.frm", 2);
    ASSERT_NE(s, nullptr);
    struct {
        const char* file;
        int16_t alert;
        uint32_t count;
    } cases[] = {{"Host.frm", 354, 2}, {"Small.frm", 308, 2}, {"Grey.frm", 310, 2}, {"Same.frm", 0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        alert_log_clear();
        ui_test::answer_file_dialog(home() + "/" + c.file);
        EXPECT_EQ(insert_frame_stack_file(1), c.alert == 0);
        EXPECT_EQ(last_alert(), c.alert);
        EXPECT_EQ(s->header.frame_count, c.count);
    }
    // The inserted frames lie at 1 and 2, the host's second frame after them.
    frame_stack_move_to(1, false);
    EXPECT_EQ(canvas_of(current_picture)[0], 0x11111111u);
    frame_stack_move_to(3, false);
    EXPECT_EQ(canvas_of(current_picture)[0], 0xFFFF0000u);
}

TEST_F(movie_test, set_movie_clone_source_records_set_clone_source) {
    ASSERT_NE(new_movie("Source.frm", 2), nullptr);
    start_recording();
    do_menu_command(pack_menu_choice(184, 12), 0);
    EXPECT_EQ(clone_state().clone_source, current_picture);
    EXPECT_NE(recorded_text().find("set_clone_source"), std::string::npos) << recorded_text();
}

TEST_F(movie_test, a_nozzle_from_seven_frames_is_two_rows_of_four) {
    struct {
        int32_t frames, rows, columns;
    } grids[] = {{4, 2, 2}, {6, 2, 3}, {7, 2, 4}, {1, 1, 1}, {3, 2, 2}};  // 3 is 3 per row: one more
    for (const auto& g : grids) {
        int32_t r = 0, c = 0;
        nozzle_grid(g.frames, &r, &c);
        EXPECT_EQ(r, g.rows) << g.frames;
        EXPECT_EQ(c, g.columns) << g.frames;
    }
    frame_stack* s = new_movie("Hose.frm", 7);
    ASSERT_NE(s, nullptr);
    do_menu_command(pack_menu_choice(178, 5), 0);
    picture* n = current_picture;
    ASSERT_NE(frame_stack_of(n), s);
    EXPECT_EQ(n->height, 12);
    EXPECT_EQ(n->width, 32);
    auto px = canvas_of(n);
    EXPECT_EQ(px[size_t(6 * 32 + 2 * 8)], 0xFFFF0000u);  // the seventh frame: row 1, column 2
    EXPECT_EQ(px[size_t(6 * 32 + 3 * 8)], 0xFF000000u);  // the eighth cell is left empty
    EXPECT_EQ(px[size_t(11 * 32 + 31)], 0xFF000000u);
    ASSERT_NE(n->node.note, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(n->node.note + 1), n->node.note[0]),
              "image hose 7 items (height 6, width 8)");
}

TEST_F(movie_test, file_open_opens_a_frame_stack_file_as_a_movie) {
    put_stack("Open.frm", 2, 6, 8, 0xFFFF, 4, 20, 48, std::vector<uint8_t>(96, 0x40));
    ui_test::answer_file_dialog(home() + "/Open.frm");
    ui_test::special_key(host::kQtKeyReturn);
    do_menu_command(pack_menu_choice(186, 2), 0);
    frame_stack* s = frame_stack_of(current_picture);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header.frame_count, 2u);
    EXPECT_EQ(canvas_of(current_picture)[0], 0x00404040u);
    EXPECT_EQ(title_of(current_picture->port), "Open.frm (frame 1 of 2)");
}

TEST_F(movie_test, numbered_names_form_series_by_their_last_number) {
    struct {
        const char *first, *last;
        int32_t count;  // 0: not a series
    } cases[] = {{"img07a", "img12a", 6}, {"a1b01", "a2b05", 5}, {"frame9", "frame10", 0},
                 {"ab12", "a123", 0},     {"frame09", "frame10", 2}, {"x5", "x5", 1},
                 {"x7", "x5", 0},         {"plain", "plain", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Str255 f, l;
        int32_t count = -1;
        EXPECT_EQ(numbered_name_range(pname(c.first, f), pname(c.last, l), &count), c.count != 0);
        if (c.count) {
            EXPECT_EQ(count, c.count);
        }
    }
    // a1b01 to a2b05 reads a1b01 to a1b05, stepped from the first name.
    Str255 n;
    pname("a1b01", n);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(next_numbered_name(n));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(n + 1), n[0]), "a1b05");
    pname("x99", n);
    EXPECT_FALSE(next_numbered_name(n));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(n + 1), n[0]), "x90");
    pname("x09", n);
    EXPECT_TRUE(next_numbered_name(n));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(n + 1), n[0]), "x10");
}

TEST_F(movie_test, a_numbered_series_stores_each_file_in_its_frame) {
    std::vector<std::vector<uint32_t>> want;
    for (int i = 7; i <= 9; ++i) {
        std::string name = "img0" + std::to_string(i) + "a.RIF";
        picture* p = read(put(name, riff_test::encode({document_item(6, 8, uint32_t(i))})));
        ASSERT_NE(p, nullptr);
        want.push_back(canvas_of(p));
        free_picture_record(p);
    }
    FSSpec at = spec("img07a.RIF");
    Str255 first, last;
    answer_new_movie("Series.frm");
    ASSERT_TRUE(open_numbered_series(pname("img07a.RIF", first), pname("img09a.RIF", last), at.vRefNum, at.parID));
    frame_stack* s = frame_stack_of(current_picture);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header.frame_count, 3u);
    for (int32_t i = 0; i < 3; ++i) {
        frame_stack_move_to(i, false);
        EXPECT_EQ(canvas_of(current_picture), want[size_t(i)]) << i;
    }
    // Not a series: alert 262.
    EXPECT_FALSE(open_numbered_series(pname("img7.RIF", first), pname("img12.RIF", last), at.vRefNum, at.parID));
    EXPECT_EQ(last_alert(), 262);
}

TEST_F(movie_test, the_headless_reader_writes_a_movies_first_frame) {
    // Two grey frames of 2 x 1: 0x40 then 0x80.
    std::string path = put_stack("Two.frm", 2, 1, 2, 0xFFFF, 4, 20, 2, {0x40, 0x40, 0x80, 0x80});
    std::string out = home() + "/two.pam";
    std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 '") + TESSARO_BUILD_DIR + "/tessaro-read' '" + path +
                      "' '" + out + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto b = file_bytes(out);
    ASSERT_GE(b.size(), 6u);
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 6, b.end()), (std::vector<uint8_t>{0x40, 0x40, 0x40, 0x40, 0x40, 0x40}));
}

// Movies made by ffmpeg, read back against ffmpeg's own decode.
class movie_avi_test : public movie_test {
protected:
    void SetUp() override {
        movie_test::SetUp();
        if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    }
    std::string make_avi(const std::string& name, const char* pix_fmt, int w, int h, int frames,
                         const char* codec = "rawvideo") {
        std::string path = home() + "/" + name;
        std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(w) + "x" +
                          std::to_string(h) + ":rate=5 -frames:v " + std::to_string(frames) + " -c:v " + codec +
                          " -pix_fmt " + pix_fmt + " '" + path + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
    // ffmpeg's decode of every frame as 0x00RRGGBB.
    std::vector<std::vector<uint32_t>> decoded(const std::string& path, int w, int h) {
        std::string raw = path + ".bgra";
        std::string cmd = "ffmpeg -loglevel error -y -i '" + path + "' -f rawvideo -pix_fmt bgra '" + raw + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        auto b = file_bytes(raw);
        std::vector<std::vector<uint32_t>> out;
        const size_t frame = size_t(w) * size_t(h) * 4;
        for (size_t at = 0; at + frame <= b.size(); at += frame) {
            std::vector<uint32_t> f(size_t(w) * size_t(h));
            for (size_t i = 0; i < f.size(); ++i)
                f[i] = uint32_t(b[at + 4 * i + 2]) << 16 | uint32_t(b[at + 4 * i + 1]) << 8 | b[at + 4 * i];
            out.push_back(f);
        }
        return out;
    }
    static std::vector<uint32_t> rgb(std::vector<uint32_t> v) {
        for (auto& p : v) p &= 0xFFFFFF;
        return v;
    }
    // Opens the movie by File > Open into `frm`.
    frame_stack* open_avi(const std::string& path, const std::string& frm) {
        ui_test::answer_file_dialog(path);
        ui_test::answer_file_dialog(home() + "/" + frm);
        ui_test::special_key(host::kQtKeyReturn);
        do_menu_command(pack_menu_choice(186, 2), 0);
        return frame_stack_of(current_picture);
    }
};

TEST_F(movie_avi_test, uncompressed_movies_import_frame_for_frame) {
    struct {
        const char* pix_fmt;
        int width;
    } cases[] = {{"bgr24", 101}, {"rgb555le", 40}, {"pal8", 33}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pix_fmt);
        std::string avi = make_avi(std::string(c.pix_fmt) + ".avi", c.pix_fmt, c.width, 9, 5);
        auto want = decoded(avi, c.width, 9);
        ASSERT_EQ(want.size(), 5u);
        int16_t h = 0, w = 0;
        int32_t frames = 0;
        avi_picture_size(spec(std::string(c.pix_fmt) + ".avi"), &h, &w, &frames);
        EXPECT_EQ(h, 9);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(frames, 5);
        frame_stack* s = open_avi(avi, std::string(c.pix_fmt) + ".frm");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->header.frame_count, 5u);
        EXPECT_EQ(s->current, 0);
        EXPECT_EQ(rgb(canvas_of(current_picture)), want[0]);
        frame_stack_move_to(4, false);
        EXPECT_EQ(rgb(canvas_of(current_picture)), want[4]);
        current_picture->modified = 0;
        close_document_window(false);
    }
}

// A movie with no stream it can read gives alert 366 and leaves nothing: no document, no
// frame stack file, and the import answers false.
TEST_F(movie_avi_test, a_compressed_stream_gives_alert_366_and_leaves_nothing) {
    std::string avi = make_avi("packed.avi", "yuv420p", 16, 16, 2, "mpeg4");
    picture* before = current_picture;
    frame_stack* s = open_avi(avi, "packed.frm");
    EXPECT_EQ(last_alert(), 366);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(current_picture, before);
    EXPECT_FALSE(std::filesystem::exists(home() + "/packed.frm"));
    Str255 name;
    c_to_pstring("packed.avi", name);
    EXPECT_FALSE(import_avi_movie(name, kHomeVRefNum));
    EXPECT_FALSE(std::filesystem::exists(home() + "/packed.frm"));
}

TEST_F(movie_avi_test, the_bitmap_colour_table_and_bits_are_held_to_the_frame) {
    // An 8-bit bitmap of 2 pixels claiming 4,000 colours with a table of 2: index 1 reads the
    // table, index 9 (past it) reads black.
    std::vector<uint8_t> dib(40, 0);
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 1;
    dib[14] = 8;
    dib[32] = 0xA0;
    dib[33] = 0x0F;  // 4000
    for (uint8_t b : {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x7F}) dib.push_back(b);
    for (uint8_t b : {0x01, 0x09, 0x00, 0x00}) dib.push_back(b);
    uint32_t out[2] = {};
    // Held to the bytes: 12 bytes after the header make 3 entries, the row is not there.
    EXPECT_FALSE(dib_row_pixels(dib.data(), dib.size(), 0, 2, out));
    dib[32] = 2;
    dib[33] = 0;
    ASSERT_TRUE(dib_row_pixels(dib.data(), dib.size(), 0, 2, out));
    EXPECT_EQ(out[0], 0x7F605040u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_FALSE(dib_row_pixels(dib.data(), dib.size(), 1, 2, out));  // past the bits
}

}  // namespace
