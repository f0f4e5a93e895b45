#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Сертификат сервера 127.0.0.1 не заверен известным центром сертификации "
                              "(SSL certificate problem: unable to get local issuer certificate)",
                              "Залогинится не получилось ((("}));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(bot->building().BuildTimer->isActive());
}

}  // namespace
