// The default libraries from their text sources: makelibs writes what a source says, the same
// bytes every time, a changed line changes only what it names, and a bad source is refused
// with its file and line and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brush/library/variant_record.h"
#include "brush/variant/brush_variant.h"
#include "colour/colour_set.h"
#include "materials/paper_record.h"
#include "platform/core/memory.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "base/resource_byte_order.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The environment variable, when set, takes precedence over the folder fixed at compile time. It
// gives the place of the resource file and the built libraries, but not of the makelibs program.
std::string built_dir() {
    const char* env = std::getenv("TESSARO_RESOURCE_DIR");
    return env ? env : TESSARO_BUILD_DIR;
}
// Comes from the compile-time folder even when built_dir() is redirected, so redirected data is
// still used with this build's program.
std::string makelibs_path() { return std::string(TESSARO_BUILD_DIR) + "/tools/makelibs"; }

// The shipped sources, in the order the build reads them.
std::vector<std::string> shipped_sources() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(fs::path(TESSARO_FIXTURES) / ".." / ".." / "resources" / "libraries"))
        if (e.path().extension() == ".txt") out.push_back(e.path().string());
    // A directory iterator gives no fixed order, so without the sort two runs could pass makelibs
    // the same sources in a different order.
    std::sort(out.begin(), out.end());
    return out;
}

// Binary mode keeps each byte as stored, which the comparisons of whole library files need. A file
// that can't be opened gives an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The library files (named "Tessaro ...") of a folder with their bytes.
std::map<std::string, std::string> library_files(const std::string& folder) {
    // Keyed by file name, so comparing two maps finds a missing or extra library as well as
    // changed bytes. The prefix is case-sensitive and keeps out the other contents of the build
    // folder, such as TESSARO4.RSR.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.starts_with("Tessaro ")) out[name] = contents(e.path().string());
    }
    return out;
}

// One resource copied out of its file, so it stays valid after the file is closed.
struct stored {
    std::string name;
    std::vector<uint8_t> bytes;  // host order
};

// Runs the real makelibs program on source texts and reads back the libraries it writes. A test
// builds its text with source(), passes the paths to run(), and then either compares whole files
// through library_files() or takes single resources apart through resources(). Sources, log and
// output all live in the temporary folder, so the build's own libraries are only read, as the
// yardstick.
class materials_makelibs : public ::testing::Test {
protected:
    void SetUp() override {
        // A build without the tool skips these tests instead of failing them. The skip returns at
        // once, so the hook below is not installed, but TearDown still runs.
        if (!fs::exists(makelibs_path())) GTEST_SKIP() << "makelibs not built";
        install_resource_byte_order_hook();
    }
    void TearDown() override { ResetResourceManager(); }

