// Text files read whole and parsed line by line, and the open dialog's new-file button.
#include "document_window_fixture.h"

#include <cstring>
#include <fstream>
#include <string>

#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "ui/text_files.h"

namespace {

class shell_text_files : public document_fixture {
protected:
    void TearDown() override {
        reset_text_files();
        document_fixture::TearDown();
    }
    // Writes a file into the test folder; its name and a working directory of the folder.
    void put(const std::string& leaf, const std::string& bytes) {
        std::ofstream(dir.file(leaf), std::ios::binary) << bytes;
        FSSpec spec{};
        ASSERT_EQ(path_to_fsspec(dir.file(leaf), &spec), noErr);
        WDPBRec pb{};
        pb.ioVRefNum = spec.vRefNum;
        pb.ioWDDirID = spec.parID;
        ASSERT_EQ(PBOpenWD(&pb), noErr);
        volume = pb.ioVRefNum;
        std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
    }
    std::vector<std::string> lines(size_t capacity = 64) {
        std::vector<std::string> out;
        char line[256];
        int16_t r;
        while ((r = next_text_line(line, capacity)) == line_read) out.push_back(line);
        EXPECT_EQ(r, line_at_end);
        return out;
    }
    Str255 name{};
    int16_t volume = 0;
};

TEST_F(shell_text_files, lines_end_at_any_run_of_cr_and_lf) {
    struct row {
        std::string text;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"a\r\n\r\nb", {"a", "b"}},
        {"one\ntwo\n\rthree\r", {"one", "two", "three"}},
        {"", {}},
        {"\r\n\n", {""}},  // a text that starts with a line end starts with an empty line
        {"last line without an end", {"last line without an end"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        put("t.txt", r.text);
        ASSERT_EQ(read_text_file(name, volume, nullptr), text_read);
        EXPECT_EQ(lines(), r.want);
        rewind_text_file();
        EXPECT_EQ(lines(), r.want);
    }
}

TEST_F(shell_text_files, a_line_longer_than_the_buffer_is_refused_not_cut) {
    put("t.txt", "12345\nab");
    ASSERT_EQ(read_text_file(name, volume, nullptr), text_read);
    char line[8] = "xxxxxxx";
    EXPECT_EQ(next_text_line(line, 5), line_too_long);  // five characters and the zero need 6
    EXPECT_EQ(std::string(line), "xxxxxxx");
    EXPECT_EQ(next_text_line(line, 6), line_read);
    EXPECT_EQ(std::string(line), "12345");
    EXPECT_EQ(next_text_line(line, 3), line_read);
    EXPECT_EQ(std::string(line), "ab");
    EXPECT_EQ(next_text_line(line, 3), line_at_end);
}

TEST_F(shell_text_files, short_memory_a_missing_file_and_a_long_name_are_reported) {
    put("t.txt", std::string(1000, 'x'));
    // Far less free memory than the text needs, and no tiles to give back.
    shutdown_tile_manager();
    const size_t budget = GetMemoryBudget();
    SetMemoryBudget(budget - size_t(FreeMem()) + 1000);
    EXPECT_EQ(read_text_file(name, volume, nullptr), text_no_memory);
    SetMemoryBudget(budget);
    ASSERT_TRUE(init_tile_manager());
    const unsigned char missing[] = "\x07nothere";
    EXPECT_EQ(read_text_file(missing, volume, nullptr), text_cannot_open);
    unsigned char long_name[80];
    long_name[0] = 64;
    std::memset(long_name + 1, 'n', 64);
    EXPECT_EQ(read_text_file(long_name, volume, nullptr), text_cannot_open);
    // A prompt asks first; cancelling gives 1.
    const unsigned char prompt[] = "\x05Open:";
    EXPECT_EQ(read_text_file(nullptr, 0, prompt), text_cancelled);
    ui_test::answer_file_dialog(dir.file("t.txt"));
    EXPECT_EQ(read_text_file(nullptr, 0, prompt), text_read);
}

TEST_F(shell_text_files, the_new_file_button_makes_the_file_through_the_save_dialog) {
    ui_test::answer_file_dialog_new_file();
    ui_test::answer_file_dialog(dir.file("made.txt"));
    file_reply reply{};
    int16_t vol = 0;
    ASSERT_TRUE(open_or_new_file_dialog(four_cc("TEXT"), 0, four_cc("ttxt"), &reply, &vol));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.name + 1), reply.name[0]), "made.txt");
    FInfo info{};
    ASSERT_EQ(GetFInfo(reply.name, vol, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("TEXT"));
    // A chosen name over 63 characters is refused, not cut.
    const std::string long_leaf(70, 'n');
    std::ofstream(dir.file(long_leaf)) << "x";
    ui_test::answer_file_dialog(dir.file(long_leaf));
    EXPECT_FALSE(ask_open_file(nullptr, &reply));
    // Cancelled outright: false, nothing made.
    EXPECT_FALSE(open_or_new_file_dialog(four_cc("TEXT"), 0, 0, &reply, &vol));
    EXPECT_TRUE(ui_test::last_file_request().offer_new_file);
}

}  // namespace
