/*
 * Runs the transport and the login against a tinyproxy process that is started anew for each test.
 * SetUp picks a port, writes the configuration, forks the proxy and returns once it accepts
 * connections; TearDown ends it. The tests hand the proxy's address and credentials to the client,
 * then compare what the client reports with the number of requests the local server recorded,
 * which shows whether anything got past the proxy.
 */
#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "TestPump.h"
#include "TransportTestSupport.h"
#include "session/Login.h"
#include "util/Records.h"

using velmo::session::Login;
using velmo::session::LoginSettings;
using velmo::session::ProxySettings;
using velmo::util::GameState;

namespace {

constexpr const char* kTinyproxy = "/usr/bin/tinyproxy";

// Binds to port 0, so that the kernel picks a free port, and reads the choice back with
// getsockname. Returns 0 when either call fails, which SetUp takes as a failure. The socket is
// closed before the return because the proxy has to bind the same port itself.
int FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

// A completed connect is enough to show that something listens on the port; nothing is sent.
bool Accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

// A real HTTP proxy with Basic authentication (user "proxyuser", password "pr0xy-pass"), run in the
// foreground on a free loopback port with a configuration written for the test.
class ProxyTest : public SessionFixture {
protected:
    void SetUp() override {
        // The skip returns from SetUp before the base fixture is set up and before any fork, so
        // proxyPid is still -1 when TearDown runs.
        if (access(kTinyproxy, X_OK) != 0) {
            GTEST_SKIP() << kTinyproxy
                         << " is not installed (Debian package tinyproxy); the proxy path is untested";
        }
        SessionFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        proxyPort = FreeLoopbackPort();
        ASSERT_GT(proxyPort, 0);
        const std::string config = dir.filePath(QStringLiteral("tinyproxy.conf")).toStdString();
        std::ofstream(config) << "Port " << proxyPort << "\n"
                              << "Listen 127.0.0.1\n"
                              << "Timeout 30\n"
                              << "MaxClients 10\n"
                              << "Allow 127.0.0.1\n"
                              << "BasicAuth proxyuser pr0xy-pass\n"
                              << "LogLevel Warning\n";
        // Both paths are turned into strings before the fork, so the child has little left to do
        // but redirect its output and exec.
        const std::string output = dir.filePath(QStringLiteral("tinyproxy.log")).toStdString();
        proxyPid = fork();
        ASSERT_GE(proxyPid, 0);
        if (proxyPid == 0) {
            const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            // With -d tinyproxy does not detach, so proxyPid stays the process that TearDown has
            // to signal.
            execl(kTinyproxy, "tinyproxy", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process, and the parent's waitpid then
            // sees the early end.
            _exit(127);
        }
        // Polls every 20 ms for up to 10 s, as the proxy needs some time after the fork before it
        // listens.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Accepts(proxyPort)) {
            int status = 0;
            // With WNOHANG, waitpid gives 0 as long as the child runs; any other result means it
            // has ended or cannot be waited for.
            ASSERT_EQ(waitpid(proxyPid, &status, WNOHANG), 0) << "tinyproxy ended early; see " << output;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "tinyproxy does not listen";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    void TearDown() override {
        // The guard matters: kill with -1 would signal every process the user may signal, and -1
        // is the value left by a skipped SetUp or a failed fork.
        if (proxyPid > 0) {
            kill(proxyPid, SIGTERM);
            // Waits until the proxy is gone, so no zombie stays behind and its folder is removed
            // only afterwards.
            waitpid(proxyPid, nullptr, 0);
        }
    }

    ProxySettings Proxy(const std::string& user, const std::string& password) const {
        ProxySettings proxy;
        proxy.use = true;
        proxy.host = "127.0.0.1";
        proxy.port = proxyPort;
        proxy.user = user;
        proxy.password = password;
        return proxy;
    }

    QTemporaryDir dir;
    int proxyPort = 0;
    pid_t proxyPid = -1;
};

TEST_F(ProxyTest, PageArrivesThroughTheProxyWithTheRightCredentials) {
    transport.SetProxy(Proxy("proxyuser", "pr0xy-pass"));
    std::string page;
    ASSERT_TRUE(GetPageNow(transport, Url("test/page"), "", page))
        << ::testing::PrintToString(LogMessages(log));
    EXPECT_NE(page.find("Привет, мир"), std::string::npos);
    ASSERT_EQ(server.requestCount(), 1u);
    // The proxy answered for the server: the credentials were the proxy's, not passed on.
    EXPECT_FALSE(server.requests()[0].hasHeader("Proxy-Authorization"));
}

TEST_F(ProxyTest, WrongCredentialsFailWithOneLogLine) {
    transport.SetProxy(Proxy("proxyuser", "wrong"));
    // Starts non-empty, so the check below proves that a failed fetch clears the page.
    std::string page = "old";
    EXPECT_FALSE(GetPageNow(transport, Url("test/page"), "", page));
    EXPECT_EQ(page, "");
    const auto messages = LogMessages(log);
    ASSERT_EQ(messages.size(), 1u);
    // The proxy's refusal as its status line (tinyproxy says 401 to wrong credentials, 407 to none).
    EXPECT_EQ(messages[0].rfind("HTTP/1.", 0), 0u) << messages[0];
    EXPECT_TRUE(messages[0].find(" 401 ") != std::string::npos ||
                messages[0].find(" 407 ") != std::string::npos)
        << messages[0];
    // The password tried must not show up in the log.
    EXPECT_EQ(messages[0].find("wrong"), std::string::npos);
    // Zero requests also shows that the client did not fall back to a direct connection.
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(ProxyTest, LoginGoesThroughTheProxyOfTheSettings) {
    GameState state;
    state.loginUrl = Url("login.php");
    state.dorf1Url = Url("dorf1.php");
    LoginSettings settings;
    settings.userName = "player";
    settings.password = "secret";
    settings.proxyUse = true;
    settings.proxyAddress = "127.0.0.1";
    settings.proxyPort = std::to_string(proxyPort);
    settings.proxyUser = "proxyuser";
    settings.proxyPassword = "pr0xy-pass";
    std::string page;
    ASSERT_TRUE(RunToEnd(Login(transport, state, settings, log, page), pump))
        << ::testing::PrintToString(LogMessages(log));
    EXPECT_EQ(server.requestCount(), 3u);

    // The server's count runs on over both logins, so 3 again means that nothing of the refused
    // login reached it.
    settings.proxyPassword = "wrong";
    EXPECT_FALSE(RunToEnd(Login(transport, state, settings, log, page), pump));
    EXPECT_EQ(server.requestCount(), 3u);
}

}  // namespace
