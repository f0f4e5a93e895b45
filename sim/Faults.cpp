#include "sim/Faults.h"

#include <httplib.h>

#include "sim/Http.h"
#include "sim/Server.h"

namespace sim {

void PageFaults::Set(const std::string& target, const PageFault& fault) {
    std::lock_guard<std::mutex> lock(mutex);
    faults[target] = fault;
    seen[target] = 0;
}

void PageFaults::Clear() {
    std::lock_guard<std::mutex> lock(mutex);
    faults.clear();
    seen.clear();
}

std::optional<PageFault> PageFaults::Take(const std::string& path, const std::string& target) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = faults.find(target);
    if (it == faults.end()) {
        it = faults.find(path);
    }
    if (it == faults.end()) {
        return std::nullopt;
    }
    const int count = seen[it->first]++;
    const PageFault& fault = it->second;
    if (count < fault.after || (fault.times >= 0 && count >= fault.after + fault.times)) {
        return std::nullopt;
    }
    ++struck;
    return fault;
}

long long PageFaults::strikes() {
    std::lock_guard<std::mutex> lock(mutex);
    return struck;
}

namespace {

// A fault of a request that carries a body waits until the body has been read, so that the
// request is recorded whole; the page's handler then does nothing and the fault is applied to its
// answer instead.
thread_local std::optional<PageFault> deferredFault;

bool CarriesBody(const httplib::Request& req) {
    const std::string length = req.get_header_value("Content-Length");
    return (!length.empty() && length != "0") || req.get_header_value("Transfer-Encoding") == "chunked";
}

void AnswerWithStatus(httplib::Response& res, int status) {
    res.status = status;
    res.headers.erase("Content-Type");
    res.headers.erase("Content-Length");
    const std::string body = HtmlPage("Ошибка", "<h1>Ошибка " + std::to_string(status) + "</h1>");
    res.set_header("Content-Type", "text/html; charset=utf-8");
    res.set_header("Content-Length", std::to_string(body.size()));
    res.body = body;
}

// A body without a length that never ends, sent as fast as the client takes it: the bytes of a
// page repeated, in pieces large enough that a client's size limit is reached within moments.
void StreamEndlessly(httplib::Response& res) {
    res.status = 200;
    res.headers.erase("Content-Length");
    res.body.clear();
    res.set_content_provider("text/html; charset=utf-8", [](size_t, httplib::DataSink& sink) {
        static const std::string piece = [] {
            std::string text;
            while (text.size() < 64 * 1024) {
                text += "<p>Страница без конца</p>\n";
            }
            return text;
        }();
        // A write fails once the client has gone or the server stops, which ends the answer.
        return sink.write(piece.data(), piece.size());
    });
}

// True when the fault takes the place of the page's own answer, rather than only delaying it.
bool ReplacesAnswer(const PageFault& fault) {
    return fault.drop || fault.reset || fault.status != 0 || fault.endless;
}

// Applies a fault; false when the connection was dropped (nothing more may be written).
bool Apply(GameServer& server, const PageFault& fault, httplib::Response& res) {
    if (fault.delayMs > 0) {
        RecordCurrentRequestNow();
        if (!server.WaitUnlessStopping(fault.delayMs)) {
            DropCurrentConnection();
            return false;
        }
    }
    if (fault.reset) {
        ResetCurrentConnection();
        return false;
    }
    if (fault.drop) {
        DropCurrentConnection();
        return false;
    }
    if (fault.status != 0) {
        AnswerWithStatus(res, fault.status);
        if (!fault.location.empty()) {
            res.headers.erase("Location");  // the one the page's own handler may have set
            res.set_header("Location", fault.location);
        }
    }
    if (fault.endless) {
        StreamEndlessly(res);
    }
    return true;
}

}  // namespace

bool CurrentRequestFaulted() {
    return deferredFault.has_value() && ReplacesAnswer(*deferredFault);
}

void InstallPageFaults(GameServer& server) {
    server.http().set_pre_routing_handler([&server](const httplib::Request& req, httplib::Response& res) {
        deferredFault.reset();
        const std::string target = req.target.empty() ? req.path : req.target;
        const std::optional<PageFault> fault = server.faults().Take(req.path, target);
        if (!fault) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (CarriesBody(req)) {
            deferredFault = fault;
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (!Apply(server, *fault, res) || ReplacesAnswer(*fault)) {
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.http().set_post_routing_handler([&server](const httplib::Request&, httplib::Response& res) {
        if (deferredFault) {
            const PageFault fault = *deferredFault;
            deferredFault.reset();
            Apply(server, fault, res);
        }
    });
}

}  // namespace sim
