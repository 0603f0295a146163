// Photoshop files: layered files written by ImageMagick against psd-tools' reading of them,
// and files of our own writer for the channels, the paths, the resolution and the damage.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "document_files_fixture.h"
#include "document/formats/photoshop_file.h"
#include "floater/composite_row.h"
#include "picture/display/document_pictures.h"
#include "picture/tiles/undo_records.h"
#include "picture_tools.h"
#include "platform/menus/menus.h"
#include "psd_encoder.h"
#include "selection/frisket.h"
#include "shape/shape_buffers.h"
#include "shell/startup/startup.h"

namespace {

using psd_test::bytes;

// Walks the circular list from its head until it comes back to the head. A null link also ends the
// walk, so a list that was never linked counts as 0. The refusal test compares the count before
// and after a failed open.
size_t count_pictures() {
    size_t n = 0;
    for (list_node* at = picture_list.next; at && at != &picture_list; at = at->next) ++n;
    return n;
}

// Runs the same interpreter that psd_tools_reading uses, so a pass here means the dump script can
// import its module too. The exit status is 0 only when the import works.
bool have_psd_tools() { return std::system("/usr/bin/python3 -c 'import psd_tools' >/dev/null 2>&1") == 0; }
bool have_convert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// What psd-tools makes of a file: per layer its box and RGBA bytes, and its layers pasted in
// order (Pillow) as the composite.
const char* dump_script = R"(
import sys
from psd_tools import PSDImage
p = PSDImage.open(sys.argv[1])
out = open(sys.argv[2], 'w')
for l in p:
    a = l.topil().convert('RGBA')
    out.write('layer %d %d %d %d %d %s\n' % (l.left, l.top, l.right, l.bottom, l.opacity, a.tobytes().hex()))
# Opaque normal layers pasted in file order: what a display shows of them.
from PIL import Image
c = Image.new('RGB', p.size, (255, 255, 255))
for l in p:
    c.paste(l.topil().convert('RGB'), (l.left, l.top))
out.write('composite %d %d %s\n' % (c.width, c.height, c.tobytes().hex()))
# The layers composited by psd-tools, over white paper.
f = p.composite(force=True).convert('RGBA')
w = Image.alpha_composite(Image.new('RGBA', p.size, (255, 255, 255, 255)), f).convert('RGB')
out.write('layered %d %d %s\n' % (w.width, w.height, w.tobytes().hex()))
)";

// The box is half open: right - left is the width and bottom - top the height. The RGBA bytes run
// row by row, four to a pixel, so pixel i starts at byte 4 * i.
struct tool_layer {
    int left = 0, top = 0, right = 0, bottom = 0, opacity = 0;
    bytes rgba;
};
// Filled from the dump script's text. The two composites hold three bytes a pixel, unlike the four
// of a layer.
struct tool_reading {
    std::vector<tool_layer> layers;
    bytes composite;  // opaque layers pasted in order
    bytes layered;    // psd-tools' own composite of the layers over white
};

