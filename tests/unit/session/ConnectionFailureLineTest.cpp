/*
 * Checks how DescribeConnectionFailure turns a curl code, curl's own text and the server and proxy
 * in use into a Russian log line and a FailureKind. The first test walks a table of codes and
 * compares both results for the same server, game.test on port 8443. The second feeds in control
 * characters and an overlong host to see that the line stays short and unbroken.
 */
#include <string>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "session/Transport.h"

using velmo::session::DescribeConnectionFailure;
using velmo::session::ExchangeFailure;
using velmo::session::FailureKind;

namespace {

// Failures the tests cannot bring about on loopback alone (a name the resolver does not know, a
// server that never answers within the client's half minute) are read here from curl's codes and
// texts as curl gives them; the others are also met for real over the local server's sockets.
TEST(DescribeConnectionFailure, NamesTheServerAndTheReasonInRussianWithCurlsTextAfter) {
    // One failure and what must come of it. An empty proxy means a direct connection; the host and
    // port are the same for all cases and are passed in the loop.
    struct Case {
        CURLcode code;
        const char* curlText;
        const char* proxy;
        FailureKind kind;
        std::string line;  // empty: curl's text is logged as it is
    };
    // The code alone does not settle the line. CURLE_COULDNT_CONNECT blames the proxy when one is
    // set and the server otherwise, and CURLE_PEER_FAILED_VERIFICATION splits by curl's text into
    // unknown issuer, wrong name, expired and not yet valid. A change in curl's wording would
    // therefore change the reason shown. Lines about the connection name host and port, while
    // those about the server's name or certificate give the host alone. A proxy is shown as
    // configured, with its port, even where curl's text leaves the port out.
    const Case cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: game.test", "", FailureKind::Unreachable,
         "Имя сервера game.test не найдено (Could not resolve host: game.test)"},
        {CURLE_COULDNT_RESOLVE_PROXY, "Could not resolve proxy: proxy.test", "proxy.test:3128",
         FailureKind::Unreachable,
         "Имя прокси-сервера proxy.test:3128 не найдено (Could not resolve proxy: proxy.test)"},
        {CURLE_COULDNT_CONNECT, "Couldn't connect to server", "", FailureKind::Unreachable,
         "Сервер game.test:8443 недоступен: соединение не установлено (Couldn't connect to server)"},
        {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 3128", "127.0.0.1:3128",
         FailureKind::Unreachable,
         "Прокси-сервер 127.0.0.1:3128 недоступен: соединение не установлено "
         "(Failed to connect to 127.0.0.1 port 3128)"},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 30000 milliseconds with 0 bytes received", "",
         FailureKind::Unreachable,
         "Сервер game.test:8443 не ответил вовремя "
         "(Operation timed out after 30000 milliseconds with 0 bytes received)"},
        {CURLE_SSL_CONNECT_ERROR, "OpenSSL SSL_connect: Connection reset by peer", "",
         FailureKind::Unreachable,
         "Защищённое соединение с сервером game.test:8443 не установлено "
         "(OpenSSL SSL_connect: Connection reset by peer)"},
        {CURLE_SSL_CACERT_BADFILE, "error setting certificate file: /etc/missing.pem", "",
         FailureKind::Certificate,
         "Файл центров сертификации не прочитан, сервер game.test не проверен "
         "(error setting certificate file: /etc/missing.pem)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: unable to get local issuer certificate",
         "", FailureKind::Certificate,
         "Сертификат сервера game.test не заверен известным центром сертификации "
         "(SSL certificate problem: unable to get local issuer certificate)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: self-signed certificate", "",
         FailureKind::Certificate,
         "Сертификат сервера game.test не заверен известным центром сертификации "
         "(SSL certificate problem: self-signed certificate)"},
        {CURLE_PEER_FAILED_VERIFICATION,
         "SSL: certificate subject name 'other.test' does not match target host name 'game.test'", "",
         FailureKind::Certificate,
         "Сертификат выдан не для сервера game.test "
         "(SSL: certificate subject name 'other.test' does not match target host name 'game.test')"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate has expired", "",
         FailureKind::Certificate,
         "Срок действия сертификата сервера game.test истёк (SSL certificate problem: certificate has "
         "expired)"},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: certificate is not yet valid", "",
         FailureKind::Certificate,
         "Срок действия сертификата сервера game.test ещё не начался "
         "(SSL certificate problem: certificate is not yet valid)"},
        {CURLE_GOT_NOTHING, "Empty reply from server", "", FailureKind::Other, ""},
        {CURLE_ABORTED_BY_CALLBACK, "Operation was aborted by an application callback", "",
         FailureKind::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.curlText);
        const ExchangeFailure failure =
            DescribeConnectionFailure(c.code, c.curlText, "game.test", "8443", c.proxy);
        // Kind and line are checked apart, because the kind cannot be told from the line: failures
        // of kind Other have an empty line, and quite different lines share Unreachable or
        // Certificate.
        EXPECT_EQ(failure.line, c.line);
        EXPECT_EQ(failure.kind, c.kind);
    }
}

// A host name comes from the user's settings or a redirect: it is cleaned and cut like any text
// from outside, and the line stays one line.
TEST(DescribeConnectionFailure, CleansAndCutsTheOutsideParts) {
    // Longer than the 200 characters of a host that the line keeps.
    const std::string longHost(300, 'a');
    const std::string line = DescribeConnectionFailure(CURLE_COULDNT_RESOLVE_HOST, "Could not resolve\nhost",
                                                       "evil\r\nhost", "80", "")
                                 .line;
    // Each control character becomes one question mark, so the pair \r\n gives two and the single
    // \n in curl's text gives one. Both the host and curl's text are cleaned.
    EXPECT_EQ(line, "Имя сервера evil??host не найдено (Could not resolve?host)");
    const std::string cut =
        DescribeConnectionFailure(CURLE_COULDNT_RESOLVE_HOST, "x", longHost, "80", "").line;
    // 300 characters are cut to the first 200, and the ellipsis marks the cut. The rest of the
    // sentence is still added after it, so the reason is not lost.
    EXPECT_EQ(cut, "Имя сервера " + std::string(200, 'a') + "… не найдено (x)");
}

}  // namespace
