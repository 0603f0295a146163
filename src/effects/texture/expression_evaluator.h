#pragma once
// Runs compiled expressions over a rectangle of a picture, one pixel row at a time: every
// operand is a row of signed 16-bit values (4096 = 1.0) and each instruction works on the
// whole row before the next one runs.
#include <cstdint>

#include "effects/texture/expression_compiler.h"
#include "platform/core/types.h"

struct picture;

struct expression_target {
    picture* p = nullptr;  // a picture or a floater
    Rect rect{};           // the rows and columns computed, in p's own pixels
};

// True when every row was computed. False with nothing done for a missing target or no
// instructions; with error 13 (canvas channels and no canvas) or 14 (a variable read before it
// was assigned) or alert 11 (memory) and nothing changed; or after a cancel, with the rows
// already computed left changed.
bool run_expression(const expression_target& target, const expression_target* canvas,
                    const expression_instruction* code, int16_t count);

// The kernel of `opcode` over n values: d from a, b and c (for tests and the run alike).
void expression_kernel(int16_t opcode, const int16_t* a, const int16_t* b, const int16_t* c, int16_t* d, int32_t n);
