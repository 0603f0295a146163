/*
 * Hands out pointer and handle blocks from the C heap and counts them against one process-wide
 * budget. A handle is a separately allocated master pointer to such a block, null once the block
 * is emptied or purged. Allocating and growing reserve budget first and give it back on failure;
 * freeing and shrinking release it. Allocation does not purge to make room: PurgeMem, also run by
 * MaxMem, frees unlocked blocks in the purgeable set. Results are left in a per-thread error that
 * MemError reads.
 */
#include "platform/core/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace {

// Every block carries this header in front of its bytes.
struct BlockHeader {
    size_t size;      // bytes the caller asked for: what the block counts against the budget
    size_t capacity;  // bytes allocated after the header (a shrunk block keeps its room)
    // Tells pointer blocks from handle blocks, so that each dispose call can refuse the other
    // kind.
    uint32_t magic;
    uint8_t flags;    // kLocked, kPurgeable
};

constexpr uint32_t kPtrMagic = 0x50545221;     // 'PTR!'
constexpr uint32_t kHandleMagic = 0x484E4421;  // 'HND!'
constexpr uint32_t kFreedMagic = 0xDEADF1EE;
constexpr uint8_t kLocked = 0x80;
constexpr uint8_t kPurgeable = 0x40;

// The counters are atomic so that reserving takes no lock; purge_lock guards only the set.
struct MemoryState {
    std::atomic<size_t> budget{size_t(1) << 30};
    std::atomic<size_t> in_use{0};
    std::mutex purge_lock;
    std::unordered_set<Handle> purgeable;
};

// Built on first use, so allocations made while other globals are being constructed find it ready.
MemoryState& state() {
    static MemoryState s;
    return s;
}

thread_local OSErr mem_error = noErr;

BlockHeader* header_of(Ptr p) { return reinterpret_cast<BlockHeader*>(p) - 1; }

std::atomic<int64_t> failing_reserve{0};  // counts down to the reservation that fails

// Reserve `bytes` against the budget; false when it would go past it.
bool reserve(size_t bytes) {
    // Counts down only while above 0: set to 3, the third reservation from then on fails. A new
    // handle makes two reservations, one for its master pointer and one for its block.
    if (failing_reserve.load(std::memory_order_relaxed) > 0 && failing_reserve.fetch_sub(1) == 1) return false;
    auto& s = state();
    size_t used = s.in_use.load(std::memory_order_relaxed);
    do {
        // The second test catches a sum that wraps. When another thread changes in_use first, the
        // exchange reloads `used` and the budget is tested again.
        if (used + bytes > s.budget.load(std::memory_order_relaxed) || used + bytes < used)
            return false;
    } while (!s.in_use.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void release(size_t bytes) { state().in_use.fetch_sub(bytes, std::memory_order_relaxed); }

Ptr allocate_block(size_t size, uint32_t magic, bool clear) {
    // The header counts too, so even a block of size 0 uses some budget.
    size_t total = sizeof(BlockHeader) + size;
    if (!reserve(total)) {
        mem_error = memFullErr;
        return nullptr;
    }
    auto* h = static_cast<BlockHeader*>(clear ? std::calloc(1, total) : std::malloc(total));
    if (!h) {
        release(total);
        mem_error = memFullErr;
        return nullptr;
    }
    h->size = size;
    h->capacity = size;
    h->magic = magic;
    h->flags = 0;
    mem_error = noErr;
    return reinterpret_cast<Ptr>(h + 1);
}

void free_block(Ptr p) {
    BlockHeader* h = header_of(p);
    // Releases by size and not capacity, because shrinking has already given back the difference.
    release(sizeof(BlockHeader) + h->size);
    h->magic = kFreedMagic;
    std::free(h);
}

// Resize a block, moving it unless `in_place`; null (and the block unchanged) on failure.
Ptr resize_block(Ptr p, size_t size, bool in_place) {
    BlockHeader* h = header_of(p);
    // Shrinking stays in place and keeps the room: going from 100 to 40 releases 60, and growing
    // back to 100 reserves 60 without a move.
    if (size <= h->size) {
        release(h->size - size);
        h->size = size;
        return p;
    }
    if (size > h->capacity && in_place) return nullptr;
    size_t extra = size - h->size;
    if (!reserve(extra)) return nullptr;
    if (size <= h->capacity) {
        h->size = size;
        return p;
    }
    // realloc carries the header along, magic and flags included, so only the two sizes need
    // setting. If it fails, the old block is still whole.
    auto* moved = static_cast<BlockHeader*>(std::realloc(h, sizeof(BlockHeader) + size));
    if (!moved) {
        release(extra);
        return nullptr;
    }
    moved->size = size;
    moved->capacity = size;
    return reinterpret_cast<Ptr>(moved + 1);
}

bool valid_size(Size size) {
    if (size < 0) {
        mem_error = paramErr;
        return false;
    }
    return true;
}

void forget_purgeable(Handle h) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.purge_lock);
    s.purgeable.erase(h);
}

}  // namespace

