#pragma once
// Memory: pointer blocks and relocatable handles, held against a memory budget.
//
// A handle is a pointer to a master pointer. Allocations that would take the bytes in use
// past the budget fail: they return null and MemError() answers memFullErr. FreeMem() is the
// budget less the bytes in use, so the tile manager's thresholds behave alike on any machine.
// A locked handle never moves: growing one past its allocated room fails with memFullErr.
// Every call is safe from any thread.
#include <cstddef>

#include "platform/core/types.h"

// The layer's settings: the budget in bytes (1 GiB by default).
void SetMemoryBudget(size_t bytes);
size_t GetMemoryBudget();
size_t MemoryInUse();

OSErr MemError();

Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
void SetPtrSize(Ptr p, Size size);  // in place only; MemError says when it cannot

Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
Handle NewEmptyHandle();
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
void SetHandleSize(Handle h, Size size);
void EmptyHandle(Handle h);          // frees the block; the master pointer becomes null
void ReallocateHandle(Handle h, Size size);
void HLock(Handle h);
void HUnlock(Handle h);
void HPurge(Handle h);
void HNoPurge(Handle h);
SInt8 HGetState(Handle h);           // bit 7 locked, bit 6 purgeable
void HSetState(Handle h, SInt8 state);
void MoveHHi(Handle h);
void HLockHi(Handle h);
OSErr HandToHand(Handle* h);         // replaces *h with a copy of it
OSErr PtrToHand(const void* src, Handle* dst, Size size);
OSErr PtrAndHand(const void* src, Handle h, Size size);  // appends
OSErr HandAndHand(Handle src, Handle dst);

Size FreeMem();
Size MaxMem(Size* grow);
Size MaxBlock();
void PurgeMem(Size needed);          // frees purgeable handles until `needed` bytes are free
Size CompactMem(Size needed);
void MoreMasters();
void MaxApplZone();

void BlockMove(const void* src, void* dst, Size count);
void BlockMoveData(const void* src, void* dst, Size count);

namespace memory_test {
// The k-th allocation or growth from now (k >= 1; 0 cancels) fails as if the budget were spent.
void fail_allocation_at(int64_t k);
// True while the failure set up has not come yet.
bool allocation_failure_pending();
}  // namespace memory_test