// Takes two digits at a time, so "ff0a" gives 255 and 10. A last odd digit is dropped, an empty
// string gives no bytes, and text that does not start as hex makes stoi throw.
bytes from_hex(const std::string& h) {
    bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Tests build a psd_test::file or have ImageMagick write one, open it with open_psd, and compare
// canvas and floater pixels with the source planes or with psd_tools_reading. A picture from
// open_psd belongs to the test, which releases it with free_picture_record; tests that open
// through the document commands work on current_picture instead.
class photoshop_files : public document_files_fixture {
protected:
    // The base set-up runs first, and the later steps are fatal checks: without the flatten
    // buffers or the source pictures no test body is run.
    void SetUp() override {
        document_files_fixture::SetUp();
        ASSERT_TRUE(alloc_flatten_buffers());  // paths flatten their curves
        ASSERT_TRUE(picture_tools::write_sources(home()));
    }
    // Undoes the set-up in reverse order: the shape buffers go before the base fixture is taken
    // down.
    void TearDown() override {
        reset_shape_buffers();
        document_files_fixture::TearDown();
    }
    FSSpec put_psd(const std::string& name, const psd_test::file& f) { return put(name, psd_test::encode(f)); }
    // Through the dispatcher: the picture (kind 4) or null.
    picture* open_psd(const FSSpec& s) {
        // Both results are preset, so a refused open returns null whatever the dispatcher did with
        // them. A wrong kind is reported but the picture is still returned, so that the caller can
        // free it.
        picture* p = nullptr;
        int16_t kind = 0;
        if (!open_file_by_type(s, false, true, &p, &kind)) return nullptr;
        EXPECT_EQ(kind, 4);
        return p;
    }
    // Keeps the order of the child list, which the tests compare index by index with the order of
    // layers in the file.
    static std::vector<picture*> floaters_of(picture* p) {
        std::vector<picture*> out;
        for (cruiser* c : children_of(&p->node)) out.push_back(as_picture(c));
        return out;
    }
    // Runs the dump script on a file in the home folder and parses dump.txt word by word. The file
    // name goes into a shell command as it is, so it must need no quoting.
    tool_reading psd_tools_reading(const std::string& file) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // python reads the script.
        std::ofstream(home() + "/dump.py") << dump_script;
        // A fatal assertion cannot be used in a function that returns a value. A failed run is
        // only recorded here, and the callers' fatal check of the layer count stops the test when
        // the layers are absent.
        EXPECT_TRUE(picture_tools::run_in(home(), "/usr/bin/python3 dump.py " + file + " dump.txt 2>/dev/null"));
        tool_reading r;
        std::ifstream in(home() + "/dump.txt");
        std::string word;
        while (in >> word) {
            std::string hex;
            if (word == "layer") {
                tool_layer l;
                in >> l.left >> l.top >> l.right >> l.bottom >> l.opacity >> hex;
                l.rgba = from_hex(hex);
                r.layers.push_back(l);
            } else {
                // The "composite" and "layered" lines have the same form, width, height and hex,
                // so one branch reads both and the first word picks the destination. The size is
                // read only to step over it.
                int w = 0, h = 0;
                in >> w >> h >> hex;
                (word == "layered" ? r.layered : r.composite) = from_hex(hex);
            }
        }
        return r;
    }
    // A psd_test file of one merged image without layers.
    static psd_test::file merged(uint16_t channels, uint16_t mode = 3, uint16_t compression = 0) {
        psd_test::file f;
        f.channels = channels;
        f.mode = mode;
        f.compression = compression;
        // Four rows of six columns, 24 bytes a plane. Each channel has its own seed, 1 for the
        // first, so that the planes can be told apart when a reader mixes them up.
        for (uint16_t c = 0; c < channels; ++c) f.planes.push_back(psd_test::plane_of(4, 6, c + 1u));
        return f;
    }
};