    // Runs makelibs into `out` (made anew); its exit status, with what it printed in *log.
    int run(const std::string& out, const std::vector<std::string>& sources, std::string* log = nullptr) {
        // Emptying the folder first means that whatever is found there afterwards came from this
        // run, which the checks that a refused source writes nothing depend on.
        fs::remove_all(out);
        fs::create_directories(out);
        // The program takes the resource file, the output folder and then the sources in the order
        // given. Each path is quoted so that spaces in a folder name don't split it. Only the
        // error stream goes to the log, which is replaced on every run.
        std::string command = makelibs_path() + " \"" + built_dir() + "/TESSARO4.RSR\" \"" + out + "\"";
        for (const std::string& s : sources) command += " \"" + s + "\"";
        command += " 2>\"" + dir.file("log.txt") + "\"";
        // The value is passed on as std::system gives it, which on POSIX systems is an encoded
        // wait status and not the plain exit code. Callers should only compare it with 0.
        const int status = std::system(command.c_str());
        if (log) *log = contents(dir.file("log.txt"));
        return status;
    }
    // Writes a source file into the temporary folder; its path.
    std::string source(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of its statement, so the text is fully
        // on disk before the path is returned. Writing the same name again replaces the earlier
        // source.
        const std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Every resource of the type in the file, by id.
    static std::map<int16_t, stored> resources(const std::string& path, const char (&type)[5]) {
        // The calls with a 1 in their name look only in the current resource file, so the opened
        // file is made current first and the previous one is put back at the end. Resource indexes
        // start at 1. The type must be a literal of exactly four characters, or the call doesn't
        // compile. A file that can't be opened gives an empty map, so callers check the size
        // before relying on an id.
        std::map<int16_t, stored> out;
        const int16_t saved = CurResFile();
        const int16_t ref = OpenResFileAtPath(path, fsRdPerm);
        if (ref <= 0) return out;
        UseResFile(ref);
        for (int16_t i = 1; i <= Count1Resources(four_cc(type)); ++i) {
            Handle h = Get1IndResource(four_cc(type), i);
            if (!h) continue;
            int16_t id = 0;
            OSType t = 0;
            Str255 name;
            GetResInfo(h, &id, &t, name);
            const auto* b = reinterpret_cast<const uint8_t*>(*h);
            // The bytes are copied before the resource is released, because the handle's memory
            // can't be used after that.
            out[id] = stored{pstring_to_std(name), std::vector<uint8_t>(b, b + GetHandleSize(h))};
            ReleaseResource(h);
        }
        CloseResFile(ref);
        UseResFile(saved);
        return out;
    }
    // A record that can't be unpacked is reported as a failure, but the test goes on with whatever
    // the structure then holds, so later mismatches may only be a consequence of it.
    static stored_variant variant_of(const stored& s) {
        stored_variant v{};
        EXPECT_TRUE(unpack_variant_record(s.bytes.data(), s.bytes.size(), &v));
        return v;
    }

    test_support::TempDir dir;
};

// A source that ships one brush of one variant and nothing else; the cases below add to it.
const std::string kDefaults =
    "defaults\n"
    "  method \"Soft Cover\"\n"
    "  size 4 8\n"
    "  size_ratio 1.1\n"
    "  thinness 1\n"
    "  tip 2\n"
    "  advance 0.25\n"
    "  expression size pressure\n"
    "  expression jitter none\n"
    "  expression penetration none\n"
    "  expression concentration none\n"
    "  expression colour none\n"
    "  expression angle none\n"
    "  expression resaturation none\n"
    "  expression bleed none\n"
    "  rank 1 none\n"
    "  rank 2 none\n"
    "  rank 3 none\n"
    "end\n"
    "picture \"Icon\" width 65 height 64\n"
    "  fill 0x808080\n"
    "end\n";  // 22 lines
const std::string kBrush =
    "brush \"Brush\" icon \"Icon\"\n"
    "  variant \"Plain\"\n"
    "  end\n"
    "end\n";

// Two runs into separate folders must agree byte for byte, so nothing that varies between runs may
// reach the files. The last comparison also ties the tool to the build: it fails when the built
// libraries no longer match the current sources.
TEST_F(materials_makelibs, TheShippedSourcesGiveTheSameFilesEveryTime) {
    const std::vector<std::string> sources = shipped_sources();
    ASSERT_FALSE(sources.empty());
    ASSERT_EQ(run(dir.file("first"), sources), 0);
    ASSERT_EQ(run(dir.file("second"), sources), 0);
    const auto first = library_files(dir.file("first"));
    EXPECT_EQ(first.size(), 8u);  // brushes, papers, paths, settings, portfolio, colours, patterns, nozzles
    EXPECT_EQ(first, library_files(dir.file("second")));
    // And the build's own files are these.
    EXPECT_EQ(first, library_files(built_dir()));
}

TEST_F(materials_makelibs, AChangedSizeLineChangesThatVariantAlone) {
    // The shipped sources, one variant's size line changed.
    std::vector<std::string> sources;
    // Records that the variant was found in one of the sources; otherwise unchanged copies would
    // be built and the test would say nothing about a change.
    bool changed = false;
    for (const std::string& path : shipped_sources()) {
        std::string text = contents(path);
        const size_t variant = text.find("variant \"Hard Round\"");
        if (variant != std::string::npos) {
            // The search starts at the variant's own line, because other variants may have the
            // same size line. The name check further down would catch a match that belonged to a
            // later variant.
            const size_t line = text.find("size 3 6", variant);
            ASSERT_NE(line, std::string::npos);
            text.replace(line, 8, "size 3 11");
            changed = true;
        }
        // Every source is copied under its own name and passed on in the shipped order, so the
        // edited line is the only difference in the input.
        sources.push_back(source(fs::path(path).filename().string(), text));
    }
    ASSERT_TRUE(changed);
    ASSERT_EQ(run(dir.file("out"), sources), 0);

    const auto before = resources(built_dir() + "/Tessaro Brushes", "QVVG");
    const auto after = resources(dir.file("out") + "/Tessaro Brushes", "QVVG");
    ASSERT_EQ(before.size(), after.size());
    int differ = 0;
    // Records are matched by id, so the edit must not renumber the variants either. All but one
    // have to be identical byte for byte.
    for (const auto& [id, record] : before) {
        ASSERT_TRUE(after.count(id));
        if (record.bytes == after.at(id).bytes) continue;
        ++differ;
        const stored_variant was = variant_of(record), now = variant_of(after.at(id));
        EXPECT_EQ(pstring_to_std(now.name), "Hard Round");
        // Sizes are 16.16 fixed point, so 6 is stored as 393,216 and 11 as 720,896. The smallest
        // size, the first number on the line, has to stay at 3.
        EXPECT_EQ(Fixed(was.pen.max_size), 6 * 0x10000);
        EXPECT_EQ(Fixed(now.pen.max_size), 11 * 0x10000);
        EXPECT_EQ(Fixed(now.pen.min_size), 3 * 0x10000);
    }
    EXPECT_EQ(differ, 1);
    // Every other library is as built.
    auto built = library_files(built_dir()), made = library_files(dir.file("out"));
    // The brush library is the one file expected to differ, so it is left out on both sides before
    // the rest are compared.
    built.erase("Tessaro Brushes");
    made.erase("Tessaro Brushes");
    EXPECT_EQ(built, made);
}

TEST_F(materials_makelibs, ASourceShipsWhatItSays) {
    // Every kind of item that leaves a checked resource appears at least once. "Everything" sets
    // many fields away from the defaults, while "Plain" and "Hose" mostly inherit them, so the
    // checks can tell a written value from an inherited one. The pictures are 4 by 2 so that their
    // bytes can be written out in full. No pattern or nozzle is given, which leaves those stores
    // empty.
    const std::string text = kDefaults +
        "picture \"Lump\" width 4 height 2\n"
        "  rect 0 0 2 2 colour 0x000000\n"
        "end\n" + kBrush +
        "brush \"Tools\" icon \"Icon\"\n"
        "  variant \"Everything\"\n"
        "    method \"Grainy Hard Cover\"\n"
        "    size 1.5 3\n"
        "    thinness 0.5\n"
        "    angle 90\n"
        "    tip 6\n"
        "    dab captured \"Lump\"\n"
        "    stroke multiple\n"
        "    bristles 12\n"
        "    penetration 0.25\n"
        "    concentration 0.5\n"
        "    jitter 2\n"
        "    variability 0.1 0 0.5\n"
        "    expression concentration pressure\n"
        "    rank 1 sequence\n"
        "    resaturation 0.25\n"
        "    bleed 0.5\n"
        "    random_grain\n"
        "  end\n"
        "  variant \"Hose\"\n"
        "    stroke hose\n"
        "  end\n"
        "end\n"
        "picture \"Grey\" width 4 height 2\n"
        "  fill 0x404040\n"
        "  rect 2 0 2 2 colour 0xC0C0C0\n"
        "end\n"
        "paper \"Captured\" capture \"Grey\" blend 0\n"
        "paper \"Made\" make size 5 angle 0 type 1\n"
        "colour \"Red\" 0xFF0000\n"
        "colour \"Sky\" 0x8EC0E8\n"
        "light_set \"One\" exposure 1 ambient 0.1 0.2 0.3\n"
        "  light at 0.5 0.5 distance 1 towards 0 0 1 spread 1 brightness 1 colour 0xFFFFFF\n"
        "end\n"
        "look \"Plain on Made\" brush \"Brush\" variant \"Plain\" paper \"Made\"\n";
    std::string log;
    ASSERT_EQ(run(dir.file("out"), {source("all.txt", text)}, &log), 0) << log;
    const std::string out = dir.file("out");

    // The variants, ids from 1 in order, named by their brush; the first of each brush current.
    const auto variants = resources(out + "/Tessaro Brushes", "QVVG");
    ASSERT_EQ(variants.size(), 3u);
    EXPECT_EQ(variants.at(1).name, "Brush");
    EXPECT_EQ(variants.at(2).name, "Tools");
    const stored_variant plain = variant_of(variants.at(1)), all = variant_of(variants.at(2)),
                         hose = variant_of(variants.at(3));
    // The marker is 1 for the current variant of a brush. "Plain" and "Everything" come first in
    // theirs, and "Hose" is second in "Tools".
    EXPECT_EQ(plain.marker, 1);
    EXPECT_EQ(all.marker, 1);
    EXPECT_EQ(hose.marker, 0);
    EXPECT_EQ(plain.method.method, 2);
    EXPECT_EQ(plain.pen.pen_flags, 0);
    // Both values are widened to 64 bits so that fields of different widths and signs fit one
    // table, and each row carries a name for the failure message.
    struct field {
        const char* what;
        int64_t got, want;
    };
    // Most decimals become 16.16 fixed point: 1.5 is 0x18000, and 0.1 is 6,553.6, rounded to
    // 6,554. The angle is kept in radians, so 90 degrees is 1.5708 * 65,536 = 102,944.
    // Resaturation is stored as its complement, 65,535 - 16,384 for 0.25. Two rows hold values
    // this variant doesn't set: the radius expression and rank 2 come from the defaults.
    const field fields[] = {
        {"method: Grainy Hard Cover", all.method.method, 7},
        {"min_size", all.pen.min_size, 0x18000},
        {"max_size", all.pen.max_size, 0x30000},
        {"thinness", all.pen.thinness, 0x8000},
        {"base_angle: 90 degrees", all.pen.base_angle, 102944},
        {"brush_tip", all.pen.brush_tip, 6},
        {"captured dab", all.pen.pen_flags, pen_captured_dab},
        {"multiple_bristles", all.method.multiple_bristles, 1},
        {"n_multi", all.method.n_multi, 12},
        {"penetration", all.method.penetration, 0x4000},
        {"concentration", all.method.concentration, 0x8000},
        {"jitter", all.method.jitter, 0x20000},
        {"hue variability", all.hue_variability, 6554},
        {"value variability", all.value_variability, 0x8000},
        {"expression_concentration: pressure", all.method.expression_concentration, 4},
        {"expression_radius from the defaults", all.method.expression_radius, 4},
        {"rank_1: sequence", all.method.rank_1, 9},
        {"rank_2", all.method.rank_2, 1},
        {"resaturation_complement", all.method.resaturation_complement, 65535 - 16384},
        {"bleed", all.method.bleed, 32768},
        {"random grain", all.method.method_flags, method_random_grain},
        {"method_format", all.method.method_format, 3},
        {"hose", hose.pen.pen_flags, pen_nozzle},
    };
    for (const field& f : fields) EXPECT_EQ(f.got, f.want) << f.what;
    // The angle's cosine and sine follow it.
    EXPECT_NEAR(all.method.base_angle_cos, 0, 4);
    // A quarter turn has a sine of 1.0, or 0x10000. The tolerance of 4 units allows for rounding,
    // as the stored angle is itself rounded.
    EXPECT_NEAR(all.method.base_angle_sin, 0x10000, 4);
    // The captured dab's image: black covers 255, white 0.
    const auto images = resources(out + "/Tessaro Brushes", "PPIC");
    // Only one variant captures a dab, so there is one image, stored under that variant's id, 2. A
    // 20-byte header comes before one byte for each pixel, row by row. The rectangle covers the
    // left half of both rows, and the part left unpainted counts as white, so each row reads 255,
    // 255, 0, 0.
    ASSERT_EQ(images.size(), 1u);
    const std::vector<uint8_t>& ppic = images.at(2).bytes;
    ASSERT_EQ(ppic.size(), 20u + 8u);
    EXPECT_EQ(std::vector<uint8_t>(ppic.begin() + 20, ppic.end()),
              (std::vector<uint8_t>{255, 255, 0, 0, 255, 255, 0, 0}));
    // One icon a brush, ids from 1.
    const auto icons = resources(out + "/Tessaro Brushes", "PICT");
    // Three variants but two icons: the icon belongs to the brush, and the variants of "Tools"
    // share one.
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons.at(1).name, "Brush");
    EXPECT_EQ(icons.at(2).name, "Tools");

