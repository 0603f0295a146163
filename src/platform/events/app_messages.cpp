/*
 * Keeps messages posted by any thread in a locked queue until the main thread drains it into one
 * handler, whose pointer, like the delivery flag, is used without the lock.
 */
#include "platform/events/app_messages.h"

#include <deque>
#include <mutex>

namespace {

constexpr size_t kMaxWaiting = 64;

struct waiting_message {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

struct app_message_state {
    std::mutex lock;
    std::deque<waiting_message> queue;
    app_message_handler handler = nullptr;
    bool delivering = false;
};

app_message_state& st() {
    static app_message_state s;
    return s;
}

}  // namespace

void post_app_message(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    auto& s = st();
    std::lock_guard<std::mutex> g(s.lock);
    // The earlier message keeps its parameters; a repeat with different ones is dropped.
    for (const waiting_message& m : s.queue)
        if (m.message == message) return;
    if (s.queue.size() >= kMaxWaiting) return;
    s.queue.push_back({message, wparam, lparam});
}

void set_app_message_handler(app_message_handler handler) { st().handler = handler; }

int deliver_app_messages() {
    auto& s = st();
    if (s.delivering) return 0;  // a handler that waits for events does not nest
    s.delivering = true;
    int n = 0;
    for (;;) {
        waiting_message m;
        {
            // The lock ends before the handler runs, so the handler may post; such a message is
            // delivered by this same loop.
            std::lock_guard<std::mutex> g(s.lock);
            if (s.queue.empty()) break;
            m = s.queue.front();
            s.queue.pop_front();
        }
        if (s.handler) s.handler(m.message, m.wparam, m.lparam);
        ++n;
    }
    s.delivering = false;
    return n;
}
