/*
 * Runs the file manager against real files in a temporary directory and checks results, error
 * codes and the bytes left on disk. Three folders serve as the home, application and cache
 * volumes, and a root volume reaches the rest of the file system. Tests go through parameter
 * blocks, by way of the helpers open and transfer, or through the high-level calls, and then often
 * look at the same file with plain C++ streams. The folders, type table and session state belong
 * to the manager and not to the fixture object, so the fixture sets them up and resets them around
 * each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files/file_manager.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A length-prefixed copy of a C string, kept alive for the call.
struct P {
    // s may hold at most 255 bytes, which with the length byte fill the 256-byte array exactly.
    explicit P(const std::string& s) {
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes + 1, s.data(), s.size());
    }
    operator ConstStr255Param() const { return bytes; }
    // Parameter blocks take a non-const name pointer; the object has to stay alive until the call
    // has returned.
    StringPtr ptr() { return bytes; }
    unsigned char bytes[256] = {};
};

std::string pstr(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void write_text(const std::string& path, const std::string& text) {
    // The stream is a temporary that closes at the semicolon, so the file is complete when this
    // returns.
    std::ofstream(path, std::ios::binary) << text;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A two-letter extension is padded with a zero. The row with type 0 ends the table even though the
// full row count is passed in, so the JPEG row after it must never be found.
const FileTypeRow kTable[] = {
    {four_cc("RIFF"), {'R', 'I', 'F'}, "RIFF Files (*.RIF)"},
    {four_cc("TIFF"), {'T', 'I', 'F'}, "TIFF Files (*.TIF)"},
    {four_cc("ART5"), {'A', 'I', 0}, "Illustrator Files (*.AI)"},
    {0, {'?', '?', '?'}, ""},
    {four_cc("JPEG"), {'J', 'P', 'G'}, "after the end row"},
};

class platform_files : public ::testing::Test {
protected:
    void SetUp() override {
        // Folders come first, then the reset, then the table. The table lists the types, and the
        // last argument is the creator that files of a known type report.
        home_ = tmp_.file("home");
        app_ = tmp_.file("app");
        cache_ = tmp_.file("cache");
        fs::create_directories(app_);
        SetProgramFolders(home_, app_, cache_);
        ResetFileManager();
        SetFileTypeTable(kTable, std::size(kTable), four_cc("QVX3"));
    }
    void TearDown() override {
        ResetFileManager();
        SetFileTypeTable(nullptr, 0, 0);
        ForgetProgramFolders();
    }

    // Opens through PBOpen and checks that ioResult repeats the returned code. *ref is filled on
    // failure too, since an opWrErr answer carries the number of the path already open for
    // writing.
    OSErr open(const std::string& name, SInt8 perm, int16_t* ref, int16_t vol = kHomeVRefNum) {
        P n(name);
        ParamBlockRec pb{};
        pb.ioParam.ioNamePtr = n.ptr();
        pb.ioParam.ioVRefNum = vol;
        pb.ioParam.ioPermssn = perm;
        OSErr err = PBOpen(&pb);
        EXPECT_EQ(pb.ioParam.ioResult, err);
        *ref = pb.ioParam.ioRefNum;
        return err;
    }
    // One read or write through a parameter block. mode picks the base (start, mark or end of
    // file) and offset is added to it; actual gets the count even when the call fails, which is
    // how partial transfers are checked.
    OSErr transfer(bool write, int16_t ref, void* buf, int32_t count, int16_t mode, int32_t offset,
                   int32_t* actual) {
        ParamBlockRec pb{};
        pb.ioParam.ioRefNum = ref;
        pb.ioParam.ioBuffer = static_cast<Ptr>(buf);
        pb.ioParam.ioReqCount = count;
        pb.ioParam.ioPosMode = mode;
        pb.ioParam.ioPosOffset = offset;
        OSErr err = write ? PBWrite(&pb) : PBRead(&pb);
        if (actual) *actual = pb.ioParam.ioActCount;
        return err;
    }
    int32_t eof(int16_t ref) {
        // Starts at -1 so that a call which fails can't pass for an empty file.
        int32_t n = -1;
        EXPECT_EQ(GetEOF(ref, &n), noErr);
        return n;
    }

    test_support::TempDir tmp_;
    std::string home_, app_, cache_;
};

TEST_F(platform_files, CreateWriteReadSeekTruncateDelete) {
    ASSERT_EQ(Create(P("pic.rif"), kHomeVRefNum, four_cc("QVX3"), four_cc("RIFF")), noErr);
    EXPECT_TRUE(fs::exists(home_ + "/pic.rif"));
    int16_t ref = 0;
    ASSERT_EQ(open("pic.rif", fsRdWrPerm, &ref), noErr);
    EXPECT_GT(ref, 0);

    std::vector<uint8_t> data(1000);
    // 7 has no common factor with 256, so the pattern repeats only every 256 bytes and a read from
    // a slightly wrong offset shows up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    int32_t n = 0;
    ASSERT_EQ(transfer(true, ref, data.data(), 1000, fsFromStart, 0, &n), noErr);
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(eof(ref), 1000);

    uint8_t buf[16] = {};
    ASSERT_EQ(transfer(false, ref, buf, 5, fsFromStart, 10, &n), noErr);
    EXPECT_EQ(0, std::memcmp(buf, &data[10], 5));
    ASSERT_EQ(transfer(false, ref, buf, 3, fsFromMark, 2, &n), noErr);  // 15 + 2
    EXPECT_EQ(0, std::memcmp(buf, &data[17], 3));
    int32_t mark = 0;
    EXPECT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 20);
    ASSERT_EQ(transfer(false, ref, buf, 4, fsFromLEOF, -4, &n), noErr);
    EXPECT_EQ(0, std::memcmp(buf, &data[996], 4));

    // Shortening the file pulls the mark back to the new end.
    EXPECT_EQ(SetEOF(ref, 500), noErr);
    EXPECT_EQ(eof(ref), 500);
    EXPECT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, 500);

    // A read that reaches the end hands over what was there.
    std::memset(buf, 0, sizeof buf);
    // Bytes 490 to 499 are left in a 500-byte file, so 16 asked for gives 10 and eofErr.
    EXPECT_EQ(transfer(false, ref, buf, 16, fsFromStart, 490, &n), eofErr);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(0, std::memcmp(buf, &data[490], 10));
    // A read that ends exactly at the end succeeds.
    EXPECT_EQ(transfer(false, ref, buf, 10, fsFromStart, 490, &n), noErr);

    // The high-level calls go at the mark.
    EXPECT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
    // count goes in as the bytes wanted and comes out as the bytes written; the literal's closing
    // zero is left out.
    int32_t count = 4;
    const char abcd[] = "ABCD";
    EXPECT_EQ(FSWrite(ref, &count, abcd), noErr);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(FSClose(ref), noErr);

    std::string disk = read_all(home_ + "/pic.rif");
    ASSERT_EQ(disk.size(), 500u);
    EXPECT_EQ(disk.substr(0, 4), "ABCD");
    EXPECT_EQ(uint8_t(disk[4]), data[4]);
    EXPECT_EQ(uint8_t(disk[499]), data[499]);

    EXPECT_EQ(FSDelete(P("pic.rif"), kHomeVRefNum), noErr);
    EXPECT_FALSE(fs::exists(home_ + "/pic.rif"));
    EXPECT_EQ(open("pic.rif", fsRdPerm, &ref), fnfErr);
}

TEST_F(platform_files, SixtyFourBitTransfersReachPastTwoGigabytes) {
    ASSERT_EQ(Create(P("big.dat"), kCacheVRefNum, four_cc("QVX3"), four_cc("TEMP")), noErr);
    int16_t ref = 0;
    ParamBlockRec pb{};
    Str255 name;
    // Eight bytes: the length byte and the seven characters.
    std::memcpy(name, P("big.dat"), 8);
    pb.ioParam.ioNamePtr = name;
    pb.ioParam.ioVRefNum = kCacheVRefNum;
    pb.ioParam.ioPermssn = fsRdWrPerm;
    ASSERT_EQ(PBOpen(&pb), noErr);
    ref = pb.ioParam.ioRefNum;

    // 3 * 2^30 + 5 is 3221225477, beyond the signed 32-bit maximum of 2147483647. Nothing is
    // written before it, so the file system can leave a hole instead of filling 3 GB.
    const int64_t far = (int64_t(3) << 30) + 5;  // past what 32-bit positions reach (sparse)
    const char text[] = "far away";
    int32_t n = 8;
    ASSERT_EQ(FSWriteAt(ref, far, &n, text), noErr);
    EXPECT_EQ(n, 8);
    int64_t length = 0;
    ASSERT_EQ(GetEOF64(ref, &length), noErr);
    EXPECT_EQ(length, far + 8);
    int32_t short_length = 0;
    EXPECT_EQ(GetEOF(ref, &short_length), ioErr);  // too long for the 32-bit answer

    // The ninth byte stays zero and ends the string for EXPECT_STREQ.
    char back[9] = {};
    n = 8;
    ASSERT_EQ(FSReadAt(ref, far, &n, back), noErr);
    EXPECT_STREQ(back, "far away");
    n = 8;
    EXPECT_EQ(FSReadAt(ref, far + 4, &n, back), eofErr);  // the bytes that were there
    EXPECT_EQ(n, 4);
    n = 1;
    EXPECT_EQ(FSReadAt(ref, -1, &n, back), posErr);

    EXPECT_EQ(SetEOF64(ref, 10), noErr);
    ASSERT_EQ(GetEOF64(ref, &length), noErr);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(FSClose(ref), noErr);
}

TEST_F(platform_files, ErrorCodes) {
    write_text(home_ + "/a.rif", "0123456789");
    write_text(app_ + "/TESSARO4.RSR", "resources");
    int16_t writer = 0, ref = 0;
    // This path stays open for the whole test: the refusals for writing and deleting below depend
    // on it.
    ASSERT_EQ(open("a.rif", fsRdWrPerm, &writer), noErr);

    // Opening for writing a file that is open for writing names the open path.
    EXPECT_EQ(open("a.rif", fsWrPerm, &ref), opWrErr);
    EXPECT_EQ(ref, writer);
    EXPECT_EQ(open("a.rif", fsRdWrPerm, &ref), opWrErr);
    // Reading it meanwhile is fine, and the current permission falls back to reading.
    ASSERT_EQ(open("a.rif", fsRdPerm, &ref), noErr);
    EXPECT_NE(ref, writer);
    char c = 'x';
    int32_t n = 0;
    EXPECT_EQ(transfer(true, ref, &c, 1, fsAtMark, 0, &n), wrPermErr);
    EXPECT_EQ(FSClose(ref), noErr);
    ASSERT_EQ(FSOpen(P("a.rif"), kHomeVRefNum, &ref), noErr);
    EXPECT_EQ(transfer(true, ref, &c, 1, fsAtMark, 0, &n), wrPermErr);
    EXPECT_EQ(FSClose(ref), noErr);

    struct Case {
        const char* what;
        OSErr got;
        OSErr want;
    };
    char buf[32];
    // The calls run in the order listed while the vector is built, before the first comparison, so
    // each sees the state the earlier ones left. The SetFPos case leaves the mark at 10, and the
    // check after the loop relies on the later ones not moving it.
    std::vector<Case> cases = {
        {"missing file", open("none.rif", fsRdPerm, &ref), fnfErr},
        {"locked volume, for writing", open("TESSARO4.RSR", fsRdWrPerm, &ref, kApplicationVRefNum),
         permErr},
        {"read past the end", transfer(false, writer, buf, 32, fsFromStart, 4, &n), eofErr},
        {"position before the start", transfer(false, writer, buf, 1, fsFromStart, -1, &n), posErr},
        {"SetFPos past the end", SetFPos(writer, fsFromStart, 11), eofErr},
        {"create an existing file", Create(P("a.rif"), kHomeVRefNum, 0, 0), dupFNErr},
        {"delete an open file", FSDelete(P("a.rif"), kHomeVRefNum), fBsyErr},
        {"delete a missing file", FSDelete(P("none.rif"), kHomeVRefNum), fnfErr},
        {"create on the locked volume", Create(P("new"), kApplicationVRefNum, 0, 0), wPrErr},
        {"bad reference number", FSClose(77), rfNumErr},
        {"unknown volume", open("a.rif", fsRdPerm, &ref, -9), nsvErr},
        {"negative count", transfer(false, writer, buf, -1, fsAtMark, 0, &n), paramErr},
    };
    for (const auto& k : cases) EXPECT_EQ(k.got, k.want) << k.what;
    int32_t mark = 0;
    EXPECT_EQ(GetFPos(writer, &mark), noErr);
    EXPECT_EQ(mark, 10);  // SetFPos past the end stops at the end

    // The locked volume still opens for reading.
    ASSERT_EQ(open("TESSARO4.RSR", fsRdPerm, &ref, kApplicationVRefNum), noErr);
    EXPECT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(FSClose(writer), noErr);
}

TEST_F(platform_files, ReadOnlyFileOpenedForWritingIsPermErr) {
    if (geteuid() == 0) GTEST_SKIP() << "file permissions do not bind root";
    write_text(home_ + "/ro.tif", "x");
    chmod((home_ + "/ro.tif").c_str(), 0444);
    int16_t ref = 0;
    // An explicit request to write is refused outright, while fsCurPerm below settles for what the
    // file allows.
    EXPECT_EQ(open("ro.tif", fsRdWrPerm, &ref), permErr);
    ASSERT_EQ(open("ro.tif", fsCurPerm, &ref), noErr);  // falls back to reading
    EXPECT_EQ(FSClose(ref), noErr);
}

TEST_F(platform_files, BadNamesResolveToNothing) {
    write_text(home_ + "/x", "x");
    // x and a/b exist, so the names below fail for their form and not because nothing is there.
    fs::create_directories(home_ + "/a");
    write_text(home_ + "/a/b", "b");
    const char* bad[] = {"../x", "a/b", "..", ".", "", "a:b", "::x", "x:", "/etc/passwd"};
    for (const char* name : bad) {
        int16_t ref = 0;
        EXPECT_EQ(open(name, fsRdPerm, &ref), bdNamErr) << name;
        EXPECT_EQ(Create(P(name), kHomeVRefNum, 0, 0), bdNamErr) << name;
        EXPECT_EQ(FSDelete(P(name), kHomeVRefNum), bdNamErr) << name;
        std::string path;
        EXPECT_FALSE(resolve_file_path(kHomeVRefNum, 0, P(name), &path)) << name;
    }
    // The length says 3 but the middle byte is zero; treated as a C string it would shrink to the
    // valid name "a".
    unsigned char with_nul[] = {3, 'a', 0, 'b'};
    EXPECT_FALSE(resolve_file_path(kHomeVRefNum, 0, with_nul, nullptr));
    EXPECT_FALSE(resolve_file_path(kHomeVRefNum, 0, nullptr, nullptr));
    // One leading colon means "in this folder".
    std::string path;
    ASSERT_TRUE(resolve_file_path(kHomeVRefNum, 0, P(":x"), &path));
    // The resolver answers with symbolic links followed, and the temporary directory may lie
    // behind one, so the expected path is made canonical too.
    EXPECT_EQ(path, fs::canonical(home_).string() + "/x");
    EXPECT_TRUE(fs::exists(home_ + "/x"));
}

TEST_F(platform_files, TooManyFilesOpen) {
    // The limit counts open paths and not files: the three opens below name the same file.
    files_test::set_open_file_limit(2);
    write_text(home_ + "/f", "f");
    int16_t a = 0, b = 0, c = 0;
    ASSERT_EQ(open("f", fsRdPerm, &a), noErr);
    ASSERT_EQ(open("f", fsRdPerm, &b), noErr);
    EXPECT_EQ(open("f", fsRdPerm, &c), tmfoErr);
    EXPECT_EQ(FSClose(a), noErr);
    ASSERT_EQ(open("f", fsRdPerm, &c), noErr);
    EXPECT_EQ(c, a);  // the freed number comes back
    FSClose(b);
    FSClose(c);
}

TEST_F(platform_files, InjectedDiskFullLosesNothingAndCountsHonestly) {
    ASSERT_EQ(Create(P("scratch"), kCacheVRefNum, 0, 0), noErr);
    EXPECT_TRUE(fs::exists(cache_ + "/scratch"));
    int16_t ref = 0;
    ASSERT_EQ(open("scratch", fsRdWrPerm, &ref, kCacheVRefNum), noErr);
    std::vector<char> block(300, 'A');
    int32_t n = 0;
    ASSERT_EQ(transfer(true, ref, block.data(), 300, fsFromStart, 0, &n), noErr);

    // The next two writes each stop after at most 100 bytes and report a full disk. The first
    // lands 100 of its 300 bytes at 300, making the file 400 long; the second asks for 50 and gets
    // them all, yet still fails.
    files_test::fail_next_writes(2, 100);
    std::vector<char> other(300, 'B');
    EXPECT_EQ(transfer(true, ref, other.data(), 300, fsFromStart, 300, &n), dskFulErr);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(eof(ref), 400);
    EXPECT_EQ(transfer(true, ref, other.data(), 50, fsFromStart, 0, &n), dskFulErr);
    EXPECT_EQ(n, 50);  // fewer bytes than the failure point all go
    // Both injected failures are used up, so this write goes through and the file ends at 400 +
    // 300 = 700.
    EXPECT_EQ(transfer(true, ref, other.data(), 300, fsFromStart, 400, &n), noErr);
    EXPECT_EQ(n, 300);

    // A failed grow changes nothing; a shrink is unaffected.
    files_test::fail_next_grows(1);
    // 57856 * 3 is 173568, far above the current 700, so this counts as a grow.
    EXPECT_EQ(SetEOF(ref, 57856 * 3), dskFulErr);
    EXPECT_EQ(eof(ref), 700);
    EXPECT_EQ(SetEOF(ref, 57856 * 3), noErr);
    EXPECT_EQ(eof(ref), 57856 * 3);
    EXPECT_EQ(FSClose(ref), noErr);

    std::string disk = read_all(cache_ + "/scratch");
    ASSERT_EQ(disk.size(), size_t(57856 * 3));
    // The layout follows from the writes: 50 bytes of B over the start, A up to 300, then 100 and
    // 300 more of B up to 700. The grown part reads as zeros.
    EXPECT_EQ(disk.substr(0, 50), std::string(50, 'B'));
    EXPECT_EQ(disk.substr(50, 250), std::string(250, 'A'));
    EXPECT_EQ(disk.substr(300, 400), std::string(400, 'B'));
    EXPECT_EQ(disk[700], '\0');
}

TEST_F(platform_files, ACrashAtAWriteTearsItAndDropsTheRest) {
    int16_t ref = 0;
    ASSERT_EQ(Create(P("log"), kHomeVRefNum, 0, 0), noErr);
    ASSERT_EQ(open("log", fsRdWrPerm, &ref), noErr);
    std::vector<char> a(100, 'A'), b(100, 'B');
    int32_t n = 0;
    // The second write from here is torn after 30 bytes; the first goes through whole.
    files_test::crash_at_write(2, 30);
    EXPECT_EQ(transfer(true, ref, a.data(), 100, fsFromStart, 0, &n), noErr);
    EXPECT_EQ(transfer(true, ref, b.data(), 100, fsFromStart, 50, &n), dskFulErr);  // torn: 30 go
    // Afterwards every write, length change and delete reports success and changes nothing.
    EXPECT_EQ(transfer(true, ref, b.data(), 100, fsFromStart, 0, &n), noErr);
    EXPECT_EQ(SetEOF(ref, 10), noErr);
    ParamBlockRec pb{};
    pb.ioParam.ioRefNum = ref;
    EXPECT_EQ(PBFlushFile(&pb), noErr);
    EXPECT_EQ(FSClose(ref), noErr);
    EXPECT_EQ(FSDelete(P("log"), kHomeVRefNum), noErr);
    // The torn write began at 50 and got 30 bytes down, so B covers 50 to 79 and the A bytes on
    // both sides survive. The file is still here because the delete was swallowed.
    EXPECT_EQ(read_all(home_ + "/log"), std::string(50, 'A') + std::string(30, 'B') + std::string(20, 'A'));

    // Renaming: a taken name is refused, the file keeps its name.
    ResetFileManager();
    // The reset ended the simulated crash, so changes reach the disk again. log is still there to
    // be renamed.
    ASSERT_EQ(Create(P("other"), kHomeVRefNum, 0, 0), noErr);
    EXPECT_EQ(Rename(P("log"), kHomeVRefNum, P("other")), dupFNErr);
    EXPECT_EQ(Rename(P("log"), kHomeVRefNum, P("kept")), noErr);
    EXPECT_TRUE(fs::exists(home_ + "/kept"));
    EXPECT_FALSE(fs::exists(home_ + "/log"));
}

TEST_F(platform_files, TypeComesFromTheExtensionTable) {
    EXPECT_EQ(FileTypeTableSize(), 3u);  // stops at the type-0 row
    // The match ignores case and looks at the last extension only; a name that starts with its
    // only dot has no extension.
    struct Case {
        const char* name;
        OSType type;
    } cases[] = {
        {"a.rif", four_cc("RIFF")},
        {"b.TIF", four_cc("TIFF")},
        {"c.Ai", four_cc("ART5")},
        {"d.jpg", 0},
        {"e.tiff", four_cc("TIFF")},  // the four-letter spelling
        {"g.jpeg", 0},                // no JPEG row in this table
        {"noext", 0},
        {".tif", 0},
        {"f.rif.txt", 0},
    };
    for (const auto& k : cases) {
        // The single x fits no known signature, so the type can come only from the name.
        write_text(home_ + "/" + k.name, "x");
        FInfo info{};
        ASSERT_EQ(GetFInfo(P(k.name), kHomeVRefNum, &info), noErr) << k.name;
        EXPECT_EQ(info.fdType, k.type) << k.name;
        EXPECT_EQ(info.fdCreator, k.type ? four_cc("QVX3") : 0u) << k.name;
        EXPECT_EQ(file_type_for_name(k.name), k.type) << k.name;
    }
    // The zero that pads the two-letter extension is dropped.
    EXPECT_EQ(extension_for_file_type(four_cc("ART5")), "AI");
    EXPECT_EQ(extension_for_file_type(four_cc("JPEG")), "");
    FInfo info{};
    EXPECT_EQ(GetFInfo(P("missing.rif"), kHomeVRefNum, &info), fnfErr);
}

TEST_F(platform_files, AFileWhoseNameSaysNothingIsTypedByItsContents) {
    // Builds size bytes of zeros, or as many as head needs, then puts head at the start and later
    // at offset at. The caller has to leave room: at plus the length of later may not pass the
    // end.
    auto bytes_of = [](std::initializer_list<int> head, size_t size = 0, size_t at = 0,
                       std::initializer_list<int> later = {}) {
        std::string b(std::max(size, head.size()), '\0');
        size_t i = 0;
        for (int v : head) b[i++] = char(v);
        i = at;
        for (int v : later) b[i++] = char(v);
        return b;
    };
    // A native header: 3 rows of 4 pixels of type 7 and 256 colours, its channel at 64.
    std::string native = bytes_of({0, 0, 0, 0, 0, 3, 0, 4, 0, 0x10, 0, 7, 1, 0, 0, 0, 0, 64}, 64 + 48);
    // A little-endian Targa header for 2 by 2 pixels at 24 bits, 18 bytes long, followed by 2 * 2
    // * 3 = 12 bytes of pixels. The targa-short case cuts it to 20 bytes, which leaves 2 of the
    // 12, and the header is then not believed.
    std::string targa_plain = bytes_of({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0}, 18 + 12);
    // The 18-byte signature at 22 ends exactly at byte 40, the end of the file, where the Targa
    // format puts its footer.
    std::string targa_footer = bytes_of({0, 0, 2}, 40, 22, {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-',
                                                            'X', 'F', 'I', 'L', 'E', '.', 0});
    struct Case {
        const char* name;
        std::string contents;
        OSType type;
    } cases[] = {
        {"tiff-ii", bytes_of({'I', 'I', 42, 0, 8, 0, 0, 0}), four_cc("TIFF")},
        {"tiff-mm", bytes_of({'M', 'M', 0, 42, 0, 0, 0, 8}), four_cc("TIFF")},
        {"gif87", "GIF87a....", four_cc("GIFf")},
        {"gif89", "GIF89a....", four_cc("GIFf")},
        {"jpeg", bytes_of({0xFF, 0xD8, 0xFF, 0xE0}), four_cc("JPEG")},
        {"bmp", bytes_of({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}), four_cc("BMP ")},
        {"psd", "8BPS\x00\x01", four_cc("8BPS")},
        {"avi", bytes_of({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}), four_cc("AVI ")},
        {"pcx", bytes_of({10, 5, 1, 8}, 128), four_cc("PCX ")},
        {"native", native, four_cc("RIFF")},
        {"pict-2", bytes_of({}, 600, 522, {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00}), four_cc("PICT")},
        {"pict-1", bytes_of({}, 600, 522, {0x11, 0x01}), four_cc("PICT")},
        {"targa-footer", targa_footer, four_cc("TPIC")},
        {"targa-header", targa_plain, four_cc("TPIC")},
        // Neither a signature nor a plausible header.
        {"targa-short", targa_plain.substr(0, 20), 0},
        {"png", "\x89PNG\r\n\x1a\n....", 0},
        {"text", "Notes about the picture, not a picture.\n", 0},
        {"bm-text", "BM is the start of this text\n", 0},
        {"empty", "", 0},
        {"unknown.xyz", bytes_of({'I', 'I', 42, 0}), four_cc("TIFF")},  // an extension the table lacks
        {"named.tif", "GIF89a....", four_cc("TIFF")},                    // the name says, and wins
    };
    // Types found by contents need no table row: GIFf and JPEG have none that counts, yet come
    // back with the usual creator.
    for (const auto& k : cases) {
        write_text(home_ + "/" + k.name, k.contents);
        FInfo info{};
        ASSERT_EQ(GetFInfo(P(k.name), kHomeVRefNum, &info), noErr) << k.name;
        EXPECT_EQ(info.fdType, k.type) << k.name;
        EXPECT_EQ(info.fdCreator, k.type ? four_cc("QVX3") : 0u) << k.name;
    }
    // A folder is never read.
    std::filesystem::create_directory(home_ + "/folder");
    FInfo info{};
    // The returned code is not checked; whatever it is, the type has to stay 0.
    GetFInfo(P("folder"), kHomeVRefNum, &info);
    EXPECT_EQ(info.fdType, 0u);
}

TEST_F(platform_files, SetFInfoKeepsTypesForTheSession) {
    write_text(home_ + "/notes", "x");
    write_text(home_ + "/pic.tif", "x");
    FInfo info{};
    ASSERT_EQ(GetFInfo(P("notes"), kHomeVRefNum, &info), noErr);
    info.fdType = four_cc("TEXT");
    info.fdCreator = four_cc("QVX3");
    ASSERT_EQ(SetFInfo(P("notes"), kHomeVRefNum, &info), noErr);
    FInfo back{};
    ASSERT_EQ(GetFInfo(P("notes"), kHomeVRefNum, &back), noErr);
    EXPECT_EQ(back.fdType, four_cc("TEXT"));
    EXPECT_EQ(back.fdCreator, four_cc("QVX3"));

    info.fdType = four_cc("PICT");
    ASSERT_EQ(SetFInfo(P("pic.tif"), kHomeVRefNum, &info), noErr);
    ASSERT_EQ(GetFInfo(P("pic.tif"), kHomeVRefNum, &back), noErr);
    EXPECT_EQ(back.fdType, four_cc("PICT"));
    char attr[8];
    // getxattr returns a negative value when the attribute is absent or the file system has none,
    // so this holds either way.
    EXPECT_LT(getxattr((home_ + "/pic.tif").c_str(), "user.tessaro.type", attr, sizeof attr), 0)
        << "a file typed by its extension keeps no attribute";

    // A new session: the extension speaks again; the extension-less file keeps its type
    // where the file system stores attributes.
    ResetFileManager();
    // PICT was kept for the session only, and the reset dropped it.
    ASSERT_EQ(GetFInfo(P("pic.tif"), kHomeVRefNum, &back), noErr);
    EXPECT_EQ(back.fdType, four_cc("TIFF"));
    ASSERT_EQ(GetFInfo(P("notes"), kHomeVRefNum, &back), noErr);
    // A return of 4 means the four-character type was stored; the attribute has no closing zero,
    // hence the explicit length below.
    if (getxattr((home_ + "/notes").c_str(), "user.tessaro.type", attr, sizeof attr) == 4) {
        EXPECT_EQ(std::string(attr, 4), "TEXT");
        EXPECT_EQ(back.fdType, four_cc("TEXT"));
    } else {
        EXPECT_EQ(back.fdType, 0u);  // no attributes here: forgotten, silently
    }
}

TEST_F(platform_files, VolumesEnumerateAndAnswerByName) {
    const char* names[] = {"Tessaro", "Application", "Cache", "Computer"};
    const int16_t refs[] = {kHomeVRefNum, kApplicationVRefNum, kCacheVRefNum, kRootVRefNum};
    // Volume indexes count from 1 and the order is fixed: home, application, cache, root. Only the
    // second has the software lock bit set.
    for (int i = 1; i <= 4; ++i) {
        Str63 name = {};
        ParamBlockRec pb{};
        pb.volumeParam.ioNamePtr = name;
        pb.volumeParam.ioVolIndex = int16_t(i);
        ASSERT_EQ(PBGetVInfo(&pb), noErr) << i;
        EXPECT_EQ(pstr(name), names[i - 1]);
        EXPECT_EQ(pb.volumeParam.ioVRefNum, refs[i - 1]);
        EXPECT_EQ((pb.volumeParam.ioVAtrb & kSoftwareLockMask) != 0, i == 2) << names[i - 1];
        EXPECT_GT(pb.volumeParam.ioVNmAlBlks, 0);
    }
    ParamBlockRec pb{};
    pb.volumeParam.ioVolIndex = 5;
    EXPECT_EQ(PBGetVInfo(&pb), nsvErr);

    // By name with a colon, as the scratch file looks for its volume; free space as given.
    files_test::set_volume_free_bytes(kCacheVRefNum, 30 * 1024 * 1024);
    P want("cache:");
    pb = ParamBlockRec{};
    pb.volumeParam.ioNamePtr = want.ptr();
    // -1 asks for the volume by the name in ioNamePtr. The match ignores case and a trailing
    // colon, so "cache:" finds Cache.
    pb.volumeParam.ioVolIndex = -1;
    ASSERT_EQ(PBGetVInfo(&pb), noErr);
    EXPECT_EQ(pb.volumeParam.ioVRefNum, kCacheVRefNum);
    int64_t free_bytes = int64_t(pb.volumeParam.ioVAlBlkSiz) * pb.volumeParam.ioVFrBlk;
    EXPECT_LE(free_bytes, 30 * 1024 * 1024);
    // Free space is given in whole allocation blocks, rounded down, so it may fall short of
    // 31457280 bytes by less than one block.
    EXPECT_GT(free_bytes, 30 * 1024 * 1024 - int64_t(pb.volumeParam.ioVAlBlkSiz));
    P unknown("Floppy:");
    pb = ParamBlockRec{};
    pb.volumeParam.ioNamePtr = unknown.ptr();
    pb.volumeParam.ioVolIndex = -1;
    EXPECT_EQ(PBGetVInfo(&pb), nsvErr);

    // Index 0 goes by reference; 0 is the default volume.
    pb = ParamBlockRec{};
    EXPECT_EQ(PBGetVInfo(&pb), noErr);
    EXPECT_EQ(pb.volumeParam.ioVRefNum, kHomeVRefNum);
    EXPECT_EQ(FlushVol(nullptr, kCacheVRefNum), noErr);
    EXPECT_EQ(FlushVol(nullptr, -9), nsvErr);
}

TEST_F(platform_files, DefaultDirectoryAndFolderIds) {
    fs::create_directories(home_ + "/Sub");
    write_text(home_ + "/Sub/in.rif", "in");
    std::string path;
    ASSERT_TRUE(resolve_file_path(0, 0, P("x"), &path));
    EXPECT_EQ(path, fs::canonical(home_).string() + "/x");

    int16_t vol = 0;
    int32_t dir = 0;
    // Folder ids are handed out on registration; the same folder gets the same id again, with or
    // without a closing slash.
    ASSERT_EQ(register_folder(home_ + "/Sub", &vol, &dir), noErr);
    EXPECT_EQ(vol, kHomeVRefNum);
    EXPECT_GT(dir, fsRtDirID);
    int16_t again_vol;
    int32_t again;
    register_folder(home_ + "/Sub/", &again_vol, &again);
    EXPECT_EQ(again, dir);

    // Make the subfolder the default; GetVol then answers a working directory for it.
    ASSERT_EQ(HSetVol(nullptr, vol, dir), noErr);
    int16_t wd = 0;
    ASSERT_EQ(GetVol(nullptr, &wd), noErr);
    // GetVol has one number to answer with, so volume and folder are joined in a working directory
    // number; HGetVol gives the two apart.
    EXPECT_NE(wd, kHomeVRefNum);
    int16_t hv;
    int32_t hd;
    Str63 vname = {};
    ASSERT_EQ(HGetVol(vname, &hv, &hd), noErr);
    EXPECT_EQ(hv, kHomeVRefNum);
    EXPECT_EQ(hd, dir);
    EXPECT_EQ(pstr(vname), "Tessaro");
    int16_t ref = 0;
    // Volume 0 now means Sub; the working directory number reaches the same folder.
    ASSERT_EQ(open("in.rif", fsRdPerm, &ref, 0), noErr);
    FSClose(ref);
    ASSERT_EQ(open("in.rif", fsRdPerm, &ref, wd), noErr);
    FSClose(ref);
    int16_t wv;
    int32_t wdir, proc;
    ASSERT_EQ(GetWDInfo(wd, &wv, &wdir, &proc), noErr);
    EXPECT_EQ(wv, kHomeVRefNum);
    EXPECT_EQ(wdir, dir);

    // Back to a volume by name.
    ASSERT_EQ(SetVol(P("Cache"), 0), noErr);
    ASSERT_EQ(GetVol(nullptr, &wd), noErr);
    EXPECT_EQ(wd, kCacheVRefNum);
    EXPECT_EQ(SetVol(nullptr, -9), nsvErr);

    // Only an existing directory can be registered: a missing path and a plain file both get
    // dirNFErr.
    EXPECT_EQ(register_folder(home_ + "/Missing", &vol, &dir), dirNFErr);
    EXPECT_EQ(register_folder(home_ + "/Sub/in.rif", &vol, &dir), dirNFErr);
    EXPECT_EQ(resolve_folder_path(kHomeVRefNum, 12345, &path), dirNFErr);
    EXPECT_EQ(resolve_folder_path(-9, 0, &path), nsvErr);
}

TEST_F(platform_files, FileSpecsFromPathsAndBack) {
    std::string elsewhere = tmp_.file("elsewhere");
    fs::create_directories(elsewhere);
    write_text(elsewhere + "/chosen.tif", "tif");
    FSSpec spec{};
    // The file lies outside the three program folders, so it is addressed through the root volume
    // and an id for the folder that holds it.
    ASSERT_EQ(path_to_fsspec(elsewhere + "/chosen.tif", &spec), noErr);
    EXPECT_EQ(spec.vRefNum, kRootVRefNum);
    EXPECT_GT(spec.parID, fsRtDirID);
    EXPECT_EQ(pstr(spec.name), "chosen.tif");
    std::string path;
    ASSERT_TRUE(resolve_file_path(spec.vRefNum, spec.parID, spec.name, &path));
    EXPECT_EQ(path, fs::canonical(elsewhere).string() + "/chosen.tif");
    FInfo info{};
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("TIFF"));
    int16_t ref = 0;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
    char buf[3];
    int32_t n = 3;
    EXPECT_EQ(FSRead(ref, &n, buf), noErr);
    EXPECT_EQ(std::string(buf, 3), "tif");
    FSClose(ref);

    // FSMakeFSSpec fills the spec for a missing file and says so.
    FSSpec made{};
    // fnfErr still leaves a usable spec, and the FSpCreate below makes the file from it.
    EXPECT_EQ(FSMakeFSSpec(spec.vRefNum, spec.parID, P("new.rif"), &made), fnfErr);
    EXPECT_EQ(made.parID, spec.parID);
    EXPECT_EQ(pstr(made.name), "new.rif");
    ASSERT_EQ(FSpCreate(&made, four_cc("QVX3"), four_cc("TEXT"), 0), noErr);
    EXPECT_TRUE(fs::exists(elsewhere + "/new.rif"));
    ASSERT_EQ(FSpGetFInfo(&made, &info), noErr);
    EXPECT_EQ(info.fdType, four_cc("TEXT"));  // set this session, over the extension
    EXPECT_EQ(FSMakeFSSpec(spec.vRefNum, spec.parID, P("new.rif"), &made), noErr);
    EXPECT_EQ(FSpDelete(&made), noErr);
    EXPECT_EQ(FSMakeFSSpec(0, 0, P("../x"), &made), bdNamErr);
    // 64 characters is one more than a Str63 name can hold.
    EXPECT_EQ(FSMakeFSSpec(0, 0, P(std::string(64, 'n')), &made), bdNamErr);
    EXPECT_EQ(path_to_fsspec(elsewhere + "/" + std::string(64, 'n'), &spec), bdNamErr);

    // A path inside the Tessaro folder lands on its volume.
    ASSERT_EQ(path_to_fsspec(home_ + "/x.rif", &spec), noErr);
    EXPECT_EQ(spec.vRefNum, kHomeVRefNum);
    EXPECT_EQ(spec.parID, fsRtDirID);
}

TEST_F(platform_files, CatalogueEnumeratesInNameOrder) {
    write_text(home_ + "/b.rif", "bb");
    write_text(home_ + "/A.tif", "a");
    write_text(home_ + "/.hidden", "h");
    fs::create_directories(home_ + "/Sub");
    write_text(home_ + "/Sub/deep.rif", "deep");

    std::vector<std::string> seen;
    int32_t sub_id = 0;
    // Indexes start at 1 and the loop has no upper bound: it ends on the first error, which must
    // be fnfErr.
    for (int16_t i = 1;; ++i) {
        Str63 name = {};
        // A new block each round, because the answers are written into the same block as the
        // request.
        CInfoPBRec pb{};
        pb.hFileInfo.ioNamePtr = name;
        pb.hFileInfo.ioVRefNum = kHomeVRefNum;
        pb.hFileInfo.ioDirID = fsRtDirID;
        pb.hFileInfo.ioFDirIndex = i;
        OSErr err = PBGetCatInfo(&pb);
        if (err) {
            EXPECT_EQ(err, fnfErr);
            break;
        }
        seen.push_back(pstr(name));
        // The attribute bit decides which view of the block is valid: dirInfo for a folder,
        // hFileInfo for a file.
        if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) {
            sub_id = pb.dirInfo.ioDrDirID;
            EXPECT_EQ(pb.dirInfo.ioDrParID, fsRtDirID);
            EXPECT_EQ(pb.dirInfo.ioDrNmFls, 1);
        } else {
            EXPECT_EQ(pb.hFileInfo.ioFlParID, fsRtDirID);
            if (pstr(name) == "b.rif") {
                EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 2);
                EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdType, four_cc("RIFF"));
            }
        }
    }
    // The order ignores case; by byte values Sub would come before b.rif. The dot file is left
    // out.
    EXPECT_EQ(seen, (std::vector<std::string>{"A.tif", "b.rif", "Sub"}));
    ASSERT_GT(sub_id, fsRtDirID);

    // Into the subfolder through a working directory, as a folder walk does.
    int16_t wd = 0;
    ASSERT_EQ(OpenWD(kHomeVRefNum, sub_id, four_cc("QVX3"), &wd), noErr);
    int16_t wd2 = 0;
    // Opening the same folder again gives the same number, and one CloseWD at the end succeeds for
    // it.
    ASSERT_EQ(OpenWD(kHomeVRefNum, sub_id, four_cc("QVX3"), &wd2), noErr);
    EXPECT_EQ(wd2, wd);
    Str63 name = {};
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = wd;
    pb.hFileInfo.ioDirID = sub_id;
    pb.hFileInfo.ioFDirIndex = 1;
    ASSERT_EQ(PBGetCatInfo(&pb), noErr);
    EXPECT_EQ(pstr(name), "deep.rif");
    EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 4);
    EXPECT_EQ(pb.hFileInfo.ioFlParID, sub_id);

    // Indexed GetFInfo counts files only.
    ParamBlockRec fpb{};
    Str63 fname = {};
    fpb.fileParam.ioNamePtr = fname;
    fpb.fileParam.ioVRefNum = kHomeVRefNum;
    fpb.fileParam.ioFDirIndex = 2;
    ASSERT_EQ(PBGetFInfo(&fpb), noErr);
    EXPECT_EQ(pstr(fname), "b.rif");
    // Sub takes no index here, so the third entry is already past the end.
    fpb.fileParam.ioFDirIndex = 3;
    EXPECT_EQ(PBGetFInfo(&fpb), fnfErr);
    EXPECT_EQ(CloseWD(wd), noErr);
}

}  // namespace
