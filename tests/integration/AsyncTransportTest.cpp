#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "TestPump.h"
#include "TransportTestSupport.h"

using velmo::session::Transport;
using velmo::util::EventLog;
using velmo::util::Spawn;
using velmo::util::StoreInto;

namespace {

class AsyncTransportTest : public SessionFixture {};

struct ExchangeCase {
    const char* name;
    const char* path;
    std::vector<std::string> fields;  // a post when not empty
    bool ok;                          // whether the page comes
};

// What one exchange left behind: its result, page, log lines and the requests the server saw.
struct ExchangeTrace {
    bool ok = false;
    std::string page;
    std::vector<std::string> messages;
    std::vector<std::string> requests;
};

std::string Describe(const sim::RecordedRequest& r) {
    std::string text = r.method + " " + r.target + " " + r.version + "\n";
    for (const sim::Header& h : r.headers) {
        text += h.name + ": " + h.value + "\n";
    }
    return text + "\n" + r.body;
}

TEST_F(AsyncTransportTest, AsyncExchangesGiveTheSamePagesLogLinesAndRequestsAsSynchronousOnes) {
    const ExchangeCase cases[] = {
        {"page", "test/page", {}, true},
        {"error status", "test/status/404", {}, false},
        {"dropped answer", "test/drop", {}, false},
        {"cookie", "test/deep/set-cookie-path", {}, true},
        {"post", "test/post", {"имя=Я и ты", "n=1"}, true},
        {"post redirected to a get", "test/form?code=303", {"a=1", "b=2"}, true},
        {"post redirected with its body", "test/form?code=307", {"a=1"}, true},
    };
    for (const ExchangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeTrace traces[2];
        for (const bool async : {false, true}) {
            EventLog caseLog{clock};
            CountingPump casePump;
            Transport client{caseLog, casePump};
            client.SetSessionHeaders();
            server.clearRequests();
            ExchangeTrace& trace = traces[async ? 1 : 0];
            trace.page = "old";
            const std::string url = Url(c.path);
            if (c.fields.empty()) {
                trace.ok = async ? RunOnLoop(client.GetPageAsync(url, "http://from/", trace.page))
                                 : GetPageNow(client, url, "http://from/", trace.page);
            } else {
                trace.ok = async ? RunOnLoop(client.PostPageAsync(url, "http://from/", c.fields, trace.page))
                                 : PostPageNow(client, url, "http://from/", c.fields, trace.page);
            }
            trace.messages = LogMessages(caseLog);
            for (const sim::RecordedRequest& r : server.requests()) {
                trace.requests.push_back(Describe(r));
            }
            if (async) {
                EXPECT_EQ(casePump.calls, 0);  // the loop ran it, not a nested pump
            }
        }
        EXPECT_FALSE(traces[0].requests.empty());
        // Both runs go through the same transfer code, so agreeing alone would let a fault common
        // to both pass: each run must also end as the case says, with the page or the one log line.
        for (const ExchangeTrace& trace : traces) {
            EXPECT_EQ(trace.ok, c.ok);
            EXPECT_EQ(trace.page.empty(), !c.ok);
            EXPECT_EQ(trace.messages.size(), c.ok ? 0u : 1u);
        }
        EXPECT_EQ(traces[1].ok, traces[0].ok);
        EXPECT_EQ(traces[1].page, traces[0].page);
        EXPECT_EQ(traces[1].messages, traces[0].messages);
        EXPECT_EQ(traces[1].requests, traces[0].requests);
    }
}

TEST_F(AsyncTransportTest, TheLoopKeepsRunningItsTimersDuringASlowPage) {
    server.setSlowDelayMs(400);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::string page;
    ASSERT_TRUE(RunOnLoop(transport.GetPageAsync(Url("test/slow"), "", page)));
    EXPECT_NE(page.find("slow page"), std::string::npos);
    // A transfer that held the thread would leave the timer no turn at all.
    EXPECT_GE(ticks, 5);
    EXPECT_EQ(pump.calls, 0);
}

TEST_F(AsyncTransportTest, ClosingResumesAWaitingTransferAtOnceWithTodaysLogLine) {
    server.setSlowDelayMs(600000);
    std::string page = "old";
    bool ended = false;
    bool ok = true;
    Spawn(StoreInto(transport.GetPageAsync(Url("test/slow"), "", page), ok),
          [&](std::exception_ptr) { ended = true; });
    // Until the server holds the request, the transfer is surely waiting on the wire.
    for (int slice = 0; slice < 1000 && server.requestCount() == 0; ++slice) {
        QEventLoop wait;
        QTimer::singleShot(10, &wait, &QEventLoop::quit);
        wait.exec();
    }
    ASSERT_EQ(server.requestCount(), 1u);
    ASSERT_FALSE(ended);

    pump.closingSignal().Close();
    EXPECT_FALSE(ended);  // resumed from the loop, never inside the closing call
    QCoreApplication::processEvents();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(ok);
    EXPECT_EQ(page, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Operation was aborted by an application callback"});

    // A request once the program is closing ends the same way without waiting.
    log.Clear();
    std::string later = "old";
    EXPECT_FALSE(RunOnLoop(transport.GetPageAsync(Url("test/page"), "", later)));
    EXPECT_EQ(later, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Operation was aborted by an application callback"});
}

TEST_F(AsyncTransportTest, ASecondRequestWhileOneWaitsIsRefusedAndTheFirstGoesOn) {
    server.setSlowDelayMs(300);
    std::string first;
    std::string second = "old";
    bool secondOk = true;
    QTimer::singleShot(50,
                       [&] { secondOk = RunOnLoop(transport.GetPageAsync(Url("test/page"), "", second)); });
    EXPECT_TRUE(RunOnLoop(transport.GetPageAsync(Url("test/slow"), "", first)));
    EXPECT_NE(first.find("slow page"), std::string::npos);
    EXPECT_FALSE(secondOk);
    EXPECT_EQ(second, "");
    EXPECT_EQ(LogMessages(log), std::vector<std::string>{"Запрос к серверу уже выполняется"});
}

}  // namespace
