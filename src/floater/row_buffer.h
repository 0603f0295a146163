#pragma once
// A block of pixels from the memory budget, given back when it goes out of scope; empty (false)
// when the memory is not there.
#include <algorithm>
#include <cstdint>

#include "platform/core/memory.h"

class row_buffer {
public:
    explicit row_buffer(int32_t pixels) : block_(NewPtr(Size(std::max<int32_t>(pixels, 1)) * 4)) {}
    ~row_buffer() {
        if (block_) DisposePtr(block_);
    }
    row_buffer(const row_buffer&) = delete;
    row_buffer& operator=(const row_buffer&) = delete;
    explicit operator bool() const { return block_ != nullptr; }
    uint32_t* data() const { return reinterpret_cast<uint32_t*>(block_); }

private:
    Ptr block_;
};
