#pragma once
// The paged script file: many scripts in one file of 64 KB pages ('T4SD', creator 'QVX3').
// Page 0 (the header area) holds the header, the script table, the data map and the page
// bitmap; each script's bytes lie in whole pages chained through the data map, and a script
// may own one 64 x 64 picture block. All numbers are big-endian on disk.
//
// The header area is held in memory as it lies on disk and written back whole. Writing it
// back is crash safe: the data pages are put on disk first, then a copy of the header area
// goes to a journal beside the file, then the header area itself; a header write torn by a
// crash is mended from the journal at the next open. Pages and picture blocks freed since the
// last header write are reused only once the header that frees them is on disk.
//
// Every internal error shows a stop alert with a fixed text (text_alert); the operation then
// changes nothing.
#include <cstdint>
#include <vector>

#include "platform/core/types.h"
#include "platform/files/file_manager.h"

constexpr uint32_t script_page_size = 65536;
constexpr uint32_t script_block_size = 16392;
constexpr uint16_t script_flag_background = 1;
constexpr uint16_t script_flag_being_written = 256;

// One 52-byte script entry, in native order.
struct script_entry {
    unsigned char name[32] = {0};
    uint16_t first_map_entry = 0;
    uint16_t last_map_entry = 0;
    uint32_t data_length = 0;
    uint32_t block_offset = 0;
    uint16_t taken = 0;
    uint16_t flags = 0;
    uint32_t created = 0;
};

struct script_map_entry {
    uint16_t next = 0;
    uint16_t page = 0;
};

// A picture block in memory: the rectangle, then 64 x 64 pixels 0x00RRGGBB.
struct script_picture_block {
    int16_t top, left, bottom, right;
    uint32_t pixels[4096];
};
static_assert(sizeof(script_picture_block) == script_block_size);

// A page whose write failed, kept until it is written again.
struct unwritten_page {
    uint16_t page;
    std::vector<uint8_t> bytes;
};

struct script_file {
    script_file* next = nullptr;
    script_file* prev = nullptr;
    ParamBlockRec pb{};  // the main parameter block: name, volume, permission, reference
    Str255 file_name = {0};
    Handle header_area = nullptr;  // header_pages x 64 KB, in file order
    uint32_t area_size = 0;
    uint8_t header_changed = 0;
    uint16_t user_count = 0;
    int16_t volume = 0;
    Str255 name = {0};
    ParamBlockRec header_pb{};  // the header write: result word 1 while under way
    // Kept back from reuse until the next header write is on disk.
    std::vector<uint8_t> pending_pages;    // bitmap of freed pages
    std::vector<uint32_t> pending_blocks;  // freed picture blocks
    std::vector<unwritten_page> unwritten;  // data pages to write again
    bool write_failure_told = false;        // the user was told of the current run of failures
    uint32_t recovered = 0;  // scripts found still marked as being written when opened
};

struct script_file_state {
    script_file list;
    bool list_ready = false;
};
script_file_state& script_files();
// Forgets every open record without writing (a fresh start in tests, as after a crash).
void forget_script_files();

// Files.
OSErr create_script_file(ConstStr255Param name, int16_t volume);
script_file* open_script_file(ConstStr255Param name, int16_t volume, SInt8 permission);
// False when the header area could not be put on disk (it stays changed in memory, and is
// written again at the next call).
bool write_script_file_header(script_file* f);
// False when the changes could not all be put on disk.
bool close_script_file(script_file* f);
void close_all_script_files();

// Header fields.
uint16_t script_count(const script_file* f);
uint16_t max_scripts(const script_file* f);
uint16_t header_pages(const script_file* f);
uint16_t pages_used(const script_file* f);
uint32_t free_block_head(const script_file* f);

// Script slots.
int16_t new_script_slot(script_file* f);
void set_script_name(script_file* f, int16_t n, ConstStr255Param name);
void set_script_flags(script_file* f, int16_t n, uint16_t bits);
void clear_script_flags(script_file* f, int16_t n, uint16_t bits);
bool get_script_entry(const script_file* f, int16_t n, script_entry* out);
void put_script_entry(script_file* f, int16_t n, const script_entry& e);
void get_script_name(const script_file* f, int16_t n, unsigned char* name);
uint16_t get_script_flags(const script_file* f, int16_t n);
uint32_t get_script_time(const script_file* f, int16_t n);
uint32_t get_script_data_length(const script_file* f, int16_t n);
bool get_script_info(const script_file* f, int16_t n, unsigned char* name, bool* has_block);
int16_t find_script_by_name(const script_file* f, ConstStr255Param name);
uint16_t count_scripts(const script_file* f);
int16_t script_slot_of_index(const script_file* f, int index);
void delete_script_slot(script_file* f, int16_t n);
void free_script_data(script_file* f, int16_t n);
void delete_script(script_file* f, int16_t n);

// Map and pages.
uint16_t add_map_entry(script_file* f, script_map_entry* out, int16_t n, uint16_t page);
bool get_map_entry(const script_file* f, uint16_t offset, script_map_entry* out);
bool put_map_entry(script_file* f, uint16_t offset, const script_map_entry& e);
void free_map_entry(script_file* f, uint16_t offset);
uint16_t alloc_script_page(script_file* f);
void free_script_page(script_file* f, uint16_t page);
OSErr read_script_page(script_file* f, uint16_t page, Handle buffer);
OSErr write_script_page(script_file* f, uint16_t page, Handle buffer);
// Raw transfers at a file offset through the main parameter block.
OSErr script_file_io(script_file* f, bool write, uint32_t offset, uint32_t count, void* buffer);
// A data page that could not be written is kept and written again before the next header.
void keep_unwritten_page(script_file* f, uint16_t page, const void* bytes);
// Tells the user once per run of failures that the library could not be written.
void note_script_file_write(script_file* f, OSErr err);

// Picture blocks.
bool alloc_script_block(script_file* f, int16_t n, Handle block);
bool read_script_block(script_file* f, int16_t n, Handle block);

// The journal's leaf name beside the file.
void script_journal_name(ConstStr255Param name, unsigned char* out);
