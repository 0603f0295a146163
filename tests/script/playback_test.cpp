// The playback engine, through the harness: stepping, nesting, requirements, mapping, stops.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "platform/core/bytes.h"
#include "script/command_list.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "ui/alerts.h"

using script_test::append;
using script_test::bytes;
using script_test::header;

namespace {

// What the probe command saw when it last played. It is global because the handler is a plain
// function, and calls rises only after a complete read, so 0 means that no probe record was played
// through.
struct probe_state {
    int calls = 0;
    int16_t x = 0, y = 0;
    bool mapped = false;
};
probe_state probe_seen;

// A test command (id 250): two 16-bit coordinates, mapped when the playback maps.
bool probe(int16_t op, script_session* s, script_record_header*, void* arg, uint8_t) {
    // Operations other than playing succeed without touching probe_seen, so calls counts plays
    // alone.
    if (op != op_play) return true;
    int16_t xy[2];
    // A nonzero result is a failed read. The handler then answers false before anything is
    // counted.
    if (session_get_bytes(s, xy, 4, bo_short)) return false;
    playback_record* r = handler_playback(arg);
    probe_seen.mapped = r->map;
    // map_point changes both coordinates in place, so what is stored below is the mapped point
    // whenever the playback maps.
    if (r->map) map_point(r, &xy[0], &xy[1]);
    probe_seen.x = xy[0];
    probe_seen.y = xy[1];
    ++probe_seen.calls;
    return true;
}

// The length 12 is the 8-byte header plus two big-endian shorts. The cast to uint16_t keeps
// negative values well defined: -40 becomes 0xFFD8 and is stored as FF D8.
bytes probe_record(int16_t x, int16_t y) {
    bytes b = header(250, 0, 12);
    append(b, {uint8_t(uint16_t(x) >> 8), uint8_t(x), uint8_t(uint16_t(y) >> 8), uint8_t(y)});
    return b;
}

// Builds the binary form of start_random: id 105 with the seed as a big-endian long. The tests
// compare it with both compiled and recorded scripts.
bytes seed_record(uint32_t seed) {
    bytes b = header(105, 0, 12);
    append(b, {uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), uint8_t(seed)});
    return b;
}

bytes name_record(const std::string& name) {
    // The count byte plus the name is rounded up to an even size. "inner" takes 1 + 5 = 6 bytes
    // and "self" 1 + 4 = 5, padded to 6, so both records are 14 bytes long.
    bytes b = header(47, 0, uint32_t(8 + ((2 + name.size()) & ~size_t(1))));
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    // Writes the pad byte already counted in the length above. Without it a name of even length
    // would leave the next record one byte out of step.
    if ((1 + name.size()) & 1) b.push_back(0);
    return b;
}

class script_playback : public script_test::ScriptHarness {
protected:
    // probe_seen outlives a test, so it is cleared here; otherwise the counts of an earlier test
    // would carry over.
    void SetUp() override {
        ScriptHarness::SetUp();
        probe_seen = probe_state{};
        register_command(250, probe, 1);
    }
};

}  // namespace