// A budget set below what is in use frees nothing; new reservations fail until enough has been
// released.
void SetMemoryBudget(size_t bytes) { state().budget.store(bytes); }
size_t GetMemoryBudget() { return state().budget.load(); }
size_t MemoryInUse() { return state().in_use.load(); }

OSErr MemError() { return mem_error; }

Ptr NewPtr(Size size) { return valid_size(size) ? allocate_block(size_t(size), kPtrMagic, false) : nullptr; }
Ptr NewPtrClear(Size size) { return valid_size(size) ? allocate_block(size_t(size), kPtrMagic, true) : nullptr; }

void DisposePtr(Ptr p) {
    mem_error = noErr;
    if (!p) return;
    if (header_of(p)->magic != kPtrMagic) {
        mem_error = memWZErr;
        return;
    }
    free_block(p);
}

Size GetPtrSize(Ptr p) {
    if (!p) {
        mem_error = nilHandleErr;
        return 0;
    }
    mem_error = noErr;
    return Size(header_of(p)->size);
}

void SetPtrSize(Ptr p, Size size) {
    if (!p || !valid_size(size)) {
        if (!p) mem_error = nilHandleErr;
        return;
    }
    // The caller holds the block's address, so it must not move: it can grow only into room left
    // by an earlier shrink, and otherwise gives memFullErr.
    mem_error = resize_block(p, size_t(size), true) ? noErr : memFullErr;
}

// Makes a handle with no block, whose size reads as 0; SetHandleSize or ReallocateHandle can give
// it one later.
Handle NewEmptyHandle() {
    // The master pointer itself is counted against the budget.
    if (!reserve(sizeof(Ptr))) {
        mem_error = memFullErr;
        return nullptr;
    }
    auto* master = static_cast<Handle>(std::malloc(sizeof(Ptr)));
    if (!master) {
        release(sizeof(Ptr));
        mem_error = memFullErr;
        return nullptr;
    }
    *master = nullptr;
    mem_error = noErr;
    return master;
}

static Handle new_handle(Size size, bool clear) {
    if (!valid_size(size)) return nullptr;
    Handle h = NewEmptyHandle();
    if (!h) return nullptr;
    *h = allocate_block(size_t(size), kHandleMagic, clear);
    if (!*h) {
        // Undoes NewEmptyHandle by hand, both the memory and its reservation.
        std::free(h);
        release(sizeof(Ptr));
        mem_error = memFullErr;
        return nullptr;
    }
    return h;
}

Handle NewHandle(Size size) { return new_handle(size, false); }
Handle NewHandleClear(Size size) { return new_handle(size, true); }

