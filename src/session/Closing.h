#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace velmo::session {

class CloseWatch;

// The program's closing, as the waits on the event loop learn of it: once Close() is called it
// stays closed, and every watch registered at that moment is called once, in the order of
// registration. A watch only marks its wait as ended and asks the loop to resume it (the wait never
// resumes inside Close(), which may run in the window's close handler). Lives on one thread.
//
//     CloseWatch watch(closing, [this] { EndWait(); });
//     if (closing.closed()) EndWait();  // closed before the watch was set
class Closing {
public:
    Closing() = default;
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
    inline ~Closing();

    bool closed() const { return isClosed; }
    inline void Close();

private:
    friend class CloseWatch;
    bool isClosed = false;
    std::vector<CloseWatch*> watches;
};

// Calls `onClose` when the closing it watches is closed, unless the watch is gone by then.
class CloseWatch {
public:
    CloseWatch(Closing& watched, std::function<void()> onClose)
        : closing(&watched), callback(std::move(onClose)) {
        closing->watches.push_back(this);
    }
    ~CloseWatch() {
        if (closing != nullptr) {
            auto& list = closing->watches;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
    }
    CloseWatch(const CloseWatch&) = delete;
    CloseWatch& operator=(const CloseWatch&) = delete;

private:
    friend class Closing;
    Closing* closing;
    std::function<void()> callback;
};

Closing::~Closing() {
    for (CloseWatch* watch : watches) {
        watch->closing = nullptr;
    }
}

void Closing::Close() {
    if (isClosed) {
        return;
    }
    isClosed = true;
    // A callback may end other watches; each is looked up again before it is called.
    const std::vector<CloseWatch*> registered = watches;
    for (CloseWatch* watch : registered) {
        if (std::find(watches.begin(), watches.end(), watch) != watches.end()) {
            watch->callback();
        }
    }
}

}  // namespace velmo::session
