// The script harness, built into this test program too for the brush script tests.
#include "script/harness.cpp"
