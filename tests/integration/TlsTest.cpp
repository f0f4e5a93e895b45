/*
 * Fetches pages over https from a local server and checks which certificates the client accepts,
 * what it logs when it refuses one, and that a Secure cookie is returned. Each test issues its
 * certificates from the fixture's authority, starts a server with them and names the trusted
 * authority through environment variables held by ScopedEnvironment. The server's request count
 * then tells a refusal in the handshake from a page that was really asked for. The transport and
 * its log are shared by all fetches of one test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestCertificates.h"
#include "TestPump.h"
#include "TransportTestSupport.h"

namespace {

// The client against the local server over https, with certificates of the test's own authority.
class TlsTest : public ::testing::Test {
protected:
    // A server for 127.0.0.1 with the given certificate, started.
    std::unique_ptr<sim::GameServer> StartServer(const TestCertificates::Files& files) {
        sim::ServerOptions options;
        options.tlsCertFile = files.cert;
        options.tlsKeyFile = files.key;
        auto server = std::make_unique<sim::GameServer>(options);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in
        // void functions.
        EXPECT_TRUE(server->start());
        return server;
    }

    TestCertificates certs;
    velmo::util::SystemClock clock;
    velmo::util::EventLog log{clock};
    CountingPump pump;
    // Declared last because it is built from log and pump; members are destroyed in reverse order,
    // so it also goes before them.
    velmo::session::Transport transport{log, pump};
};

TEST_F(TlsTest, TheServerSpeaksHttpsWithTheCertificateItWasGiven) {
    const auto server = StartServer(certs.Issue("local", "IP:127.0.0.1,DNS:localhost"));
    EXPECT_EQ(server->baseUrl(), "https://127.0.0.1:" + std::to_string(server->port()) + "/");

    // Neither path exists, so the server has no certificate to load and start must report failure.
    sim::ServerOptions missing;
    missing.tlsCertFile = certs.caFile() + ".none";
    missing.tlsKeyFile = certs.caFile() + ".none";
    sim::GameServer unstartable(missing);
    EXPECT_FALSE(unstartable.start());
}

// Which authorities the client trusts comes from the environment as curl's own tool reads it; a
// certificate that fails any check ends the exchange in the handshake, before a request is sent.
TEST_F(TlsTest, CertificatesAreCheckedAgainstTheAuthoritiesTheEnvironmentNames) {
    const TestCertificates::Files local = certs.Issue("local", "IP:127.0.0.1,DNS:localhost");
    const TestCertificates::Files otherName = certs.Issue("other-name", "DNS:other.test");
    // Valid from two days ago until one day ago, so only the date is wrong; the name and the
    // authority are right.
    const TestCertificates::Files expired = certs.Issue("expired", "IP:127.0.0.1", -2 * 86400, -86400);
    const std::string ca = certs.caFile();
    const std::string stranger = certs.otherCaFile();
    const std::string missing = ca + ".none";
    const std::string untrusted =
        "Сертификат сервера 127.0.0.1 не заверен известным центром сертификации "
        "(SSL certificate problem: unable to get local issuer certificate)";
    // Holds a reference and bare pointers, so the certificates and path strings above must outlive
    // the table.
    struct Case {
        const char* what;
        const TestCertificates::Files& served;
        const char* curlCaBundle;  // null: unset
        const char* sslCertFile;
        std::string line;  // empty: the page comes
    };
    // The second and third rows give both variables with the two authorities swapped. The outcome
    // follows CURL_CA_BUNDLE each time, which proves its precedence and not merely that either
    // variable works.
    const Case cases[] = {
        {"the authority in SSL_CERT_FILE", local, nullptr, ca.c_str(), ""},
        {"the authority in CURL_CA_BUNDLE, which comes first", local, ca.c_str(), stranger.c_str(), ""},
        {"another authority in CURL_CA_BUNDLE hides SSL_CERT_FILE", local, stranger.c_str(), ca.c_str(),
         untrusted},
        {"an empty CURL_CA_BUNDLE counts as unset", local, "", ca.c_str(), ""},
        {"no authority named: the system's store", local, nullptr, nullptr, untrusted},
        {"a certificate for another name", otherName, nullptr, ca.c_str(),
         "Сертификат выдан не для сервера 127.0.0.1 "
         "(SSL: no alternative certificate subject name matches target host name '127.0.0.1')"},
        {"an expired certificate", expired, nullptr, ca.c_str(),
         "Срок действия сертификата сервера 127.0.0.1 истёк (SSL certificate problem: certificate has "
         "expired)"},
        {"a bundle that cannot be read", local, nullptr, missing.c_str(),
         "Файл центров сертификации не прочитан, сервер 127.0.0.1 не проверен "
         "(error setting certificate file: " +
             missing + ")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both variables are set for every case, null included, so values from the surrounding
        // environment cannot decide the result. They are put back at the end of each round.
        const ScopedEnvironment bundle("CURL_CA_BUNDLE", c.curlCaBundle);
        const ScopedEnvironment certFile("SSL_CERT_FILE", c.sslCertFile);
        // A new server per case starts its request count at zero, while the transport stays the
        // same. An acceptance in one case must therefore not carry over to the next.
        const auto server = StartServer(c.served);
        log.Clear();
        // Starts non-empty, so a refused fetch must be seen to clear it.
        std::string page = "old";
        const bool came = GetPageNow(transport, server->baseUrl() + "test/page", "", page);
        if (c.line.empty()) {
            EXPECT_TRUE(came);
            EXPECT_NE(page.find("<h1>Привет, мир</h1>"), std::string::npos) << page;
            EXPECT_TRUE(log.lines().empty());
            EXPECT_EQ(server->requestCount(), 1u);
        } else {
            EXPECT_FALSE(came);
            EXPECT_EQ(page, "");
            // The whole log is compared, so a refusal gives exactly one line, with curl's own
            // message in brackets.
            EXPECT_EQ(LogMessages(log), std::vector<std::string>{c.line});
            EXPECT_EQ(server->requestCount(), 0u);
        }
    }
}

// A Secure cookie the server sets over https goes back to it over https.
TEST_F(TlsTest, ASecureCookieSetOverHttpsIsSentOverHttps) {
    // This variable takes precedence, so SSL_CERT_FILE need not be unset here.
    const ScopedEnvironment bundle("CURL_CA_BUNDLE", certs.caFile().c_str());
    const auto server = StartServer(certs.Issue("local", "IP:127.0.0.1,DNS:localhost"));
    std::string page;
    // The first fetch only receives the cookie; the second goes through the same transport, which
    // has to have kept it.
    ASSERT_TRUE(GetPageNow(transport, server->baseUrl() + "test/set-cookie-secure", "", page));
    ASSERT_TRUE(GetPageNow(transport, server->baseUrl() + "test/page", "", page));
    const auto records = server->requests();
    ASSERT_EQ(records.size(), 2u);
    // Compared as a whole: the name and value go back without the Secure attribute, and no other
    // cookie is sent along.
    EXPECT_EQ(records[1].header("Cookie"), "secure=3");
}

}  // namespace
