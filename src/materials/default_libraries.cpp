/*
 * Creates a starting set of library files from computed data. write_default_libraries makes the
 * brush library with one variant and its icon, then the paper library with one grain sheet, then
 * the empty stores and resource files. It returns an empty string on success or a message at the
 * first failure, leaving the files already made in place. The pen and method blocks come from the
 * caller, and make_default_variant can fill them. Each resource is built as a Handle and passed to
 * add_item, which disposes of it whether or not the write succeeds.
 */
#include "materials/default_libraries.h"

#include <cstring>
#include <vector>

#include "brush/library/variant_record.h"
#include "materials/library_files.h"
#include "materials/library_store.h"
#include "materials/paper_record.h"
#include "platform/core/bytes.h"
#include "platform/core/memory.h"
#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"

namespace {

// A lattice value of one octave of the noise: a fixed hash of the wrapped lattice point.
int lattice(int row, int column, int cells, int octave) {
    // The double remainder also brings negative positions into range. Wrapping makes the last cell
    // blend into the first: with 8 cells, row 8 reads the same value as row 0, so the sheet
    // repeats without a seam. Unsigned overflow is well defined, so the hash gives the same value
    // everywhere.
    uint32_t x = uint32_t((row % cells + cells) % cells) * 73856093u ^
                 uint32_t((column % cells + cells) % cells) * 19349663u ^
                 uint32_t(octave) * 83492791u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    return int(x & 0xFF);
}

// Adds one item resource to the library file `name` and writes it out.
std::string add_item(ConstStr255Param name, int16_t volume, OSType type, int16_t id,
                     const char* item_name, Handle data) {
    // The current resource file is remembered because UseResFile below changes a global setting
    // that the rest of the program depends on.
    int16_t saved = CurResFile();
    int16_t ref = OpenRFPerm(name, volume, fsRdWrPerm);
    if (ref <= 0) {
        // The handle is owned by this function from the call on, so the failure path has to free
        // it as well.
        DisposeHandle(data);
        return "cannot open " + pstring_to_std(name);
    }
    UseResFile(ref);
    Str255 pname;
    c_to_pstring(item_name, pname);
    AddResource(data, type, id, pname);
    OSErr err = ResError();
    if (err == noErr) {
        WriteResource(data);
        err = ResError();
        // Once added, the handle belongs to the resource file. Detaching it makes it an ordinary
        // handle again, so that DisposeHandle is valid and closing the file does not free it a
        // second time. If AddResource failed, it never became a resource and is simply disposed
        // of.
        DetachResource(data);
    }
    DisposeHandle(data);
    CloseResFile(ref);
    // Closing writes out the resource map and can fail too, so its error is taken unless an
    // earlier one is already held.
    if (err == noErr) err = ResError();
    UseResFile(saved);
    return err == noErr ? std::string() : "cannot write " + pstring_to_std(name);
}

}  // namespace

uint8_t default_paper_grain(int row, int column) {
    // Three octaves of bilinear value noise over lattices of 8, 16 and 32 cells, weights
    // 4 : 2 : 1, so the sheet has a coarse tooth with finer grain inside it.
    int total = 0;
    static const int cells[] = {8, 16, 32};
    static const int weights[] = {4, 2, 1};
    for (int o = 0; o < 3; ++o) {
        // The cell size in pixels. The lattice wrap meets the sheet's edge exactly only if
        // kDefaultPaperSize is a multiple of 32, the finest cell count.
        const int step = kDefaultPaperSize / cells[o];
        int r0 = row / step, c0 = column / step;
        int fr = row % step, fc = column % step;
        int a = lattice(r0, c0, cells[o], o), b = lattice(r0, c0 + 1, cells[o], o);
        int c = lattice(r0 + 1, c0, cells[o], o), d = lattice(r0 + 1, c0 + 1, cells[o], o);
        // Blends along the row first and then between the two rows, leaving the division until
        // later to keep precision. With step 16 and fc 4, top is a * 12 + b * 4, which is 16 times
        // the blended value.
        int top = a * (step - fc) + b * fc;
        int bottom = c * (step - fc) + d * fc;
        // Dividing by step squared removes both scale factors, so each octave adds at most 255
        // times its weight.
        total += weights[o] * (top * (step - fr) + bottom * fr) / (step * step);
    }
    // The weights add up to 7, so the total is at most 1785 and the result fits a byte.
    return uint8_t(total / 7);
}

