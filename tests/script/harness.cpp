/*
 * Gives script tests a clean environment, turns text into binary records, plays them step by step
 * and exposes the resulting pixels and alerts. Much of the state is global to the program, so it
 * is reset before a test and torn down after it. A test that needs a canvas makes its picture
 * first, which also starts the tile manager, and then plays bytes or a stored script against it.
 * Playback runs through a loop that stands in for the application's event loop. Teardown runs from
 * the users of memory to its owners: playback, recording, documents, then tiles.
 */
#include "harness.h"

#include "support/script_text.h"

#include <cstring>

#include "picture/display/document_pictures.h"
#include "picture/tiles/picture.h"
#include "picture/tiles/tile_access.h"
#include "picture/tiles/tile_manager.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "script/command_list.h"
#include "script/library.h"
#include "script/playback.h"
#include "script/records.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_print.h"
#include "script/text_reader.h"
#include "selection/selection_state.h"
#include "support/selection_builders.h"
#include "ui/alerts.h"
#include "ui/current_document.h"
#include "shell/windows/document_window.h"
#include "network/ring_state.h"
#include "colour/current_colors.h"

namespace script_test {

// The length counts these 8 bytes as well: a 60-byte record passes 60 and appends 52 more. Nothing
// checks that the caller does so, which lets tests build damaged records.
bytes header(uint16_t id, uint16_t sub, uint32_t length) {
    bytes b(8);
    be::put16(b.data(), id);
    be::put16(b.data() + 2, sub);
    be::put32(b.data() + 4, length);
    return b;
}

// The two vectors must be different objects, since insert may not take iterators into the vector
// it grows.
void append(bytes& to, const bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

namespace {

bytes block_bytes(script_session* s) { return test_support::session_bytes(s); }

}  // namespace

// The resource manager is reset before the library file is made, so the file opens into an empty
// state. A failed ASSERT here skips the test body, but TearDown still runs and has to cope with a
// partial setup.
void ScriptHarness::SetUp() {
    ResetResourceManager();
    alerts_reset();
    reset_playback();
    reset_script_library();
    ring() = ring_state{};
    current_colors() = current_colors_state{};
    ::recording().recording_suppressed = 0;
    set_script_fpu_present(true);
    register_script_commands();
    std::string path = dir.file("Scripts");
    ASSERT_EQ(CreateResFileAtPath(path), noErr);
    library = OpenResFileAtPath(path, fsRdWrPerm);
    ASSERT_GT(library, 0);
    Str255 name;
    c_to_pstring("Scripts", name);
    use_script_library_file(library, name, 0);
}

void ScriptHarness::TearDown() {
    reset_playback();
    // The recording session is finished and disposed of before the session list is reset.
    if (recording) {
        session_finish(recording);
        dispose_script_session(recording);
        recording = nullptr;
    }
    reset_session_list();
    // Pictures made by played `new` commands live in document windows.
    for (auto& docs = document_windows().open_documents; !docs.empty();) {
        picture* p = docs.back();
        // Forgetting the pointer here keeps the block below from freeing the same picture a second
        // time.
        if (p == document) {
            document = nullptr;
        }
        make_document_current(p, p->port);
        if (!close_document_window()) break;
    }
    if (document) {
        if (current_picture == document) current_picture = nullptr;
        free_picture_record(document);
        document = nullptr;
    }
    // The tile manager goes down after the pictures that hold tiles, and the tight budget set by
    // make_picture is then lifted for the next test.
    if (tiles_started) {
        shutdown_tile_manager();
        SetMemoryBudget(size_t(1) << 30);
        tiles_started = false;
    }
    reset_script_library();
    ResetResourceManager();
}

bytes ScriptHarness::compile(const std::string& text, bool* ok) {
    return test_support::compile_script_text(text, ok);
}

// The script is named only once it has parsed and its first chunk is stored. Otherwise its chunks
// are deleted, so a failed compile leaves nothing in the library. The id is read before the
// session is disposed of.
int16_t ScriptHarness::store(const std::string& name, const std::string& text) {
    script_session* s = new_script_session(session_kind_chunks, 1);
    if (!s) return -1;
    bool ok = read_text_script(s, text.data(), text.size());
    session_finish(s);
    int16_t id = s->first_chunk_id;
    bool stored = !(s->flags & session_first_unstored);
    if (!ok || !stored) delete_session_chunks(s);
    dispose_script_session(s);
    if (!ok || !stored) return -1;
    Str255 pname;
    c_to_pstring(name.c_str(), pname);
    name_library_script(id, pname);
    return id;
}

int16_t ScriptHarness::store_bytes(const std::string& name, const bytes& data) {
    script_session* s = new_script_session(session_kind_chunks, 1);
    if (!s) return -1;
    for (size_t at = 0; at < data.size();) {
        // A write's length is passed as 16 bits, so the data goes in pieces of at most 32767
        // bytes: 70,000 bytes become 32767, 32767 and 4466.
        size_t n = std::min<size_t>(32767, data.size() - at);
        session_put_bytes(s, data.data() + at, uint16_t(n), 0);
        at += n;
    }
    session_finish(s);
    int16_t id = s->first_chunk_id;
    dispose_script_session(s);
    Str255 pname;
    c_to_pstring(name.c_str(), pname);
    name_library_script(id, pname);
    return id;
}

std::string ScriptHarness::print(const bytes& data, bool* reached_end) {
    return test_support::print_script_records(data, reached_end);
}

// The limit keeps a script that never ends from hanging the test. A result equal to max_steps can
// mean that the playback is still active.
int ScriptHarness::run_event_loop(int max_steps) {
    int steps = 0;
    while (playback().active && steps < max_steps) {
        playback_idle_step();
        ++steps;
    }
    return steps;
}

// Returns -1 if the playback does not start, otherwise the number of steps taken.
int ScriptHarness::play(const bytes& data, int max_steps) {
    script_session* s = open_memory_session(data.data(), uint32_t(data.size()));
    if (!start_playback_session(s, playback_from_library, nullptr)) return -1;
    return run_event_loop(max_steps);
}

int ScriptHarness::play_stored(int16_t script_number, int max_steps) {
    if (!start_playback(script_number, playback_from_library)) return -1;
    return run_event_loop(max_steps);
}

void ScriptHarness::start_recording() {
    recording = new_script_session(session_kind_memory, 1);
    ASSERT_NE(recording, nullptr);
    // The flag marks the session as the recording one; TearDown disposes of it.
    recording->flags |= session_recording;
}

bytes ScriptHarness::recorded() { return recording ? block_bytes(recording) : bytes{}; }

picture* ScriptHarness::make_picture(int16_t height, int16_t width) {
    if (!tiles_started) {
        // The budget is set before the tile manager starts, and once per test, so later pictures
        // share the same tiles.
        SetMemoryBudget(size_t(96) << 20);
        tiles_started = init_tile_manager();
        EXPECT_TRUE(tiles_started);
    }
    document = new_picture(height, width);
    EXPECT_NE(document, nullptr);
    if (document) {
        document->whole_rect = Rect{0, 0, height, width};
        document->node.bounds = document->whole_rect;
    }
    current_picture = document;
    return document;
}

void ScriptHarness::select_rect(const Rect& r) { test_support::select_rect(document, r); }

uint32_t ScriptHarness::pixel(int16_t x, int16_t y) {
    // Without a document the result is 0, which is also a possible pixel value.
    uint32_t value = 0;
    if (document) read_tile_row(&document->canvas, y, x, 1, &value);
    return value;
}

const std::vector<alert_record>& ScriptHarness::alerts() { return alert_log(); }

bool ScriptHarness::saw_message(int16_t n) {
    for (const alert_record& a : alert_log())
        if (a.kind == alert_kind::message && a.number == n) return true;
    return false;
}

bool ScriptHarness::saw_text(const std::string& text) {
    for (const alert_record& a : alert_log())
        if (a.kind == alert_kind::text && a.text == text) return true;
    return false;
}

}  // namespace script_test