    // The papers: a capture keeps the picture's grey; Make Paper's 5 x 5 cell ranks 25 greys.
    const auto papers = resources(out + "/Tessaro Papers", "QVPG");
    // Paper ids start at 128 and follow the order of the source, so "Captured" is 128 and "Made"
    // is 129.
    ASSERT_EQ(papers.size(), 2u);
    std::vector<uint8_t> grain;
    paper_record header{};
    ASSERT_TRUE(read_paper_grain(papers.at(128).bytes.data(), papers.at(128).bytes.size(), false, &header, &grain));
    EXPECT_EQ(papers.at(128).name, "Captured");
    // A blend width of 0 leaves the edges alone, so the grain is the picture itself: two columns
    // of 0x40 and two of 0xC0 in both rows.
    EXPECT_EQ(grain, (std::vector<uint8_t>{0x40, 0x40, 0xC0, 0xC0, 0x40, 0x40, 0xC0, 0xC0}));
    ASSERT_TRUE(read_paper_grain(papers.at(129).bytes.data(), papers.at(129).bytes.size(), false, &header, &grain));
    EXPECT_EQ(header.width, 5);
    // A set keeps only different values, so a size of 25 means that no two of the cell's 25 pixels
    // share a grey.
    EXPECT_EQ(std::set<uint8_t>(grain.begin(), grain.end()).size(), 25u);

