#pragma once
// Inside the platform layer: the faults the file test hooks inject, asked by every write the
// layer makes to a file (the file calls and the Resource Manager's saves), so that a test can
// fail any one of a writer's writes wherever it is made.
#include <cstdint>

namespace files_internal {

struct write_fault {
    int64_t put = 0;          // how many of the bytes wanted the write puts
    bool fails = false;       // it then reports the disk full
    bool after_crash = false; // a crash came before: it reports success and puts nothing
};

// Counts one write of `want` bytes and says what becomes of it.
write_fault next_write(int64_t want);

}  // namespace files_internal
