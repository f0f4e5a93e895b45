#pragma once

// The troop handlers on the real window against the local game server: a sample account read by
// the Initialization, the game's clock standing still, and the program's clock moved by hand and
// by every 100 ms step of the program's waits.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ClockPump.h"
#include "RecordingBuildControl.h"
#include "RunTask.h"
#include "TempDir.h"
#include "TestPump.h"
#include "app/Initialization.h"
#include "app/WindowView.h"
#include "app/Wiring.h"
#include "features/FarmAutomation.h"
#include "session/ServerLink.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "sim/AccountFile.h"
#include "sim/Server.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Random.h"

class FarmServerTest : public ::testing::Test {
protected:
    // Serves the sample account and reads it into the window as "Инициализация" does.
    void StartAccount(const std::string& accountFile) {
        std::string error;
        ASSERT_TRUE(sim::LoadAccountFile(server, std::string(SIM_ACCOUNTS_DIR) + "/" + accountFile, error))
            << error;
        server.game().clock().Freeze();
        ASSERT_TRUE(server.start());
        login.userName = server.account().userName;
        login.password = server.account().password;

        form = std::make_unique<velmo::shell::TForm1>(clock, random,
                                                      (dir.dir() / "config" / "secret.key").string());
        form->setErrorReporter([this](const QString&, const QString& message) { errors.push_back(message); });
        form->ServerName->setText(QStringLiteral("127.0.0.1:%1").arg(server.port()));
        transport = std::make_unique<velmo::session::Transport>(form->eventLog(), pump);
        link = std::make_unique<velmo::session::ServerLink>(
            velmo::session::ServerLink{*transport, guard, pump, [this] { return login; }});
        view = std::make_unique<velmo::app::WindowView>(*form);
        farm = std::make_unique<velmo::features::FarmAutomation>(form->context(), *link, *view, build);
        velmo::app::WireFarmCommands(*form, *farm);
        {
            velmo::session::ExchangeHold hold(guard);
            ASSERT_TRUE(RunToEnd(
                velmo::app::RunInitialization(form->context(), *link, *view, nullptr, farm.get()), pump))
                << LogMessages().back();
        }
        // The farm timer only ever ticks when the test says so.
        farm->StopTimer();
        form->show();
        form->eventLog().Clear();
        server.clearRequests();
    }

    // Clicks village 0's button and runs the loop until the command it started has ended: a server
    // command returns at its first wait and holds the exchange guard to its end.
    void Click(velmo::features::VillageButton slot) {
        QTest::mouseClick(form->VillagePage(0).button(slot), Qt::LeftButton);
        ASSERT_TRUE(RunUntil([this] { return !guard.held(); }, pump));
    }

    // The messages of the log lines, without their time stamps.
    std::vector<std::string> LogMessages() const {
        std::vector<std::string> messages;
        for (const std::string& line : form->eventLog().lines()) {
            const size_t at = line.find(" >>> ");
            messages.push_back(at == std::string::npos ? line : line.substr(at + 5));
        }
        return messages;
    }

    // Method, path and query of every request the server received since the last clear.
    std::vector<std::string> Requests() const {
        std::vector<std::string> lines;
        for (const sim::RecordedRequest& r : server.requests()) {
            lines.push_back(r.method + " " + r.target);
        }
        return lines;
    }

    std::vector<sim::RecordedRequest> PostsToA2b() const {
        std::vector<sim::RecordedRequest> posts;
        for (const sim::RecordedRequest& r : server.requests()) {
            if (r.method == "POST" && r.path() == "/a2b.php") {
                posts.push_back(r);
            }
        }
        return posts;
    }

    std::array<int, sim::kUnitKinds> TroopsAtHome(int villageId) {
        auto lock = server.lockState();
        server.game().Update();
        return server.game().FindVillage(villageId)->troops;
    }

    std::vector<sim::Movement> Movements() {
        auto lock = server.lockState();
        server.game().Update();
        return server.game().movements();
    }

    std::vector<std::string> FormProblems() {
        auto lock = server.lockState();
        return server.game().formProblems;
    }

    // Both clocks on: the program's and the game's.
    void AdvanceBoth(double seconds) {
        clock.advanceSeconds(seconds);
        auto lock = server.lockState();
        server.game().AdvanceClock(seconds);
    }

    velmo::shell::StringGrid* Army(int v) const {
        return form->VillagePage(v).grid(velmo::features::VillageGrid::Army);
    }
    velmo::shell::StringGrid* Tasks(int v) const {
        return form->VillagePage(v).grid(velmo::features::VillageGrid::FarmTasks);
    }

    std::vector<std::string> Row(const velmo::shell::StringGrid* grid, int row) const {
        std::vector<std::string> cells;
        for (int col = 0; col < grid->colCount(); ++col) {
            cells.push_back(grid->cellText(col, row));
        }
        return cells;
    }

    TempDir dir;
    sim::GameServer server;
    velmo::util::ManualClock clock{velmo::util::EncodeDateTime(2009, 3, 5, 12, 0, 0)};
    velmo::util::Random random{5};
    ClockPump pump{clock};
    velmo::session::ExchangeGuard guard;
    velmo::session::LoginSettings login;
    std::unique_ptr<velmo::shell::TForm1> form;
    std::unique_ptr<velmo::session::Transport> transport;
    std::unique_ptr<velmo::session::ServerLink> link;
    std::unique_ptr<velmo::app::WindowView> view;
    RecordingBuildControl build;
    std::unique_ptr<velmo::features::FarmAutomation> farm;
    std::vector<bool>& buildRunning = build.running;
    std::vector<std::string>& buildCalls = build.calls;
    std::vector<QString> errors;
};
