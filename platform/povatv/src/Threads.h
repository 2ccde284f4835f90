// Threads the framework starts for its connections and workers.
#pragma once
#include <cstddef>
#include <functional>

namespace povatv_internal {

// Runs body on a new detached thread with a stack of stack bytes (0: the
// system's default). False, and nothing runs, when no thread can be made:
// the caller fails what needed it and goes on.
bool startDetached(std::function<void()> body, size_t stack = 0);

}  // namespace povatv_internal
