#pragma once
// A small pool of worker threads for work cut into pieces that do not depend on one another
// (bands of rows, blocks of columns). The caller works on pieces too and returns once every
// piece is done, so a run is one call on one thread. A piece must not touch the tile pool, the
// memory budget or anything else shared without its own guard: what it reads was read for it
// before the run, what it writes is its own until the run returns.
#include <cstdint>

using worker_piece = void (*)(int32_t index, void* context);

// Runs piece(i, context) for every i in [0, count). A run from inside a piece runs its pieces
// one after another on that thread.
void run_pieces(int32_t count, worker_piece piece, void* context);

template <typename F>
void run_pieces(int32_t count, F& f) {
    run_pieces(count, [](int32_t i, void* c) { (*static_cast<F*>(c))(i); }, &f);
}

// The threads a run uses, the caller counted: the machine's cores unless set.
int32_t worker_thread_count();
// 1 runs every piece on the caller; up to 64. 0 goes back to the machine's cores.
void set_worker_thread_count(int32_t threads);