TEST_F(script_playback, an_empty_script_stops_at_once) {
    // play returns the number of steps taken. Finding the end is a step of its own, so an empty
    // script takes 1.
    EXPECT_EQ(play({}), 1);
    EXPECT_EQ(playback().list, nullptr);
    EXPECT_EQ(playback().active, 0);
    EXPECT_EQ(playback().in_playback, 0);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(script_playback, records_play_one_per_step_and_are_recorded_again) {
    start_recording();
    bytes b = seed_record(7);
    append(b, header(132, 0, 8));
    // Two records take 3 steps: one for each record and one that finds the end.
    EXPECT_EQ(play(b), 3);
    bytes want = seed_record(7);
    append(want, header(132, 0, 8));
    EXPECT_EQ(recorded(), want);
}

TEST_F(script_playback, a_nested_session_resumes_its_parent) {
    ASSERT_GE(store("inner", "start_random 5\nstart_random 6\n"), 0);
    // The playback_session line sits between two seeds, so the place of seed 2 in the recording
    // tells whether the outer script went on where it had left off.
    int16_t outer = store("outer", "start_random 1\nplayback_session \"inner\"\nstart_random 2\n");
    ASSERT_GE(outer, 0);
    start_recording();
    play_stored(outer);
    // Starting a stored script notes its name first, though "outer" holds no such record itself.
    // The expected order is outer, 1, inner, 5, 6, 2.
    bytes want = name_record("outer");
    append(want, seed_record(1));
    append(want, name_record("inner"));
    append(want, seed_record(5));
    append(want, seed_record(6));
    append(want, seed_record(2));
    EXPECT_EQ(recorded(), want);
    EXPECT_EQ(playback_depth(), 0);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(script_playback, an_unknown_name_does_nothing) {
    start_recording();
    bytes b = name_record("nowhere");
    append(b, seed_record(3));
    play(b);
    // The record with the unknown name is not recorded again, and the script goes on to the seed
    // after it.
    EXPECT_EQ(recorded(), seed_record(3));
}

TEST_F(script_playback, twelve_levels_and_no_more) {
    // The script plays itself, so the depth limit is what ends the nesting.
    int16_t self = store("self", "playback_session \"self\"\n");
    ASSERT_GE(self, 0);
    start_recording();
    play_stored(self);
    EXPECT_TRUE(saw_message(557));
    // Reaching the limit ends the whole stack and not just the innermost level.
    EXPECT_EQ(playback_depth(), 0);
    // The outermost start and eleven nested ones each noted the played session.
    bytes one = name_record("self");
    bytes rec = recorded();
    // Each name record of "self" is 14 bytes, so twelve of them make 168.
    ASSERT_EQ(rec.size(), one.size() * 12);
}

TEST_F(script_playback, reference_rectangle_maps_into_the_selection) {
    make_picture(300, 400);
    // The sides are top, left, bottom, right, so the selection is 200 wide and 100 high. Against
    // the 100 by 100 reference, x doubles and y keeps its scale: 10 x 2 + 50 = 70 and 10 + 50 =
    // 60.
    select_rect(Rect{50, 50, 150, 250});
    bool ok = false;
    bytes b = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n", &ok);
    ASSERT_TRUE(ok);
    append(b, probe_record(10, 10));
    play(b);
    EXPECT_TRUE(probe_seen.mapped);
    EXPECT_EQ(probe_seen.x, 70);
    EXPECT_EQ(probe_seen.y, 60);

    bytes negative = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n", &ok);
    append(negative, probe_record(-40, 10));
    play(negative);
    EXPECT_EQ(probe_seen.x, 0);  // 2 x -40 + 50 is below 0
}

TEST(script_mapping, points_far_out_wrap_in_32_bits) {
    playback_record r;
    // 30,000 in 16.16 fixed point is 1,966,080,000, which still fits 32 bits, so it is the
    // addition of x that overflows. The rest of a default mapping changes nothing: each result is
    // the point plus the destination.
    r.mapping.dest_x = r.mapping.dest_y = 30000 * 65536;
    Fixed x = 30000 * 65536, y = -2;
    map_point_fixed(&r, &x, &y);
    EXPECT_EQ(x, -362807296);  // 60,000 x 65,536 - 2^32
    EXPECT_EQ(y, 30000 * 65536 - 2);
    double fx = 30000.0, fy = 1.5;
    map_point_float(&r, &fx, &fy);
    // The floating version wraps as the fixed one does: 60,000 - 65,536 = -5,536. The y sum stays
    // in range and keeps its fraction.
    EXPECT_EQ(fx, -5536.0);
    EXPECT_EQ(fy, 30001.5);
}

TEST_F(script_playback, without_a_selection_points_are_not_mapped) {
    make_picture(300, 400);
    start_recording();
    bool ok = false;
    bytes b = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n", &ok);
    append(b, probe_record(10, 10));
    play(b);
    EXPECT_FALSE(probe_seen.mapped);
    EXPECT_EQ(probe_seen.x, 10);
    // The rectangle is recorded again either way.
    bytes want = header(54, 0, 16);
    // The body is four big-endian shorts in the order top, left, bottom, right, which with the
    // header makes the length 16.
    append(want, {0, 0, 0, 0, 0, 100, 0, 100});
    EXPECT_EQ(recorded(), want);
}

TEST_F(script_playback, an_unregistered_token_stops_the_playback) {
    start_recording();
    bytes b = seed_record(1);
    // This record is well formed, with 4 body bytes matching its length of 12, so the stop comes
    // from the missing command and not from damage. Seed 2 after it is never recorded.
    append(b, header(240, 0, 12));
    append(b, {1, 2, 3, 4});
    append(b, seed_record(2));
    play(b);
    EXPECT_TRUE(saw_text("unknown/unregistered token 240"));
    EXPECT_EQ(recorded(), seed_record(1));
    EXPECT_EQ(playback_depth(), 0);
}

TEST_F(script_playback, damaged_records_stop_the_playback) {
    // 0, 2, 4 and 6 are shorter than the 8-byte header, 9 is odd, 0x1000008 is far too large, and
    // 100 runs past the 12 bytes that are there.
    for (uint32_t length : {0u, 2u, 4u, 6u, 9u, 0x1000008u, 100u}) {
        // Cleared for each length, or the message of an earlier round would satisfy the check
        // below.
        alerts_reset();
        bytes b = header(105, 0, length);
        append(b, {0, 0, 0, 1});
        EXPECT_GE(play(b), 1);
        EXPECT_TRUE(saw_text("session_get_bytes: bad token length")) << length;
        EXPECT_EQ(playback_depth(), 0);
    }
    alerts_reset();
    // A length of 8 passes the header check, so here it is the read of the seed that fails. The
    // sound record after it is not played either.
    bytes short_body = header(105, 0, 8);  // start_random without its seed
    append(short_body, seed_record(4));
    start_recording();
    play(short_body);
    EXPECT_TRUE(recorded().empty());
}

TEST_F(script_playback, requirements_skip_or_stop) {
    // The counter is static because a lambda converts to a plain handler function only if it
    // captures nothing. It is set to 0 again since a static keeps its value when the test is
    // repeated.
    static int runs = 0;
    runs = 0;
    auto counter = [](int16_t op, script_session*, script_record_header*, void*, uint8_t) {
        if (op == op_play) ++runs;
        return true;
    };
    // 66 is 64 + 2. Command 243 below asks for the picture alone with 2, which leaves 64 for the
    // undo record.
    register_command(241, counter, 66);   // needs a picture and an undo record
    register_command(242, counter, 0x88);  // needs a selection and wet paint
    register_command(243, counter, 2);
    set_command_flags(243, command_needs_fpu);
    // This meets the picture requirement but gives no undo record and no selection, so 241 and 242
    // are both skipped while the script goes on.
    make_picture(50, 50);
    bytes b = header(241, 0, 8);
    append(b, header(242, 0, 8));
    append(b, probe_record(1, 1));
    play(b);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(probe_seen.calls, 1);  // the skipped records were read past

    set_script_fpu_present(false);
    play(header(243, 0, 8));
    EXPECT_EQ(runs, 0);
    // With the FPU back the same record runs, which shows that the picture requirement was met and
    // the FPU flag alone had held it back.
    set_script_fpu_present(true);
    play(header(243, 0, 8));
    EXPECT_EQ(runs, 1);
}

TEST_F(script_playback, a_missing_picture_stops_every_level) {
    static int runs = 0;
    runs = 0;
    auto counter = [](int16_t op, script_session*, script_record_header*, void*, uint8_t) {
        if (op == op_play) ++runs;
        return true;
    };
    // Flag 2 asks for a picture and this test makes none. Unlike a missing undo record or
    // selection, that stops the playback, so the outer script's probe is not reached.
    register_command(243, counter, 2);
    int16_t inner = store_bytes("inner", header(243, 0, 8));
    ASSERT_GE(inner, 0);
    bytes outer = name_record("inner");
    append(outer, probe_record(0, 0));
    play(outer);
    EXPECT_TRUE(saw_message(173));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(probe_seen.calls, 0);
    EXPECT_EQ(playback_depth(), 0);
    EXPECT_EQ(user_abort(), 0);
}

TEST_F(script_playback, a_setting_of_the_wrong_width_stops_silently) {
    // Setting 76 (the pattern scale) is a long setting; a short record of it is the wrong width.
    bytes b = header(6, 76, 10);
    append(b, {0, 1});
    append(b, probe_record(0, 0));
    play(b);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(probe_seen.calls, 0);
}

TEST_F(script_playback, command_period_ends_every_level) {
    int16_t inner = store_bytes("inner", probe_record(1, 1));
    bytes outer = name_record("inner");
    append(outer, probe_record(2, 2));
    script_session* s = open_memory_session(outer.data(), uint32_t(outer.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    ASSERT_GE(inner, 0);
    playback_idle_step();  // starts the inner playback
    EXPECT_EQ(playback_depth(), 2);
    set_user_abort(1);
    // With the abort set, the stop ends both levels instead of resuming the outer script, and
    // false tells that no playback is left.
    EXPECT_FALSE(stop_playback(true));
    EXPECT_EQ(playback_depth(), 0);
    // The abort is used up by the stop, so it cannot end the next playback as well.
    EXPECT_EQ(user_abort(), 0);
    EXPECT_EQ(playback().active, 0);
    EXPECT_EQ(probe_seen.calls, 0);
}

TEST_F(script_playback, single_step_pauses_after_a_record_without_bit_0x100) {
    // The same handler as command 250, but with bit 0x100 added to its flags, so the two differ
    // only in whether a single step goes on past them.
    register_command(244, probe, 0x101);
    bytes b = probe_record(1, 1);
    bytes continues = header(244, 0, 12);
    append(continues, {0, 0, 0, 0});
    bytes script = continues;
    append(script, b);
    // The third record stays unplayed. It keeps the script from being at its end when the pause is
    // checked.
    append(script, b);
    script_session* s = open_memory_session(script.data(), uint32_t(script.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    playback().single_step = 1;
    playback_idle_step();
    EXPECT_EQ(playback().paused, 0);  // the record continues the step
    // The second step plays a 250 record, which lacks bit 0x100, so the playback pauses with two
    // calls made.
    playback_idle_step();
    EXPECT_EQ(playback().paused, 1);
    EXPECT_EQ(playback().active, 0);
    EXPECT_EQ(probe_seen.calls, 2);
    reset_playback();
}

TEST_F(script_playback, a_session_played_to_its_end_at_once) {
    int16_t id = store_bytes("all", [] {
        bytes b = probe_record(1, 1);
        // Its y of 3 differs from the first record's 1, so the check of y shows that the second
        // record played last.
        append(b, probe_record(2, 3));
        return b;
    }());
    EXPECT_TRUE(play_session_to_end(id, playback_from_library));
    EXPECT_EQ(probe_seen.calls, 2);
    EXPECT_EQ(probe_seen.y, 3);
    EXPECT_EQ(playback_depth(), 0);
    // No session has the number 999, and the call fails without starting anything.
    EXPECT_FALSE(play_session_to_end(999, playback_from_library));
}

TEST_F(script_playback, undo_without_an_undo_record_is_skipped) {
    make_picture(120, 120);
    bool ok = false;
    bytes b = compile("undo\n", &ok);
    ASSERT_TRUE(ok);
    append(b, probe_record(4, 5));
    // The undo is passed over without an alert, the probe after it still plays, and the picture
    // keeps its zero pixels.
    play(b);
    EXPECT_EQ(probe_seen.calls, 1);
    EXPECT_TRUE(alerts().empty());
    EXPECT_EQ(pixel(3, 3), 0u);
}

TEST_F(script_playback, document_commands_clear_the_mapping_or_stop) {
    static int runs = 0;
    runs = 0;
    auto opens = [](int16_t op, script_session*, script_record_header*, void*, uint8_t) {
        if (op == op_play) ++runs;
        return true;
    };
    register_command(245, opens, 1);
    set_command_flags(245, command_opens_document | command_clears_mapping);
    make_picture(300, 400);
    select_rect(Rect{50, 50, 150, 250});
    bool ok = false;
    bytes b = compile("playback_reference_rectangle top 0 left 0 bottom 100 right 100\n", &ok);
    append(b, header(245, 0, 8));
    append(b, probe_record(10, 10));
    play(b);
    EXPECT_EQ(runs, 1);
    // Had the mapping survived command 245, the probe would have seen x = 70, as with the same
    // selection above.
    EXPECT_FALSE(probe_seen.mapped);
    EXPECT_EQ(probe_seen.x, 10);

    // Inside a script applied to the frames of a frame stack a document command stops it.
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    EXPECT_FALSE(play_open_session_to_end(s, playback_from_frames));
    EXPECT_TRUE(saw_message(307));
    // Still 1 from the first play: the command is stopped before its handler runs.
    EXPECT_EQ(runs, 1);
}

TEST_F(script_playback, damaged_scripts_never_crash) {
    make_picture(60, 60);
    bool ok = false;
    bytes good = compile(
        "start_time date 12/27/2026 time 13:40\nartist_name \"Ann\"\nplayback_reference_rectangle top 0 left 0 "
        "bottom 10 right 10\nstart_random 5\ncolor red 1 green 2 blue 3\nplayback_session \"x\"\n"
        "instruction_string \"go\"\nview_rot_angle 0.5\nis_tessaro_3\nundo\nredo\n",
        &ok);
    ASSERT_TRUE(ok);
    // The script names "x" itself, so an undamaged playback_session record leads into nesting down
    // to the depth limit.
    ASSERT_GE(store_bytes("x", good), 0);
    // A fixed seed gives the same damage on each run, so a failure can be repeated. The shift
    // drops the low bits, which repeat soonest in a generator of this kind.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 1500; ++round) {
        bytes b = good;
        int changes = 1 + int(next() % 4);
        for (int i = 0; i < changes; ++i) b[next() % b.size()] = uint8_t(next());
        // Every third round also cuts the script short, to anything from 0 bytes to one less than
        // its full size.
        if (round % 3 == 0) b.resize(next() % b.size());
        play(b, 200);
        reset_playback();
        // The same damaged bytes go through the text printer too. No result is checked in this
        // loop: a crash is the failure.
        print(b);
    }
    SUCCEED();
}

TEST_F(script_playback, command_period_stops_a_synchronous_playback) {
    int16_t id = store_bytes("all", [] {
        bytes b = probe_record(1, 1);
        append(b, probe_record(2, 2));
        return b;
    }());
    // The probe reports Command-period from the start, so the playback ends before its first
    // record and no call is counted.
    set_command_period_probe([] { return true; });
    EXPECT_FALSE(play_session_to_end(id, playback_from_library));
    // The probe must go before the second half, which needs its first record to play.
    set_command_period_probe(nullptr);
    EXPECT_EQ(probe_seen.calls, 0);
    EXPECT_EQ(user_abort(), 0);
    EXPECT_EQ(playback_depth(), 0);

    // And through the event loop's Command-period.
    bytes b = probe_record(1, 1);
    append(b, probe_record(2, 2));
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    ASSERT_TRUE(start_playback_session(s, playback_from_library, nullptr));
    // One step plays the first record. The Command-period then ends the playback before the
    // second, which leaves the count at 1.
    playback_idle_step();
    playback_command_period();
    EXPECT_EQ(probe_seen.calls, 1);
    EXPECT_EQ(playback().active, 0);
    EXPECT_EQ(playback_depth(), 0);
}
