#include "ui/stand_in_log.h"

namespace {

struct stand_in_log_state {
    std::vector<std::string> calls;
};
stand_in_log_state state;

// A runaway caller must not grow the log without bound.
constexpr size_t log_limit = 4096;

}  // namespace

void note_stand_in(const char* call, std::initializer_list<int64_t> args) {
    if (!call || state.calls.size() >= log_limit) return;
    try {
        std::string line = call;
        for (int64_t a : args) line += " " + std::to_string(a);
        state.calls.push_back(std::move(line));
    } catch (...) {
        // Out of memory: the note is dropped.
    }
}
const std::vector<std::string>& stand_in_calls() { return state.calls; }
void reset_stand_in_calls() { state.calls.clear(); }
