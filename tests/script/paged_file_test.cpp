// The paged script file: its layout on disk, the header checks, slots, chains, blocks, and
// the kind-1 sessions that read and write scripts through it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "paged_fixture.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "script/library.h"
#include "script/paged_session.h"
#include "script/script_file.h"
#include "script/session.h"

using paged_test::PagedFile;

TEST_F(PagedFile, a_new_file_is_one_page_laid_out_as_given) {
    std::vector<uint8_t> f = file_bytes();
    ASSERT_EQ(f.size(), 65536u);
    const uint32_t want16[] = {0, 796, 3980, 1, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(be::get16(&f[2 * i]), want16[i]) << i;
    const uint32_t want32[] = {30, 41422, 57344, 41422, 0};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(be::get32(&f[10 + 4 * i]), want32[i]) << i;
    // The free chain runs through every map entry in order, to 0 at 57,338.
    for (uint32_t at = 41422; at < 57342; at += 4) {
        EXPECT_EQ(be::get16(&f[at]), at == 57338 ? 0 : at + 4) << at;
        EXPECT_EQ(be::get16(&f[at + 2]), 0) << at;
    }
    EXPECT_EQ(f[57344], 1);
    size_t others = 0;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] && !(i < 30) && !(i >= 41422 && i < 57342) && i != 57344) ++others;
    EXPECT_EQ(others, 0u);
    FInfo info{};
    ASSERT_EQ(GetFInfo(name, -1, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("T4SD"));
    EXPECT_EQ(info.fdCreator, four_cc("QVX3"));
    // An existing file is never made over.
    EXPECT_EQ(create_script_file(name, -1), dupFNErr);
}

namespace {

// A field of the file set to a value, and the message its opening must give.
struct damage {
    uint32_t at;
    int size;
    uint32_t value;
    const char* message;
};

}  // namespace

// Each damage applied alone to `base`: the open is refused with the message, the file unchanged.
static void expect_refused(PagedFile& t, const std::vector<uint8_t>& base, std::initializer_list<damage> cases) {
    for (const damage& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<uint8_t> bad = base;
        if (c.size == 2)
            be::put16(&bad[c.at], uint16_t(c.value));
        else
            be::put32(&bad[c.at], c.value);
        t.put_file_bytes(bad);
        forget_script_files();
        alert_log_clear();
        EXPECT_EQ(open_script_file(t.name, -1, fsRdWrPerm), nullptr);
        ASSERT_FALSE(alert_log().empty());
        EXPECT_EQ(alert_log().back().text, c.message);
        EXPECT_EQ(t.file_bytes(), bad);
    }
}

TEST_F(PagedFile, bad_headers_are_refused_and_left_as_they_are) {
    expect_refused(*this, file_bytes(), {
        {6, 2, 0, "Script file number of header pages is out of range"},
        {6, 2, 101, "Script file number of header pages is out of range"},
        {2, 2, 1024, "Maximum number of scripts is bad in script file header"},
        {0, 2, 797, "Number of scripts is bad in script file header"},
        {4, 2, 3981, "Maximum number of data map entries is bad in script file header"},
        {18, 4, 57340, "bitmap location is bad in script file header"},
        {14, 4, 41420, "Script table or data map location is bad in script file header"},
        {14, 4, 10, "Script table or data map location is bad in script file header"},
        {22, 4, 41423, "Data map chain is bad in script file header"},
        {57338, 2, 41422, "Data map chain is bad in script file header"},  // a loop
        {26, 4, 65536, "Picture block chain is bad in script file header"},
    });
}

TEST_F(PagedFile, damaged_chains_and_lengths_are_refused) {
    // One script of one page, then its entry damaged in ways that would read past the file
    // or past its chain.
    script_file* f = open();
    ASSERT_EQ(write_script(f, std::vector<uint8_t>(1000, 7)), 0);
    ASSERT_TRUE(close_script_file(f));
    const uint32_t entry = 30, first_map = 41422;
    expect_refused(*this, file_bytes(), {
        {entry + 36, 4, 65537, "Script data length is bad in script file header"},
        {entry + 34, 2, 0, "Data map chain is bad in script file header"},
        {first_map + 2, 2, 40, "Data map chain is bad in script file header"},  // a page past the file
        {first_map + 2, 2, 0, "Data map chain is bad in script file header"},   // the header page
        {first_map, 2, first_map, "Data map chain is bad in script file header"},  // loops on itself
        {entry + 40, 4, 1 << 16 | 8, "Picture block chain is bad in script file header"},
    });
}

