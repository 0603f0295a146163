// The change_file script command: its record, text form and playback.
#include <gtest/gtest.h>

#include "support/script_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "picture/tiles/picture.h"
#include "platform/core/bytes.h"
#include "platform/resources/resources.h"
#include "script/playback.h"
#include "script/recording.h"
#include "script/records.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "script/text_print.h"
#include "script/text_reader.h"
#include "shell/prefs/change_file.h"
#include "ui/alerts.h"
#include "base/lists.h"
#include "ui/current_document.h"
#include "shell/windows/document_list.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes block_bytes(script_session* s) { return test_support::session_bytes(s); }

// The record by hand: header {59, 0, length}, the length-prefixed name, a pad to even.
bytes record_of(const std::string& name) {
    // The eight header bytes are reserved as zeros and filled in last, because the length counts
    // the whole record. "Dogs" gives 8 + 1 + 4 = 13 bytes, padded to 14, while "Cat" gives 12 and
    // needs no pad. Bytes 2 and 3 stay zero.
    bytes b(8, 0);
    b.push_back(uint8_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    if (b.size() & 1) b.push_back(0);
    be::put16(b.data(), 59);
    be::put32(b.data() + 4, uint32_t(b.size()));
    return b;
}

class shell_prefs_change_file : public ::testing::Test {
protected:
    void SetUp() override {
        ResetResourceManager();
        alerts_reset();
        reset_playback();
        reset_session_list();
        recording().recording_suppressed = 0;
        init_parsing();
        // The registry must be reset before op_register runs, or the reset would drop the handler
        // that the tests look up and play.
        reset_script_registry();
        change_file(op_register, nullptr, nullptr, nullptr, 0);
        list_init(&picture_list);
        current_picture = nullptr;
    }

    void TearDown() override {
        // A recorder exists only in tests that called start_recording. It is finished before it is
        // disposed.
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
        }
        reset_session_list();
        // The pictures linked here are locals of the test body and are already gone, so the list
        // head is set up anew without touching the old nodes.
        list_init(&picture_list);
        current_picture = nullptr;
        reset_script_registry();
    }

    bytes compile(const std::string& text) {
        bool ok = false;
        bytes out = test_support::compile_script_text(text, &ok);
        EXPECT_TRUE(ok);
        return out;
    }

    std::string print(const bytes& data) { return test_support::print_script_records(data); }

    // Plays one record through the handler, as the playback engine does.
    bool play(const bytes& data) {
        // The session reads the caller's bytes. Reading the header first leaves the position at
        // the record's body, which is where the handler expects to find the name.
        script_session* s = open_memory_session(data.data(), uint32_t(data.size()));
        script_record_header h;
        EXPECT_EQ(session_get_header(s, &h), 0);
        bool ok = change_file(op_play, s, &h, nullptr, 0);
        session_close(s);
        dispose_script_session(s);
        return ok;
    }

    void start_recording() {
        // The session is kept in the fixture so that TearDown releases it even when an assertion
        // ends the test early. With the flag set, commands carried out afterwards are appended to
        // it.
        recorder = new_script_session(session_kind_memory, 1);
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
    }

    // Stores the name as a length byte followed by characters, with no terminator. The list links
    // straight into the caller's picture, which must therefore outlive every use of the list in
    // the test.
    picture* add_picture(picture& p, const char* name) {
        p.node.name[0] = uint8_t(std::strlen(name));
        std::memcpy(p.node.name + 1, name, p.node.name[0]);
        list_insert(picture_list.prev, &p.node.links);
        return &p;
    }

    script_session* recorder = nullptr;
};

TEST_F(shell_prefs_change_file, RegistersItsKeywordIdAndFlags) {
    EXPECT_GE(find_keyword("change_file"), 0);
    const command_slot* slot = command_slot_of(59);
    // A fatal check, because the lines below dereference the slot.
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->handler, &change_file);
    EXPECT_EQ(slot->requirements, 2);
    EXPECT_EQ(slot->flags, 1);
}

