// The resource compiler: the fields of the text format give the bytes worked out by hand,
// and a bad source fails with file:line.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The build folder is a string macro set outside the code. SetUp tests this path and run_rescomp
// runs it, so the skip check and the run cannot disagree about which program is meant.
std::string rescomp_path() {
    return std::string(TESSARO_BUILD_DIR) + "/tools/rescomp";
}

// Runs the compiler; its exit status, with what it printed in *output.
int run_rescomp(const test_support::TempDir& dir, const std::string& source, std::string* output) {
    { std::ofstream(dir.file("in.txt")) << source; }
    // The output path comes before the source path. Standard error goes to log.txt through the
    // shell, which is where the error tests look for the file:line text. The block above ends the
    // stream's life first, so the source is fully written when the compiler reads it.
    std::string command = rescomp_path() + " " + dir.file("out.rsr") + " " + dir.file("in.txt") +
                          " 2>" + dir.file("log.txt");
    int status = std::system(command.c_str());
    std::ifstream log(dir.file("log.txt"));
    output->assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
    return status;
}

// A null handle and a handle whose block is not loaded both give an empty result, so a failed
// lookup shows up as a mismatch in the comparison and not as a crash.
Bytes bytes_of(Handle h) {
    if (!h || !*h) return {};
    auto* p = reinterpret_cast<uint8_t*>(*h);
    return Bytes(p, p + GetHandleSize(h));
}

class platform_resources_compiler : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp at once and the test body is not run, but TearDown still is.
        if (!std::filesystem::exists(rescomp_path())) GTEST_SKIP() << "rescomp not built";
        ResetResourceManager();
    }
    void TearDown() override { ResetResourceManager(); }
    test_support::TempDir dir;
};

TEST_F(platform_resources_compiler, FieldsGiveBigEndianBytes) {
    // The running size after each field is 4, 12, 13, 21, 25, 29, 32, 33, 37, 39, 40, 48 and 52
    // bytes, so `align 4` starts at 39 and has one byte to add. In 'NUM ', -010 is -10, stored as
    // FF F6, while -0x10 is -16, stored as FF F0.
    const char* source =
        "# a comment\n"
        "resource 'TST ' 128 \"Fields\" purgeable locked\n"
        "  int16 5 -1\n"
        "  int32 -2 0x01020304\n"
        "  uint8 255\n"
        "  fixed 1.5 -0.5\n"
        "  type 'DTAB'\n"
        "  pstring \"ab\" \"c\"   # joined\n"
        "  cstring \"x\\n\"\n"
        "  chars \"\\x41\"\n"
        "  bytes 00 ff 0102\n"
        "  fill 7 x 2\n"
        "  align 4\n"
        "  rect 1 2 3 4\n"
        "  point -1 2\n"
        "end\n"
        "resource 'STR#' 1\n"
        "  count16\n"
        "  string \"one\"\n"
        "  string \"\"\n"
        "end\n"
        "resource 'NUM ' 1\n"
        "  int16 010 -010 0x10 -0x10\n"
        "end\n"
        "resource 'DITL' 5\n"
        "  count16 -1\n"
        "  item\n"
        "    uint8 1\n"
        "  item\n"
        "    uint8 2\n"
        "end\n";
    std::string log;
    ASSERT_EQ(run_rescomp(dir, source, &log), 0) << log;

    int16_t ref = OpenResFileAtPath(dir.file("out.rsr"), fsRdPerm);
    ASSERT_GT(ref, 0);
    Handle h = Get1Resource(four_cc("TST "), 128);
    // Fixed values are 16.16: -0.5 * 65536 = -32768, which is FF FF 80 00. The two pstring pieces
    // share one length byte, 3, and cstring adds the closing zero.
    const Bytes want = {0,    5,    0xFF, 0xFF,                       // int16 5 -1
                        0xFF, 0xFF, 0xFF, 0xFE, 1,    2,    3,    4,  // int32
                        0xFF,                                         // uint8
                        0,    1,    0x80, 0,    0xFF, 0xFF, 0x80, 0,  // fixed 1.5 -0.5
                        'D',  'T',  'A',  'B',  3,    'a',  'b',  'c', 'x',  '\n', 0, 'A',
                        0,    0xFF, 1,    2,    7,    7,
                        0,  // align 4 (from 39 to 40)
                        0,    1,    0,    2,    0,    3,    0,    4,   0xFF, 0xFF, 0, 2};
    EXPECT_EQ(bytes_of(h), want);
    Str255 name;
    GetResInfo(h, nullptr, nullptr, name);
    EXPECT_EQ(pstring_to_std(name), "Fields");
    // The comparison is exact, so an attribute bit beyond the two in the source would fail it.
    EXPECT_EQ(GetResAttrs(h), resPurgeable | resLocked);
    // `count16` is filled in from the entries that follow: two strings give 0 2, and the empty
    // string still takes its length byte.
    EXPECT_EQ(bytes_of(Get1Resource(four_cc("STR#"), 1)), (Bytes{0, 2, 3, 'o', 'n', 'e', 0}));
    // `count16 -1` stores the number of items less one, so two items give 0 1.
    EXPECT_EQ(bytes_of(Get1Resource(four_cc("DITL"), 5)), (Bytes{0, 1, 1, 2}));
    // Leading zeros are decimal.
    EXPECT_EQ(bytes_of(Get1Resource(four_cc("NUM "), 1)),
              (Bytes{0, 10, 0xFF, 0xF6, 0, 0x10, 0xFF, 0xF0}));
    CloseResFile(ref);
}

TEST_F(platform_resources_compiler, ErrorsNameTheLineAndFail) {
    struct Case {
        const char* source;
        const char* where;
    } cases[] = {
        {"resource 'STR ' 1\n  int16 70000\nend\n", "in.txt:2:"},
        {"resource 'STR ' 1\n  pstring \"unterminated\nend\n", "in.txt:2:"},
        {"resource 'STR ' 1\n  wibble 3\nend\n", "in.txt:2:"},
        {"\nresource 'STR' 1\nend\n", "in.txt:2:"},
        {"resource 'STR ' 1\n  int8 1\n", "in.txt:1:"},
        {"resource 'STR ' 1\nend\nresource 'STR ' 1\nend\n", "in.txt:3:"},
        {"  int8 1\n", "in.txt:1:"},
    };
    for (const Case& c : cases) {
        std::string log;
        EXPECT_NE(run_rescomp(dir, c.source, &log), 0) << c.source;
        // `where` is joined to the folder, so the message has to carry the source path just as it
        // was given on the command line.
        EXPECT_NE(log.find(dir.file(c.where)), std::string::npos) << c.source << "\n" << log;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.rsr"))) << c.source;
    }
}

}  // namespace
