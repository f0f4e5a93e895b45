/*
 * Puts accounts into the local game, renders and enlarges its pages, and measures server time and
 * resident memory for the benchmarks. Growing a page runs from PadPage through Filler, which calls
 * one piece function with rising numbers, to InsertAt, which splices the finished block in beside
 * a tag. A replay runs from ReplaySeconds through RawRequest, which rebuilds the bytes, to
 * Exchange, which sends them and drains the answer. ScratchDir changes the working directory of
 * the whole process, so nested objects must end in the reverse order of their making.
 */
#include "BenchSupport.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sim/Account.h"
#include "sim/AccountFile.h"
#include "sim/Game.h"
#include "sim/Pages.h"

namespace {

// ---- The surroundings of a page ----

// One piece of each kind of filler; `n` makes each piece differ from the others.
std::string StyleRule(int n) {
    // The remainders keep both colours well formed: the text colour has three digits from 300 to
    // 899, the background six hex digits. For n = 20 the rule is for .s20 td.c3, with #320 on
    // #f0f6e0.
    return ".s" + std::to_string(n) + " td.c" + std::to_string(n % 17) +
           " {font-family:Verdana,Arial,sans-serif;font-size:11px;color:#" + std::to_string(300 + n % 600) +
           ";padding:2px 4px;border-bottom:1px solid #c0c0c0;background-color:#f" + std::to_string(n % 10) +
           "f" + std::to_string(n % 7) + "e0}\n";
}

std::string ScriptFunction(int n) {
    const std::string id = std::to_string(n);
    return "function toggle" + id + "(e){var d=document.getElementById('box" + id +
           "');if(!d){return true;}var s=d.style;s.display=(s.display=='none')?'block':'none';"
           "for(var i=0;i<d.childNodes.length;i++){d.childNodes[i].className='row'+(i%2);}return false;}\n";
}

std::string MenuEntry(int n) {
    const char* const kEntries[] = {"Отчёты", "Сообщения", "Статистика", "Карта", "Форум",
                                    "Чат",    "Помощь",    "Настройки",  "Плюс",  "Выход"};
    return "<li class=\"m" + std::to_string(n % 10) + "\"><a href=\"menu.php?s=" + std::to_string(n) +
           "\" class=\"menu\" onclick=\"return toggle" + std::to_string(n) + "(event)\">" +
           kEntries[n % std::size(kEntries)] + "</a></li>\n";
}

std::string FooterBlock(int n) {
    const std::string id = std::to_string(n);
    // The remainder rotates three kinds of block. Since Filler counts from 1, a footer opens with
    // a statistics row, then links, then news.
    if (n % 3 == 0) {
        return "<div class=\"news\" id=\"box" + id + "\"><p class=\"date\">0" + std::to_string(1 + n % 9) +
               ".03.09</p><p>Новости сервера: с сегодняшнего дня рынок открыт круглосуточно, а "
               "караваны торговцев идут быстрее. Подробности читайте на форуме в разделе объявлений, "
               "выпуск " +
               id + ".</p></div>\n";
    }
    if (n % 3 == 1) {
        return "<table class=\"stat\" cellspacing=\"1\" cellpadding=\"2\"><tr><td class=\"s1\">" + id +
               ".</td><td class=\"s2\"><a href=\"statistics.php?rank=" + id + "\">Игрок " + id +
               "</a></td><td class=\"s3\">Северяне</td><td class=\"s4\">" + std::to_string(1200 + 7 * n) +
               "</td><td class=\"s5\">" + std::to_string(3 + n % 11) + "</td></tr></table>\n";
    }
    return "<div class=\"foot\"><a href=\"rules.php\">Правила</a> <a href=\"support.php?t=" + id +
           "\">Поддержка</a> <a href=\"imprint.php\">Контакты</a> <span class=\"copy\">&copy; 2009, "
           "время сервера " +
           std::to_string(n % 24) + ":0" + std::to_string(n % 10) + "</span></div>\n";
}

// Adds whole pieces until the text, opening tag included, reaches `bytes`, then closes it. The
// result can therefore exceed `bytes` by part of a piece plus the closing tag, and a size of 0
// still gives the empty element.
template <typename Piece>
std::string Filler(const char* open, const char* close, std::size_t bytes, Piece piece) {
    std::string text = open;
    for (int n = 1; text.size() < bytes; ++n) {
        text += piece(n);
    }
    return text + close;
}

// Only the first occurrence of the marker counts. A page without it still gets the text, at its
// start when `after` is set and at its end otherwise.
void InsertAt(std::string& page, std::string_view marker, bool after, const std::string& text) {
    std::size_t at = page.find(marker);
    if (at == std::string::npos) {
        at = after ? 0 : page.size();
    } else if (after) {
        // The marker "<body" leaves its tag open, so the insertion point is behind the next '>',
        // past any attributes the tag carries.
        at = page.find('>', at) + 1;
    }
    page.insert(at, text);
}

}  // namespace

