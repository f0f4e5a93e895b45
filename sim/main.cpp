// velmo_bot-gamesim: the local game server as a program, for the demo and for trying the client by hand.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/AccountFile.h"
#include "sim/Control.h"
#include "sim/GeneratedAccount.h"
#include "sim/Server.h"

namespace {

// Runs the local game server as a command-line program until SIGINT or SIGTERM arrives. Arguments
// are read first, left to right; then the server is built, filled with an account from a file or a
// generated one, given its speed and started, and only then does the optional control server start
// on top of it. An account name without a slash may be resolved against the sample folder found
// relative to the executable. The signal handler and the main loop share a single flag, and when
// it is set the control server is stopped before the game server.
volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    // A handler may interrupt the program anywhere, so it does no more than store to a volatile
    // sig_atomic_t, which the language allows there. The loop at the end of main does the actual
    // stopping.
    stopRequested = 1;
}

// The sample accounts: share/velmo_bot/accounts beside the program's bin folder, where the package
// installs them; the build copies them to the same place relative to the built program.
std::filesystem::path SampleAccountsDir() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Works from the executable's own path, not the working directory: /usr/bin/velmo_bot-gamesim
    // gives /usr/bin/../share/velmo_bot/accounts, which is normalised to
    // /usr/share/velmo_bot/accounts.
    return (program.parent_path() / ".." / "share" / "velmo_bot" / "accounts").lexically_normal();
}

std::string SampleAccountNames() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed, a missing folder gives an empty loop instead of an exception,
    // and the help text then says "none found".
    for (const auto& entry : std::filesystem::directory_iterator(SampleAccountsDir(), ec)) {
        if (entry.path().extension() == ".json") {
            names.push_back(entry.path().stem().string());
        }
    }
    // Directory iteration has no defined order; sorting keeps the help text the same from run to
    // run.
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none found" : text;
}

// The file as given when it exists or is a path; else the sample account of that name.
std::string AccountPath(const std::string& given) {
    std::error_code ec;
    // A slash marks a path, returned even when no such file exists. A bare name is looked up in
    // the working directory first, so a local file there hides a sample of the same name.
    if (given.find('/') != std::string::npos || std::filesystem::exists(given, ec)) {
        return given;
    }
    const std::filesystem::path dir = SampleAccountsDir();
    // The exact name is tried before the one with the extension added, so both "demo" and
    // "demo.json" would find demo.json.
    for (const std::filesystem::path& sample : {dir / given, dir / (given + ".json")}) {
        if (std::filesystem::is_regular_file(sample, ec)) {
            return sample.string();
        }
    }
    // Nothing matched: the name goes on unchanged, and main reports the error if loading it fails.
    return given;
}

// Whole in itself: the program is installed without its sources, so the control port's requests are
// spelt out here rather than pointed at.
void PrintUsage(std::ostream& out) {
    out << "Usage: velmo_bot-gamesim [--port N] [--tls CERT KEY] [--account FILE | --villages N]\n"
           "                         [--speed K] [--control-port N] [--help]\n"
           "Serves the game on http://127.0.0.1:N/ until interrupted.\n"
           "  --port N         port to listen on (default 8080; 0 picks a free one)\n"
           "  --tls CERT KEY   serve https instead, with the certificate (PEM, its chain may follow\n"
           "                   it) and private key (PEM) of these files\n"
           "  --account FILE   the account to serve: a JSON file, or the name of a sample account;\n"
           "                   without it only the login works\n"
           "  --villages N     serve a made-up account of N villages (1 to 5000) instead:\n"
           "                   login \"Бенчмарк\", password \"secret\"\n"
           "  --speed K        the game runs K times faster: production, construction and travel\n"
           "                   (default: the file's \"speed\" option, else 1)\n"
           "  --control-port N also listen on 127.0.0.1:N (0 picks a free port) for fault switches\n"
           "                   while serving: each is a plain GET, answered \"ok\" or 400 with the\n"
           "                   reason, and a fault strikes from the next request for its path on\n"
           "      /fault?target=PATH&status=CODE  answer CODE (times=N: only the next N requests)\n"
           "      /fault?target=PATH&drop=1       close the connection without an answer\n"
           "      /fault?target=PATH&reset=1      abort the connection\n"
           "      /fault?target=PATH&delay=MS     answer after MS milliseconds\n"
           "      /fault?target=PATH&status=3xx&location=URL\n"
           "                                      redirect to URL (percent-encoded)\n"
           "      /fault?target=PATH&endless=1    the page streams without end\n"
           "                                      (any fault: after=N lets N requests pass first)\n"
           "      /clear                          no faults any more\n"
           "      /strikes                        answers how many requests faults have struck\n"
           "      /end-session                    every session ends: pages show the login form\n"
           "      /login?fail=1, /login?fail=0    logins are refused (as a wrong password is), or\n"
           "                                      accepted again\n"
           "  --help           show this text\n"
        << "Sample accounts (" << SampleAccountsDir().string() << "): " << SampleAccountNames() << "\n";
}

