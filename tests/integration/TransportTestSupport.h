#pragma once

// Shared by the integration tests of the session: a pump that counts, the log's messages without
// their time stamps, a runner of tasks on the loop, and a fixture with the local game server and a client
// talking to it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include "TestPump.h"
#include "session/EventPump.h"
#include "session/Transport.h"
#include "sim/Server.h"
#include "util/Clock.h"
#include "util/EventLog.h"
#include "util/Task.h"

// Processes Qt events like the real pump, counts the calls, and can report closing after a number
// of them.
class CountingPump : public TestPump {
public:
    void ProcessEvents() override {
        ++calls;
        QCoreApplication::processEvents();
        if (closeAfter > 0 && calls >= closeAfter) {
            closed = true;
        }
    }
    bool closing() const override { return closed; }

    int calls = 0;
    int closeAfter = 0;
    bool closed = false;
};

// The messages of the log lines, without "<date-time> >>> ".
inline std::vector<std::string> LogMessages(const velmo::util::EventLog& log) {
    std::vector<std::string> messages;
    for (const std::string& line : log.lines()) {
        const size_t mark = line.find(" >>> ");
        messages.push_back(mark == std::string::npos ? line : line.substr(mark + 5));
    }
    return messages;
}

// Runs a task on a loop of its own, as the window's loop would run it, until the task ends; no
// pump is involved.
inline bool RunOnLoop(velmo::util::Task<bool> task) {
    QEventLoop loop;
    bool result = false;
    bool ended = false;
    velmo::util::Spawn(velmo::util::StoreInto(std::move(task), result), [&](std::exception_ptr) {
        ended = true;
        loop.quit();
    });
    if (!ended) {
        loop.exec();
    }
    return result;
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    std::string Url(const std::string& path) const { return server.baseUrl() + path; }

    velmo::util::SystemClock clock;
    velmo::util::EventLog log{clock};
    CountingPump pump;
    sim::GameServer server;
    velmo::session::Transport transport{log, pump};
};