TEST_F(photoshop_files, LayeredImageMagickFilesReadAsPsdToolsReadsThem) {
    if (!have_convert() || !have_psd_tools()) GTEST_SKIP() << "needs ImageMagick and python3-psd-tools";
    // Three-channel layers: the first is the canvas, the second a floater at its place.
    ASSERT_TRUE(picture_tools::run_in(home(), "pamcut -left 2 -top 1 -width 4 -height 3 tall.ppm > b.ppm && "
                                              "convert a.ppm a.ppm \\( b.ppm -repage +3+2 \\) -depth 8 -type TrueColor "
                                              "-compress RLE x.psd"));
    tool_reading t = psd_tools_reading("x.psd");
    ASSERT_EQ(t.layers.size(), 2u);
    picture* p = open_psd(spec("x.psd"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 9);
    EXPECT_EQ(p->height, 6);
    std::vector<uint32_t> canvas = canvas_of(p);
    // A canvas pixel is one word with the fourth byte on top, then red, green and blue: 10, 20, 30
    // becomes 0xFF0A141E.
    for (size_t i = 0; i < canvas.size(); ++i) {
        const uint8_t* want = t.layers[0].rgba.data() + 4 * i;
        ASSERT_EQ(canvas[i], 0xFF000000u | uint32_t(want[0]) << 16 | uint32_t(want[1]) << 8 | want[2]) << i;
    }
    std::vector<picture*> floaters = floaters_of(p);
    ASSERT_EQ(floaters.size(), 1u);
    picture* f = floaters[0];
    const tool_layer& l = t.layers[1];
    EXPECT_EQ(f->node.bounds.left, l.left);
    EXPECT_EQ(f->node.bounds.top, l.top);
    EXPECT_EQ(f->node.bounds.right, l.right);
    EXPECT_EQ(f->node.bounds.bottom, l.bottom);
    // Full opacity, 255 in the file, is held in sixteen bits: 255 * 257 = 65535.
    EXPECT_EQ(f->opacity, 0xFFFF);
    EXPECT_EQ(f->composite_method, 8);
    EXPECT_FALSE(f->item_masking_on);
    std::vector<uint32_t> px = canvas_of(f);
    // Checked before the loop because the loop indexes the tool's bytes by the floater's pixel
    // count.
    ASSERT_EQ(px.size() * 4, l.rgba.size());
    for (size_t i = 0; i < px.size(); ++i) {
        const uint8_t* want = l.rgba.data() + 4 * i;
        ASSERT_EQ(px[i], 0xFF000000u | uint32_t(want[0]) << 16 | uint32_t(want[1]) << 8 | want[2]) << i;
    }
    free_picture_record(p);

    // tessaro-read writes what the display shows: the floater over the canvas.
    picture_tools::tessaro_read_result r = picture_tools::tessaro_read(home(), "x.psd");
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.picture.width, 9);
    ASSERT_EQ(r.picture.height, 6);
    ASSERT_EQ(r.picture.depth, 3);
    // Three bytes to a pixel, 9 * 6 * 3 = 162, which is why the message divides the byte index by
    // 3.
    ASSERT_EQ(r.picture.data.size(), t.composite.size());
    for (size_t i = 0; i < t.composite.size(); ++i) ASSERT_EQ(r.picture.data[i], t.composite[i]) << "pixel " << i / 3;

    // With alpha ImageMagick writes a negative count: every layer floats over the paper. Its
    // merged image holds the colours as they are, so what a tool makes of the merged image as if
    // it were matted with white (psd-tools' plain composite, ImageMagick's own read) is no
    // reference: the layers are. Packed (RLE) planes, one image and three, 70 wide so that rows
    // take several runs.
    ASSERT_TRUE(picture_tools::run_in(home(), "pamscale -width 70 -height 6 rgba.pam > wide.pam"));
    // One row of the table: the shell command, the file it writes, and the number of layers
    // expected in it. With alpha even a single image is stored as a layer, and each layer is
    // expected as a floater.
    struct rgba_file {
        const char* make;
        const char* file;
        size_t layers;
    };
    const rgba_file rgba_files[] = {
        {"convert wide.pam -compress RLE z.psd", "z.psd", 1},
        {"convert rgba.pam rgba.pam \\( b.ppm -repage +3+2 \\) -depth 8 -type TrueColorAlpha -compress RLE y.psd", "y.psd", 2},
    };
    for (const rgba_file& c : rgba_files) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(picture_tools::run_in(home(), c.make));
        t = psd_tools_reading(c.file);
        ASSERT_EQ(t.layers.size(), c.layers);
        p = open_psd(spec(c.file));
        ASSERT_NE(p, nullptr);
        // With no layer taken as the canvas, the canvas must be untouched white paper.
        for (uint32_t v : canvas_of(p)) ASSERT_EQ(v, 0xFFFFFFFFu);
        floaters = floaters_of(p);
        ASSERT_EQ(floaters.size(), c.layers);
        for (size_t k = 0; k < c.layers; ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(floaters[k]->item_masking_on);
            px = canvas_of(floaters[k]);
            ASSERT_EQ(px.size() * 4, t.layers[k].rgba.size());
            for (size_t i = 0; i < px.size(); ++i) {
                const uint8_t* want = t.layers[k].rgba.data() + 4 * i;
                // A floater's fourth byte is the complement of alpha: alpha 255 gives 0, alpha 200
                // gives 55.
                ASSERT_EQ(px[i] >> 24, 255u - want[3]) << i;
                // Where alpha is 0 the colour cannot be seen, so the two readers need not agree on
                // it.
                if (want[3]) {
                    ASSERT_EQ(px[i] & 0xFFFFFF, uint32_t(want[0]) << 16 | uint32_t(want[1]) << 8 | want[2]) << i;
                }
            }
        }
        free_picture_record(p);
        // What the display shows is psd-tools' composite of the layers over white, to the
        // rounding of the blend.
        r = picture_tools::tessaro_read(home(), c.file);
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_EQ(r.picture.depth, 3);
        ASSERT_EQ(r.picture.data.size(), t.layered.size());
        // Partly transparent pixels are blended by two different programs, so a difference of one
        // step in a byte is allowed.
        for (size_t i = 0; i < t.layered.size(); ++i)
            ASSERT_LE(std::abs(int(r.picture.data[i]) - int(t.layered[i])), 1) << "pixel " << i / 3;
    }

    // Layers whose channels ImageMagick packs with ZIP cannot be read: alert 209, as for a merged
    // image so packed.
    ASSERT_TRUE(picture_tools::run_in(home(), "convert rgba.pam -compress Zip zip.psd"));
    alert_log_clear();
    EXPECT_EQ(open_psd(spec("zip.psd")), nullptr);
    EXPECT_EQ(last_alert(), 209);
}

