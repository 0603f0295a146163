/*
 * Gives a test a new script file under a temporary folder and two ways to reach it. The byte
 * helpers go to the disk through standard streams, past the file manager, so a test can check or
 * damage what was really stored. The session helpers go through the script library, whose
 * session_library field they set to the file in use before they make a session.
 */
#pragma once
// A paged script file in a fresh user folder, with helpers to read and change its bytes and to
// write scripts through kind-1 sessions.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/library.h"
#include "script/script_file.h"
#include "script/session.h"
#include "ui/alerts.h"
#include "support/temp_dir.h"

namespace paged_test {

class PagedFile : public ::testing::Test {
public:
    void SetUp() override {
        ResetFileManager();
        alerts_reset();
        forget_script_files();
        reset_session_list();
        reset_script_library();
        home = (dir.path() / "home").string();
        SetProgramFolders(home, (dir.path() / "app").string(), (dir.path() / "cache").string());
        c_to_pstring("Library.ssd", name);
        // The folders must be set by now: the file is created by name and volume -1, and path()
        // expects to find it in home.
        ASSERT_EQ(create_script_file(name, -1), noErr);
    }
    void TearDown() override {
        reset_session_list();
        forget_script_files();
        reset_script_library();
        ResetFileManager();
        ForgetProgramFolders();
    }

    std::string path() const { return (std::filesystem::path(home) / "Library.ssd").string(); }
    // Bytes still held in memory by an open script_file or session do not show here. A file that
    // can't be opened gives an empty vector.
    std::vector<uint8_t> file_bytes() const {
        std::ifstream in(path(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces the whole file. A script_file already open is not told, so call forget_script_files
    // before opening it again.
    void put_file_bytes(const std::vector<uint8_t>& b) const {
        std::ofstream out(path(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // The old file has to go first, since create_script_file answers dupFNErr for an existing one.
    void remake() {
        forget_script_files();
        std::filesystem::remove(path());
        std::filesystem::remove(path() + ".journal");
        ASSERT_EQ(create_script_file(name, -1), noErr);
    }
    // A failed open is recorded but does not stop the test, so the caller may get null.
    script_file* open() {
        script_file* f = open_script_file(name, -1, fsRdWrPerm);
        EXPECT_NE(f, nullptr);
        script_library().kind = 1;
        script_library().session_library = f;
        return f;
    }
    script_session* new_session(script_file* f) {
        script_library().session_library = f;
        script_session* s = new_script_session(session_kind_paged, 1);
        EXPECT_NE(s, nullptr);
        return s;
    }
    script_session* open_session(script_file* f, int16_t n) {
        script_library().session_library = f;
        script_session* s = open_script_session(session_kind_paged, n, 1, nullptr);
        EXPECT_NE(s, nullptr);
        return s;
    }
    static void put(script_session* s, const uint8_t* p, uint32_t n) { session_write_raw(s, p, n, false, 0); }
    // The i / 251 term keeps the bytes from repeating every 256, so data from a wrong page shows:
    // with seed 1, offset 0 holds 13 and offset 65,536 holds 18.
    static std::vector<uint8_t> pattern(uint32_t n, uint32_t seed = 1) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + i / 251 + seed * 13);
        return v;
    }
    // A finished script of these bytes, its header written; its slot.
    int16_t write_script(script_file* f, const std::vector<uint8_t>& data) {
        script_session* s = new_session(f);
        if (!s) return -1;
        put(s, data.data(), uint32_t(data.size()));
        session_finish(s);
        // Read the slot number before the session is disposed of.
        int16_t n = s->script_number;
        dispose_script_session(s);
        write_script_file_header(f);
        return n;
    }

    test_support::TempDir dir;
    std::string home;
    Str255 name;
};

}  // namespace paged_test
