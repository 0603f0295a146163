// File blocks, the buffered stream, paths, the folder walk and file names by type.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/files/file_specs.h"
#include "document/files/file_stream.h"
#include "document/files/file_type_table.h"
#include "document/files/walk_folder.h"
#include "platform/files/file_manager.h"
#include "platform/files/file_paths.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The length is in byte 0; a Pascal string need not end in a zero.
std::string pstr(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Gives each test its own home folder, the program's resource file and one stream over the shared
// buffer. The tests write plain files there and run them through file blocks, the buffered stream,
// path conversion and the folder walk. open_stream may be called once per test, and TearDown
// closes what it opened.
class document_files : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment variable wins over the folder fixed at build time, so the tests can run
        // with resources from elsewhere.
        const char* env = std::getenv("TESSARO_RESOURCE_DIR");
        std::string app = env ? env : TESSARO_BUILD_DIR;
        SetProgramFolders(dir.file("home"), app, dir.file("cache"));
        ResetResourceManager();
        // The resource file must be open before the file-type table is installed, because the
        // table is filled from its strings.
        ASSERT_GT(OpenResFileAtPath(app + "/TESSARO4.RSR", fsRdPerm), 0);
        install_file_type_table();
    }
    void TearDown() override {
        // The stream uses a slice of the shared buffer, so its file is closed before the buffer is
        // freed.
        close_stream();
        free_stream_buffer();
        ResetResourceManager();
        ForgetProgramFolders();
    }
    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the carriage returns and line feeds as given. The temporary stream
        // closes at the end of the statement, so the file is complete when the call returns.
        std::ofstream(dir.file("home") + "/" + name, std::ios::binary) << text;
    }
    // Opens the stream on a file of the home folder, with a buffer of `buffer` bytes.
    void open_stream(const std::string& name, int32_t buffer = -65536) {
        // The size is passed as a negative number: -65536 gives a buffer of 65536 bytes, -8192 one
        // of 8192.
        ASSERT_TRUE(alloc_stream_buffer(buffer));
        Str255 n;
        c_to_pstring(name.c_str(), n);
        stream = file_stream{};
        init_file_block(&stream.block, n, kHomeVRefNum, 0, fsRdPerm);
        ASSERT_EQ(open_file_block_data(&stream.block), noErr);
        // Set as soon as the file is open, so TearDown closes it even if the test stops early.
        opened = true;
        // Slice 0 of 1, so this stream has the whole buffer.
        stream_open(&stream, 0, 1, 0);
    }
    void close_stream() {
        if (opened) PBClose(reinterpret_cast<ParmBlkPtr>(&stream.block.pb));
        opened = false;
    }
    test_support::TempDir dir;
    file_stream stream{};
    bool opened = false;
};

TEST_F(document_files, stream_lines_end_once_and_report_their_end) {
    write("lines.txt", std::string("one\r\ntwo\n\rthree\r\rfour\n\nabcdefghij\rlast"));
    open_stream("lines.txt");
    // A pair of unlike characters, in either order, is one line end; two alike are two, the second
    // giving an empty line. Each end comes back as a single carriage return. Result 0 is a whole
    // line, -1 a line cut to fit, 1 a last line without an end and 2 nothing left. With size 6,
    // five characters and the closing zero fit, so "abcdefghij" comes back as "abcde" and then
    // "fghij".
    struct row {
        int32_t size;
        int16_t result;
        const char* text;
    } rows[] = {
        {64, 0, "one\r"},  {64, 0, "two\r"}, {64, 0, "three\r"}, {64, 0, "\r"},   {64, 0, "four\r"},
        {64, 0, "\r"},     {6, -1, "abcde"}, {64, 0, "fghij\r"}, {64, 1, "last"}, {64, 2, ""},
    };
    for (const row& r : rows) {
        char buffer[64];
        // Filled with x so that the text compares equal only if the call writes its own closing
        // zero.
        std::memset(buffer, 'x', sizeof buffer);
        int32_t length = -1;
        // The rows share one stream, so each starts where the one before stopped and their order
        // matters.
        EXPECT_EQ(stream_read_line(&stream, buffer, &length, r.size), r.result) << r.text;
        EXPECT_STREQ(buffer, r.text);
        EXPECT_EQ(length, int32_t(std::strlen(r.text)));
    }
}