// Covers files without layers, where the merged image becomes the canvas. The expected pixels are
// built from the planes handed to the encoder, raw and packed alike.
TEST_F(photoshop_files, MergedImagesChannelsAndResolution) {
    struct merged_case {
        const char* label;
        uint16_t channels, mode, compression;
    };
    const merged_case cases[] = {
        {"rgb", 3, 3, 0}, {"rgb alpha", 4, 3, 0}, {"rgb five packed", 5, 3, 1}, {"grey", 1, 1, 1}, {"grey alpha", 2, 1, 0},
        {"multichannel three", 3, 7, 1},
    };
    for (const merged_case& c : cases) {
        SCOPED_TRACE(c.label);
        psd_test::file f = merged(c.channels, c.mode, c.compression);
        picture* p = open_psd(put_psd("m.psd", f));
        ASSERT_NE(p, nullptr);
        std::vector<uint32_t> px = canvas_of(p);
        const bool rgb = c.mode == 3;
        // The first channel after the colours is the alpha: the fourth for RGB, the second
        // otherwise. Multichannel counts as grey, so with three channels plane 0 gives the colour,
        // plane 1 the alpha, and plane 2 plays no part.
        const bool alpha = c.channels >= (rgb ? 4 : 2);
        EXPECT_EQ(bool(p->item_masking_on), alpha);
        for (size_t i = 0; i < px.size(); ++i) {
            uint32_t r = f.planes[0][i], g = rgb ? f.planes[1][i] : r, b = rgb ? f.planes[2][i] : r;
            // The merged alpha goes into the fourth byte as it is, not complemented as a layer's
            // transparency is. Without alpha the byte is 255.
            uint32_t m = alpha ? f.planes[rgb ? 3 : 1][i] : 255;
            ASSERT_EQ(px[i], m << 24 | r << 16 | g << 8 | b) << i;
        }
        // These files set no resolution of their own, and 72 is what the picture must then have.
        EXPECT_FLOAT_EQ(p->resolution, 72.0f);
        free_picture_record(p);
    }
    psd_test::file f = merged(3);
    f.resolution = true;
    // 16.16 fixed point. With unit 2 the value is per centimetre: 28.35 * 2.54 = 72.009 to the
    // inch, which lies within the 0.01 allowed below.
    f.horizontal = uint32_t(28.35 * 65536);
    f.unit = 2;
    picture* p = open_psd(put_psd("r.psd", f));
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->resolution, 72.0f, 0.01f);
    EXPECT_EQ(p->resolution_unit, 2);
    free_picture_record(p);
}

