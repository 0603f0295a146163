// Script sessions (chunks in the library file, memory blocks) and the recording entry.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "network/ring_state.h"
#include "platform/core/memory.h"
#include "platform/events/events.h"
#include "platform/resources/resources.h"
#include "script/chunks.h"
#include "script/library.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/session.h"
#include "platform/text/strings.h"
#include "script/neighbours.h"
#include "shell/startup/startup.h"

using script_test::bytes;

namespace {

// Library tests write a session here, then reopen it by its first chunk id and compare what comes
// back with the pattern that was kept.
class script_sessions : public script_test::ScriptHarness {
protected:
    // Writes `n` bytes (a counting pattern) into a new library session and finishes it.
    int16_t write_chunks(uint32_t n) {
        script_session* s = new_script_session(session_kind_chunks, 1);
        EXPECT_NE(s, nullptr);
        bytes data(n);
        // The i / 256 term makes neighbouring blocks of 256 bytes differ: byte 0 is 0 and byte 256
        // is 1, where i * 7 alone would give 0 for both.
        for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(i * 7 + i / 256);
        for (uint32_t at = 0; at < n;) {
            // The byte count passed to a put is 16 bits wide, so larger data goes in pieces: 65537
            // bytes become 30000, 30000 and 5537.
            uint32_t k = std::min<uint32_t>(30000, n - at);
            session_put_bytes(s, data.data() + at, uint16_t(k), bo_raw);
            at += k;
        }
        session_finish(s);
        // The id is read after the finish, because a chain can still move to other ids while it is
        // being written, and before the session is disposed of.
        int16_t first = s->first_chunk_id;
        dispose_script_session(s);
        // Holds the bytes of the latest write, so a comparison must come before the next call.
        pattern = data;
        return first;
    }
    bytes pattern;
};

// The cast turns the pointer back into the five-character array four_cc expects, so the type must
// be a literal of exactly four characters. A size of -1 means that there is no such chunk.
int32_t size_of(int16_t file, const char* type, int16_t id) {
    return chunk_size(file, four_cc(*reinterpret_cast<const char(*)[5]>(type)), id);
}

}  // namespace

TEST_F(script_sessions, chunks_split_at_64_kb) {
    int16_t first = write_chunks(65536);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(size_of(library, "RECS", 0), 65536);
    // Exactly 65536 bytes fill the first chunk and leave no empty continuation behind.
    EXPECT_EQ(size_of(library, "RECC", 1), -1);

    int16_t second = write_chunks(65537);
    EXPECT_EQ(second, 1);  // one more than the highest id in the file
    EXPECT_EQ(size_of(library, "RECS", 1), 65536);
    // The continuation has a type of its own but takes the next id in sequence: 65537 bytes become
    // RECS 1 with 65536 bytes and RECC 2 with the last one.
    EXPECT_EQ(size_of(library, "RECC", 2), 1);

    // Reading across the boundary gives both chunks' bytes in one read.
    script_session* r = open_script_session(session_kind_chunks, 1, 1, nullptr);
    ASSERT_NE(r, nullptr);
    bytes back(65537);
    ASSERT_EQ(session_read_raw(r, back.data(), 65537), 0);
    EXPECT_EQ(back, pattern);
    // The session is at its end, so asking for one more byte returns 1 instead of 0.
    EXPECT_EQ(session_read_raw(r, back.data(), 1), 1);
    session_close(r);
    dispose_script_session(r);
}

