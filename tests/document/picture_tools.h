/*
 * Makes small repeatable images, writes them as Netpbm or TIFF bytes, runs outside programs on
 * them through the shell and loads the results for comparison. write_sources fills a folder from
 * pattern_rgb; a test converts those files with run_in, or hands a file to tessaro_read, which
 * returns the decoded picture as an image. The steps share nothing but the files in that folder,
 * so sources must be written before a command names them. Failure shows in return values and ok
 * flags.
 */
#pragma once
// Pictures for the readers' tests: a small image the test makes, the command-line tools that
// write it in each format and decode it again, and tessaro-read's PAM.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace picture_tools {

using bytes = std::vector<uint8_t>;

// data holds the rows one after another with no padding, depth bytes a pixel. The readers set ok
// last, so width and height can be filled in while ok is still false.
struct image {
    int width = 0, height = 0, depth = 0;  // depth: bytes a pixel (1, 3 or 4)
    std::string tuple;
    bytes data;
    bool ok = false;
    // Red, green, blue and the fourth byte (255 when the image has none).
    uint32_t rgba(int i) const {
        // i counts pixels, not bytes: pixel (x, y) is y * width + x and must lie inside data. A
        // grey 0x40 comes back as 0x404040FF.
        const uint8_t* p = data.data() + size_t(i) * size_t(depth);
        if (depth == 1) return uint32_t(p[0]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[0]) << 8 | 255;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | (depth == 4 ? p[3] : 255);
    }
    uint32_t rgb(int i) const { return rgba(i) >> 8; }
};

inline bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The temporary stream closes at the end of the statement, so the file is complete before a
// following command opens it.
inline void write_bytes(const std::string& path, const bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// P4, P5, P6 and P7 files.
inline image read_pnm(const std::string& path) {
    image im;
    bytes b = read_bytes(path);
    if (b.size() < 3 || b[0] != 'P') return im;
    size_t at = 2;
    if (b[1] == '7') {
        std::string text(b.begin(), b.end());
        size_t end = text.find("ENDHDR\n");
        if (end == std::string::npos) return im;
        std::istringstream hdr(text.substr(3, end - 3));
        std::string key;
        // The header is taken as key and value pairs. An unlisted key such as MAXVAL has its value
        // read and dropped, or that value would be taken for the next key.
        while (hdr >> key) {
            if (key == "WIDTH") hdr >> im.width;
            else if (key == "HEIGHT") hdr >> im.height;
            else if (key == "DEPTH") hdr >> im.depth;
            else if (key == "TUPLTYPE") hdr >> im.tuple;
            else hdr >> key;
        }
        at = end + 7;
    } else {
        int fields[3] = {0, 0, 255};
        int need = b[1] == '4' ? 2 : 3;
        for (int f = 0; f < need; ++f) {
            while (at < b.size() && (std::isspace(b[at]) || b[at] == '#')) {
                if (b[at] == '#')
                    while (at < b.size() && b[at] != '\n') ++at;
                else
                    ++at;
            }
            while (at < b.size() && std::isdigit(b[at])) fields[f] = fields[f] * 10 + (b[at++] - '0');
            if (f == 0) fields[1] = 0;
            // Clears the default before the maximum's digits are added; 255 would otherwise read
            // as 255255.
            if (f == 1) fields[2] = 0;
        }
        // Steps over exactly one separator byte, because the pixel data may itself start with a
        // byte that looks like white space.
        ++at;
        im.width = fields[0];
        im.height = fields[1];
        im.depth = b[1] == '6' ? 3 : 1;
        if (b[1] == '4') {
            // Bit rows are padded to whole bytes, so 9 pixels take 2. Pixel 8 is the top bit of
            // the second byte, and a set bit becomes black, 0.
            int row = (im.width + 7) / 8;
            for (int y = 0; y < im.height; ++y)
                for (int x = 0; x < im.width; ++x)
                    im.data.push_back((b[at + size_t(y * row + x / 8)] >> (7 - x % 8)) & 1 ? 0 : 255);
            im.ok = true;
            return im;
        }
    }
    size_t n = size_t(im.width) * size_t(im.height) * size_t(im.depth);
    if (b.size() < at + n) return im;
    im.data.assign(b.begin() + long(at), b.begin() + long(at + n));
    im.ok = true;
    return im;
}

// Raw RGB triplets of a known size (gif2rgb -1).
inline image read_raw_rgb(const std::string& path, int width, int height) {
    image im;
    im.width = width;
    im.height = height;
    im.depth = 3;
    im.data = read_bytes(path);
    // With no header to go by, only the exact length counts as ok; a longer file fails too.
    im.ok = im.data.size() == size_t(width) * size_t(height) * 3;
    return im;
}

// A pixel pattern with few enough colours for palettes: `colours` distinct colours.
inline bytes pattern_rgb(int width, int height, int colours, unsigned seed) {
    bytes palette;
    // Palette and pixels draw on one generator, so equal arguments give equal bytes. Seed 1 steps
    // to 1015568748, whose top byte makes the first palette byte 60.
    uint32_t x = seed;
    for (int i = 0; i < colours; ++i)
        for (int k = 0; k < 3; ++k) {
            x = x * 1664525u + 1013904223u;
            palette.push_back(uint8_t(x >> 24));
        }
    bytes out;
    for (int i = 0; i < width * height; ++i) {
        x = x * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the index comes from bit 16 up.
        // colours must be above 0.
        int c = int((x >> 16) % unsigned(colours));
        out.insert(out.end(), palette.begin() + c * 3, palette.begin() + c * 3 + 3);
    }
    return out;
}

inline void write_ppm(const std::string& path, int width, int height, const bytes& rgb) {
    std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    bytes b(head.begin(), head.end());
    b.insert(b.end(), rgb.begin(), rgb.end());
    write_bytes(path, b);
}
inline void write_pam(const std::string& path, int width, int height, int depth, const bytes& data) {
    std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
                       std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " +
                       (depth == 4 ? "RGB_ALPHA" : depth == 1 ? "GRAYSCALE" : "RGB") + "\nENDHDR\n";
    bytes b(head.begin(), head.end());
    b.insert(b.end(), data.begin(), data.end());
    write_bytes(path, b);
}

// A little-endian TIFF laid out directory first: the header, one directory of the fields, then
// the data, at tiff_data_at(fields) (where the fields may point).
struct tiff_field {
    uint16_t tag, type;
    uint32_t count, value;
};
// Header, entry count, 12 bytes an entry and the offset of the next directory: 10 fields put the
// data at 134. Pass the same number of fields as directory_first_tiff gets, or offsets into the
// data are wrong.
inline uint32_t tiff_data_at(size_t fields) { return uint32_t(8 + 2 + 12 * fields + 4); }
inline bytes directory_first_tiff(const std::vector<tiff_field>& fields, const bytes& data) {
    bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, uint8_t(fields.size()), uint8_t(fields.size() >> 8)};
    for (const tiff_field& e : fields) {
        for (uint32_t v : {uint32_t(e.tag), uint32_t(e.type)}) {
            t.push_back(uint8_t(v));
            t.push_back(uint8_t(v >> 8));
        }
        // A 16-bit value ends up in the first two bytes of its slot, as little-endian TIFF wants.
        // Two such values of 8 go in as 8 | 8 << 16.
        for (uint32_t v : {e.count, e.value})
            for (int k = 0; k < 4; ++k) t.push_back(uint8_t(v >> (8 * k)));
    }
    t.insert(t.end(), 4, 0);
    t.insert(t.end(), data.begin(), data.end());
    return t;
}