TEST_F(document_files, reads_past_the_end_fail_and_seeks_reread_and_clear_the_error) {
    std::string data(100000, '\0');
    // i * 7 alone would repeat every 256 bytes. The added i >> 8 makes bytes 0 and 256 differ (0
    // and 1), so data from the wrong block is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + (i >> 8));
    write("big.bin", data);
    open_stream("big.bin");
    ASSERT_EQ(stream.buffer_size, 65536);

    // A read that ends at the end of the file succeeds; one byte more fails with -39.
    stream_seek(&stream, 99990);
    char tail[11] = {};
    EXPECT_EQ(stream_read(&stream, tail, 10), 0);
    EXPECT_EQ(std::memcmp(tail, data.data() + 99990, 10), 0);
    EXPECT_EQ(stream.sticky_error, 0);
    EXPECT_NE(stream_read(&stream, tail, 1), 0);
    // The error stays in the stream after the failed read, until a seek clears it.
    EXPECT_EQ(stream.sticky_error, eofErr);

    // From 70,000 back to 10: the slice starts at 0 again; the seek clears the error.
    stream_seek(&stream, 70000);
    EXPECT_EQ(stream.sticky_error, 0);
    char b[4];
    ASSERT_EQ(stream_read(&stream, b, 4), 0);
    EXPECT_EQ(std::memcmp(b, data.data() + 70000, 4), 0);
    stream_seek(&stream, 10);
    EXPECT_EQ(stream.buffer_file_pos, 0);
    // in_buffer counts what is left from the current position, not the whole fill.
    EXPECT_EQ(stream.in_buffer, 65536 - 10);
    ASSERT_EQ(stream_read(&stream, b, 4), 0);
    EXPECT_EQ(std::memcmp(b, data.data() + 10, 4), 0);
    EXPECT_EQ(stream_tell(&stream), 14);

    // A seek inside what the buffer holds reads nothing.
    int32_t start = stream.buffer_file_pos;
    stream_seek(&stream, 5000);
    EXPECT_EQ(stream.buffer_file_pos, start);
    ASSERT_EQ(stream_read(&stream, b, 4), 0);
    EXPECT_EQ(std::memcmp(b, data.data() + 5000, 4), 0);

    // A skip past the buffer refills at the aligned place.
    stream_skip(&stream, 90000);
    ASSERT_EQ(stream_read(&stream, b, 4), 0);
    // The last read ended at 5004, and 90000 further is 95004.
    EXPECT_EQ(std::memcmp(b, data.data() + 95004, 4), 0);
}

TEST_F(document_files, reads_larger_than_the_buffer_go_past_it_and_reads_after_them_follow_on) {
    std::string data(300000, '\0');
    // Places 8192 bytes apart, one buffer length here, differ by 16, so a read that is off by a
    // whole buffer cannot pass.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13 + (i >> 9));
    write("big.bin", data);
    open_stream("big.bin", -8192);
    std::vector<char> got(200000);
    // A small read fills the buffer; a large one takes the rest of it, then the file directly.
    char b[5];
    ASSERT_EQ(stream_read(&stream, b, 5), 0);
    // After the first 5 bytes the buffer still holds 8187. Those are copied first, and the other
    // 91813 come straight from the file.
    ASSERT_EQ(stream_read(&stream, got.data(), 100000), 0);
    EXPECT_EQ(std::memcmp(got.data(), data.data() + 5, 100000), 0);
    EXPECT_EQ(stream_tell(&stream), 100005);
    // The direct read moved the file past what the buffer held, so this checks that the next small
    // read starts at 100005 and not in old buffer contents.
    ASSERT_EQ(stream_read(&stream, b, 5), 0);
    EXPECT_EQ(std::memcmp(b, data.data() + 100005, 5), 0);
    // Back before it and forward again; a large read that runs past the end gives what there
    // is and the end-of-file error, and what follows reads nothing.
    stream_seek(&stream, 3);
    ASSERT_EQ(stream_read(&stream, b, 5), 0);
    EXPECT_EQ(std::memcmp(b, data.data() + 3, 5), 0);
    stream_seek(&stream, 150000);
    // Only 150000 of the 200000 bytes exist. They are delivered all the same, so a caller must
    // look at the result and not just at the data.
    EXPECT_EQ(stream_read(&stream, got.data(), 200000), 1);
    EXPECT_EQ(std::memcmp(got.data(), data.data() + 150000, 150000), 0);
    EXPECT_EQ(stream.sticky_error, eofErr);
    EXPECT_EQ(stream_tell(&stream), 300000);
    EXPECT_NE(stream_read(&stream, b, 1), 0);
    // Two bytes before the end, to show that the stream is usable again after the error.
    stream_seek(&stream, 299998);
    EXPECT_EQ(stream.sticky_error, 0);
    ASSERT_EQ(stream_read(&stream, b, 2), 0);
    EXPECT_EQ(std::memcmp(b, data.data() + 299998, 2), 0);
}