void DisposeHandle(Handle h) {
    mem_error = noErr;
    if (!h) return;
    // Must come before the master pointer is freed, or PurgeMem would later read through a dead
    // handle.
    forget_purgeable(h);
    if (*h) {
        if (header_of(*h)->magic != kHandleMagic) {
            mem_error = memWZErr;
            return;
        }
        free_block(*h);
    }
    std::free(h);
    release(sizeof(Ptr));
}

Size GetHandleSize(Handle h) {
    if (!h) {
        mem_error = nilHandleErr;
        return 0;
    }
    mem_error = noErr;
    return *h ? Size(header_of(*h)->size) : 0;
}

void SetHandleSize(Handle h, Size size) {
    if (!h) {
        mem_error = nilHandleErr;
        return;
    }
    if (!valid_size(size)) return;
    // An emptied handle gets a fresh block with its flags clear; allocate_block has already set
    // the error.
    if (!*h) {
        *h = allocate_block(size_t(size), kHandleMagic, false);
        return;
    }
    BlockHeader* hdr = header_of(*h);
    bool locked = hdr->flags & kLocked;  // a locked block grows only within its room
    // Growing may move the block, so pointers taken from *h earlier must be read again. On failure
    // the handle keeps its old block and size.
    Ptr moved = resize_block(*h, size_t(size), locked);
    if (!moved) {
        mem_error = memFullErr;
        return;
    }
    *h = moved;
    mem_error = noErr;
}

void EmptyHandle(Handle h) {
    if (!h) {
        mem_error = nilHandleErr;
        return;
    }
    if (*h) {
        if (header_of(*h)->flags & kLocked) {
            mem_error = memLockedErr;
            return;
        }
        free_block(*h);
        *h = nullptr;
    }
    mem_error = noErr;
}

void ReallocateHandle(Handle h, Size size) {
    // Stops here for a null handle or a locked block. Past this point the old bytes are gone, and
    // a failed allocation leaves the handle empty.
    EmptyHandle(h);
    if (mem_error != noErr) return;
    if (!valid_size(size)) return;
    *h = allocate_block(size_t(size), kHandleMagic, false);
}

// The flags live in the block's header, so an emptied handle has nothing to mark and the call
// succeeds without effect.
static void set_flag(Handle h, uint8_t flag, bool on) {
    if (!h || !*h) {
        mem_error = h ? noErr : nilHandleErr;
        return;
    }
    BlockHeader* hdr = header_of(*h);
    hdr->flags = on ? (hdr->flags | flag) : (hdr->flags & ~flag);
    mem_error = noErr;
}

void HLock(Handle h) { set_flag(h, kLocked, true); }
void HUnlock(Handle h) { set_flag(h, kLocked, false); }
void HLockHi(Handle h) { HLock(h); }
// Blocks have no high or low place in this heap, so there is nothing to move.
void MoveHHi(Handle) { mem_error = noErr; }

void HPurge(Handle h) {
    set_flag(h, kPurgeable, true);
    // PurgeMem walks this set; the flag in the header is what HGetState reports.
    if (h && *h) {
        auto& s = state();
        std::lock_guard<std::mutex> g(s.purge_lock);
        s.purgeable.insert(h);
    }
}

void HNoPurge(Handle h) {
    set_flag(h, kPurgeable, false);
    if (h) forget_purgeable(h);
}

SInt8 HGetState(Handle h) {
    if (!h || !*h) return 0;
    return SInt8(header_of(*h)->flags & (kLocked | kPurgeable));
}

// Puts back both flags from an HGetState result, clearing those that were not set. The locked bit
// makes the SInt8 negative, but the masks still read it correctly.
void HSetState(Handle h, SInt8 st) {
    set_flag(h, kLocked, st & kLocked);
    if (st & kPurgeable) HPurge(h); else HNoPurge(h);
}