// Assembles a QuickDraw picture byte by byte, big-endian. The caller owns the returned handle,
// which is null if memory runs out.
Handle make_default_brush_icon() {
    const int16_t w = kDefaultIconWidth, h = kDefaultIconHeight;
    std::vector<uint8_t> pic;
    be::Appender a(pic);
    auto rect = [&](int16_t t, int16_t l, int16_t b, int16_t r) {
        a.i16(t);
        a.i16(l);
        a.i16(b);
        a.i16(r);
    };
    a.u16(0);  // the size, below
    rect(0, 0, h, w);
    a.u16(0x0011);
    a.u16(0x02FF);
    a.u16(0x0C00);
    a.i16(-1);
    a.i16(-1);
    // The frame again as 16.16 values, each a whole part followed by a zero fraction. The order
    // here is left, top, right, bottom, so w comes before h, unlike in rect.
    for (int16_t v : {int16_t(0), int16_t(0), w, h}) {
        a.i16(v);
        a.u16(0);
    }
    a.u32(0);
    a.u16(0x001E);
    a.u16(0x0001);  // clip region: the frame
    a.u16(10);
    rect(0, 0, h, w);
    a.u16(0x009A);  // direct pixels, 32 bits, rows as they are
    a.u32(0xFF);
    // Four bytes a pixel, with the high bit marking a pixel map rather than a bitmap. A width of
    // 64 would give 0x8100.
    a.u16(uint16_t(0x8000 | (w * 4)));
    rect(0, 0, h, w);
    a.u16(0);
    a.u16(1);
    a.u32(0);
    // Horizontal and vertical resolution, 72 dots per inch in 16.16 form.
    a.u32(72u << 16);
    a.u32(72u << 16);
    a.u16(16);
    a.u16(32);
    a.u16(3);
    a.u16(8);
    a.zeros(12);
    rect(0, 0, h, w);
    rect(0, 0, h, w);
    a.i16(0);  // srcCopy
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // A dark disc of radius 18 on white, centred on row 32, column 32. Column 50 of row 32
            // is just inside, at 324; one row down the sum is 325 and falls outside.
            const int dr = r - 32, dc = c - 32;
            a.u32(dr * dr + dc * dc <= 18 * 18 ? 0x202020u : 0xFFFFFFu);
        }
    a.u16(0x00FF);
    // The size field can be filled in only now that the length is known; it holds the low 16 bits.
    be::put16(pic.data(), uint16_t(pic.size()));
    Handle out = nullptr;
    if (PtrToHand(pic.data(), &out, Size(pic.size())) != noErr) return nullptr;
    return out;
}

// Both blocks are cleared before their fields are set, so a field not named here is zero. Sizes,
// ratios and matrix entries are 16.16 fixed point.
void make_default_variant(pen_block* pen, method_block* method) {
    constexpr Fixed one = 0x10000;
    *pen = pen_block{};
    pen->min_size = 4 * one;
    pen->max_size = 8 * one;
    pen->percent_of_size = 0x11999;  // 1.1: eight size steps
    pen->base_angle = 0;
    pen->thinness = one;             // round
    // Entries 0 and 3 are the diagonal, and with the others zero both matrices are the identity.
    // They are inverses of each other and must stay so if the shape is changed.
    pen->inverse_shape_matrix[0] = pen->inverse_shape_matrix[3] = one;
    pen->forward_shape_matrix[0] = pen->forward_shape_matrix[3] = one;
    pen->brush_tip = 2;              // smooth falloff, 1 - 3r^2 + 2r^3
    pen->thickness = one / 4;
    pen->clumpiness = one / 2;
    pen->hair_scale = 5 * one;
    pen->scale_size = 0;

    *method = method_block{};
    method->method_format = 3;
    method->method = 2;              // soft cover
    method->penetration = one;
    method->concentration = one;
    method->advance = one / 4;
    method->min_advance = one;
    method->expression_radius = 4;   // pressure
    method->expression_jitter = 1;   // the other sources: none
    method->expression_penetration = 1;
    method->expression_concentration = 1;
    method->expression_color = 1;
    method->expression_angle = 1;
    method->expression_bleed = 1;
    method->expression_resaturation = 1;
    // The cosine of the pen's base_angle of 0; changing that angle means changing this too.
    method->base_angle_cos = one;
    method->n_multi = 8;
    method->resaturation_complement = 0;  // full resaturation: the current colour
    method->rank_1 = method->rank_2 = method->rank_3 = 1;
}

