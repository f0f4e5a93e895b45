#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "AppFixture.h"
#include "TestCertificates.h"

namespace {

// The certificates come first: the server of the window's fixture is made with them.
class TlsCertificatesFirst {
protected:
    TlsCertificatesFirst() : served(certs.Issue("local", "IP:127.0.0.1,DNS:localhost")) {}

    sim::ServerOptions TlsOptions() const {
        sim::ServerOptions options;
        options.tlsCertFile = served.cert;
        options.tlsKeyFile = served.key;
        return options;
    }

    TestCertificates certs;
    TestCertificates::Files served;
};

// The window and its automation against the local server over https, the server's name given
// with its scheme as a player would type it.
class TlsAppTest : protected TlsCertificatesFirst, public AppTest {
protected:
    TlsAppTest() : AppTest(TlsOptions()) {}

    void StartOverHttps() {
        StartServer("demo.json");
        form->ServerName->setText(QStringLiteral("https://127.0.0.1:%1").arg(server.port()));
    }
};

TEST_F(TlsAppTest, TheWholeAccountIsReadOverHttpsWithTheAuthorityOfSslCertFile) {
    const ScopedEnvironment bundle("CURL_CA_BUNDLE", nullptr);
    const ScopedEnvironment certFile("SSL_CERT_FILE", certs.caFile().c_str());
    StartOverHttps();
    Initialize();
    EXPECT_EQ(form->state().baseUrl, server.baseUrl());
    EXPECT_EQ(form->state().villageCount, 3);
    EXPECT_EQ(form->state().villages[2].name, "Заречье");
    EXPECT_EQ(LogLines().size(), 1u);
    // The session cookie the login set over https went back with every page after it.
    int pages = 0;
    for (const sim::RecordedRequest& request : RequestsTo("/dorf1.php")) {
        if (request.method == "GET") {
            ++pages;
            EXPECT_NE(request.header("Cookie").find("lang=ru"), std::string::npos) << request.target;
        }
    }
    EXPECT_GE(pages, 3);
}

TEST_F(TlsAppTest, AnUntrustedCertificateIsRefusedBeforeAnyRequestReachesTheServer) {
    const ScopedEnvironment bundle("CURL_CA_BUNDLE", nullptr);
    const ScopedEnvironment certFile("SSL_CERT_FILE", nullptr);
    StartOverHttps();
    RunToEnd(bot->StartClick(), bot->link().pump);
    const std::string refusal =
        "Сертификат сервера 127.0.0.1 не заверен известным центром сертификации "
        "(SSL certificate problem: unable to get local issuer certificate)";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{refusal, "Залогинится не получилось (((",
                                                    "Причина: сертификат сервера не принят: " + refusal}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(bot->building().BuildTimer->isActive());
}

// Every way a login can fail, over https so that a refused certificate stands among them: the
// line users search for, then the one that says why, after whatever line the client or the login
// wrote first. A reason the line before says already is not said again.
TEST_F(TlsAppTest, AFailedLoginSaysWhyOnTheLineAfterItsOwn) {
    const ScopedEnvironment bundle("CURL_CA_BUNDLE", nullptr);
    StartOverHttps();
    const QString address = form->ServerName->text();
    sim::GameServer gone;
    ASSERT_TRUE(gone.start());
    const int closedPort = gone.port();
    gone.stop();

    struct Case {
        const char* name;
        std::function<void()> arrange;  // after the address, the right password and no proxy are set again
        bool trusted;                   // the server's authority is named in SSL_CERT_FILE
        std::string firstLine;          // how the line before the login's own begins; empty: none comes
        std::string reason;             // the line after the login's own; empty: none comes
        bool reasonRepeatsFirstLine;    // the reason ends with the whole first line
    };
    const Case cases[] = {
        {"wrong password", [this] { form->UserPassword->setText(QStringLiteral("wrong")); }, true, "",
         "Причина: сервер не принял имя или пароль (снова показана форма входа)", false},
        {"nothing listens on the port",
         [&] { form->ServerName->setText(QStringLiteral("https://127.0.0.1:%1").arg(closedPort)); }, true,
         "Сервер 127.0.0.1:" + std::to_string(closedPort) + " недоступен: соединение не установлено (",
         "Причина: сервер недоступен: ", true},
        {"certificate of an authority not trusted", [] {}, false,
         "Сертификат сервера 127.0.0.1 не заверен известным центром сертификации (SSL certificate problem: ",
         "Причина: сертификат сервера не принят: ", true},
        {"login page with an error status", [this] { server.FailPage("/login.php", 500, 0, 1); }, true,
         "HTTP/1.1 500 Internal Server Error", "Причина: форма входа не получена", false},
        {"login page without a login value",
         [this] { server.RedirectElsewhere("/login.php", 302, server.baseUrl() + "test/page", 0, 1); }, true,
         "", "Причина: форма входа не получена", false},
        {"login post with an error status", [this] { server.FailPage("/dorf1.php", 500, 0, 1); }, true,
         "HTTP/1.1 500 Internal Server Error", "Причина: ответ сервера на вход не получен", false},
        {"proxy port that is no port",
         [this] {
             form->ProxyUse->setChecked(true);
             form->ProxyAdress->setText(QStringLiteral("127.0.0.1"));
             form->ProxyPort->setText(QStringLiteral("abc"));
         },
         true, "Порт прокси должен быть целым числом от 1 до 65535: abc", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->ServerName->setText(address);
        {
            auto lock = server.lockState();
            form->UserPassword->setText(QString::fromStdString(server.account().password));
        }
        form->ProxyUse->setChecked(false);
        server.ClearFaults();
        form->eventLog().Clear();
        c.arrange();
        const ScopedEnvironment certFile("SSL_CERT_FILE", c.trusted ? certs.caFile().c_str() : nullptr);
        RunToEnd(bot->StartClick(), bot->link().pump);

        const std::vector<std::string> lines = LogLines();
        std::vector<std::string> expected;
        if (!c.firstLine.empty()) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].rfind(c.firstLine, 0), 0u) << lines[0];
            expected.push_back(lines[0]);
        }
        expected.push_back("Залогинится не получилось (((");
        if (!c.reason.empty()) {
            expected.push_back(c.reason + (c.reasonRepeatsFirstLine ? lines[0] : std::string()));
        }
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(bot->building().BuildTimer->isActive());
    }
}

}  // namespace
