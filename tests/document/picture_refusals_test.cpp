// Picture files the readers refuse, and damaged ones they mend: each with its alert, no
// document left behind and nothing read or written past a buffer.
#include <string>

#include "document/document_setup.h"
#include "document/formats/bmp_file.h"
#include "document/formats/gif_file.h"
#include "document/formats/jpeg_file.h"
#include "document/formats/pcx_file.h"
#include "document/formats/pict_file.h"
#include "document/formats/picture_reader.h"
#include "document/formats/targa_file.h"
#include "document/formats/tiff_file.h"
#include "picture/display/document_pictures.h"
#include "document/lzw_encoder.h"
#include "document_files_fixture.h"
#include "picture_tools.h"

using namespace picture_tools;

namespace {

// Little-endian header fields patched in place.
void put16(bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void put32(bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
// The entry of `tag` in the first directory of a little-endian TIFF; 0 when missing.
size_t tiff_entry(const bytes& b, uint16_t tag) {
    size_t dir = le32(b.data() + 4);
    uint16_t n = le16(b.data() + dir);
    for (size_t i = 0; i < n; ++i)
        if (le16(b.data() + dir + 2 + i * 12) == tag) return dir + 2 + i * 12;
    return 0;
}
void set_tiff_value(bytes& b, uint16_t tag, uint32_t v) {
    size_t e = tiff_entry(b, tag);
    ASSERT_NE(e, 0u) << tag;
    if (le16(b.data() + e + 2) == 3) put16(b, e + 8, v);
    else put32(b, e + 8, v);
}
// The LZW code size byte of a GIF written by pamtogif (no extensions before the image).
size_t gif_code_size_at(const bytes& b) {
    size_t at = 13 + ((b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0);
    while (b[at] == 0x21) {
        at += 2;
        while (b[at]) at += size_t(b[at]) + 1;
        ++at;
    }
    return at + 10;
}

// Where the first strip of a little-endian TIFF begins.
size_t first_strip(const bytes& b) {
    size_t e = tiff_entry(b, 273);
    uint32_t count = le32(b.data() + e + 4), value = le32(b.data() + e + 8);
    if (count == 1) return le16(b.data() + e + 2) == 3 ? le16(b.data() + e + 8) : value;
    return le16(b.data() + e + 2) == 3 ? le16(b.data() + value) : le32(b.data() + value);
}

size_t picture_count() {
    size_t n = 0;
    for (list_node* at = picture_list.next; at && at != &picture_list; at = at->next) ++n;
    return n;
}

using patch = void (*)(bytes&);

struct refusal {
    const char* label;
    const char* make;  // writes `file` in the home folder from the sources
    const char* file;
    patch change;      // applied to the file's bytes, or null
    int16_t alert;
};

const refusal refusals[] = {
    {"tiff compression 32865", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -L t.tif x.tif", "x.tif",
     [](bytes& b) { set_tiff_value(b, 259, 32865); }, 41},
    {"tiff compression 7", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -L t.tif x.tif", "x.tif",
     [](bytes& b) { set_tiff_value(b, 259, 7); }, 37},
    {"tiff group 3", "pnmtotiff bits.pbm > t.tif && tiffcp -L -c g3 t.tif x.tif", "x.tif", nullptr, 37},
    {"tiff 16-bit grey", "convert grey.pgm -depth 16 x.tif", "x.tif", nullptr, 38},
    {"tiff cmyk", "convert a.ppm -colorspace CMYK x.tif", "x.tif", nullptr, 211},
    {"tiff no full resolution", "pnmtotiff -truecolor a.ppm > x.tif && tiffset -s 254 1 x.tif", "x.tif", nullptr, 36},
    {"not tiff", "echo 'not a picture at all' > x.tif", "x.tif", nullptr, 40},
    {"tiff tiled", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -t -w 16 -l 16 t.tif x.tif", "x.tif", nullptr, 37},
    {"tiff planar rgba", "convert rgba.pam t.tif && tiffcp -p separate t.tif x.tif", "x.tif", nullptr, 39},
    // Fax compression codes one-bit rows only; in planes of colour it left two planes unread.
    {"tiff planar rgb with fax compression", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -p separate t.tif x.tif",
     "x.tif", [](bytes& b) { set_tiff_value(b, 259, 2); }, 37},
    {"tiff without strip offsets", "pnmtotiff -truecolor a.ppm > t.tif && tiffcp -L t.tif x.tif", "x.tif",
     [](bytes& b) { put16(b, tiff_entry(b, 273), 999); }, 37},
    {"gif 88a", "pamtogif a.ppm > x.gif", "x.gif", [](bytes& b) { b[4] = '8'; }, 409},
    {"not gif", "pamtogif a.ppm > x.gif", "x.gif", [](bytes& b) { b[0] = 'J'; }, 408},
    {"gif code size 9", "pamtogif a.ppm > x.gif", "x.gif", [](bytes& b) { b[gif_code_size_at(b)] = 9; }, 408},
    {"gif data ending early", "pamtogif a.ppm > x.gif", "x.gif",
     [](bytes& b) { b.resize(gif_code_size_at(b) + 6); }, 410},
    {"bmp 4 x 100", "pamcut -width 4 -height 100 -pad a.ppm | ppmtobmp -bpp 24 > x.bmp", "x.bmp", nullptr, 144},
    {"bmp top-down", "ppmtobmp -bpp 24 a.ppm > x.bmp", "x.bmp", [](bytes& b) { put32(b, 22, uint32_t(-6)); }, 144},
    {"bmp 65,541 wide", "ppmtobmp -bpp 24 a.ppm > x.bmp", "x.bmp", [](bytes& b) { put32(b, 18, 65541); }, 144},
    {"bmp rle8", "convert a.ppm -colors 16 -compress RLE bmp3:x.bmp", "x.bmp", nullptr, 147},
    {"pcx xmin = xmax", "ppmtopcx -24bit a.ppm > x.pcx", "x.pcx", [](bytes& b) { put16(b, 8, le16(b.data() + 4)); }, 145},
    {"pcx scanline short of the width", "ppmtopcx -24bit a.ppm > x.pcx", "x.pcx", [](bytes& b) { put16(b, 66, 2); },
     145},
    {"pcx scanline past its buffer", "ppmtopcx -24bit a.ppm > x.pcx", "x.pcx", [](bytes& b) { put16(b, 66, 4000); },
     145},
    {"pcx 4 bits in one plane", "ppmtopcx -8bit a.ppm > x.pcx", "x.pcx", [](bytes& b) { b[3] = 4; }, 145},
    {"targa type 12", "pamtotga -rgb a.ppm > x.tga", "x.tga", [](bytes& b) { b[2] = 12; }, 146},
    {"tiff lzw strip above 262,144 bytes",
     "pamscale -xsize 200 -ysize 500 a.ppm | pnmtotiff -truecolor -lzw -rowsperstrip 500 > x.tif", "x.tif", nullptr,
     37},
    {"jpeg cmyk", "convert a.ppm -colorspace CMYK x.jpg", "x.jpg", nullptr, 453},
    // The frame (and a version 2 header's source rectangle) from row -2 to 32,767: 32,769 rows.
    {"pict 32,769 rows high", "convert a.ppm x.pct", "x.pct",
     [](bytes& b) {
         auto be16 = [&](size_t at, uint16_t v) {
             b[at] = uint8_t(v >> 8);
             b[at + 1] = uint8_t(v);
         };
         be16(512 + 2, 0xFFFE);
         be16(512 + 6, 0x7FFF);
         if (b.size() > 512 + 36 && b[512 + 14] == 0x0C && b[512 + 15] == 0x00) {
             be16(512 + 28, 0xFFFE);
             be16(512 + 32, 0x7FFF);
         }
     },
     20},
};

class document_picture_files : public document_files_fixture {
protected:
    void SetUp() override {
        document_files_fixture::SetUp();
        init_jpeg();
        ASSERT_TRUE(write_sources(home()));
    }
    void make(const char* command, const char* file, patch change) {
        ASSERT_TRUE(run_in(home(), command)) << command;
        if (change) {
            bytes b = read_bytes(home() + "/" + file);
            ASSERT_GT(b.size(), 20u);
            change(b);
            write_bytes(home() + "/" + file, b);
        }
    }
    // Through the dispatcher; the picture or null, with its kind checked.
    picture* open(const char* file) {
        picture* p = nullptr;
        int16_t kind = 0;
        if (!open_file_by_type(spec(file), false, true, &p, &kind)) return nullptr;
        return p;
    }
};

TEST_F(document_picture_files, RefusedFilesGetTheirAlertAndNoDocument) {
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        make(r.make, r.file, r.change);
        alert_log_clear();
        size_t pictures_before = picture_count();
        picture* p = open(r.file);
        EXPECT_EQ(p, nullptr);
        if (p) free_picture_record(p);
        EXPECT_EQ(last_alert(), r.alert);
        EXPECT_EQ(picture_count(), pictures_before);
    }
}

TEST_F(document_picture_files, SizeProbesAnswerTheHeadersSize) {
    struct probe_case {
        const char* make;
        const char* file;
        void (*probe)(file_block*, uint16_t*, uint16_t*);
    };
    const probe_case probes[] = {
        {"pnmtotiff -truecolor a.ppm > x.tif", "x.tif", tiff_picture_size},
        {"convert a.ppm x.pct", "x.pct", pict_picture_size},
        {"ppmtobmp -bpp 24 a.ppm > x.bmp", "x.bmp", bmp_picture_size},
        {"ppmtopcx -24bit a.ppm > x.pcx", "x.pcx", pcx_picture_size},
        {"pamtotga -rgb a.ppm > x.tga", "x.tga", targa_picture_size},
        {"pamtogif a.ppm > x.gif", "x.gif", gif_picture_size},
        {"cjpeg a.ppm > x.jpg", "x.jpg", jpeg_picture_size},
    };
    for (const probe_case& c : probes) {
        SCOPED_TRACE(c.file);
        make(c.make, c.file, nullptr);
        Str255 name;
        c_to_pstring(c.file, name);
        file_block* block = open_file_block(name, kHomeVRefNum, fsRdPerm);
        ASSERT_NE(block, nullptr);
        uint16_t height = 0, width = 0;
        c.probe(block, &height, &width);
        close_file_block(block);
        EXPECT_EQ(height, 6);
        EXPECT_EQ(width, 9);
    }
    // A file that is not GIF leaves the outputs alone.
    make("echo 'not a picture at all' > x.gif", "x.gif", nullptr);
    Str255 name;
    c_to_pstring("x.gif", name);
    file_block* block = open_file_block(name, kHomeVRefNum, fsRdPerm);
    ASSERT_NE(block, nullptr);
    uint16_t height = 77, width = 88;
    gif_picture_size(block, &height, &width);
    close_file_block(block);
    EXPECT_EQ(height, 77);
    EXPECT_EQ(width, 88);
}

TEST_F(document_picture_files, AFiveByFiveBmpReads) {
    make("pamcut -width 5 -height 5 a.ppm | ppmtobmp -bpp 8 > x.bmp", "x.bmp", nullptr);
    picture* p = open("x.bmp");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 5);
    EXPECT_EQ(p->height, 5);
    EXPECT_EQ(p->picture_kind, 6);
    free_picture_record(p);
}

TEST_F(document_picture_files, FilesEndingInsideTheirRowsKeepThemAndSaySo) {
    struct cut {
        const char* make;
        const char* file;
        size_t keep;    // bytes of the file kept
        int16_t kind;
        int16_t alert;  // what File > Open tells: the reader's message for a damaged file
    };
    const cut cuts[] = {
        {"ppmtobmp -bpp 24 a.ppm > x.bmp", "x.bmp", 54 + 28 * 3 + 5, 6, 17},
        {"ppmtopcx -24bit a.ppm > x.pcx", "x.pcx", 128 + 40, 7, 17},
        {"pamtotga -rgb -norle a.ppm > x.tga", "x.tga", 18 + 27 * 2 + 4, 8, 17},
        {"pnmtotiff -truecolor a.ppm > t.tif && tiffcp -L -c none -r 100 t.tif x.tif", "x.tif", 0, 2, 42},
        {"true", "first.tif", 8 + 2 + 7 * 12 + 4 + 27 * 3 + 5, 2, 42},
        {"convert a.ppm x.pct", "x.pct", 0, 3, 17},
    };
    // A 9 x 6 RGB TIFF as some writers lay it out: the directory first, its rows after it.
    const bytes a = pattern_rgb(9, 6, 40, 1);
    write_bytes(home() + "/first.tif",
                directory_first_tiff({{256, 3, 1, 9}, {257, 3, 1, 6}, {258, 3, 1, 8}, {262, 3, 1, 2},
                                      {273, 4, 1, tiff_data_at(7)}, {277, 3, 1, 3}, {279, 4, 1, uint32_t(a.size())}},
                                     a));
    for (const cut& c : cuts) {
        SCOPED_TRACE(c.file);
        make(c.make, c.file, nullptr);
        bytes b = read_bytes(home() + "/" + c.file);
        size_t keep = c.keep;
        if (std::string(c.file) == "x.tif") {
            // The strip moved to the file's end, so the file ends inside it.
            keep = b.size();
            put32(b, tiff_entry(b, 273) + 8, uint32_t(b.size() - 27 * 2 - 3));
            b.push_back(0);
        }
        if (std::string(c.file) == "x.pct") keep = 512 + (b.size() - 512) * 2 / 3;
        ASSERT_LT(keep, b.size());
        b.resize(keep);
        write_bytes(home() + "/" + c.file, b);
        alert_log_clear();
        picture* p = open(c.file);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(picture_read_short());
        std::vector<uint32_t> px = canvas_of(p);
        // A row that was never in the file is white.
        bool white_row = false;
        for (int y = 0; y < p->height && !white_row; ++y) {
            bool all = true;
            for (int x = 0; x < p->width; ++x) all = all && (px[size_t(y * p->width + x)] & 0xFFFFFF) == 0xFFFFFF;
            white_row = all;
        }
        EXPECT_TRUE(white_row);
        free_picture_record(p);

        // Through File > Open the user is told the file is damaged, not that its kind cannot be
        // opened, and the picture stays open.
        alert_log_clear();
        ui_test::answer_file_dialog(home() + "/" + c.file);
        do_menu_command(pack_menu_choice(186, 2), 0);
        EXPECT_EQ(last_alert(), c.alert);
        ASSERT_NE(current_picture, nullptr);
        EXPECT_EQ(current_picture->picture_kind, c.kind);
        while (close_document_window()) {
        }
    }
}

TEST_F(document_picture_files, DamagedFilesAreMendedOrRefusedAsTheyShouldBe) {
    // A damaged LZW strip: alert 42 and no document.
    make("pnmtotiff -truecolor a.ppm > t.tif && tiffcp -L -c lzw t.tif x.tif", "x.tif", [](bytes& b) {
        size_t at = first_strip(b);
        for (size_t i = 2; i < 12; ++i) b[at + i] = 0xFF;
    });
    alert_log_clear();
    EXPECT_EQ(open("x.tif"), nullptr);
    EXPECT_EQ(last_alert(), 42);
    EXPECT_TRUE(list_is_empty(&picture_list));

    // An XResolution whose denominator is 0 is no resolution.
    make("pnmtotiff -truecolor a.ppm > t.tif && tiffset -s 282 150 t.tif && tiffcp -L t.tif x.tif", "x.tif", [](bytes& b) {
        size_t e = tiff_entry(b, 282);
        ASSERT_NE(e, 0u);
        put32(b, le32(b.data() + e + 8) + 4, 0);
    });
    picture* p = open("x.tif");
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->resolution, 72.0f);
    free_picture_record(p);

    // A GIF without a colour table takes a grey ramp.
    make("pamtogif c2.ppm > x.gif", "x.gif", [](bytes& b) {
        size_t table = 3u << ((b[10] & 7) + 1);
        b[10] &= 0x7F;
        b.erase(b.begin() + 13, b.begin() + 13 + long(table));
    });
    p = open("x.gif");
    ASSERT_NE(p, nullptr);
    for (uint32_t px : canvas_of(p)) EXPECT_EQ(px & 0xFFFFFF, (px & 0xFF) * 0x010101u) << std::hex << px;
    free_picture_record(p);

    // Targa values past the stored map are black.
    make("pamtotga -cmap -norle c2.ppm > x.tga", "x.tga", [](bytes& b) { put16(b, 5, 1); });
    p = open("x.tga");
    ASSERT_NE(p, nullptr);
    bool black = false;
    for (uint32_t px : canvas_of(p)) black = black || (px & 0xFFFFFF) == 0;
    EXPECT_TRUE(black);
    free_picture_record(p);

    // A BMP palette entry the file does not hold is black.
    make("ppmtobmp -bpp 8 c2.ppm > x.bmp", "x.bmp", [](bytes& b) {
        ASSERT_EQ(le32(b.data() + 10), 54u + 1024u);
        b.erase(b.begin() + 54 + 64, b.begin() + 54 + 1024);  // 16 entries kept
        put32(b, 10, 54 + 64);
        b[54 + 64] = 200;  // the last row's first pixel
    });
    p = open("x.bmp");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(canvas_of(p)[size_t(5 * 9)], 0xFF000000u);
    free_picture_record(p);

    // A header claiming to be 2 GB long leaves the palette unread: every entry black.
    make("ppmtobmp -bpp 8 c2.ppm > x.bmp", "x.bmp", [](bytes& b) { put32(b, 14, 0x7FFFFFFF); });
    p = open("x.bmp");
    ASSERT_NE(p, nullptr);
    for (uint32_t px : canvas_of(p)) EXPECT_EQ(px, 0xFF000000u) << std::hex << px;
    free_picture_record(p);

    // Runs that would pass the row's end stop there: a PCX and a Targa whose first run covers
    // more than a row still read every row from the packets that follow.
    make("ppmtopcx -8bit a.ppm > x.pcx", "x.pcx", [](bytes& b) {
        b[128] = 0xC0 | 40;  // 40 copies of the next byte over a 10-byte scanline
    });
    p = open("x.pcx");
    ASSERT_NE(p, nullptr);
    free_picture_record(p);
    make("pamtotga -rgb a.ppm > x.tga", "x.tga", [](bytes& b) {
        b[18] = 0xFF;  // 128 repeats of one pixel over a 9-pixel row
    });
    p = open("x.tga");
    ASSERT_NE(p, nullptr);
    free_picture_record(p);

    // A compressed TIFF strip read reaching past the file's end is no short read.
    make("pnmtotiff -truecolor a.ppm > t.tif && tiffcp -c lzw t.tif x.tif", "x.tif", nullptr);
    p = open("x.tif");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(picture_read_short());
    free_picture_record(p);

    // A JPEG cut short ends with the library's end-of-data result.
    make("cjpeg a.ppm > x.jpg", "x.jpg", [](bytes& b) { b.resize(b.size() * 2 / 3); });
    alert_log_clear();
    EXPECT_EQ(open("x.jpg"), nullptr);
    EXPECT_EQ(last_alert(), 445);
    ASSERT_FALSE(alert_log().empty());
    EXPECT_NE(alert_log().back().text.find("5110"), std::string::npos) << alert_log().back().text;
}

}  // namespace

namespace {

struct counting_sink : picture_sink {
    bool start(int16_t h, int16_t w) override {
        height = h;
        width = w;
        return true;
    }
    void put_row(int16_t, const uint32_t*) override { ++rows; }
    bool progress(int32_t, int32_t) override { return false; }
    int16_t height = 0, width = 0;
    int32_t rows = 0;
};

TEST(document_tiff_strips_read, ManyStripsWithOneHugeCountReadTheirOwnBytes) {
    // 20,000 one-row PackBits strips all at one place, one byte count as large as the file:
    // each strip reads its own bytes rather than the file again.
    const uint32_t strips = 20000;
    bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint32_t entries = 8, dir_size = 2 + entries * 12 + 4;
    const uint32_t offsets_at = 8 + dir_size, counts_at = offsets_at + strips * 4, data_at = counts_at + strips * 4;
    auto le = [&](uint32_t v, int n) {
        for (int k = 0; k < n; ++k) t.push_back(uint8_t(v >> (8 * k)));
    };
    le(entries, 2);
    const uint32_t e[entries][4] = {{256, 3, 1, 8},        {257, 3, 1, strips},       {258, 3, 1, 8},
                                    {259, 3, 1, 32773},    {262, 3, 1, 1},            {273, 4, strips, offsets_at},
                                    {278, 3, 1, 1},        {279, 4, strips, counts_at}};
    for (const auto& x : e) {
        le(x[0], 2);
        le(x[1], 2);
        le(x[2], 4);
        le(x[3], 4);
    }
    le(0, 4);
    for (uint32_t i = 0; i < strips; ++i) le(data_at, 4);
    for (uint32_t i = 0; i < strips; ++i) le(i == 0 ? data_at + 2 + strips * 8 : 2, 4);
    t.push_back(uint8_t(-7));  // a run of 8
    t.push_back(0x80);
    t.resize(t.size() + strips * 8, 0);
    memory_source source(t.data(), t.size());
    counting_sink sink;
    decode_outcome out = decode_tiff(source, sink);
    EXPECT_EQ(out.alert, 0);
    EXPECT_EQ(sink.rows, int32_t(strips));
    EXPECT_EQ(sink.width, 8);
}

// A planar RGB file claiming three billion strips and byte counts for a one-row picture:
// only the counts of the strips read are looked at, so the read ends at once.
TEST(document_tiff_strips_read, ClaimedBillionsOfStripCountsAreNotWalked) {
    bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint32_t entries = 10, dir_size = 2 + entries * 12 + 4;
    const uint32_t offsets_at = 8 + dir_size, counts_at = offsets_at + 12, data_at = counts_at + 12;
    auto le = [&](uint32_t v, int n) {
        for (int k = 0; k < n; ++k) t.push_back(uint8_t(v >> (8 * k)));
    };
    le(entries, 2);
    const uint32_t claimed = 3000000000u;
    const uint32_t e[entries][4] = {{256, 3, 1, 8},     {257, 3, 1, 1},          {258, 3, 1, 8},
                                    {259, 3, 1, 32773}, {262, 3, 1, 2},          {273, 4, claimed, offsets_at},
                                    {277, 3, 1, 3},     {278, 3, 1, 1},          {279, 4, claimed, counts_at},
                                    {284, 3, 1, 2}};
    for (const auto& x : e) {
        le(x[0], 2);
        le(x[1], 2);
        le(x[2], 4);
        le(x[3], 4);
    }
    le(0, 4);
    for (uint32_t i = 0; i < 3; ++i) le(data_at + 2 * i, 4);
    for (uint32_t i = 0; i < 3; ++i) le(2, 4);
    for (uint32_t i = 0; i < 3; ++i) {
        t.push_back(uint8_t(-7));  // a run of 8
        t.push_back(uint8_t(0x40 * (i + 1)));
    }
    memory_source source(t.data(), t.size());
    counting_sink sink;
    decode_tiff(source, sink);
    EXPECT_LE(sink.rows, 1);
}

}  // namespace

namespace {

// A GIF89a file of one image without colour tables around LZW data of 8 bits.
bytes gif_around(const bytes& data, uint16_t width, uint16_t height) {
    bytes g = {'G', 'I', 'F', '8', '9', 'a', uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
               0, 0, 0, 0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
               0, 8};
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        g.push_back(uint8_t(n));
        g.insert(g.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    g.push_back(0);
    g.push_back(0x3B);
    return g;
}

TEST(document_gif_read, AStoreThatRunsOutGives412AndOtherDamage410) {
    // Ever longer alternations of two colours make long strings that share no bytes.
    bytes pairs;
    for (int len = 1; pairs.size() < 2000000; ++len)
        for (int i = 0; i < len; ++i) pairs.push_back(uint8_t(i % 2 ? 17 : 99));
    pairs.resize(2000000);
    bytes file = gif_around(lzw_test::encode(pairs, lzw_test::gif_form(8)), 2000, 1000);
    memory_source source(file.data(), file.size());
    counting_sink sink;
    EXPECT_EQ(decode_gif(source, sink).alert, 412);

    // The same image's data with a code past the table: 410.
    bytes data = lzw_test::encode(pairs, lzw_test::gif_form(8));
    data[3] = 0xFF;
    data[4] = 0xFF;
    bytes damaged = gif_around(data, 2000, 1000);
    memory_source again(damaged.data(), damaged.size());
    counting_sink other;
    EXPECT_EQ(decode_gif(again, other).alert, 410);
}

}  // namespace