TEST_F(photoshop_files, LayersBecomeTheCanvasAndFloatersInFileOrder) {
    // Makes a layer of three colour channels with ids 0, 1 and 2, seeded one apart. The planes are
    // sized from the box, so the box must not be changed afterwards without resizing them.
    auto three = [](int32_t top, int32_t left, int32_t bottom, int32_t right, unsigned seed) {
        psd_test::layer l;
        l.top = top, l.left = left, l.bottom = bottom, l.right = right;
        for (int16_t id = 0; id < 3; ++id)
            l.channels.push_back({id, psd_test::plane_of(bottom - top, right - left, seed + unsigned(id))});
        return l;
    };
    psd_test::file f = merged(4);
    // This layer has the size of the picture and no transparency, which lets it become the canvas.
    // The next two are 2 by 3 and 3 by 4, and the last starts above and left of the canvas.
    f.layers.push_back(three(0, 0, 4, 6, 10));
    f.layers.push_back(three(1, 2, 3, 5, 20));
    f.layers.back().key = "diss";
    f.layers.back().opacity = 128;
    f.layers.back().name = "Second";
    f.layers.push_back(three(-1, -2, 2, 2, 30));
    f.layers.back().key = "what";
    f.layers.back().packed = true;
    // Transparency 255 reads as fourth byte 0.
    f.layers.back().channels.push_back({-1, bytes(12, 255)});
    picture* p = open_psd(put_psd("l.psd", f));
    ASSERT_NE(p, nullptr);
    // The merged image gives only its alpha to a canvas that came from the first layer.
    std::vector<uint32_t> px = canvas_of(p);
    for (size_t i = 0; i < px.size(); ++i) {
        uint32_t want = uint32_t(f.planes[3][i]) << 24 | uint32_t(f.layers[0].channels[0].plane[i]) << 16 |
                        uint32_t(f.layers[0].channels[1].plane[i]) << 8 | f.layers[0].channels[2].plane[i];
        ASSERT_EQ(px[i], want) << i;
    }
    std::vector<picture*> fl = floaters_of(p);
    ASSERT_EQ(fl.size(), 2u);
    EXPECT_EQ(name_of(&fl[0]->node), "Second");
    // The opacity byte is widened by 257: 128 becomes 32896, just as 255 becomes 65535.
    EXPECT_EQ(fl[0]->opacity, 128 * 257);
    EXPECT_EQ(fl[0]->composite_method, 9);
    EXPECT_FALSE(fl[0]->item_masking_on);
    // No transparency channel: masking is off and the fourth byte is 255, whereas the masked
    // floater below holds 0 where it is opaque.
    EXPECT_EQ(canvas_of(fl[0])[0] >> 24, 255u);
    // The key "what" names no blend mode, and such a layer still opens, with method 0.
    EXPECT_EQ(fl[1]->composite_method, 0);
    EXPECT_TRUE(fl[1]->item_masking_on);
    EXPECT_EQ(fl[1]->node.bounds.top, -1);
    EXPECT_EQ(fl[1]->node.bounds.left, -2);
    std::vector<uint32_t> last = canvas_of(fl[1]);
    ASSERT_EQ(last.size(), 12u);
    for (size_t i = 0; i < last.size(); ++i)
        ASSERT_EQ(last[i], uint32_t(f.layers[2].channels[0].plane[i]) << 16 |
                               uint32_t(f.layers[2].channels[1].plane[i]) << 8 | f.layers[2].channels[2].plane[i]);
    free_picture_record(p);

    // A negative count, or a first layer with transparency: all floaters over the paper.
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form);
        // Works on a copy, so the second form does not also carry the negative count of the first.
        psd_test::file g = f;
        if (form == 0) g.negative_count = true;
        else g.layers[0].channels.push_back({-1, bytes(24, 0)});
        p = open_psd(put_psd("n.psd", g));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(floaters_of(p).size(), 3u);
        // The file has a fourth merged channel, yet the paper stays 0xFFFFFFFF: that alpha is used
        // only when the first layer becomes the canvas.
        for (uint32_t v : canvas_of(p)) ASSERT_EQ(v, 0xFFFFFFFFu);
        free_picture_record(p);
    }
}