TEST_F(shell_prefs_change_file, TextCompilesToTheRecordAndPrintsBack) {
    // The names cover both paddings: "Cat" and "Picture 1" make even records of 12 and 18 bytes,
    // while "Dogs" and the empty name end on an odd count and get a pad byte.
    for (const std::string name : {"Cat", "Dogs", "Picture 1", ""}) {
        SCOPED_TRACE(name);
        std::string line = "change_file \"" + name + "\"\n";
        bytes b = compile(line);
        EXPECT_EQ(b, record_of(name));
        EXPECT_EQ(print(b), line);
    }
    // Four bytes of header and length, by hand, for one case.
    EXPECT_EQ(record_of("Dogs"), (bytes{0, 59, 0, 0, 0, 0, 0, 14, 4, 'D', 'o', 'g', 's', 0}));
}

TEST_F(shell_prefs_change_file, ParseErrors) {
    script_session* s = new_script_session(session_kind_memory, 1);
    ASSERT_NE(s, nullptr);
    // In turn: no argument, a word left over after the name, and a string whose closing quote is
    // missing.
    for (const char* text : {"change_file\n", "change_file \"Cat\" extra\n", "change_file \"Cat\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(read_text_script(s, text, std::strlen(text)));
    }
    session_finish(s);
    dispose_script_session(s);
}

TEST_F(shell_prefs_change_file, PrintRefusesANameLongerThanTheRecord) {
    bytes b = record_of("Cat");
    b[8] = 40;  // the length byte claims more than the 4-byte body holds
    // A refused record prints as an empty string, not as a shortened name.
    EXPECT_EQ(print(b), "");
}

TEST_F(shell_prefs_change_file, PlayBringsTheExactlyNamedDocumentForwardAndRecordsAgain) {
    // Two of the names differ only in case, so a comparison that ignored case could pick the wrong
    // picture. The current one is neither of them, so a change is visible.
    picture upper, lower, dog;
    add_picture(upper, "Cat");
    add_picture(lower, "cat");
    add_picture(dog, "Dog");
    current_picture = &dog;
    start_recording();

    ASSERT_TRUE(play(record_of("cat")));
    EXPECT_EQ(current_picture, &lower);
    bytes twice = record_of("cat");
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(block_bytes(recorder), twice);  // brought forward, then recorded by the play

    // A name that differs only in case brings nothing forward but is still recorded.
    ASSERT_TRUE(play(record_of("DOG")));
    EXPECT_EQ(current_picture, &lower);
    // The recorder is not emptied between plays, so the expected bytes build up: two "cat"
    // records, then "DOG", then one more "cat", making 48 bytes in the end.
    bytes expected = twice;
    bytes dog_record = record_of("DOG");
    expected.insert(expected.end(), dog_record.begin(), dog_record.end());
    EXPECT_EQ(block_bytes(recorder), expected);

    // The current document itself: only the play's own record.
    ASSERT_TRUE(play(record_of("cat")));
    bytes cat_record = record_of("cat");
    expected.insert(expected.end(), cat_record.begin(), cat_record.end());
    EXPECT_EQ(block_bytes(recorder), expected);
}

TEST_F(shell_prefs_change_file, DescribeDeclaresTheNameWithItsPaddedSize) {
    struct seen_t {
        int count = 0;
        param_descriptor d;
    } seen;
    reset_describing();
    describing().shown[0] = 1;
    // The callback has no captures, so it reaches the local `seen` through this pointer. The
    // describing state is reset again before the checks so that it does not keep the address of a
    // local.
    describing().context = &seen;
    describing().callback = [](const param_descriptor& d, int, void* context) {
        auto* s = static_cast<seen_t*>(context);
        ++s->count;
        // The descriptor is copied because it is checked after the session has been disposed.
        s->d = d;
        return true;
    };
    bytes b = record_of("Dogs");
    script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
    script_record_header h;
    ASSERT_EQ(session_get_header(s, &h), 0);
    // Taken after the header has been read, so this is the address of the name's length byte.
    uint32_t start = session_get_address(s);
    EXPECT_TRUE(change_file(op_describe, s, &h, nullptr, 0));
    session_close(s);
    dispose_script_session(s);
    reset_describing();
    ASSERT_EQ(seen.count, 1);
    EXPECT_EQ(seen.d.address, start);
    EXPECT_EQ(seen.d.size, 6u);  // length byte, four characters, pad
    EXPECT_EQ(seen.d.kind, 16);
}

TEST_F(shell_prefs_change_file, OtherOperationsDoNothing) {
    // All pointers are null, so the handler must return true for operations it does not know
    // without touching its arguments.
    EXPECT_TRUE(change_file(5, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(change_file(-1, nullptr, nullptr, nullptr, 0));
}

}  // namespace