    // The colour set, in order.
    const auto sets = resources(out + "/Tessaro Colors", "PCST");
    ASSERT_EQ(sets.size(), 1u);
    std::vector<color_set_entry> colours;
    ASSERT_TRUE(parse_color_set_bytes(sets.at(0).bytes.data(), sets.at(0).bytes.size(), &colours));
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].rgb, 0xFF0000u);
    EXPECT_EQ(pstring_to_std(colours[1].name), "Sky");

    // The settings file: the light set with its preview, the look with its session and thumbnail.
    const std::string settings = out + "/Tessaro Settings";
    const auto lights = resources(settings, "LITE");
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_EQ(lights.at(128).name, "One");
    // The preview has the same id and name as its light set, which is how the two can be paired.
    EXPECT_EQ(resources(settings, "LITP").at(128).name, "One");
    const auto looks = resources(settings, "BLKS");
    ASSERT_EQ(looks.size(), 1u);
    // The session is searched as raw bytes, so this shows that the three names are in it but not
    // where or in what form.
    const std::string session(looks.begin()->second.bytes.begin(), looks.begin()->second.bytes.end());
    EXPECT_EQ(looks.begin()->second.name, "Plain on Made");
    for (const char* named : {"Brush", "Plain", "Made"}) EXPECT_NE(session.find(named), std::string::npos) << named;
    EXPECT_EQ(resources(settings, "PICT").begin()->second.name, "Plain on Made");

    // The pattern, nozzle and portfolio stores are one empty block each.
    for (const char* store : {"Tessaro Patterns", "Tessaro Nozzles", "Tessaro Portfolio"})
        EXPECT_EQ(fs::file_size(out + "/" + store), 57856u) << store;
}