TEST_F(photoshop_files, AUserMaskCombinesWithTheTransparency) {
    psd_test::file f = merged(3);
    // Makes the only layer a floater, so its fourth bytes can be read back from there.
    f.negative_count = true;
    psd_test::layer l;
    l.bottom = 2, l.right = 3;
    for (int16_t id = 0; id < 3; ++id) l.channels.push_back({id, bytes(6, uint8_t(10 * (id + 1)))});
    l.channels.push_back({-1, bytes(6, 200)});
    // The mask covers the layer's first row only, from its second column on.
    l.has_mask = true;
    // One row of two columns, so the mask plane has exactly two bytes. The braces in bytes{100,
    // 255} list those two values, where the parentheses in bytes(6, 200) mean six bytes of 200.
    l.mask_top = 0, l.mask_left = 1, l.mask_bottom = 1, l.mask_right = 3;
    l.channels.push_back({-2, bytes{100, 255}});
    f.layers.push_back(l);
    picture* p = open_psd(put_psd("u.psd", f));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(floaters_of(p).size(), 1u);
    std::vector<uint32_t> px = canvas_of(floaters_of(p)[0]);
    // Transparency 200: fourth byte 55. Under the mask 100: c = (25700 x 51400) >> 24 = 78,
    // fourth byte 177; under 255 it stays 255 - 200.
    const uint32_t want[6] = {55, 177, 55, 55, 55, 55};
    // The colours 10, 20, 30 are 0x0A141E and must come through unchanged, since the mask affects
    // only the fourth byte. Pixels 1 and 2 lie under the mask; the other four keep 255 - 200 = 55.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(px[size_t(i)], want[i] << 24 | 0x0A141Eu) << i;
    free_picture_record(p);
}

TEST_F(photoshop_files, PathsBecomeOutlinesWithTheirHoles) {
    psd_test::file f = merged(3);
    f.rows = 200;
    f.columns = 100;
    // The planes must follow the new size. Rows and columns differ, so a knot scaled by the wrong
    // side gives a wrong coordinate.
    for (auto& plane : f.planes) plane = psd_test::plane_of(200, 100, 3);
    psd_test::path_block b;
    b.name = "Harbour";
    b.records.push_back(psd_test::subpath(true, 4));
    // Knots are given as fractions of the picture, y before x. This square runs from 0.1 to 0.9
    // both ways, and the second lies wholly inside it, so it is expected as a child of the first.
    for (auto [y, x] : {std::pair{0.1, 0.1}, {0.1, 0.9}, {0.9, 0.9}, {0.9, 0.1}}) b.records.push_back(psd_test::knot(1, y, x));
    b.records.push_back(psd_test::subpath(true, 4));
    for (auto [y, x] : {std::pair{0.5, 0.3}, {0.5, 0.6}, {0.8, 0.6}, {0.8, 0.3}}) b.records.push_back(psd_test::knot(2, y, x));
    f.paths.push_back(b);
    picture* p = open_psd(put_psd("p.psd", f));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->frisket_list.next->next, &p->frisket_list);  // one top-level outline
    frisket* o = as_frisket(p->frisket_list.next);
    EXPECT_EQ(o->curve_count, 4);
    EXPECT_TRUE(o->flags & 0x8000);
    EXPECT_TRUE(o->flags & 0x0002);
    EXPECT_FALSE(o->flags & 0x0008);
    // The name is a Pascal string: byte 0 is the length and the text follows without a terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(o->name + 1), o->name[0]), "Harbour");
    const int32_t* words = reinterpret_cast<const int32_t*>(*o->curve);
    EXPECT_EQ(words[0], 0x00010000);
    // The third word is the first knot's y: 0.1 * 200 rows = 20.0, or 1310720 in 16.16.
    EXPECT_EQ(words[2], int32_t(std::lround(0.1 * 200 * 65536)));
    ASSERT_NE(o->children.next, &o->children);
    frisket* hole = as_frisket(o->children.next);
    EXPECT_EQ(hole->curve_count, 4);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(*hole->curve)[0], 0x00110000);
    // y = 0.5 of 200 rows: 100.0 in 16.16.
    EXPECT_EQ(reinterpret_cast<const int32_t*>(*hole->curve)[2], 6553600);
    free_picture_record(p);
}

