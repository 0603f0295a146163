/*
 * Gives tests a document window where a text script can be compiled to bytes and played to its
 * end, or a recording kept in a memory session and read back as bytes. Set-up registers the
 * commands before it resets playback and the clipboard, so a test body can play at once. One
 * recorder pointer is shared by recording, read-back and tear-down, so start_recording has to run
 * before recorded.
 */
#pragma once
// Document windows with the script commands registered: plays text scripts through the
// playback engine and records into a memory session.
#include "document_window_fixture.h"

#include "support/script_text.h"

#include <string>
#include <vector>

#include "script/playback.h"
#include "script/recording.h"
#include "script/registry.h"
#include "script/session.h"
#include "script/text_args.h"
#include "selection/selection_state.h"
#include "ui/alerts.h"
#include "shell/windows/clipboard.h"

class script_document_fixture : public document_fixture {
protected:
    using bytes = std::vector<uint8_t>;

    void SetUp() override {
        document_fixture::SetUp();
        init_parsing();
        register_script_commands();
        reset_playback();
        reset_clipboard();
    }
    void TearDown() override {
        // A recording still open is finished, then disposed, before the session list and the
        // registry are reset.
        if (recorder) {
            session_finish(recorder);
            dispose_script_session(recorder);
            recorder = nullptr;
        }
        set_user_abort(0);
        reset_clipboard();
        reset_playback();
        reset_session_list();
        reset_script_registry();
        document_fixture::TearDown();
    }

    bytes compile(const std::string& text) {
        bool ok = false;
        bytes b = test_support::compile_script_text(text, &ok);
        EXPECT_TRUE(ok) << text;
        return b;
    }
    // Plays a text script to its end as a library script.
    void play(const std::string& text) {
        bytes b = compile(text);
        script_session* s = open_memory_session(b.data(), uint32_t(b.size()));
        EXPECT_TRUE(play_open_session_to_end(s, playback_from_library)) << text;
    }
    void start_recording() {
        recorder = new_script_session(session_kind_memory, 1);
        // A failure here only leaves this method; the calling test runs on.
        ASSERT_NE(recorder, nullptr);
        recorder->flags |= session_recording;
    }
    bytes recorded() { return test_support::session_bytes(recorder); }

    script_session* recorder = nullptr;
};