TEST_F(materials_makelibs, ABadSourceIsRefusedWithItsFileAndLine) {
    // Each case: lines added after the defaults (line 23 on) and the brush, the line the error
    // names and what it says.
    struct bad {
        std::string lines;
        int line;
        const char* says;
    };
    const std::string brush_at_23 = kBrush;  // lines 23 to 26
    // An error normally names the line that holds the bad value, such as 25 for a line inside the
    // variant. Faults that only show once a block is complete name another line: a missing
    // captured picture gives the variant's line, 24, an unclosed block the line that opened it,
    // and a light set without lights its end line. Several values sit just outside their range,
    // such as 31 bristles for 2 to 30, or 0x1000000, one more than 16,777,215.
    const bad cases[] = {
        {"paint \"Nothing\"\n", 23, "does not start a library item"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n    bristles 31\n  end\nend\n", 25, "outside 2 to 30"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n    size 8 4\n  end\nend\n", 25, "the largest radius"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n    size 0 4\n  end\nend\n", 25, "the smallest radius"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n    method \"Painting\"\n  end\nend\n", 25,
         "not a method"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n    tip seven\n  end\nend\n", 25, "not a whole number"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n    dab captured \"Nowhere\"\n  end\nend\n", 24,
         "no picture \"Nowhere\""},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"A variant name far longer than thirty\"\n  end\nend\n", 24,
         "longer than 31"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n  end\n  variant \"Plain\"\n  end\nend\n", 26,
         "a second variant"},
        {"brush \"Brush\" icon \"Missing\"\n  variant \"Plain\"\n  end\nend\n", 23, "no picture \"Missing\""},
        {"picture \"Small\" width 10 height 10\n  fill 0x000000\nend\nbrush \"Brush\" icon \"Small\"\n  variant \"Plain\"\n  end\nend\n",
         26, "is 10 by 10, not 65 by 64"},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Plain\"\n  end\n", 23, "has no end"},
        {"picture \"Huge\" width 2000 height 10\n  fill 0\nend\n" + brush_at_23, 23, "outside 1 to 1024"},
        {"picture \"Grain\" width 100 height 100\n  noise seed 1 cells 8 weights 1\nend\n" + brush_at_23, 24,
         "do not divide"},
        {"picture \"Line\" width 10 height 10\n  stroke width 2 colour 0 through 1 1\nend\n" + brush_at_23, 24,
         "2 to 256 points"},
        {brush_at_23 + "picture \"Open\" width 10 height 10\n  fill 0x000000\n", 27, "has no end"},
        {"picture \"Cells\" width 64 height 32 clear\n  fill 0\nend\nnozzle \"N\" picture \"Cells\" item 32 32 count 3\n" +
             brush_at_23,
         26, "more items than the picture's 2 cells"},
        {"picture \"Cells\" width 64 height 32 clear\n  fill 0\nend\nnozzle \"N\" picture \"Cells\" item 30 32 count 1\n" +
             brush_at_23,
         26, "do not divide"},
        {"nozzle \"N\" picture \"Icon\" item 5 4 count 1 by 1 by 1 by 1\n" + brush_at_23, 23, "at most three"},
        {"paper \"P\" make size 0.5 angle 0 type 1\n" + brush_at_23, 23, "the cell size"},
        {"paper \"P\" make size 5 angle 0 type 9\n" + brush_at_23, 23, "the type"},
        {"paper \"P\" capture \"Icon\" blend 101\n" + brush_at_23, 23, "the blend width"},
        {"pattern \"P\" picture \"Icon\" wrap sideways\n" + brush_at_23, 23, "not a wrap"},
        {"colour \"Too Bright\" 0x1000000\n" + brush_at_23, 23, "outside 0 to 16777215"},
        {"colour \"A name that is more than thirty long\" 0x000000\n" + brush_at_23, 23, "longer than 30"},
        {"colour \"Unclosed 0x000000\n" + brush_at_23, 23, "a quote is not closed"},
        {"light_set \"L\" exposure 1 ambient 0 0 0\nend\n" + brush_at_23, 24, "has no light"},
        {"light_set \"L\" exposure 1 ambient 0 0 0\n  light at 0.5 0.5 distance 1 towards 0 0 0 spread 1 brightness 1 "
         "colour 0\nend\n" + brush_at_23,
         24, "pointing nowhere"},
        {brush_at_23 + "look \"L\" brush \"Brush\" variant \"Plain\" paper \"None\"\n", 27, "no paper \"None\""},
        {brush_at_23 + "look \"L\" brush \"Brush\" variant \"Other\" paper \"None\"\n", 27, "has no variant \"Other\""},
        {"brush \"Brush\" icon \"Icon\"\n  variant \"Cloner\"\n    method \"Soft Cloning\"\n  end\nend\n"
         "paper \"P\" make size 5 angle 0 type 1\nlook \"L\" brush \"Brush\" variant \"Cloner\" paper \"P\"\n",
         29, "cannot use the cloning or wet variant"},
    };
    for (const bad& c : cases) {
        // All cases write to the same file name, so the trace with the added text is what tells
        // them apart when one fails.
        SCOPED_TRACE(c.lines);
        const std::string path = source("bad.txt", kDefaults + c.lines);
        std::string log;
        EXPECT_NE(run(dir.file("out"), {path}, &log), 0);
        EXPECT_NE(log.find(path + ":" + std::to_string(c.line) + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
        // Nothing is written.
        EXPECT_TRUE(library_files(dir.file("out")).empty());
    }
    // A variant that misses a field every variant needs, without defaults that give it.
    const std::string bare = "picture \"Icon\" width 65 height 64\n  fill 0\nend\ndefaults\nend\n" + kBrush;
    std::string log;
    EXPECT_NE(run(dir.file("out"), {source("bare.txt", bare)}, &log), 0);
    EXPECT_NE(log.find(dir.file("bare.txt") + ":7: the variant \"Plain\" has no method"), std::string::npos) << log;
    // A colour set of 257 colours.
    std::string many = kDefaults + kBrush;
    for (int i = 0; i < 257; ++i) many += "colour \"C" + std::to_string(i) + "\" 0x000000\n";
    EXPECT_NE(run(dir.file("out"), {source("many.txt", many)}, &log), 0);
    EXPECT_NE(log.find(dir.file("many.txt") + ":" + std::to_string(22 + 4 + 257) + ": a colour set holds at most 256"),
              std::string::npos)
        << log;
    // The sound source is written.
    EXPECT_EQ(run(dir.file("out"), {source("good.txt", kDefaults + kBrush)}, &log), 0) << log;
}

}  // namespace
