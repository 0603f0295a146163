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

struct worker_pool {
    std::mutex lock;
    std::condition_variable wake, idle;
    std::vector<std::thread> threads;
    int32_t wanted = 0;  // 0: the machine's cores
    bool stopping = false;
    // The run in hand: workers join it while `generation` is new to them.
    uint64_t generation = 0;
    worker_piece piece = nullptr;
    void* context = nullptr;
    int32_t count = 0;
    std::atomic<int32_t> next{0};
    int32_t working = 0;  // workers inside the run

    ~worker_pool() { stop(); }

    int32_t threads_wanted() const {
        if (wanted > 0) return wanted;
        return std::clamp<int32_t>(int32_t(std::thread::hardware_concurrency()), 1, most_threads);
    }

    // Takes pieces until none is left.
    void take_pieces(worker_piece p, void* c, int32_t n) {
        inside_piece = true;
        for (int32_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) p(i, c);
        inside_piece = false;
    }

    void work() {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [&] { return stopping || generation != seen; });
            if (stopping) return;
            seen = generation;
            const worker_piece p = piece;
            void* const c = context;
            const int32_t n = count;
            ++working;
            hold.unlock();
            take_pieces(p, c, n);
            hold.lock();
            if (--working == 0) idle.notify_all();
        }
    }

    void start(int32_t helpers) {
        while (int32_t(threads.size()) < helpers) threads.emplace_back([this] { work(); });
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
        // A worker that woke late for the last run may still hold its counter.
        idle.wait(hold, [&] { return working == 0; });
        start(threads_wanted() - 1);
        piece = p;
        context = c;
        count = n;
        next.store(0, std::memory_order_relaxed);
        ++generation;
        hold.unlock();
        wake.notify_all();
        take_pieces(p, c, n);
        // Every piece is taken; the run ends when the workers that joined it are out.
        hold.lock();
        idle.wait(hold, [&] { return working == 0; });
        // A worker that wakes late sees no piece left and leaves at once.
        count = 0;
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