TEST_F(PagedFile, slots_names_and_map_entries) {
    script_file* f = open();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(new_script_slot(f), i);
    delete_script_slot(f, 1);
    EXPECT_EQ(script_count(f), 3);
    EXPECT_EQ(count_scripts(f), 2);
    EXPECT_EQ(script_slot_of_index(f, 1), 2);
    delete_script_slot(f, 2);
    EXPECT_EQ(script_count(f), 1);
    EXPECT_EQ(new_script_slot(f), 1);  // the lowest free slot is taken again

    Str255 long_name, got;
    c_to_pstring(std::string(40, 'n').c_str(), long_name);
    set_script_name(f, 0, long_name);
    get_script_name(f, 0, got);
    EXPECT_EQ(got[0], 31);
    Str255 cut;
    c_to_pstring(std::string(31, 'n').c_str(), cut);
    EXPECT_EQ(find_script_by_name(f, cut), 0);
    EXPECT_EQ(find_script_by_name(f, long_name), -1);

    alert_log_clear();
    set_script_flags(f, 5, 1);
    EXPECT_EQ(alert_log().back().text, "Script number out of range");

    // 3,980 map entries, then no more.
    uint16_t page = alloc_script_page(f);
    for (int i = 0; i < 3980; ++i) ASSERT_NE(add_map_entry(f, nullptr, 0, page), 0) << i;
    alert_log_clear();
    EXPECT_EQ(add_map_entry(f, nullptr, 0, page), 0);
    EXPECT_EQ(alert_log().back().text, "ScriptIO: Out of data map entries!");
    script_map_entry m;
    alert_log_clear();
    EXPECT_FALSE(get_map_entry(f, 41418, &m));
    EXPECT_EQ(alert_log().back().text, "ScriptIO: Data map offset out of range");
    forget_script_files();
}

TEST_F(PagedFile, picture_blocks_share_a_page_and_lie_swapped_in_16_bits) {
    script_file* f = open();
    Handle block = NewHandleClear(Size(script_block_size));
    auto* b = reinterpret_cast<script_picture_block*>(*block);
    b->bottom = 64;
    b->right = 64;
    b->pixels[0] = 0x00112233;
    int16_t n[3];
    for (int i = 0; i < 3; ++i) {
        n[i] = new_script_slot(f);
        ASSERT_TRUE(alloc_script_block(f, n[i], block));
        if (i == 0) {
            EXPECT_EQ(pages_used(f), 2);
        }
    }
    EXPECT_EQ(pages_used(f), 2);  // the next two take no page
    EXPECT_EQ(free_block_head(f), 0u);
    script_entry e;
    get_script_entry(f, n[0], &e);
    EXPECT_EQ(e.block_offset, 65536u + 32784u);
    ASSERT_TRUE(write_script_file_header(f));
    std::vector<uint8_t> bytes = file_bytes();
    const uint8_t want[] = {0, 0, 0, 0, 0, 64, 0, 64, 0x22, 0x33, 0x00, 0x11};
    EXPECT_EQ(std::memcmp(&bytes[e.block_offset], want, sizeof want), 0);

    Handle back = NewHandle(Size(script_block_size));
    ASSERT_TRUE(read_script_block(f, n[0], back));
    EXPECT_EQ(std::memcmp(*back, *block, script_block_size), 0);

    // A deleted script's block goes back to the head once its header is on disk.
    delete_script(f, n[1]);
    get_script_entry(f, n[2], &e);
    ASSERT_TRUE(write_script_file_header(f));
    script_entry freed;
    EXPECT_EQ(free_block_head(f), 65536u + 16392u);
    EXPECT_FALSE(get_script_entry(f, n[1], &freed) && freed.block_offset);
    DisposeHandle(block);
    DisposeHandle(back);
    ASSERT_TRUE(close_script_file(f));
    ASSERT_NE(open(), nullptr);  // what was written opens again
    forget_script_files();
}

