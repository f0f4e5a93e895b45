#pragma once

// The program's window and automation against the local game server, for the benchmarks that
// time whole exchanges: the Initialization and the construction tick.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QString>
#include <QTimer>

#include "../tests/TestPump.h"
#include "BenchSupport.h"
#include "app/Bot.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "shell/Form1.h"
#include "sim/Server.h"
#include "util/Clock.h"
#include "util/Random.h"

// The wall clock's date-time, moved on by hand when a benchmark wants tasks to fall due. Its
// monotonic milliseconds move a second on at every reading, so a pause of the program is over as
// soon as it starts: its one step is a timer of no time, one turn of the loop. What the
// benchmarks time is then the program's own work and the server's, not the pauses it keeps
// between requests.
class BenchClock : public velmo::util::Clock {
public:
    double now() const override { return wall.now() + offsetDays; }
    int64_t monotonicMs() const override {
        skippedMs += kSkipMs;
        return wall.monotonicMs() + skippedMs;
    }
    void advanceDays(double days) { offsetDays += days; }

private:
    static constexpr int64_t kSkipMs = 1000;
    velmo::util::SystemClock wall;
    double offsetDays = 0;
    mutable int64_t skippedMs = 0;
};

class ServerWindow {
public:
    ServerWindow() = default;
    ~ServerWindow() {
        bot.reset();
        form.reset();
        server.stop();
    }
    ServerWindow(const ServerWindow&) = delete;
    ServerWindow& operator=(const ServerWindow&) = delete;

    // Puts the account on the server, starts it, and opens the window with its settings pointing
    // there. False with the reason.
    bool Start(const std::string& accountJson, std::string& error) {
        if (!LoadAccount(server, accountJson, error)) {
            return false;
        }
        if (!server.start()) {
            error = "the local game server did not start";
            return false;
        }
        form = std::make_unique<velmo::shell::TForm1>(clock, random,
                                                      (scratch.dir() / "config" / "secret.key").string());
        form->setErrorReporter([this](const QString&, const QString& message) { errors.push_back(message); });
        bot = std::make_unique<velmo::app::Bot>(*form);
        // Shown, as the user has it: a shown window lays out and repaints what a hidden one defers.
        form->show();
        form->ServerName->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        auto lock = server.lockState();
        form->UserName->setText(QString::fromStdString(server.account().userName));
        form->UserPassword->setText(QString::fromStdString(server.account().password));
        return true;
    }

    // "Инициализация" as the button runs it; true when the whole account was read. The timers it
    // switches on are switched off again: the benchmarks tick by hand.
    bool Initialize() {
        RunToEnd(bot->StartClick(), bot->link().pump);
        bot->building().ResTimer->stop();
        bot->building().BuildTimer->stop();
        bot->farming().FarmTimer->stop();
        const auto& lines = form->eventLog().lines();
        return !lines.empty() && lines.front().find("Вся информация получена") != std::string::npos;
    }

    std::string LastLogLine() const {
        const auto& lines = form->eventLog().lines();
        return lines.empty() ? std::string("(empty log)") : lines.back();
    }

    // In memory where the system has it: the fast clock makes the event log sync its file after
    // nearly every line instead of every few seconds, and those disk waits are not the program's.
    ScratchDir scratch{MemoryBackedTempFolder()};
    sim::GameServer server;
    BenchClock clock;
    velmo::util::Random random{11};
    std::unique_ptr<velmo::shell::TForm1> form;
    std::unique_ptr<velmo::app::Bot> bot;
    std::vector<QString> errors;
};

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