// Parsing fills a local setup first, so JSON that fails to parse returns before the clock or the
// game is touched.
bool LoadAccount(sim::Game& game, const std::string& json, std::string& error) {
    sim::AccountSetup setup;
    if (!sim::ParseAccount(json, setup, error)) {
        return false;
    }
    game.clock().Freeze();
    // There is no server here to own an account, so this one lasts only for the call; what
    // ApplyAccount writes to the game is what stays.
    sim::Account account;
    sim::ApplyAccount(setup, account, game);
    return true;
}

bool LoadAccount(sim::GameServer& server, const std::string& json, std::string& error) {
    sim::AccountSetup setup;
    if (!sim::ParseAccount(json, setup, error)) {
        return false;
    }
    server.game().clock().Freeze();
    sim::ApplyAccount(setup, server.account(), server.game());
    return true;
}

// The page functions take no village id and draw from the game alone, so the village has to be
// selected first. It remains selected after the return.
VillagePages RenderVillagePages(sim::Game& game, int villageId) {
    game.SelectVillage(villageId);
    return {sim::ResourcePage(game), sim::CentrePage(game), sim::NewBuildingListPage(game),
            sim::TroopPage(game)};
}

std::string PadPage(std::string_view original, std::size_t targetBytes) {
    std::string page(original);
    if (page.size() >= targetBytes) {
        return page;
    }
    // For a page of 10,000 bytes and a target of 50,000, extra is 40,000: about 8,000 go to
    // styles, 6,000 to scripts, 6,000 to the menu and the remaining 20,000 or so to the footer.
    const std::size_t extra = targetBytes - page.size();
    InsertAt(
        page, "</head>", false,
        Filler("<style type=\"text/css\">\n", "</style>\n", extra * 20 / 100, StyleRule) +
            Filler("<script type=\"text/javascript\">\n", "</script>\n", extra * 15 / 100, ScriptFunction));
    InsertAt(page, "<body", true,
             Filler("<div class=\"menu\"><ul>\n", "</ul></div>\n", extra * 15 / 100, MenuEntry));
    // The footer takes what is left, so the page ends close to the target.
    const std::size_t left = targetBytes > page.size() ? targetBytes - page.size() : 0;
    InsertAt(page, "</body>", false, Filler("<div id=\"lbottom\">\n", "</div>\n", left, FooterBlock));
    return page;
}

ScratchDir::ScratchDir(const std::filesystem::path& base) : previous(std::filesystem::current_path()) {
    std::string pattern = (base / "velmo-bench-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs a writable string, which afterwards
    // holds the real path. Without the directory the benchmark would write its files into the
    // caller's, hence the abort.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    path = pattern;
    std::filesystem::current_path(path);
}

std::filesystem::path MemoryBackedTempFolder() {
    std::error_code ec;
    const std::filesystem::path shm("/dev/shm");
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0) {
        return shm;
    }
    return std::filesystem::temp_directory_path();
}

// The process leaves the directory before deleting it, so it isn't left standing in a removed one.
// The error_code overloads report failures without throwing, which a destructor must not do.
ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::current_path(previous, ec);
    std::filesystem::remove_all(path, ec);
}

namespace {

// No header is added or recomputed: a body's length is announced only if the recorded headers
// announce it.
std::string RawRequest(const sim::RecordedRequest& r) {
    std::string raw = r.method + " " + r.target + " " + r.version + "\r\n";
    for (const sim::Header& h : r.headers) {
        raw += h.name + ": " + h.value + "\r\n";
    }
    return raw + "\r\n" + r.body;
}

// One exchange on a fresh connection; the server closes it after its answer.
void Exchange(int port, const std::string& raw) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
        std::size_t sent = 0;
        while (sent < raw.size()) {
            // send may accept only part of the request, so the loop resumes at the first unsent
            // byte. MSG_NOSIGNAL turns a connection closed by the server into an error return
            // instead of a SIGPIPE that would end the benchmark.
            const ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += static_cast<std::size_t>(n);
        }
        char buffer[65536];
        // Reads until the server closes the connection or an error occurs; the bytes are dropped,
        // as only the elapsed time matters. A server that kept the connection open would block
        // here.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    ::close(fd);
}

}  // namespace

// The raw requests are all built before the clock starts, so string work stays out of the result.
// They go out one after another, and an exchange that fails is not reported but still counts with
// the time it took.
double ReplaySeconds(int port, const std::vector<sim::RecordedRequest>& requests) {
    std::vector<std::string> raws;
    raws.reserve(requests.size());
    for (const sim::RecordedRequest& r : requests) {
        raws.push_back(RawRequest(r));
    }
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& raw : raws) {
        Exchange(port, raw);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) {
            // The six skipped characters are "VmRSS:". strtod passes over the blanks and stops at
            // the unit; the kernel gives kB, so 204800 becomes 200.
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}
