/*
 * Checks the memory calls by what they do to FreeMem, MemError and the blocks themselves. The
 * fixture gives each test a fresh budget, and the tests then allocate, resize, lock or purge
 * blocks and compare the free count with a figure taken earlier. MemError tells how the latest
 * call went, so it is read straight after the call it concerns. Handles and pointers are disposed
 * by the test that made them, since the fixture restores only the budget.
 */
#include "platform/core/memory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs each test against a small budget of its own and restores the default after.
class platform_memory : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = GetMemoryBudget();
        // The limit is set relative to what is already in use, so blocks held elsewhere do not eat
        // into the 8 MiB. The tests rely on that size: two 3 MiB handles fit, a 9 MiB request
        // cannot.
        SetMemoryBudget(MemoryInUse() + 8 * 1024 * 1024);
    }
    void TearDown() override { SetMemoryBudget(saved_); }
    size_t saved_ = 0;
};

TEST_F(platform_memory, FreeMemAnswersAgainstTheBudget) {
    Size before = FreeMem();
    Handle h = NewHandle(1024 * 1024);
    ASSERT_NE(h, nullptr);
    // An upper bound, not an exact figure: the allocation may cost more than the bytes asked for.
    EXPECT_LE(FreeMem(), before - 1024 * 1024);
    DisposeHandle(h);
    EXPECT_EQ(FreeMem(), before);
}

TEST_F(platform_memory, ShrinkingGivesTheBytesBack) {
    Handle h = NewHandle(16);
    Ptr p = NewPtr(16);
    ASSERT_TRUE(h && p);
    // Baseline with both blocks at 16 bytes; the later figures are worked out from it.
    const Size small = FreeMem();
    SetHandleSize(h, 1024 * 1024);
    ASSERT_EQ(MemError(), noErr);
    SetHandleSize(h, 16);
    EXPECT_EQ(FreeMem(), small);
    // A locked block shrinks in place, and grows back into its room while the budget allows.
    SetHandleSize(h, 1024 * 1024);
    HLock(h);
    Ptr where = *h;
    SetHandleSize(h, 16);
    EXPECT_EQ(FreeMem(), small);
    SetHandleSize(h, 512 * 1024);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(*h, where);
    EXPECT_EQ(FreeMem(), small - (512 * 1024 - 16));
    HUnlock(h);
    SetPtrSize(p, 8);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_EQ(GetPtrSize(p), 8);
    // The pointer went from 16 bytes to 8, so exactly 8 come back on top of the handle's unchanged
    // cost.
    EXPECT_EQ(FreeMem(), small - (512 * 1024 - 16) + 8);
    DisposePtr(p);
    DisposeHandle(h);
}

TEST_F(platform_memory, AllocationPastTheBudgetFails) {
    EXPECT_EQ(NewHandle(9 * 1024 * 1024), nullptr);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(NewPtr(9 * 1024 * 1024), nullptr);
    EXPECT_EQ(NewPtr(-1), nullptr);
    Handle h = NewHandle(16);
    ASSERT_NE(h, nullptr);
    SetHandleSize(h, 9 * 1024 * 1024);
    EXPECT_EQ(MemError(), memFullErr);
    EXPECT_EQ(GetHandleSize(h), 16);  // unchanged on failure
    DisposeHandle(h);
}

TEST_F(platform_memory, SetHandleSizeKeepsContentsAndLockedBlocksStayPut) {
    Handle h = NewHandle(4);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "abcd", 4);
    SetHandleSize(h, 100000);
    ASSERT_EQ(MemError(), noErr);
    EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
    EXPECT_EQ(GetHandleSize(h), 100000);

    HLock(h);
    Ptr where = *h;
    SetHandleSize(h, 10);  // shrinking a locked block is fine
    EXPECT_EQ(MemError(), noErr);
    // The block's largest size so far was 100000, so 200000 cannot fit in place, and the lock
    // forbids a move.
    SetHandleSize(h, 200000);  // growing it past its room would move it
    EXPECT_NE(MemError(), noErr);
    EXPECT_EQ(*h, where);
    EXPECT_EQ(GetHandleSize(h), 10);
    HUnlock(h);
    DisposeHandle(h);
}

TEST_F(platform_memory, PurgeMemFreesPurgeableUnlockedHandles) {
    Handle keep = NewHandle(3 * 1024 * 1024);
    Handle purge = NewHandle(3 * 1024 * 1024);
    ASSERT_TRUE(keep && purge);
    HPurge(purge);
    // About 2 MiB is free here, so asking for 6 forces a purge. Only the block marked by HPurge
    // may go, even though 2 + 3 still falls short of 6.
    PurgeMem(6 * 1024 * 1024);
    // Purging empties the master pointer but leaves the handle itself valid, so it is still
    // disposed below.
    EXPECT_EQ(*purge, nullptr);
    EXPECT_NE(*keep, nullptr);
    DisposeHandle(keep);
    DisposeHandle(purge);
}

TEST_F(platform_memory, MaxMemPurgesEveryUnlockedPurgeableHandle) {
    Handle purge = NewHandle(1024 * 1024);
    Handle locked = NewHandle(1024 * 1024);
    ASSERT_TRUE(purge && locked);
    HPurge(purge);
    HPurge(locked);
    HLock(locked);
    const Size before = FreeMem();
    // Starts at -1 so that the 0 expected below proves MaxMem wrote it.
    Size grow = -1;
    const Size answer = MaxMem(&grow);
    EXPECT_EQ(*purge, nullptr);
    EXPECT_NE(*locked, nullptr);
    EXPECT_EQ(grow, 0);
    EXPECT_GE(answer, before + 1024 * 1024);
    EXPECT_EQ(answer, FreeMem());
    MoreMasters();
    MaxApplZone();
    EXPECT_EQ(FreeMem(), answer);
    HUnlock(locked);
    DisposeHandle(purge);
    DisposeHandle(locked);
}

TEST_F(platform_memory, HandleCopiesAndAppends) {
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand("xy", &h, 2), noErr);
    ASSERT_EQ(PtrAndHand("z", h, 1), noErr);
    // Source and destination are the same handle, so the 3 bytes must be read correctly although
    // the block grows to 6 during the call.
    ASSERT_EQ(HandAndHand(h, h), noErr);
    ASSERT_EQ(GetHandleSize(h), 6);
    EXPECT_EQ(std::memcmp(*h, "xyzxyz", 6), 0);
    // HandToHand overwrites the variable it is given with the new handle, so it works on a second
    // variable and h stays reachable.
    Handle copy = h;
    ASSERT_EQ(HandToHand(&copy), noErr);
    EXPECT_NE(copy, h);
    EXPECT_EQ(std::memcmp(*copy, "xyzxyz", 6), 0);
    DisposeHandle(h);
    DisposeHandle(copy);
}

}  // namespace
