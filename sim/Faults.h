#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sim {

class GameServer;

// A misbehaviour the server shows on a page: an error status, a dropped or reset connection, a slow
// answer (which may come with any of the others), a redirect elsewhere, or a page without end.
struct PageFault {
    PageFault() = default;
    // The common faults as a brace list; the rarer ones are set on the object afterwards.
    PageFault(int answerStatus, bool dropConnection, int delay, int passing, int striking)
        : status(answerStatus), drop(dropConnection), delayMs(delay), after(passing), times(striking) {}

    int status = 0;        // answer with this status (404, 500, ...); 0 for none
    bool drop = false;     // close the connection without an answer
    int delayMs = 0;       // wait this long before answering
    int after = 0;         // requests that pass untouched before the fault strikes
    int times = -1;        // how many requests it strikes then; -1 for all
    std::string location;  // with a 3xx status: where the answer sends the client
    bool endless = false;  // the body streams until the client hangs up or the server stops
    bool reset = false;    // abort the connection (the client reads a reset) without an answer
};

// The faults tests have asked for, by page. A key is a path ("/dorf2.php"), or a path with its
// query ("/build.php?id=40") for one address only; the exact address wins over its path.
// Thread-safe: tests set faults while the server answers.
class PageFaults {
public:
    void Set(const std::string& target, const PageFault& fault);
    void Clear();
    // The fault that strikes this request, counting it; nothing when none does.
    std::optional<PageFault> Take(const std::string& path, const std::string& target);
    // Requests a fault has struck since the server started; Clear() keeps the count.
    long long strikes();

private:
    std::mutex mutex;
    long long struck = 0;
    std::map<std::string, PageFault> faults;
    std::map<std::string, int> seen;
};

// Makes the server consult its faults before answering any request. A request without a body
// meets its fault before any handler runs; one with a body (a form post) is read whole first, so
// that the server records what was sent, and the fault then replaces the answer.
void InstallPageFaults(GameServer& server);

// True inside a handler whose answer a fault will replace: the handler should change nothing.
bool CurrentRequestFaulted();

}  // namespace sim
