#pragma once

#include <coroutine>
#include <memory>

namespace velmo::session {

// Resumes a waiting coroutine from the thread's event loop, at its next turn, never from inside the
// code that ended the wait (a timer's or socket's handler, the window's close handler). When the
// object is destroyed first (the waiting frame went away), the resumption is dropped. Without an
// application object there is no loop, and the coroutine is resumed at once.
class LoopResume {
public:
    LoopResume() = default;
    LoopResume(const LoopResume&) = delete;
    LoopResume& operator=(const LoopResume&) = delete;

    void Post(std::coroutine_handle<> waiting);

private:
    std::shared_ptr<char> alive = std::make_shared<char>();
};

}  // namespace velmo::session
