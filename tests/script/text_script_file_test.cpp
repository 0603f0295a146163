// Text script files read line by line through the file stream.
#include <cstdio>
#include <filesystem>
#include <string>

#include "harness.h"
#include "platform/files/file_paths.h"
#include "platform/text/strings.h"
#include "script/session.h"
#include "script/text_reader.h"
#include "ui/alerts.h"
#include "support/script_text.h"

namespace {

// Each case is written to Script.txt in a home folder of the test's own and read back by name, so
// the reader goes through the real file stream.
class script_text_file : public script_test::ScriptHarness {
protected:
    void SetUp() override {
        ScriptHarness::SetUp();
        SetProgramFolders(home(), (dir.path() / "app").string(), (dir.path() / "cache").string());
    }
    // Undoes the set-up in reverse. A probe left installed would cancel the reads of later tests.
    void TearDown() override {
        set_command_period_probe(nullptr);
        ForgetProgramFolders();
        ScriptHarness::TearDown();
    }
    std::string home() const { return (dir.path() / "home").string(); }
    // Reads the text as a file; the compiled bytes.
    bool read(const std::string& text, test_support::script_bytes* out = nullptr) {
        // Binary mode keeps the line ends as given. The cases depend on exact CR and LF sequences,
        // which text mode may translate on some platforms.
        std::FILE* f = std::fopen((std::filesystem::path(home()) / "Script.txt").string().c_str(), "wb");
        EXPECT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        Str255 name;
        c_to_pstring("Script.txt", name);
        script_session* s = new_script_session(session_kind_memory, 1);
        // Cleared right before the read, so the log holds the alerts of this file and no others.
        alert_log_clear();
        bool ok = read_text_script_file(s, name, -1);
        session_finish(s);
        // The bytes are copied after the finish and before the session is disposed of.
        if (out) *out = test_support::session_bytes(s);
        dispose_script_session(s);
        return ok;
    }
    static std::string param(int i) {
        Str255 p;
        GetParamText(i, p);
        // The parameters are Pascal strings, with the length in byte 0 and the text after it.
        return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
    }
};

TEST_F(script_text_file, lines_blank_lines_and_errors_by_line) {
    struct row {
        const char* what;
        std::string text;
        bool ok;
        const char* line;  // of the alert, "" for none
        // An index into string list 10, kept as text: 2 belongs to an unknown word and 21 to a
        // line that is too long.
        const char* message;
    } rows[] = {
        {"CR LF", "is_tessaro_3\r\n\r\n   \r\nstart_random 9\r\n", true, "", ""},
        {"LF CR", "is_tessaro_3\n\r\n\rbogus 1\n\r", false, "3", "2"},
        {"CR CR", "is_tessaro_3\r\r\rbogus\r", false, "4", "2"},
        {"no word", "is_tessaro_3\n\n9 9\n", false, "3", "1"},
        {"last line without an end", "is_tessaro_3\nstart_random 9", true, "", ""},
        // A line too long ends the reading as complete, with the line it stopped at.
        {"256 characters", "is_tessaro_3\n" + std::string(256, ' ') + "\nstart_random 9\n", true, "2", "21"},
        {"odd data size", "is_tessaro_3\nquick_curve_data size 3\n  hex_data  000000\n", false, "2", "23"},
        {"255 characters", "is_tessaro_3\n" + std::string(254, ' ') + "x\n", false, "2", "2"},
    };
    // The two long rows mark the limit: 255 characters are still read as a line, whose x is then
    // an unknown word, while 256 stop the reading. The mixed line ends show that LF CR counts as
    // one end and CR CR as two.
    for (const row& r : rows) {
        test_support::script_bytes got;
        EXPECT_EQ(read(r.text, &got), r.ok) << r.what;
        // A row without a line number must read without raising an alert, so there are no
        // parameters to compare.
        if (!*r.line) {
            EXPECT_TRUE(alert_log().empty()) << r.what;
            continue;
        }
        ASSERT_EQ(alert_log().size(), 1u) << r.what;
        EXPECT_EQ(alert_log()[0].number, 129) << r.what;
        EXPECT_EQ(param(1), r.line) << r.what;
        Str255 message;
        GetIndString(message, 10, int16_t(std::stoi(r.message)));
        EXPECT_EQ(param(0), std::string(reinterpret_cast<const char*>(message + 1), message[0])) << r.what;
    }
    // The lines before a line too long are kept.
    test_support::script_bytes kept, first_line;
    ASSERT_TRUE(read("is_tessaro_3\n" + std::string(300, 'x') + "\nstart_random 9\n", &kept));
    ASSERT_TRUE(read("is_tessaro_3\n", &first_line));
    EXPECT_EQ(kept, first_line);
    // What remains is the 8-byte record of the first line. The start_random after the long line is
    // not compiled.
    EXPECT_EQ(kept.size(), 8u);
    // The last line without an end is compiled like the others.
    test_support::script_bytes a, b;
    ASSERT_TRUE(read("is_tessaro_3\nstart_random 9", &a));
    ASSERT_TRUE(read("is_tessaro_3\nstart_random 9\n", &b));
    EXPECT_EQ(a, b);
    // is_tessaro_3 gives 8 bytes and start_random gives 12, whether or not the last line has an
    // end.
    EXPECT_EQ(a.size(), 20u);
}

TEST_F(script_text_file, a_cancel_or_a_missing_file_is_false_without_an_alert) {
    // The probe answers true as if the user had pressed the cancel key, and the read gives up
    // quietly.
    set_command_period_probe([] { return true; });
    EXPECT_FALSE(read("is_tessaro_3\nis_tessaro_3\n"));
    EXPECT_TRUE(alert_log().empty());
    set_command_period_probe(nullptr);
    // The abort state is cleared along with the probe, so that the second read can fail for the
    // missing file alone.
    set_user_abort(0);
    Str255 name;
    c_to_pstring("Missing.txt", name);
    script_session* s = new_script_session(session_kind_memory, 1);
    EXPECT_FALSE(read_text_script_file(s, name, -1));
    EXPECT_TRUE(alert_log().empty());
    dispose_script_session(s);
}

}  // namespace