// A whole decimal number in [0, 65535].
bool ParsePort(std::string_view text, int& port) {
    // At most five characters keeps the value at or below 99999, so the sum below cannot overflow
    // an int. Leading zeros count towards the length: "00080" is 80, "000080" is refused.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > 65535) {
        return false;
    }
    // Written only on success, so a refused text leaves the caller's value as it was.
    port = value;
    return true;
}

// A number above 0 (decimal, with an optional fraction).
bool ParseSpeed(const char* text, double& speed) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Refuses text with no number at the start, anything left after it ("2x"), and values outside
    // the range. Writing !(value > 0) instead of value <= 0 also catches NaN, and the upper limit
    // catches infinity.
    if (end == text || *end != '\0' || !(value > 0) || value > 1e6) {
        return false;
    }
    speed = value;
    return true;
}

}  // namespace

// Exit status: 0 after --help or a normal stop, 1 when a port cannot be opened, 2 for bad
// arguments or an account that does not load.
int main(int argc, char** argv) {
    sim::ServerOptions options;
    options.port = 8080;
    std::string accountFile;
    // Zero means no --speed was given; ParseSpeed never yields it.
    double speed = 0;
    // Minus one means no control port, because 0 is a valid request for a free one.
    int controlPort = -1;
    int villages = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
        // An option that lacks its value fails this bound check, matches nothing further down and
        // ends as an unknown argument; the other options with values work alike.
        if (arg == "--port" && i + 1 < argc) {
            if (!ParsePort(argv[++i], options.port)) {
                std::cerr << "velmo_bot-gamesim: not a port number: " << argv[i] << "\n";
                return 2;
            }
            continue;
        }
        if (arg == "--tls" && i + 2 < argc) {
            options.tlsCertFile = argv[++i];
            options.tlsKeyFile = argv[++i];
            if (!options.tls()) {
                std::cerr << "velmo_bot-gamesim: --tls needs a certificate file and a key file\n";
                return 2;
            }
            continue;
        }
        if (arg == "--account" && i + 1 < argc) {
            accountFile = AccountPath(argv[++i]);
            continue;
        }
        if (arg == "--villages" && i + 1 < argc) {
            villages = std::atoi(argv[++i]);
            // atoi gives 0 for text that does not begin with a number, so the lower bound refuses
            // that too.
            if (villages < 1 || villages > 5000) {
                std::cerr << "velmo_bot-gamesim: not a village count from 1 to 5000: " << argv[i] << "\n";
                return 2;
            }
            continue;
        }
        if (arg == "--speed" && i + 1 < argc) {
            if (!ParseSpeed(argv[++i], speed)) {
                std::cerr << "velmo_bot-gamesim: not a speed above 0: " << argv[i] << "\n";
                return 2;
            }
            continue;
        }
        if (arg == "--control-port" && i + 1 < argc) {
            if (!ParsePort(argv[++i], controlPort)) {
                std::cerr << "velmo_bot-gamesim: not a port number: " << argv[i] << "\n";
                return 2;
            }
            continue;
        }
        std::cerr << "velmo_bot-gamesim: unknown argument: " << arg << "\n";
        PrintUsage(std::cerr);
        return 2;
    }

    sim::GameServer server(options);
    // Accounts are loaded before the server starts listening, so no request arrives while one is
    // half loaded.
    if (!accountFile.empty()) {
        std::string error;
        if (!sim::LoadAccountFile(server, accountFile, error)) {
            std::cerr << "velmo_bot-gamesim: " << error << "\n";
            return 2;
        }
    }
    if (villages > 0) {
        std::string error;
        sim::AccountShape shape;
        shape.villages = villages;
        if (!sim::LoadAccountText(server, sim::AccountJson(shape), error)) {
            std::cerr << "velmo_bot-gamesim: " << error << "\n";
            return 2;
        }
    }
    // Set after loading, so that the command line prevails over a speed given in the account file.
    if (speed > 0) {
        server.game().SetSpeed(speed);
    }
    if (!server.start()) {
        std::cerr << "velmo_bot-gamesim: cannot listen on 127.0.0.1:" << options.port
                  << (options.tls() ? " (or read the certificate and key)" : "") << "\n";
        return 1;
    }
    std::unique_ptr<sim::ControlServer> control;
    if (controlPort >= 0) {
        control = std::make_unique<sim::ControlServer>(server);
        if (!control->start(controlPort)) {
            std::cerr << "velmo_bot-gamesim: cannot listen on 127.0.0.1:" << controlPort << "\n";
            return 1;
        }
        // Prints the port asked of the control server, since controlPort may be 0. std::endl
        // flushes, so a script reading through a pipe gets the line at once.
        std::cout << "Control on http://127.0.0.1:" << control->port() << "/" << std::endl;
    }
    std::cout << "Listening on " << server.baseUrl() << std::endl;

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (stopRequested == 0) {
        // The handler wakes nothing itself, so the wait has to be bounded for the flag to be
        // checked again.
        server.WaitUnlessStopping(100);
    }
    // Null unless --control-port was given. It was built on the game server, so it stops first,
    // while that server is still running.
    if (control) {
        control->stop();
    }
    server.stop();
    return 0;
}