// Each row builds a good or unsupported file, may then patch its encoded bytes, and expects no
// picture, the given alert and no record left in the picture list.
TEST_F(photoshop_files, DamagedAndRefusedFilesGetTheirAlert) {
    using change = void (*)(psd_test::file&, bytes&);
    auto layered = [] {
        psd_test::file f = merged(3);
        psd_test::layer l;
        l.bottom = 4, l.right = 6, l.packed = true;
        for (int16_t id = 0; id < 3; ++id) l.channels.push_back({id, psd_test::plane_of(4, 6, 5)});
        f.layers.push_back(l);
        return f;
    };
    // Offset of the first layer record: header 26, mode data 4, resources length 4 (no
    // resources), section and information lengths, the count.
    constexpr size_t record = 26 + 4 + 4 + 4 + 4 + 2;
    // Both members are plain function pointers, so the lambdas must capture nothing; they can
    // still use record because it is a compile-time constant. A null damage means the file is
    // refused as built.
    struct refusal {
        const char* label;
        psd_test::file (*make)();
        change damage;
        int16_t alert;
    };
    // In the header the version ends at byte 5, rows start at 14 and columns at 18. 65,540 cut to
    // sixteen bits would be 4, so only a test on the full value refuses it. In a layer record the
    // bottom is at +8, the right side at +12 and the first channel's length at +20; three channel
    // entries of six bytes put the blend signature at +36.
    const refusal refusals[] = {
        {"version 2", [] { return merged(3); }, [](psd_test::file&, bytes& b) { b[5] = 2; }, 31},
        {"not 8BPS", [] { return merged(3); }, [](psd_test::file&, bytes& b) { b[3] = 'D'; }, 31},
        {"cmyk", [] { return merged(4, 4); }, nullptr, 33},
        {"bitmap", [] { return merged(1, 0); }, nullptr, 33},
        {"rgb of two channels", [] { return merged(2, 3); }, nullptr, 33},
        {"compression 2", [] { return merged(3, 3, 2); }, nullptr, 209},
        {"40,000 rows", [] { return merged(3); }, [](psd_test::file&, bytes& b) { psd_test::put_at32(b, 14, 40000); },
         31},
        {"65,540 columns", [] { return merged(3); }, [](psd_test::file&, bytes& b) { psd_test::put_at32(b, 18, 65540); },
         31},
        {"layer count past its section", layered, [](psd_test::file&, bytes& b) { b[record - 1] = 9; }, 31},
        {"layer rectangle upside down", layered, [](psd_test::file&, bytes& b) { psd_test::put_at32(b, record + 8, uint32_t(-5)); },
         31},
        {"layer wider than a picture", layered,
         [](psd_test::file&, bytes& b) { psd_test::put_at32(b, record + 12, 70000); }, 31},
        {"channel length past its section", layered,
         [](psd_test::file&, bytes& b) { psd_test::put_at32(b, record + 18 + 2, 100000); }, 31},
        {"blend signature", layered, [](psd_test::file&, bytes& b) { b[record + 18 + 18] = 'X'; }, 31},
        {"packed row counts past the channel", layered,
         [](psd_test::file&, bytes& b) {
             // The first channel's first row count, after the records and its compression word.
             size_t data = record + 18 + 18 + 4 + 4 + 4 + 4 + 4 + 4 + 8;
             // The high byte of a big-endian sixteen-bit count: the row then claims at least
             // 0x7F00 = 32512 packed bytes, far more than a channel of 4 by 6 holds.
             b[data + 2] = 0x7F;
         },
         31},
        {"knot outside a subpath",
         [] {
             psd_test::file f = merged(3);
             f.paths.push_back({2000, "P", {psd_test::knot(1, 0.5, 0.5)}});
             return f;
         },
         nullptr, 31},
        {"knot count past the block",
         [] {
             psd_test::file f = merged(3);
             // The subpath announces three knots and the block ends after one.
             f.paths.push_back({2000, "P", {psd_test::subpath(true, 3), psd_test::knot(1, 0.5, 0.5)}});
             return f;
         },
         nullptr, 31},
        {"a subpath inside a subpath",
         [] {
             psd_test::file f = merged(3);
             // The outer subpath still waits for two knots when another subpath record arrives.
             f.paths.push_back({2000, "P", {psd_test::subpath(true, 2), psd_test::subpath(true, 1), psd_test::knot(1, 0, 0)}});
             return f;
         },
         nullptr, 31},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        psd_test::file f = r.make();
        bytes b = psd_test::encode(f);
        if (r.damage) r.damage(f, b);
        FSSpec s = put("d.psd", b);
        // Cleared for each row, since many rows expect the same alert and an earlier one would
        // pass for this one's.
        alert_log_clear();
        size_t before = count_pictures();
        picture* p = open_psd(s);
        EXPECT_EQ(p, nullptr);
        if (p) free_picture_record(p);
        EXPECT_EQ(last_alert(), r.alert);
        // A refusal can come after the picture record has been made, so the reader has to take it
        // out of the list again.
        EXPECT_EQ(count_pictures(), before);
    }
}

