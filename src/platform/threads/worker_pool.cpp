#include "platform/threads/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int32_t most_threads = 64;

thread_local bool inside_piece = false;

// Pieces are handed out by one ticket: the run's number in the high half, the next piece in
// the low. A worker that wakes late for a run that is over fails to take a ticket of the new
// run, so the caller never waits for a thread that holds no piece.
struct worker_pool {
    std::mutex lock;
    std::condition_variable wake, finished;
    std::vector<std::thread> threads;
    int32_t wanted = 0;  // 0: the machine's cores
    bool stopping = false;
    uint32_t run_number = 0;
    worker_piece piece = nullptr;
    void* context = nullptr;
    int32_t count = 0;
    std::atomic<uint64_t> ticket{0};
    std::atomic<int32_t> done{0};

    ~worker_pool() { stop(); }

    int32_t threads_wanted() const {
        if (wanted > 0) return wanted;
        return std::clamp<int32_t>(int32_t(std::thread::hardware_concurrency()), 1, most_threads);
    }

    // Takes pieces of run `number` until none is left; the last piece done wakes the caller.
    void take_pieces(uint32_t number, worker_piece p, void* c, int32_t n) {
        inside_piece = true;
        uint64_t t = ticket.load(std::memory_order_acquire);
        for (;;) {
            if (uint32_t(t >> 32) != number || int32_t(uint32_t(t)) >= n) break;
            if (!ticket.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel)) continue;
            p(int32_t(uint32_t(t)), c);
            if (done.fetch_add(1, std::memory_order_acq_rel) + 1 == n) {
                std::lock_guard<std::mutex> hold(lock);
                finished.notify_all();
            }
            t = ticket.load(std::memory_order_acquire);
        }
        inside_piece = false;
    }

    void work() {
        uint32_t seen = 0;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return stopping || run_number != seen; });
            if (stopping) return;
            seen = run_number;
            const worker_piece p = piece;
            void* const c = context;
            const int32_t n = count;
            hold.unlock();
            take_pieces(seen, p, c, n);
            hold.lock();
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
        threads.clear();
        stopping = false;
    }

    void run(int32_t n, worker_piece p, void* c) {
        const int32_t helpers = std::min(threads_wanted(), n) - 1;
        if (helpers <= 0 || inside_piece) {
            for (int32_t i = 0; i < n; ++i) p(i, c);
            return;
        }
        std::unique_lock<std::mutex> hold(lock);
        while (int32_t(threads.size()) < threads_wanted() - 1) threads.emplace_back([this] { work(); });
        const uint32_t number = ++run_number;
        piece = p;
        context = c;
        count = n;
        done.store(0, std::memory_order_relaxed);
        ticket.store(uint64_t(number) << 32, std::memory_order_release);
        hold.unlock();
        wake.notify_all();
        take_pieces(number, p, c, n);
        hold.lock();
        finished.wait(hold, [&] { return done.load(std::memory_order_acquire) == n; });
    }
};

worker_pool& pool() {
    static worker_pool p;
    return p;
}

}  // namespace

void run_pieces(int32_t count, worker_piece piece, void* context) {
    if (count <= 0 || !piece) return;
    pool().run(count, piece, context);
}

int32_t worker_thread_count() { return pool().threads_wanted(); }

void set_worker_thread_count(int32_t threads) {
    worker_pool& p = pool();
    const int32_t t = std::clamp<int32_t>(threads, 0, most_threads);
    if (t == p.wanted) return;
    p.stop();
    p.wanted = t;
}
