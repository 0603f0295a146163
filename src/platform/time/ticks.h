#pragma once
// Ticks: sixtieths of a second, counted monotonically from program start.
//
// A test can switch to a virtual clock: TickCount then stands still except when the test (or
// Delay) moves it. Switching back resumes real counting from the virtual value, so the count
// never jumps back unless a test sets it lower.
#include <cstdint>

uint32_t TickCount();
// Waits numTicks ticks (on the virtual clock: advances it); *finalTicks gets the count after.
void Delay(int32_t numTicks, uint32_t* finalTicks);

void SetVirtualClock(bool on);
bool TicksAreVirtual();
void AdvanceTicks(uint32_t n);  // virtual clock only
void SetTicks(uint32_t n);      // virtual clock only