// Unlike the refusals above, missing pixel data at the end of the file gives alert 31 and a
// picture as well.
TEST_F(photoshop_files, AFileShortOfItsRowsKeepsThemAndSaysSo) {
    for (uint16_t compression : {0, 1}) {
        SCOPED_TRACE(compression);
        bytes b = psd_test::encode(merged(3, 3, compression));
        ASSERT_GT(b.size(), 100u);
        // In the raw form a plane has 24 bytes in rows of 6, so ten bytes less costs the third
        // plane its last row and four bytes of the row before.
        b.erase(b.end() - 10, b.end());
        FSSpec s = put("s.psd", b);
        alert_log_clear();
        EXPECT_TRUE(open_picture(s));
        EXPECT_EQ(last_alert(), 31);
        ASSERT_NE(current_picture, nullptr);
        EXPECT_EQ(current_picture->picture_kind, 4);
        // Closes the document so that the second pass cannot mistake it for its own.
        close_command();
    }
}

TEST_F(photoshop_files, FileOpenAndRevertReadTheLayersAgain) {
    psd_test::file f = merged(3);
    psd_test::layer l;
    l.bottom = 4, l.right = 6;
    for (int16_t id = 0; id < 3; ++id) l.channels.push_back({id, psd_test::plane_of(4, 6, 9)});
    f.layers.push_back(l);
    // Reuses the first layer with a box of 2 rows by 3 columns, so its planes are cut to the 6
    // bytes that box needs.
    l.top = 1, l.bottom = 3, l.left = 1, l.right = 4;
    for (auto& c : l.channels) c.plane.resize(6);
    f.layers.push_back(l);
    put_psd("Open.psd", f);
    // The answer has to be in place before the menu command, which asks for the file while it
    // runs.
    ui_test::answer_file_dialog(home() + "/Open.psd");
    do_menu_command(pack_menu_choice(186, 2), 0);
    picture* p = current_picture;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->picture_kind, 4);
    // Kept from before the painting, as the reference for what Revert must bring back.
    std::vector<uint32_t> canvas = canvas_of(p);
    ASSERT_EQ(floaters_of(p).size(), 1u);
    Rect r{0, 0, 2, 2};
    ASSERT_TRUE(begin_canvas_undo_rect(p, &r, 1));
    fill_picture_rect(p, &r, 0xFF00FF00, true, false);
    p->modified = 1;
    do_menu_command(pack_menu_choice(186, 11), 0);  // alert 34 answered with item 1
    // Revert must refill the same picture record, so the pointer stays valid. One floater
    // afterwards shows that the old one was replaced and not joined by a second.
    EXPECT_EQ(current_picture, p);
    EXPECT_EQ(canvas_of(p), canvas);
    EXPECT_EQ(floaters_of(p).size(), 1u);
    EXPECT_FALSE(p->modified);
}

TEST_F(photoshop_files, TheSizeProbeReadsOnlyPhotoshopHeaders) {
    put_psd("z.psd", merged(3));
    // Forty bytes of value 7: longer than the 26-byte header, so it is the contents and not the
    // length that rule the file out.
    put("n.psd", bytes(40, 7));
    for (auto [file, want_h, want_w] : {std::tuple{"z.psd", 4, 6}, {"n.psd", 77, 88}}) {
        SCOPED_TRACE(file);
        Str255 name;
        c_to_pstring(file, name);
        file_block* block = open_file_block(name, kHomeVRefNum, fsRdPerm);
        ASSERT_NE(block, nullptr);
        // Starting values that neither file contains. The second file must leave them alone, which
        // is why 77 and 88 are its expected size, while the first must overwrite both with 4 and
        // 6.
        uint16_t h = 77, w = 88;
        photoshop_picture_size(block, 0, 0, name, &h, &w, true);
        close_file_block(block);
        EXPECT_EQ(h, want_h);
        EXPECT_EQ(w, want_w);
    }
}

}  // namespace