// Replaces *hp with a copy and does not free the original, so a caller that still needs it must
// keep its own handle. The lock and purge flags are not copied.
OSErr HandToHand(Handle* hp) {
    if (!hp || !*hp) return mem_error = nilHandleErr;
    Handle src = *hp;
    Size n = GetHandleSize(src);
    Handle copy = NewHandle(n);
    if (!copy) return mem_error = memFullErr;
    if (n) std::memcpy(*copy, *src, size_t(n));
    *hp = copy;
    return mem_error = noErr;
}

OSErr PtrToHand(const void* src, Handle* dst, Size size) {
    if (!dst) return mem_error = paramErr;
    Handle h = NewHandle(size);
    if (!h) return mem_error = memFullErr;
    if (size) std::memcpy(*h, src, size_t(size));
    *dst = h;
    return mem_error = noErr;
}

// `src` must not point into h's own block, which the resize may move; HandAndHand goes through a
// temporary copy for that reason.
OSErr PtrAndHand(const void* src, Handle h, Size size) {
    if (!h) return mem_error = nilHandleErr;
    if (size < 0) return mem_error = paramErr;
    Size old = GetHandleSize(h);
    SetHandleSize(h, old + size);
    if (mem_error != noErr) return mem_error;
    // *h is read after the resize, so the bytes go to the block's present place.
    if (size) std::memcpy(*h + old, src, size_t(size));
    return noErr;
}

OSErr HandAndHand(Handle src, Handle dst) {
    if (!src || !*src) return mem_error = nilHandleErr;
    Size n = GetHandleSize(src);
    // src may be dst; copy the bytes out first.
    Ptr tmp = NewPtr(n);
    if (!tmp) return mem_error;
    std::memcpy(tmp, *src, size_t(n));
    OSErr err = PtrAndHand(tmp, dst, n);
    DisposePtr(tmp);
    // DisposePtr has reset the error, so the append's result is put back.
    return mem_error = err;
}

Size FreeMem() {
    auto& s = state();
    size_t budget = s.budget.load(), used = s.in_use.load();
    // A budget lowered below the amount in use gives 0 here instead of wrapping.
    size_t free = used >= budget ? 0 : budget - used;
    return free > 0x7FFFFFFF ? 0x7FFFFFFF : Size(free);
}

Size MaxMem(Size* grow) {
    if (grow) *grow = 0;
    // Asks for the largest size, so purging goes on through the whole set unless that much becomes
    // free.
    PurgeMem(0x7FFFFFFF);
    return FreeMem();
}

Size MaxBlock() { return FreeMem(); }

void PurgeMem(Size needed) {
    auto& s = state();
    std::lock_guard<std::mutex> g(s.purge_lock);
    // Stops as soon as enough is free. The set has no order, so which blocks go first is not
    // fixed.
    for (auto it = s.purgeable.begin(); it != s.purgeable.end() && FreeMem() < needed;) {
        Handle h = *it;
        if (*h && !(header_of(*h)->flags & kLocked)) {
            // The handle itself stays valid with a null block, so owners of purgeable handles must
            // check *h before use. Locked blocks are passed over and stay in the set for a later
            // call.
            free_block(*h);
            *h = nullptr;
            it = s.purgeable.erase(it);
        } else {
            ++it;
        }
    }
    mem_error = FreeMem() >= needed ? noErr : memFullErr;
}

Size CompactMem(Size) { return FreeMem(); }
void MoreMasters() {}
void MaxApplZone() {}

void BlockMove(const void* src, void* dst, Size count) {
    // memmove allows the two ranges to overlap; a zero or negative count copies nothing.
    if (count > 0) std::memmove(dst, src, size_t(count));
}
void BlockMoveData(const void* src, void* dst, Size count) { BlockMove(src, dst, count); }

namespace memory_test {
// k counts reservations from this call on, growth of a block included; 0 or less turns the failure
// off.
void fail_allocation_at(int64_t k) { failing_reserve.store(k > 0 ? k : 0); }
// Still true after a run when fewer than k reservations were made, so the failure never happened.
bool allocation_failure_pending() { return failing_reserve.load() > 0; }
}  // namespace memory_test
