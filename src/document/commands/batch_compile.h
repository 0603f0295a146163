#pragma once
// The palette compiler run over a list of description documents: a text file whose lines
// are "document name:file name" (or a file name alone), each file in the list's folder
// opened, named, compiled and closed. One run counts the compiler's errors and reports them
// at the end; the other writes what the compiler said into a log text file.
#include <cstdint>
#include <string>

#include "platform/core/types.h"
#include "platform/files/file_paths.h"

struct picture;

// Splits a list line at its first colon: the document name before it, the file after it
// (further colons included); a line without one is both.
void split_batch_line(const std::string& line, std::string* document_name, std::string* file_name);

// Opens the file of the list's folder, names it, compiles it and closes it; false when it
// could not be opened (or names a path out of the folder).
bool batch_open_file(const std::string& file_name, const std::string& document_name, int16_t volume);

// How a listed document is read and put away again: by default opened into its window
// (open_picture) and closed with it; the build-time tool reads it without a window.
struct batch_document_road {
    picture* (*open)(const FSSpec& spec) = nullptr;  // null when it could not be read
    void (*close)(picture* document) = nullptr;
};
void set_batch_document_road(const batch_document_road& road);
void reset_batch_document_road();

// Both ask for the list ("choose file list"); the result of read_text_file (0 read).
int16_t batch_compile_file_list();
int16_t batch_compile_file_list_logged();

// The lines of the text already read, each opened and compiled.
void batch_compile_lines(int16_t volume);
