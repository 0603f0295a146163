/*
 * Keeps the table that links file type codes to extensions and descriptions, and uses it to name
 * files. The codes are fixed in the code while the texts come from string resources, so
 * install_file_type_table must run before add_file_extension can match a row. The closing row has
 * type 0, which ends a lookup, and SetFileTypeTable is given the count without it. The check of a
 * single file does not use the table: it opens the file, reads its type and closes it again.
 */
#include "document/files/file_type_table.h"

#include <cstring>

#include "platform/files/file_manager.h"
#include "platform/resources/resources.h"
#include "platform/text/strings.h"
#include "ui/alerts.h"

namespace {

constexpr OSType program_creator = four_cc("QVX3");
constexpr int16_t first_string = 4096;
constexpr size_t max_name = 63;

// The position in this list picks the strings: row 2, PICT, reads strings 4100 and 4101. Moving or
// inserting a type shifts the texts of the rows after it, so the resources must change with it.
constexpr OSType row_types[file_type_rows] = {
    four_cc("RIFF"), four_cc("TIFF"), four_cc("PICT"), four_cc("PCX "), four_cc("BMP "),
    four_cc("TPIC"), four_cc("GIFf"), four_cc("QVPB"), four_cc("QVPF"), four_cc("QVPP"),
    four_cc("EPSF"), four_cc("QVSE"), four_cc("LWFN"), four_cc("QVST"), four_cc("QVBL"),
    four_cc("TEXT"), four_cc("EPSI"), four_cc("8BAM"), four_cc("8BEM"), four_cc("8BFM"),
    four_cc("8BPI"), four_cc("8EFF"), four_cc("8BPS"), four_cc("PICD"), four_cc("PCST"),
    four_cc("QVFS"), four_cc("QVGZ"), four_cc("QVWZ"), four_cc("QVLZ"), four_cc("QVIZ"),
    four_cc("AVI "), four_cc("JPEG"), four_cc("T4SD"), four_cc("PYRA"), four_cc("ARTF"),
    four_cc("PATL"), four_cc("NOZL"), four_cc("rsrc"), four_cc("ART5"),
};

// The string resource `id` as at most `size` - 1 characters and a NUL.
void load_string(int16_t id, char* out, size_t size) {
    // The whole buffer is cleared first, so a missing string gives an empty text and a copied one
    // ends in a NUL.
    std::memset(out, 0, size);
    StringHandle h = GetString(id);
    if (!h || !*h) return;
    const unsigned char* s = *h;
    size_t n = s[0] < size - 1 ? s[0] : size - 1;
    std::memcpy(out, s + 1, n);
}

const FileTypeRow* row_of(OSType type) {
    for (const FileTypeRow& r : file_type_table) {
        // A zero type ends the search, so no type is found until the table has been filled.
        if (r.type == 0) break;
        if (r.type == type) return &r;
    }
    return nullptr;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

FileTypeRow file_type_table[file_type_rows + 1] = {};

void install_file_type_table() {
    for (int i = 0; i < file_type_rows; ++i) {
        FileTypeRow& r = file_type_table[i];
        r.type = row_types[i];
        char extension[4];
        load_string(int16_t(first_string + 2 * i), extension, sizeof extension);
        std::memcpy(r.extension, extension, sizeof r.extension);
        load_string(int16_t(first_string + 2 * i + 1), r.description, sizeof r.description);
    }
    FileTypeRow& end = file_type_table[file_type_rows];
    end = FileTypeRow{};
    std::memcpy(end.extension, "???", 3);
    SetFileTypeTable(file_type_table, file_type_rows, program_creator);
}

bool add_file_extension(unsigned char* name, OSType type, bool force) {
    const FileTypeRow* row = row_of(type);
    if (!row) return false;
    size_t length = name[0];
    const char* text = reinterpret_cast<const char*>(name + 1);
    // A dot equal to length stands for no dot found. The search runs from the end, so the last dot
    // counts.
    size_t dot = length;
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == '.') {
            dot = i - 1;
            break;
        }
    if (dot < length) {
        const char* ext = text + dot + 1;
        size_t ext_length = length - dot - 1;
        if (!force && ext_length > 0) return false;
        // Only a full match counts as already there: with a row extension of BMP, "a.bmp" stays as
        // it is, while a forced "a.bm" stops at i = 2 and becomes "a.bm.BMP".
        size_t i = 0;
        while (i < 3 && i < ext_length && row->extension[i] && upper(ext[i]) == row->extension[i]) ++i;
        bool name_ends = i == ext_length;
        bool row_ends = i == 3 || row->extension[i] == 0;
        if (name_ends && row_ends) return false;
    }
    size_t row_length = 0;
    while (row_length < 3 && row->extension[row_length]) ++row_length;
    // The name never grows past the 63 bytes an FSSpec holds.
    if (length + 1 + row_length > max_name) return false;
    // Byte 0 is the length, so the text ends at name[length] and each new byte goes one past it. A
    // 59-character name with a 3-letter extension ends at exactly 63.
    name[++length] = '.';
    for (size_t i = 0; i < row_length; ++i) name[++length] = uint8_t(row->extension[i]);
    name[0] = uint8_t(length);
    return true;
}

void report_open_failure(OSErr err, ConstStr255Param name) {
    if (err == tmfoErr) {
        message_alert(18);
        return;
    }
    static const unsigned char empty[1] = {0};
    ParamText(empty, name, empty, name);
    message_alert(347);
}

bool get_file_type_checked(const FSSpec& spec, OSType* type_out) {
    int16_t ref = 0;
    OSErr err = FSpOpenDF(&spec, fsRdPerm, &ref);
    if (err) {
        report_open_failure(err, spec.name);
        return false;
    }
    FInfo info{};
    FSpGetFInfo(&spec, &info);
    if (type_out) *type_out = info.fdType;
    FSClose(ref);
    return true;
}