TEST_F(document_files, the_stream_buffer_is_sliced) {
    ASSERT_TRUE(alloc_stream_buffer(-8192));
    EXPECT_EQ(stream_buffer().size, 8192);
    write("a.bin", "abc");
    Str255 n;
    c_to_pstring("a.bin", n);
    file_stream second{};
    init_file_block(&second.block, n, kHomeVRefNum, 0, fsRdPerm);
    ASSERT_EQ(open_file_block_data(&second.block), noErr);
    // Asks for slice 1 of 2: half of 8192 is 4096, so it starts 4096 bytes into the buffer. The
    // result 3 matches the length of the file.
    EXPECT_EQ(stream_open(&second, 1, 2, 0), 3);
    EXPECT_EQ(second.buffer_size, 4096);
    EXPECT_EQ(second.buffer_start, stream_buffer().buffer + 4096);
    // This stream is local to the test, so TearDown does not know of it and it is closed here.
    PBClose(reinterpret_cast<ParmBlkPtr>(&second.block.pb));
}

TEST_F(document_files, file_blocks_open_only_what_they_can) {
    Str255 n;
    c_to_pstring("missing.bin", n);
    // For reading, a missing file is an error and is not created.
    EXPECT_EQ(open_file_block(n, kHomeVRefNum, fsRdPerm), nullptr);
    // Opened for writing, a missing file is made.
    file_block* b = open_file_block(n, kHomeVRefNum, fsRdWrPerm);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(write_file_block(b, "hello", 5), noErr);
    EXPECT_EQ(close_file_block(b), noErr);
    EXPECT_TRUE(fs::exists(dir.file("home") + "/missing.bin"));
    EXPECT_EQ(open_file_block(n, kApplicationVRefNum, fsRdWrPerm), nullptr);  // a locked volume
    // The colon separates folders in a path, so it cannot be part of a file name.
    c_to_pstring("a:b", n);
    EXPECT_EQ(open_file_block(n, kHomeVRefNum, fsRdPerm), nullptr);  // not a name
    c_to_pstring("made.bin", n);
    EXPECT_EQ(replace_file(n, kHomeVRefNum, four_cc("TEXT"), four_cc("QVX3")), noErr);
    FInfo info{};
    // The type is read back from the file's Finder information, since replace_file returns only an
    // error code.
    ASSERT_EQ(GetFInfo(n, kHomeVRefNum, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("TEXT"));
}

TEST_F(document_files, colon_paths_and_specs_convert_both_ways) {
    fs::create_directories(dir.file("home") + "/pics");
    write("pics/photo.RIF", "x");
    FSSpec spec{};
    ASSERT_EQ(path_to_fsspec(dir.file("home") + "/pics/photo.RIF", &spec), noErr);
    Str255 path;
    ASSERT_TRUE(file_spec_to_colon_path(spec, path));
    std::string colons = pstr(path);
    std::string want = dir.file("home") + "/pics/photo.RIF";
    for (char& c : want)
        if (c == '/') c = ':';
    EXPECT_EQ(colons, want);
    FSSpec back{};
    path_to_file_spec(path, &back);
    EXPECT_EQ(pstr(back.name), "photo.RIF");
    std::string real;
    // Turns volume, folder and name back into a real path, which closes the circle from path to
    // spec to colons and back.
    ASSERT_TRUE(resolve_file_path(back.vRefNum, back.parID, back.name, &real));
    EXPECT_EQ(real, dir.file("home") + "/pics/photo.RIF");

    // A plain name is in the default directory; a folder that is not there gives 0 and 0.
    c_to_pstring("photo.RIF", path);
    path_to_file_spec(path, &back);
    int16_t vol = 0;
    int32_t dirid = 0;
    HGetVol(nullptr, &vol, &dirid);
    FSSpec in_default{};
    // The expected volume and folder come from the default directory itself, so the test does not
    // depend on which folder that is.
    file_spec_in_default_dir(&in_default, path);
    EXPECT_EQ(back.vRefNum, in_default.vRefNum);
    EXPECT_EQ(back.parID, in_default.parID);
    c_to_pstring(":nowhere:at:all:x.RIF", path);
    path_to_file_spec(path, &back);
    EXPECT_EQ(back.vRefNum, 0);
    EXPECT_EQ(back.parID, 0);
    // The name is filled in even when the folder is not found, so a caller must check the volume
    // and folder before using the spec.
    EXPECT_EQ(pstr(back.name), "x.RIF");

    // A Pascal string with its length of 5 in front; the conversion works in place and keeps the
    // length.
    unsigned char slashes[] = {5, 'a', '\\', 'b', '\\', 'c'};
    backslashes_to_colons(slashes);
    EXPECT_EQ(pstr(slashes), "a:b:c");
}

TEST_F(document_files, walk_folder_visits_types_depth_first_and_a_link_loop_once) {
    std::string home = dir.file("home");
    fs::create_directories(home + "/top/a/deep");
    fs::create_directories(home + "/top/b");
    for (const char* f : {"top/1.RIF", "top/skip.TXT", "top/a/2.TIF", "top/a/deep/3.RIF", "top/b/4.RIF"})
        write(f, "x");
    // The link leads from inside top back to top, so a walk that followed it without keeping track
    // would never end.
    fs::create_directory_symlink(home + "/top", home + "/top/b/loop");
    int16_t vol = 0;
    int32_t top = 0;
    ASSERT_EQ(register_folder(home + "/top", &vol, &top), noErr);
    std::vector<std::string> seen;
    // Types are matched through the file names' extensions; skip.TXT has neither type and must not
    // be reported.
    const OSType types[] = {four_cc("RIFF"), four_cc("TIFF")};
    // The callback captures nothing, so the list of names is passed through the user pointer and
    // cast back inside.
    walk_folder(vol, top, 2, types,
                [](ConstStr255Param name, int16_t, const CInfoPBRec*, void* user) {
                    static_cast<std::vector<std::string>*>(user)->push_back(pstr(name));
                },
                &seen);
    // A folder's subfolders are finished before its next sibling: a, then a/deep, then b. Each
    // name appears once despite the link.
    EXPECT_EQ(seen, (std::vector<std::string>{"1.RIF", "2.TIF", "3.RIF", "4.RIF"}));
}

TEST_F(document_files, names_get_the_extension_of_their_type) {
    // Without force, an extension is added only where there is none, and a dot with nothing after
    // it counts as none. With force, a different extension such as .tif gets the right one
    // appended, not replaced. A name that already fits its type, in either case of letters, stays
    // as it is, and so does one whose type is unknown.
    struct row {
        const char* name;
        const char* type;
        bool force;
        bool changed;
        const char* after;
    } rows[] = {
        {"photo", "RIFF", false, true, "photo.RIF"},      {"photo.rif", "RIFF", false, false, "photo.rif"},
        {"photo.tif", "RIFF", false, false, "photo.tif"}, {"photo.tif", "RIFF", true, true, "photo.tif.RIF"},
        {"drawing.ai", "ART5", true, false, "drawing.ai"}, {"brushes.nzl", "NOZL", true, false, "brushes.nzl"},
        {"photo.", "RIFF", false, true, "photo..RIF"},    {"photo.", "RIFF", true, true, "photo..RIF"},
        {"photo", "ZZZZ", true, false, "photo"},
    };
    for (const row& r : rows) {
        Str255 name;
        c_to_pstring(r.name, name);
        // four_cc takes an array of five characters, so the pointer is viewed as one. That holds
        // because each type here is a four-letter literal with its closing zero.
        OSType type = four_cc(*reinterpret_cast<const char(*)[5]>(r.type));
        EXPECT_EQ(add_file_extension(name, type, r.force), r.changed) << r.name;
        EXPECT_EQ(pstr(name), r.after) << r.name;
    }
    Str255 long_name;
    c_to_pstring(std::string(63, 'n').c_str(), long_name);
    // A name may have at most 63 characters. Adding ".RIF" to 63 would make 67, so the name is
    // refused and left unchanged; 59 and 4 fit exactly.
    EXPECT_FALSE(add_file_extension(long_name, four_cc("RIFF"), false));
    EXPECT_EQ(long_name[0], 63);
    c_to_pstring(std::string(59, 'n').c_str(), long_name);
    EXPECT_TRUE(add_file_extension(long_name, four_cc("RIFF"), false));
    EXPECT_EQ(long_name[0], 63);
}

TEST_F(document_files, the_table_comes_from_the_string_resources) {
    EXPECT_EQ(FileTypeTableSize(), size_t(file_type_rows));
    EXPECT_EQ(file_type_table[0].type, four_cc("RIFF"));
    // Extensions are three bytes without a closing zero, so the length has to be given.
    EXPECT_EQ(std::string(file_type_table[0].extension, 3), "RIF");
    EXPECT_STREQ(file_type_table[0].description, "RIFF Files (*.RIF)");
    EXPECT_EQ(std::string(file_type_table[38].extension, 2), "AI");
    // A two-letter extension is filled up with a zero.
    EXPECT_EQ(file_type_table[38].extension[2], 0);
    // This row has no type, and its extension is question marks instead of letters.
    EXPECT_EQ(file_type_table[39].type, 0u);
    EXPECT_EQ(std::string(file_type_table[39].extension, 3), "???");
    // The lookup ignores case: the table holds RIF in capitals.
    EXPECT_EQ(file_type_for_name("x.rif"), four_cc("RIFF"));
}

}  // namespace