TEST_F(script_sessions, address_at_the_end_of_a_full_chunk) {
    int16_t first = write_chunks(65536 + 100);
    script_session* r = open_script_session(session_kind_chunks, first, 1, nullptr);
    ASSERT_NE(r, nullptr);
    // With no destination the read just moves the position forward.
    ASSERT_EQ(session_read_raw(r, nullptr, 65536), 0);
    uint32_t at = session_get_address(r);
    // An address holds the chunk id in its upper 16 bits and the offset in its lower 16. The
    // offset 65536 would not fit, so the end of a full chunk is given as offset 0 of the next:
    // with first 0 that is 0x10000.
    EXPECT_EQ(at, uint32_t(first + 1) << 16);
    ASSERT_TRUE(session_address(r, uint32_t(first) << 16 | 10));
    uint8_t b;
    ASSERT_EQ(session_read_raw(r, &b, 1), 0);
    EXPECT_EQ(b, pattern[10]);
    ASSERT_TRUE(session_address(r, at));
    ASSERT_EQ(session_read_raw(r, &b, 1), 0);
    EXPECT_EQ(b, pattern[65536]);
    uint32_t beeps = SysBeepCount();
    // 65636 bytes make two chunks, so no chunk has the id first + 5. The move is refused with a
    // single beep.
    EXPECT_FALSE(session_address(r, uint32_t(first + 5) << 16));
    EXPECT_EQ(SysBeepCount(), beeps + 1);
    session_close(r);
    dispose_script_session(r);
}

TEST_F(script_sessions, deleting_a_stored_session_removes_its_chunks) {
    script_session* s = new_script_session(session_kind_chunks, 1);
    bytes data(70000, 1);
    session_put_bytes(s, data.data(), 30000, bo_raw);
    session_put_bytes(s, data.data(), 30000, bo_raw);
    session_put_bytes(s, data.data(), 10000, bo_raw);
    session_finish(s);
    // The 70000 bytes split into 65536 and 4464, so there is a continuation that the deletion must
    // find as well.
    EXPECT_GT(size_of(library, "RECC", 1), 0);
    delete_session_chunks(s);
    EXPECT_EQ(size_of(library, "RECS", 0), -1);
    EXPECT_EQ(size_of(library, "RECC", 1), -1);
    // Deleting the chunks leaves the session object itself alive, so it still has to be disposed
    // of.
    dispose_script_session(s);
}

TEST_F(script_sessions, memory_sessions_grow_and_trim) {
    script_session* s = new_script_session(session_kind_memory, 1);
    bytes data(30000, 0x5A);
    for (int i = 0; i < 5; ++i) session_put_bytes(s, data.data(), 30000, bo_raw);
    EXPECT_EQ(session_used_bytes(s), 150000u);
    session_finish(s);
    // Finishing cuts the block to the bytes in use, so the size of the handle equals the 5 * 30000
    // bytes written.
    EXPECT_EQ(GetHandleSize(session_block(s)), 150000);
    dispose_script_session(s);
}

TEST_F(script_sessions, memory_session_out_of_memory_closes) {
    script_session* s = new_script_session(session_kind_memory, 1);
    bytes data(30000, 1);
    session_put_bytes(s, data.data(), 30000, bo_raw);
    size_t budget = GetMemoryBudget();
    // Just 1000 more bytes may be allocated, so a block that must grow by 30000 cannot.
    SetMemoryBudget(MemoryInUse() + 1000);
    session_put_bytes(s, data.data(), 30000, bo_raw);
    session_put_bytes(s, data.data(), 30000, bo_raw);
    // The budget applies to the whole process, so it is put back before the checks.
    SetMemoryBudget(budget);
    EXPECT_EQ(s->flags & (session_closed | session_out_of_memory), session_closed | session_out_of_memory);
    uint32_t used = session_used_bytes(s);
    // A closed session ignores further puts, and its used size stays the same.
    session_put_bytes(s, data.data(), 100, bo_raw);
    EXPECT_EQ(session_used_bytes(s), used);
    dispose_script_session(s);
}

TEST_F(script_sessions, ring_session_does_not_move) {
    script_session* s = open_script_session(session_kind_ring, 0, 1, nullptr);
    EXPECT_FALSE(session_address(s, 4));
    // A ring session has no position to move: the request is refused and the address reads 0.
    EXPECT_EQ(session_get_address(s), 0u);
    dispose_script_session(s);
}

