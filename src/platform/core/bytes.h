#pragma once
// The one big-endian helper: every stored record (files, resources, script records,
// datagrams, the clipboard) is read and written field by field through these.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace be {

inline uint16_t get16(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t get32(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}
inline uint32_t get24(const void* p) {
    auto b = static_cast<const uint8_t*>(p);
    return (uint32_t(b[0]) << 16) | (uint32_t(b[1]) << 8) | b[2];
}
inline void put16(void* p, uint16_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 8);
    b[1] = uint8_t(v);
}
inline void put24(void* p, uint32_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 16);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v);
}
inline void put32(void* p, uint32_t v) {
    auto b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v >> 24);
    b[1] = uint8_t(v >> 16);
    b[2] = uint8_t(v >> 8);
    b[3] = uint8_t(v);
}

// Reads fields in order from a bounded block. A read past the end yields zero and sets
// `failed`, so a parser checks once at the end (or wherever it must) instead of every field.
class Reader {
public:
    Reader(const void* data, size_t size) : p_(static_cast<const uint8_t*>(data)), size_(size) {}

    bool failed() const { return failed_; }
    size_t offset() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    const uint8_t* here() const { return p_ + pos_; }

    bool has(size_t n) const { return n <= size_ - pos_; }
    bool seek(size_t offset) {
        if (offset > size_) return fail();
        pos_ = offset;
        return true;
    }
    bool skip(size_t n) { return has(n) ? (pos_ += n, true) : fail(); }

    uint8_t u8() { return has(1) ? p_[pos_++] : (fail(), 0); }
    uint16_t u16() { return has(2) ? (pos_ += 2, get16(p_ + pos_ - 2)) : (fail(), 0); }
    uint32_t u24() { return has(3) ? (pos_ += 3, get24(p_ + pos_ - 3)) : (fail(), 0); }
    uint32_t u32() { return has(4) ? (pos_ += 4, get32(p_ + pos_ - 4)) : (fail(), 0); }
    int8_t i8() { return int8_t(u8()); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    bool bytes(void* out, size_t n) {
        if (!has(n)) return fail();
        if (n) std::memcpy(out, p_ + pos_, n);
        pos_ += n;
        return true;
    }

private:
    bool fail() {
        failed_ = true;
        return false;
    }
    const uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Writes fields in order into a bounded block; a write past the end is dropped and sets
// `failed`.
class Writer {
public:
    Writer(void* data, size_t size) : p_(static_cast<uint8_t*>(data)), size_(size) {}

    bool failed() const { return failed_; }
    size_t offset() const { return pos_; }
    bool has(size_t n) const { return n <= size_ - pos_; }

    void u8(uint8_t v) { if (take(1)) p_[pos_ - 1] = v; }
    void u16(uint16_t v) { if (take(2)) put16(p_ + pos_ - 2, v); }
    void u24(uint32_t v) { if (take(3)) put24(p_ + pos_ - 3, v); }
    void u32(uint32_t v) { if (take(4)) put32(p_ + pos_ - 4, v); }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void bytes(const void* src, size_t n) { if (take(n) && n) std::memcpy(p_ + pos_ - n, src, n); }
    void zeros(size_t n) { if (take(n) && n) std::memset(p_ + pos_ - n, 0, n); }

private:
    bool take(size_t n) {
        if (!has(n)) {
            failed_ = true;
            return false;
        }
        pos_ += n;
        return true;
    }
    uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Appends fields to a growing byte vector (for whole files and records built in memory).
class Appender {
public:
    explicit Appender(std::vector<uint8_t>& out) : out_(out) {}
    size_t offset() const { return out_.size(); }
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) { put16(grow(2), v); }
    void u24(uint32_t v) { put24(grow(3), v); }
    void u32(uint32_t v) { put32(grow(4), v); }
    void i16(int16_t v) { u16(uint16_t(v)); }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void bytes(const void* src, size_t n) { if (n) std::memcpy(grow(n), src, n); }
    void zeros(size_t n) { out_.resize(out_.size() + n, 0); }
    // Rewrites a field already appended, at an offset from the start.
    void patch16(size_t at, uint16_t v) { put16(out_.data() + at, v); }
    void patch32(size_t at, uint32_t v) { put32(out_.data() + at, v); }

private:
    uint8_t* grow(size_t n) {
        out_.resize(out_.size() + n);
        return out_.data() + out_.size() - n;
    }
    std::vector<uint8_t>& out_;
};

}  // namespace be

// Little-endian fields (device-independent bitmaps).
namespace le {

inline uint16_t get16(const void* p) {
    auto* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | b[1] << 8);
}
inline uint32_t get32(const void* p) {
    auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void put16(void* p, uint16_t v) {
    auto* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void put32(void* p, uint32_t v) {
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

}  // namespace le