std::string write_default_libraries(int16_t volume, const pen_block& pen,
                                    const method_block& method) {
    Str255 name;

    GetIndString(name, 3, names_brush_library);
    // An empty name means the string list lacks the entry; stopping here avoids creating a file
    // without a name.
    if (name[0] == 0) return "string list 3 has no brush library name";
    if (!create_resource_library(name, volume, library_file_type(library_kind_brushes)))
        return "cannot create " + pstring_to_std(name);
    Handle variant = NewHandle(kStoredVariantSize);
    if (!variant) return "out of memory";
    Str255 variant_name;
    c_to_pstring(kDefaultVariantName, variant_name);
    // The handle is dereferenced for this call only, as its block may move when memory is
    // allocated. The record must fit kStoredVariantSize.
    pack_variant_record(pen, method, 1, variant_name, reinterpret_cast<uint8_t*>(*variant));
    std::string err = add_item(name, volume, four_cc("QVVG"), kDefaultVariantId,
                               kDefaultBrushName, variant);
    if (!err.empty()) return err;
    Handle icon = make_default_brush_icon();
    if (!icon) return "out of memory";
    // The icon is stored under the same resource name as the variant.
    err = add_item(name, volume, four_cc("PICT"), kDefaultIconId, kDefaultBrushName, icon);
    if (!err.empty()) return err;

    GetIndString(name, 3, names_paper_library);
    if (name[0] == 0) return "string list 3 has no paper library name";
    if (!create_resource_library(name, volume, four_cc("QVPP")))
        return "cannot create " + pstring_to_std(name);
    // One byte a pixel, row after row. The size_t conversion makes the product and the index below
    // be computed in size_t rather than int.
    std::vector<uint8_t> grain(size_t(kDefaultPaperSize) * kDefaultPaperSize);
    for (int r = 0; r < kDefaultPaperSize; ++r)
        for (int c = 0; c < kDefaultPaperSize; ++c)
            grain[size_t(r) * kDefaultPaperSize + c] = default_paper_grain(r, c);
    Handle paper = make_paper_record(kDefaultPaperSize, kDefaultPaperSize, grain.data());
    if (!paper) return "out of memory";
    err = add_item(name, volume, four_cc("QVPG"), kDefaultPaperId, kDefaultPaperName, paper);
    if (!err.empty()) return err;

    static const struct {
        int16_t item;
        OSType type;
    } stores[] = {{names_portfolio, four_cc("PICD")},
                  {names_pattern_library, four_cc("PATL")},
                  {names_nozzle_library, four_cc("NOZL")}};
    // Opened and checked one at a time, so a missing name stops the run before the later stores
    // are made.
    for (auto s : stores) {
        GetIndString(name, 3, s.item);
        if (name[0] == 0) return "string list 3 has no name at item " + std::to_string(s.item);
        if (!create_library_store(name, volume, s.type)) return "cannot create " + pstring_to_std(name);
    }

    // The main support file and the path library start as empty resource files.
    for (int16_t item : {int16_t(names_main_support_file), int16_t(names_path_library)}) {
        GetIndString(name, 3, item);
        if (name[0] == 0) return "string list 3 has no name at item " + std::to_string(item);
        // Removes a leftover file so that the new one starts empty. The result is ignored because
        // normally there is nothing to delete.
        FSDelete(name, volume);
        FSSpec spec{};
        // With the file just deleted, a file-not-found result is expected here and the spec is
        // still filled in. The check that matters is ResError after the creation.
        FSMakeFSSpec(volume, 0, name, &spec);
        FSpCreateResFile(&spec, 0, 0, 0);
        if (ResError() != noErr) return "cannot create " + pstring_to_std(name);
    }
    return {};
}
