#pragma once
// SANE's "test" backend, the virtual scanner of libsane, in a configuration folder of the
// test program's own: dll.conf names the backend (or nothing, for a machine without devices)
// and test.conf holds the backend's settings, so no setting of the system is read or touched.
// scanimage (sane-utils) scans the same device for comparisons.
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// test.conf lines that make the backend draw its colour pattern.
inline const char* const sane_colour_pattern = "test-picture \"Color pattern\"\n";

class sane_folder {
public:
    // Points SANE_CONFIG_DIR at the folder with these files: `test_conf` as test.conf, and
    // dll.conf naming the backend, or empty when `with_backend` is false.
    explicit sane_folder(const std::string& test_conf = sane_colour_pattern, bool with_backend = true);
    // The scanner layer is shut down, so the next search reads the configuration again, and
    // SANE_CONFIG_DIR is put back.
    ~sane_folder();
    sane_folder(const sane_folder&) = delete;
    sane_folder& operator=(const sane_folder&) = delete;

    std::string path() const;

private:
    std::string saved_;
    bool had_saved_ = false;
};

// A picture as 0x00RRGGBB pixels, rows from the top.
struct scanned_image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// Whether scanimage can be run; a test that needs it skips with this message otherwise.
bool have_scanimage();
constexpr const char* no_scanimage = "scanimage not found (sane-utils): the comparison is skipped";

// Runs scanimage on `device` with `options` (as its command line takes them) in the current
// SANE configuration and reads the picture it writes (P4, P5 or P6, 8 or 16 bits; 16-bit
// samples rounded to 8 as v * 255 / 65535). False when it fails.
bool scanimage(const std::string& device, const std::string& options, scanned_image* out);

}  // namespace test_support
