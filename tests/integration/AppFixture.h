#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>

#include "TempDir.h"
#include "TestPump.h"
#include "app/Bot.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "shell/Form1.h"
#include "sim/AccountFile.h"
#include "sim/GeneratedAccount.h"
#include "sim/Server.h"
#include "util/Clock.h"
#include "util/Random.h"

// A clock whose pauses pass ten times faster than the wall clock, so the program's waits between
// requests cost the tests little; its date-times are the wall clock's. A test may also have every
// reading of it find `msPerReading` more gone, as if each step between two readings took that long,
// and move its date-times `aheadDays` ahead of the wall clock's.
class FastPauseClock : public velmo::util::SystemClock {
public:
    double now() const override { return velmo::util::SystemClock::now() + aheadDays; }
    double aheadDays = 0;
    int64_t monotonicMs() const override {
        skipped += msPerReading;
        return velmo::util::SystemClock::monotonicMs() * 10 + skipped;
    }
    int64_t msPerReading = 0;

private:
    mutable int64_t skipped = 0;
};

// The program's window and automation in a fresh working directory, its settings pointing at a
// local game server that serves one of the sample accounts.
class AppTest : public ::testing::Test {
protected:
    AppTest() = default;
    // A server of other options: over https, say.
    explicit AppTest(sim::ServerOptions options) : server(std::move(options)) {}

    void StartServer(const std::string& accountFile) {
        std::string error;
        ASSERT_TRUE(sim::LoadAccountFile(server, std::string(SIM_ACCOUNTS_DIR) + "/" + accountFile, error))
            << error;
        StartWindow();
    }

    // An account of `villages` villages made up by the local server (sim::AccountJson).
    void StartGeneratedServer(int villages) {
        std::string error;
        sim::AccountShape shape;
        shape.villages = villages;
        ASSERT_TRUE(sim::LoadAccountText(server, sim::AccountJson(shape), error)) << error;
        StartWindow();
    }

    void StartWindow() {
        ASSERT_TRUE(server.start());
        OpenWindow();
    }

    // The window and its automation in the working directory, as a start of the program makes them.
    void OpenWindow() {
        form = std::make_unique<velmo::shell::TForm1>(clock, random,
                                                      (dir.dir() / "config" / "secret.key").string());
        form->setErrorReporter([this](const QString&, const QString& message) { errors.push_back(message); });
        bot = std::make_unique<velmo::app::Bot>(*form);
        form->ServerName->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // The working directory has no settings file; that start-up line is not what tests look at.
        form->eventLog().Clear();
        auto lock = server.lockState();
        form->UserName->setText(QString::fromStdString(server.account().userName));
        form->UserPassword->setText(QString::fromStdString(server.account().password));
    }

    // Presses "Инициализация" and expects the whole account to be read.
    void Initialize() {
        RunToEnd(bot->StartClick(), bot->link().pump);
        ASSERT_FALSE(LogLines().empty());
        ASSERT_EQ(LogLines().front(), "Вся информация получена") << LogLines().back();
    }

    // The messages of the log lines, without their time stamps.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> messages;
        for (const std::string& line : form->eventLog().lines()) {
            const size_t at = line.find(" >>> ");
            messages.push_back(at == std::string::npos ? line : line.substr(at + 5));
        }
        return messages;
    }

    // The requests the server received for a path ("/dorf1.php"), in order.
    std::vector<sim::RecordedRequest> RequestsTo(const std::string& path) const {
        std::vector<sim::RecordedRequest> found;
        for (const sim::RecordedRequest& request : server.requests()) {
            if (request.path() == path) {
                found.push_back(request);
            }
        }
        return found;
    }

    TempDir dir;
    sim::GameServer server;
    FastPauseClock clock;
    velmo::util::Random random{11};
    std::unique_ptr<velmo::shell::TForm1> form;
    std::unique_ptr<velmo::app::Bot> bot;
    std::vector<QString> errors;
};
