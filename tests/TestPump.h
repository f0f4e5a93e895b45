#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "session/EventPump.h"
#include "session/Transport.h"
#include "util/Task.h"

// A pump a test steers: called at every turn of the loop while a test runs a task to its end, so
// it can move a hand-set clock, count the turns or act "during the waits" as a user would.
class TestPump : public velmo::session::EventPump {
public:
    virtual void ProcessEvents() = 0;
};

// One turn of the loop while a test waits for `done`: calls the pump when it is a TestPump, passes
// the pump's closing on to the waits, and unless `done` holds by then, handles the next events
// (the caller keeps a timer running so that the wait for them is short).
template <typename Done>
void TurnLoop(velmo::session::EventPump& pump, const Done& done) {
    if (auto* steered = dynamic_cast<TestPump*>(&pump)) {
        steered->ProcessEvents();
    }
    pump.PollClosing();
    if (!done() && QCoreApplication::instance() != nullptr) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Runs a task to its end on the thread's loop, a turn (TurnLoop) at a time, waiting for the next
// event at most 20 ms. Exceptions that leave the task are rethrown here.
inline void RunToEnd(velmo::util::Task<void> task, velmo::session::EventPump& pump) {
    bool finished = false;
    std::exception_ptr failure;
    velmo::util::Spawn(std::move(task), [&](std::exception_ptr escaped) {
        failure = escaped;
        finished = true;
    });
    if (!finished) {
        QTimer slice;
        slice.start(20);
        while (!finished) {
            TurnLoop(pump, [&] { return finished; });
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

template <typename T>
T RunToEnd(velmo::util::Task<T> task, velmo::session::EventPump& pump) {
    std::optional<T> result;
    RunToEnd(velmo::util::StoreResult(std::move(task), result), pump);
    return std::move(*result);
}

// One transfer run to its end with the transport's own pump, for tests that look at one request
// at a time.
inline bool GetPageNow(velmo::session::Transport& transport, const std::string& url,
                       const std::string& referer, std::string& page) {
    return RunToEnd(transport.GetPageAsync(url, referer, page), transport.eventPump());
}

inline bool PostPageNow(velmo::session::Transport& transport, const std::string& url,
                        const std::string& referer, std::vector<std::string> fields, std::string& page) {
    return RunToEnd(transport.PostPageAsync(url, referer, std::move(fields), page), transport.eventPump());
}