TEST_F(script_sessions, recording_goes_to_every_recording_session) {
    script_session* a = new_script_session(session_kind_memory, 1);
    script_session* b = new_script_session(session_kind_memory, 1);
    script_session* c = new_script_session(session_kind_memory, 1);
    a->flags |= session_recording;
    b->flags |= session_recording;  // c has bit 2 only
    record_command(132);
    record_setting_long(25, 0x12345678);
    uint8_t outer = suspend_recording();
    // Each suspend returns the state it found, so the values must go back in reverse order. The
    // inner value was saved while recording was already off, and restoring it therefore leaves
    // recording off.
    uint8_t inner = suspend_recording();
    record_command(24);
    resume_recording(inner);
    record_command(24);  // still suspended by the outer level
    resume_recording(outer);
    record_command(3);
    // Three records are expected, 8 + 12 + 8 bytes. Neither use of command 24 appears, since both
    // fell inside the outer suspension.
    bytes want = script_test::header(132, 0, 8);
    script_test::append(want, script_test::header(5, 25, 12));
    script_test::append(want, {0x12, 0x34, 0x56, 0x78});
    script_test::append(want, script_test::header(3, 0, 8));
    auto content = [](script_session* s) {
        // Takes the used bytes rather than the whole handle, because a session that is not
        // finished may hold spare room.
        return bytes(reinterpret_cast<uint8_t*>(*session_block(s)),
                     reinterpret_cast<uint8_t*>(*session_block(s)) + session_used_bytes(s));
    };
    EXPECT_EQ(content(a), want);
    EXPECT_EQ(content(b), want);
    EXPECT_TRUE(content(c).empty());
    for (script_session* s : {a, b, c}) dispose_script_session(s);
}

TEST_F(script_sessions, ring_rules) {
    start_recording();
    script_session* net = new_script_session(session_kind_memory, 1);
    session_finish(net);  // out of the list: only the ring rule writes to it
    script_session* incoming = open_memory_session("", 0);
    ring().ring_session_open = 1;
    ring().net_script = net;
    ring().net_incoming_script = incoming;

    // A local playback during a ring session: the records go to the ring only.
    bytes script = script_test::header(132, 0, 8);
    play(script);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(session_used_bytes(net), 8u);

    // A playback of what came from the ring: nothing anywhere.
    playback().in_playback = 1;
    // The playing record names the same session as net_incoming_script, and that marks its
    // commands as having arrived from the ring.
    playback_record from_ring;
    from_ring.session = incoming;
    playback().list = &from_ring;
    record_command(132);
    // The list points at a local record, so it is cleared as soon as the command has been tried.
    playback().list = nullptr;
    playback().in_playback = 0;
    EXPECT_EQ(session_used_bytes(net), 8u);
    EXPECT_TRUE(recorded().empty());

    // Recording blocked by the ring without a playback.
    ring().net_recording_blocked = 1;
    record_command(132);
    EXPECT_TRUE(recorded().empty());
    // Resetting the state lifts the block and also drops the pointers to net and incoming, which
    // are disposed of below.
    ring() = ring_state{};
    record_command(132);
    EXPECT_EQ(recorded().size(), 8u);
    dispose_script_session(net);
    session_close(incoming);
    dispose_script_session(incoming);
}

namespace {

// The seed sets the sessions apart and the i / 251 term sets the chunks apart: 65536 / 251 is 261,
// so byte 65536 is 5 higher than byte 0 once cut to eight bits.
bytes counting(uint32_t n, uint8_t seed) {
    bytes data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = uint8_t(seed + i * 13 + i / 251);
    return data;
}

void put(script_session* s, const bytes& data) {
    for (size_t at = 0; at < data.size();) {
        const size_t k = std::min<size_t>(30000, data.size() - at);
        session_put_bytes(s, data.data() + at, uint16_t(k), bo_raw);
        at += k;
    }
}

// Reads byte by byte until the session reports its end, so the length found is part of the
// comparison. A session that does not open gives an empty result.
bytes read_back(int16_t first) {
    script_session* r = open_script_session(session_kind_chunks, first, 1, nullptr);
    if (!r) return {};
    bytes out;
    uint8_t b;
    while (session_read_raw(r, &b, 1) == 0) out.push_back(b);
    session_close(r);
    dispose_script_session(r);
    return out;
}

}  // namespace

