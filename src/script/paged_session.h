#pragma once
// Kind-1 sessions: one script of a paged script file read or written as a byte stream, one
// 64 KB page in memory at a time, moving through the script's chain of pages. A writer owns
// two page buffers and goes on in the other while a full one is written. One reader may
// follow a writer (the background recording) and sees its bytes as they are put, through a
// copy into its own page, not through the file.
//
// Puts into the background recording and the reads of its follower hold ring_lock(), since
// the ring's receive path writes into the same session.
#include <cstdint>

#include "platform/core/types.h"

struct script_session;
struct script_file;

bool script_session_init_buffers(script_session* s, script_file* f);
void script_session_free_buffers(script_session* s);
// A new script slot (marked as being written) with its first page; false when the table, the
// map or the pages are full.
bool script_session_create(script_file* f, script_session* s);
bool script_session_open(script_file* f, script_session* s, int16_t n, unsigned char* name_out);
void script_session_clone(script_session* s, script_session* writer);

void script_session_put_bytes(script_session* s, const void* bytes, uint32_t n, bool async);
bool script_session_get_bytes(script_session* s, void* destination, uint32_t n);
bool script_session_peek_bytes(script_session* s, void* destination, uint32_t n);
bool script_session_address(script_session* s, int32_t address);
int32_t script_session_tell(const script_session* s);
int32_t script_session_bytes_left(const script_session* s);
void script_session_truncate(script_session* s);
// Writes the current page when it holds unwritten bytes.
void script_session_flush_page(script_session* s);
// A write point: the current page in place, then the file's header area, each on disk. The
// background recording's length reaches its entry here (and when it ends).
bool script_session_write_point(script_session* s);
void script_session_commit_length(script_session* s);

// Called before every header write of the file: the writing sessions' pages go first.
void flush_paged_sessions(script_file* f);