TEST_F(PagedFile, sessions_cross_pages_move_and_cut) {
    script_file* f = open();
    script_session* s = new_session(f);
    std::vector<uint8_t> data = pattern(131072 + 5);
    // 65,536 bytes fill the first page without writing it; one more writes it.
    put(s, data.data(), 65536);
    EXPECT_EQ(pages_used(f), 2);
    EXPECT_EQ(file_bytes().size(), 65536u);
    put(s, data.data() + 65536, 1);
    EXPECT_EQ(pages_used(f), 3);
    EXPECT_EQ(std::memcmp(&file_bytes()[65536], data.data(), 65536), 0);
    put(s, data.data() + 65537, 65535);
    EXPECT_EQ(get_script_data_length(f, s->script_number), 131072u);

    // The end of a 131,072-byte script stands at page offset 65,536 of the second page.
    ASSERT_TRUE(script_session_address(s, 131072));
    EXPECT_EQ(s->page_index, 1);
    EXPECT_EQ(s->position, 65536u);
    EXPECT_EQ(s->free_to_write, 0u);
    put(s, data.data() + 131072, 5);
    EXPECT_EQ(s->page_index, 2);

    // Moving 300 bytes past the end writes 256 and then 44 zero bytes.
    ASSERT_TRUE(script_session_address(s, 131077 + 300));
    EXPECT_EQ(get_script_data_length(f, s->script_number), 131377u);

    // Truncating at 70,000 frees the third page and its map entry.
    uint32_t free_head_before = be::get32(*f->header_area + 22);
    ASSERT_TRUE(script_session_address(s, 70000));
    script_session_truncate(s);
    EXPECT_EQ(get_script_data_length(f, s->script_number), 70000u);
    EXPECT_EQ(script_session_tell(s), 70000);
    EXPECT_NE(be::get32(*f->header_area + 22), free_head_before);
    EXPECT_FALSE((*f->header_area)[57344] & (1 << 4));  // the third page was page 4
    session_finish(s);
    int16_t n = s->script_number;
    dispose_script_session(s);

    // Reading back: the bytes as written, cut at 70,000.
    script_session* r = open_session(f, n);
    std::vector<uint8_t> back(70000);
    ASSERT_TRUE(script_session_get_bytes(r, back.data(), 70000));
    EXPECT_EQ(std::memcmp(back.data(), data.data(), 70000), 0);
    uint8_t one;
    EXPECT_FALSE(script_session_get_bytes(r, &one, 1));
    alert_log_clear();
    script_session_put_bytes(r, &one, 1, false);
    EXPECT_EQ(alert_log().back().text, "script_session_put_bytes to read-only session");
    EXPECT_FALSE(script_session_address(r, 70001));
    EXPECT_EQ(alert_log().back().text, "script_session_address past end of read-only session");

    // A peek across a page returns all 8 bytes and moves nothing.
    ASSERT_TRUE(script_session_address(r, 65536 - 3));
    uint8_t peek[8];
    ASSERT_TRUE(script_session_peek_bytes(r, peek, 8));
    EXPECT_EQ(std::memcmp(peek, data.data() + 65533, 8), 0);
    EXPECT_EQ(script_session_tell(r), 65533);
    EXPECT_EQ(r->page_index, 0);
    session_close(r);
    dispose_script_session(r);
    EXPECT_EQ(f->user_count, 0);
    ASSERT_TRUE(close_script_file(f));
}

TEST_F(PagedFile, a_follower_sees_the_writer_s_bytes_as_they_come) {
    script_file* f = open();
    script_session* w = new_session(f);
    w->flags |= session_background;
    sessions().background_session = w;
    std::vector<uint8_t> data = pattern(70000);
    put(w, data.data(), 100);
    script_session* r = open_script_session(session_kind_paged, -1, -1, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(script_session_tell(r), 100);
    put(w, data.data() + 100, 5);
    uint8_t peek[8];
    EXPECT_FALSE(script_session_peek_bytes(r, peek, 8));  // the writer is only 5 ahead
    EXPECT_EQ(script_session_tell(r), 100);
    put(w, data.data() + 105, 3);
    ASSERT_TRUE(script_session_peek_bytes(r, peek, 8));
    EXPECT_EQ(std::memcmp(peek, data.data() + 100, 8), 0);
    EXPECT_EQ(script_session_bytes_left(r), 8);
    // Across the writer's page crossing.
    put(w, data.data() + 108, 70000 - 108);
    std::vector<uint8_t> back(69900);
    ASSERT_TRUE(script_session_get_bytes(r, back.data(), 69900));
    EXPECT_EQ(std::memcmp(back.data(), data.data() + 100, 69900), 0);
    EXPECT_FALSE(script_session_get_bytes(r, peek, 1));
    session_close(r);
    dispose_script_session(r);
    session_finish(w);
    dispose_script_session(w);
    EXPECT_EQ(f->user_count, 0);
    forget_script_files();
}

TEST_F(PagedFile, a_follower_reads_while_another_thread_writes) {
    script_file* f = open();
    script_session* w = new_session(f);
    w->flags |= session_background;
    sessions().background_session = w;
    script_session* r = open_script_session(session_kind_paged, -1, -1, nullptr);
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> data = pattern(200000);
    std::thread writer([&] {
        for (uint32_t at = 0; at < data.size(); at += 1000) put(w, data.data() + at, 1000);
    });
    std::vector<uint8_t> back;
    uint8_t piece[700];
    for (int spins = 0; back.size() < data.size() && spins < 10000000; ++spins) {
        uint32_t want = uint32_t(std::min<size_t>(sizeof piece, data.size() - back.size()));
        // A reader asks only for what the writer has put (a failed read keeps what it took).
        if (script_session_bytes_left(r) < int32_t(want)) continue;
        if (!script_session_get_bytes(r, piece, want)) {
            ADD_FAILURE() << "a read of what was put failed at " << back.size();
            break;
        }
        back.insert(back.end(), piece, piece + want);
    }
    writer.join();
    EXPECT_TRUE(back == data);
    session_close(r);
    dispose_script_session(r);
    session_finish(w);
    dispose_script_session(w);
    forget_script_files();
}