// Runs a shell command in the folder; true when it exits 0.
inline bool run_in(const std::string& folder, const std::string& command) {
    // The brackets make both redirections cover a whole pipeline, while a > inside the command
    // still wins for its own output. A failed cd skips the command and gives false.
    std::string line = "cd '" + folder + "' && (" + command + ") >/dev/null 2>>tools.log";
    return std::system(line.c_str()) == 0;
}

// The sources the tools start from: a.ppm (9 x 6, 40 colours), c16.ppm, c2.ppm, w5.ppm (5
// wide), tall.ppm (21 high), grey.pgm, rgba.pam and bits.pbm.
inline bool write_sources(const std::string& folder) {
        write_ppm((folder + "/" "a.ppm"), 9, 6, pattern_rgb(9, 6, 40, 1));
        write_ppm((folder + "/" "c16.ppm"), 9, 6, pattern_rgb(9, 6, 16, 2));
        write_ppm((folder + "/" "c2.ppm"), 9, 6, pattern_rgb(9, 6, 2, 3));
        write_ppm((folder + "/" "w5.ppm"), 5, 6, pattern_rgb(5, 6, 40, 4));
        write_ppm((folder + "/" "tall.ppm"), 9, 21, pattern_rgb(9, 21, 40, 5));
        bytes grey, rgba, bits;
        // Rounds down to multiples of 17, so there are 16 greys, which 4 bits hold exactly: i = 17
        // gives 289 % 256 = 33, then 17.
        for (int i = 0; i < 54; ++i) grey.push_back(uint8_t(i * 17 % 256 / 17 * 17));
        write_pam((folder + "/" "grey.pam"), 9, 6, 1, grey);
        // Needs pamtopnm installed; when it fails, the function stops here and rgba.pam and
        // bits.pbm are not written.
        if (!run_in(folder, "pamtopnm grey.pam > grey.pgm")) return false;
        bytes colour = pattern_rgb(9, 6, 40, 6);
        for (int i = 0; i < 54; ++i) {
            rgba.insert(rgba.end(), colour.begin() + i * 3, colour.begin() + i * 3 + 3);
            rgba.push_back(uint8_t(i * 37 % 256));
        }
        write_pam((folder + "/" "rgba.pam"), 9, 6, 4, rgba);
        std::string head = "P4\n9 6\n";
        bits.assign(head.begin(), head.end());
        for (int y = 0; y < 6; ++y) {
            bits.push_back(uint8_t(0xA5 ^ (y * 0x1F)));
            bits.push_back(uint8_t(y & 1 ? 0x80 : 0));
        }
        write_bytes((folder + "/" "bits.pbm"), bits);
    return true;
}

struct tessaro_read_result {
    int status = -1;
    image picture;
    std::string errors;
};

// build/tessaro-read FILE OUT in the folder.
inline tessaro_read_result tessaro_read(const std::string& folder, const std::string& file) {
    tessaro_read_result r;
    std::string out = folder + "/read.pam", err = folder + "/read.err";
    // Removes the picture of an earlier run, so that a run that writes nothing leaves picture.ok
    // false.
    std::remove(out.c_str());
    std::string line = std::string("'") + TESSARO_BUILD_DIR + "/tessaro-read' '" + folder + "/" + file + "' '" + out +
                       "' 2>'" + err + "'";
    int st = std::system(line.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    bytes e = read_bytes(err);
    r.errors.assign(e.begin(), e.end());
    r.picture = read_pnm(out);
    return r;
}

}  // namespace picture_tools
