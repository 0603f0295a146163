/*
 * Keeps one constant table of library kinds and answers questions about it by scanning from the
 * top. Callers go from a file type to its row or from a kind number to a file type, and the two
 * yes/no checks rest on the first of these lookups. Pointers handed out lead into the table
 * itself, so callers do not free them.
 */
#include "materials/library_kinds.h"

namespace {

using S = library_storage;
using P = library_preview;

// Row order matters for kind 5: QVSE stands before T4SD, so library_file_type(5) gives QVSE.
const library_kind kinds[] = {
    {1, four_cc("QVPB"), "BRS", S::resource_file, four_cc("PICT"), P::item_picture, 0},
    {2, four_cc("QVPP"), "PAP", S::resource_file, four_cc("QVPG"), P::paper_grain, 0},
    {3, four_cc("QVPF"), "FRS", S::resource_file, four_cc("QVKT"), P::frisket_outlines, 0},
    {4, four_cc("QVBL"), "BLK", S::resource_file, four_cc("BLKS"), P::picture_by_name, four_cc("PICT")},
    {5, four_cc("QVSE"), "SSK", S::resource_file, four_cc("RECS"), P::image_by_id, four_cc("SESP")},
    {5, four_cc("T4SD"), "SSD", S::paged_script_file, 0, P::script_image_block, 0},
    {6, four_cc("PICD"), "POR", S::block_store, four_cc("FLOT"), P::icon_record, 0},
    {7, four_cc("QVGZ"), "GRD", S::resource_file, four_cc("QVRA"), P::image_by_id, four_cc("QVRI")},
    {8, four_cc("QVWZ"), "WEV", S::resource_file, four_cc("WEAV"), P::image_by_id, four_cc("QVWI")},
    {9, four_cc("QVLZ"), "LIT", S::resource_file, four_cc("LITE"), P::picture_by_name, four_cc("LITP")},
    {10, four_cc("PATL"), "PTL", S::block_store, four_cc("FLOT"), P::icon_record, 0},
    {11, four_cc("NOZL"), "NZL", S::block_store, four_cc("FLOT"), P::icon_record, 0},
};

}  // namespace

const library_kind* library_kind_for_file_type(OSType file_type) {
    for (const library_kind& k : kinds)
        if (k.file_type == file_type) return &k;
    return nullptr;
}

OSType library_file_type(int16_t kind) {
    for (const library_kind& k : kinds)
        if (k.kind == kind) return k.file_type;
    return 0;
}

bool library_file_type_is_kind(OSType file_type, int16_t kind) {
    const library_kind* k = library_kind_for_file_type(file_type);
    return k && k->kind == kind;
}

// Both tests are needed: T4SD passes, while QVSE has the same kind but is a resource file and
// fails.
bool library_file_type_is_paged_script(OSType file_type) {
    const library_kind* k = library_kind_for_file_type(file_type);
    return k && k->kind == library_kind_sessions && k->storage == library_storage::paged_script_file;
}

const library_kind* library_kinds(int* count) {
    if (count) *count = int(sizeof kinds / sizeof kinds[0]);
    return kinds;
}