// Sessions written at the same time never share a chunk id: a short one finished while a long
// one runs takes the id above what is stored, and the long one's chain moves above it when it
// needs that id for its next chunk.
TEST_F(script_sessions, sessions_written_together_keep_chains_of_their_own) {
    script_session* a = new_script_session(session_kind_chunks, 1);
    script_session* b = new_script_session(session_kind_chunks, 1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const bytes long_one = counting(3 * 65536 + 500, 1), short_one = counting(40, 99), other = counting(70000, 7);
    // 70000 bytes pass the 65536 mark, so chunk 0 is stored while 4464 bytes wait. The sessions
    // finished next then take the ids 1, 2 and 3, and the long one finds id 1 occupied when it
    // goes on.
    put(a, bytes(long_one.begin(), long_one.begin() + 70000));  // its first chunk is stored
    put(b, short_one);
    session_finish(b);
    script_session* c = new_script_session(session_kind_chunks, 1);
    put(c, other);
    session_finish(c);
    put(a, bytes(long_one.begin() + 70000, long_one.end()));
    session_finish(a);
    EXPECT_EQ(a->flags & session_closed, 0);
    const int16_t ids[3] = {a->first_chunk_id, b->first_chunk_id, c->first_chunk_id};
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(read_back(ids[0]), long_one);
    EXPECT_EQ(read_back(ids[1]), short_one);
    EXPECT_EQ(read_back(ids[2]), other);
    for (script_session* s : {a, b, c}) dispose_script_session(s);
}

// A chunk the file refuses closes the session and tells the user; nothing of it is left.
TEST_F(script_sessions, a_refused_chunk_tells_the_user_and_closes_the_session) {
    script_session* s = new_script_session(session_kind_chunks, 1);
    ASSERT_NE(s, nullptr);
    put(s, counting(100, 3));
    ASSERT_EQ(SetResFileWritable(library, false), noErr);
    // A hundred bytes do not fill a chunk, so the file is first written to at the finish, and that
    // is where the refusal is met.
    session_finish(s);
    SetResFileWritable(library, true);
    EXPECT_NE(s->flags & session_closed, 0);
    EXPECT_TRUE(saw_message(594));
    // Count1Resources counts in the current resource file alone, so the library has to be made
    // current first.
    res_file_scope use(library, false);
    EXPECT_EQ(Count1Resources(four_cc("RECS")), 0);
    dispose_script_session(s);
}

// The application's own resource file answers as such and is never closed when another
// library takes the place of a library held in it.
TEST_F(script_sessions, the_applications_resource_file_stays_open_when_the_library_changes) {
    const int16_t saved_app = startup().app_resource_file;
    const std::string app_path = dir.file("APP.RSR"), other_path = dir.file("Other.qvs");
    ASSERT_EQ(CreateResFileAtPath(app_path), noErr);
    ASSERT_EQ(CreateResFileAtPath(other_path), noErr);
    const int16_t app = OpenResFileAtPath(app_path, fsRdWrPerm);
    ASSERT_GT(app, 0);
    startup().app_resource_file = app;
    EXPECT_EQ(app_res_file(), app);
    Str255 name;
    c_to_pstring("APP.RSR", name);
    use_script_library_file(app, name, 0);
    const int16_t other = OpenResFileAtPath(other_path, fsRdWrPerm);
    ASSERT_GT(other, 0);
    c_to_pstring("Other.qvs", name);
    // Replacing the library would otherwise close the file it was held in. UseResFile on a closed
    // file reports an error, so noErr below shows that the application's file is still open.
    use_script_library_file(other, name, 0);
    UseResFile(app);
    EXPECT_EQ(ResError(), noErr);
    EXPECT_EQ(CurResFile(), app);
    // The startup state is shared by all tests and must stop naming this file before it is closed.
    startup().app_resource_file = saved_app;
    CloseResFile(app);
}
