/*
 * Registers handlers on the HTTP server that GameServer owns, each giving one fixed transport
 * situation whatever the state of the game. Most of them just fill the Response and let the
 * library send it. The raw and drop handlers act on the connection itself through the free
 * functions of sim/Server.h, so the content they set afterwards does not reach the client. Numbers
 * in the query or path choose sizes, counts and statuses.
 */
#include "sim/TransportPages.h"

#include <string>

#include <httplib.h>

#include "sim/Http.h"
#include "sim/Server.h"

namespace sim {

namespace {
constexpr const char* kHtml = "text/html; charset=utf-8";
}

void RegisterTransportPages(GameServer& server) {
    httplib::Server& http = server.http();

    http.Get("/test/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Проверка", "<h1>Привет, мир</h1>\n<p>Страница в UTF-8: ёЁ №</p>"), kHtml);
    });
    http.Get("/test/invalid-utf8", [](const httplib::Request&, httplib::Response& res) {
        // The literal is split because a hex escape takes in all hex digits after it: joined up,
        // the b would become part of the escape after \xff instead of a letter.
        res.set_content(std::string("<p>a\xff\xfe"
                                    "b</p>"),
                        kHtml);
    });
    http.Post("/test/post", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Принято", "<p>Форма принята</p>"), kHtml);
    });
    http.Post("/test/form", [](const httplib::Request& req, httplib::Response& res) {
        // Only the exact text "302" selects 302; a missing parameter or another value such as
        // "307" gives 303.
        const int code = req.get_param_value("code") == "302" ? 302 : 303;
        res.set_redirect("/test/final", code);
        res.set_content(HtmlPage("Перенаправление", "<p>redirect body</p>"), kHtml);
    });
    http.Get("/test/final", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Итог", "<p>Итоговая страница</p>"), kHtml);
    });
    http.Get("/test/deep/set-cookie-nopath", [](const httplib::Request&, httplib::Response& res) {
        // Without a Path, a client derives one from the request, here /test/deep, so the cookie
        // goes to /test/deep/page but not to /test/page.
        res.set_header("Set-Cookie", "nopath=1");
        res.set_content(HtmlPage("Cookie", "<p>cookie without path</p>"), kHtml);
    });
    http.Get("/test/deep/set-cookie-path", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "withpath=2; Path=/test/deep");
        res.set_content(HtmlPage("Cookie", "<p>cookie with path</p>"), kHtml);
    });
    http.Get("/test/set-cookie-secure", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "secure=3; Secure");
        res.set_content(HtmlPage("Cookie", "<p>secure cookie</p>"), kHtml);
    });
    http.Get("/test/deep/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(HtmlPage("Deep", "<p>deep page</p>"), kHtml);
    });
    http.Get(R"(/test/status/(\d{3}))", [](const httplib::Request& req, httplib::Response& res) {
        // The pattern admits exactly three digits, so the conversion cannot fail.
        res.status = std::stoi(req.matches[1]);
        res.set_content(HtmlPage("Ошибка", "<p>error page body</p>"), kHtml);
    });
    http.Get("/test/slow", [&server](const httplib::Request&, httplib::Response& res) {
        RecordCurrentRequestNow();
        // The delay is read for each request, so a change applies to the next one. A stopping
        // server ends the wait early, and the page is still set.
        server.WaitUnlessStopping(server.slowDelay());
        res.set_content(HtmlPage("Медленно", "<p>slow page</p>"), kHtml);
    });
    http.Get("/test/long", [](const httplib::Request& req, httplib::Response& res) {
        // The parameter must be a number, as stoul throws on empty or non-numeric text.
        const size_t bytes = std::stoul(req.get_param_value("bytes"));
        res.set_content(std::string(bytes, 'x'), "text/plain");
    });
    // Answers written byte by byte, past what a sound server sends.
    http.Get("/test/raw/status-line", [](const httplib::Request&, httplib::Response& res) {
        std::string reason;
        // Whole pieces of 18 bytes in UTF-8 are added until 4000 is reached, so 223 pieces give
        // 4014 bytes.
        while (reason.size() < 4000) {
            reason += "Ошибка\x1b[2J\x07\xff";
        }
        WriteToCurrentConnection("HTTP/1.1 500 " + reason +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        DropCurrentConnection();
        res.set_content("never sent", "text/plain");
    });
    http.Get("/test/raw/endless-headers", [](const httplib::Request&, httplib::Response& res) {
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        // The first write decides whether the loop starts, and a failed write ends it. No blank
        // line is ever written, so the client never sees the header block close.
        for (bool open = WriteToCurrentConnection("HTTP/1.1 200 OK\r\n"); open;) {
            open = WriteToCurrentConnection(line);
        }
        DropCurrentConnection();
        res.set_content("never sent", "text/plain");
    });
    http.Get("/test/cookie-flood", [](const httplib::Request& req, httplib::Response& res) {
        const int count = std::stoi(req.get_param_value("count"));
        for (int i = 0; i < count; ++i) {
            // set_header adds a line rather than replacing the previous one, so count=3 sends
            // flood0=0, flood1=1 and flood2=2; zero sends none.
            res.set_header("Set-Cookie", "flood" + std::to_string(i) + "=" + std::to_string(i));
        }
        res.set_content(HtmlPage("Cookie", "<p>cookie flood</p>"), kHtml);
    });
    http.Get("/test/drop", [](const httplib::Request&, httplib::Response& res) {
        DropCurrentConnection();
        res.set_content("never sent", "text/plain");
    });
}

}  // namespace sim
