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
    return fault;
}

void InstallPageFaults(GameServer& server) {
    server.http().set_pre_routing_handler([&server](const httplib::Request& req, httplib::Response& res) {
        const std::string target = req.target.empty() ? req.path : req.target;
        const std::optional<PageFault> fault = server.faults().Take(req.path, target);
        if (!fault) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (fault->delayMs > 0) {
            RecordCurrentRequestNow();
            if (!server.WaitUnlessStopping(fault->delayMs)) {
                DropCurrentConnection();
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (fault->drop) {
            DropCurrentConnection();
            return httplib::Server::HandlerResponse::Handled;
        }
        if (fault->status != 0) {
            res.status = fault->status;
            res.set_content(HtmlPage("Ошибка", "<h1>Ошибка " + std::to_string(fault->status) + "</h1>"),
                            "text/html; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

}  // namespace sim
