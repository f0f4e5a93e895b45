#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "AppFixture.h"
#include "TestPump.h"
#include "app/Initialization.h"
#include "shell/StringGrid.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::session::kExchangeBusyLine;
using velmo::util::Cp1251ToUtf8;
using velmo::util::GameState;
using velmo::util::ReadWholeFile;
using velmo::util::Utf8ToCp1251;
using velmo::util::WriteFileAtomically;
using namespace velmo::shell;
using namespace velmo::features;
using velmo::app::BuildServerAddresses;

namespace {

// Counts the turns of the thread's event loop while it lives.
struct LoopTurns {
    LoopTurns() {
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [this] { ++turns; });
        probe.start();
    }
    QTimer probe;
    int turns = 0;
};

// Calls `seen` for each event of one type that reaches `target`.
class EventRecorder : public QObject {
public:
    EventRecorder(QObject* target, QEvent::Type type, std::function<void()> seen)
        : watched(type), onSeen(std::move(seen)) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == watched) {
            onSeen();
        }
        return false;
    }

private:
    QEvent::Type watched;
    std::function<void()> onSeen;
};

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(BuildServerAddresses, AddsTheSchemeOnlyToABareHostName) {
    struct Case {
        const char* name;
        const char* base;
    };
    const Case cases[] = {
        {"game.example", "http://game.example/"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"https://secure.example", "https://secure.example/"},
        {"http://plain.example/", "http://plain.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState state;
        BuildServerAddresses(state, c.name);
        EXPECT_EQ(state.baseUrl, c.base);
        EXPECT_EQ(state.dorf1Url, std::string(c.base) + "dorf1.php");
        EXPECT_EQ(state.buildUrl, std::string(c.base) + "build.php?id=");
        EXPECT_EQ(state.a2bUrl, std::string(c.base) + "a2b.php");
    }
}

TEST_F(AppTest, ReadsTheWholeAccountOfThreeVillages) {
    StartServer("demo.json");
    Initialize();

    const GameState& state = form->state();
    ASSERT_EQ(state.villageCount, 3);
    EXPECT_EQ(state.userInfo.name, "Велес");
    const std::vector<std::string> names = {"Велесово", "Новгородок", "Заречье"};
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        EXPECT_EQ(state.villages[v].name, names[v]);
        EXPECT_EQ(form->All_Village->tabText(v).toStdString(), names[v]);
        EXPECT_GT(state.villages[v].resources[0].capacity, 0);
        EXPECT_EQ(state.villages[v].towns[1].id, 1);
        EXPECT_EQ(state.villages[v].towns[40].id, 40);
    }
    EXPECT_EQ(form->All_Village->count(), 3);
    // Each village is switched to before its resource page is read, in table order.
    std::vector<std::string> switches;
    for (const sim::RecordedRequest& request : RequestsTo("/dorf1.php")) {
        if (request.target.find("newdid=") != std::string::npos) {
            switches.push_back(request.target);
        }
    }
    EXPECT_EQ(switches, (std::vector<std::string>{"/dorf1.php?newdid=101", "/dorf1.php?newdid=205",
                                                  "/dorf1.php?newdid=311"}));
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(bot->building().BuildTimer->isActive());
    EXPECT_TRUE(bot->building().ResTimer->isActive());
    EXPECT_TRUE(bot->farming().FarmTimer->isActive());
    EXPECT_EQ(bot->building().BuildTimer->interval(), 1000);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(form->VillagePage(v).button(VillageButton::StartBuild)->isEnabled());
        EXPECT_FALSE(form->VillagePage(v).button(VillageButton::StopBuild)->isEnabled());
    }
    EXPECT_TRUE(form->UserInfoLabel->text().startsWith(QStringLiteral("Велес\nРанг: 1234")));
    // The troop grid of the first village shows its units; row 11 is the hero.
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Army)->cellText(1, 1), "15");
    EXPECT_EQ(form->VillagePage(0).grid(VillageGrid::Army)->cellText(0, 11), "Герой (t11)");
}

TEST_F(AppTest, AsksForEveryPageInOrderWithItsReferrer) {
    StartServer("demo.json");
    Initialize();
    const GameState& state = form->state();
    const std::string base = state.baseUrl;

    // What the server saw from the first resource page after the login on.
    std::vector<std::pair<std::string, std::string>> seen;
    bool loggedIn = false;
    for (const sim::RecordedRequest& request : server.requests()) {
        loggedIn = loggedIn || request.path() == "/spieler.php";
        if (loggedIn || request.method == "GET") {
            seen.emplace_back(request.method + " " + request.target, request.header("Referer"));
        }
    }
    const auto profile = std::find_if(
        seen.begin(), seen.end(), [](const auto& r) { return r.first.rfind("GET /spieler.php", 0) == 0; });
    ASSERT_NE(profile, seen.end());
    seen.erase(seen.begin(), profile - 1);

    std::vector<std::pair<std::string, std::string>> expected = {
        {"GET /dorf1.php", base + "login.php"},
        {"GET /" + state.profileUrl.substr(base.size()), base + "dorf1.php"},
    };
    for (int v = 0; v < 3; ++v) {
        expected.emplace_back("GET /dorf1.php" + state.villages[v].selectSuffix, base + "dorf1.php");
        expected.emplace_back("GET /dorf1.php", base + "login.php");
        expected.emplace_back("GET /dorf2.php", base + "dorf1.php");
        if (state.villages[v].towns[40].gid == 0) {
            // An empty slot 40 has its building page read for its cost.
            expected.emplace_back("GET /build.php?id=40", base + "dorf2.php");
        }
        expected.emplace_back("GET /build.php?gid=0", base + "dorf1.php");
        expected.emplace_back("GET /a2b.php", base + "dorf2.php");
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(AppTest, AVillageOfItsOwnIsNeverSwitchedTo) {
    StartServer("single.json");
    Initialize();
    EXPECT_EQ(form->state().villageCount, 1);
    EXPECT_EQ(form->All_Village->tabText(0).toStdString(), "Одинокая");
    for (const sim::RecordedRequest& request : server.requests()) {
        EXPECT_EQ(request.target.find("newdid="), std::string::npos) << request.target;
    }
}

TEST_F(AppTest, ARefusedLoginEndsTheSequenceAndCanBeRetried) {
    StartServer("demo.json");
    form->UserPassword->setText(QStringLiteral("wrong"));
    RunToEnd(bot->StartClick(), bot->link().pump);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Залогинится не получилось (((",
                              "Причина: сервер не принял имя или пароль (снова показана форма входа)"}));
    EXPECT_FALSE(bot->building().BuildTimer->isActive());

    form->UserPassword->setText(QString::fromStdString(server.account().password));
    Initialize();
}

// What the user has just typed into the settings page is what the sign-in sends: no save, no
// read-back from the fields.
TEST_F(AppTest, TheSignInSendsWhatWasJustTypedIntoTheSettingsPage) {
    StartServer("demo.json");
    form->settingsModel().set(&velmo::features::Settings::userPassword, "wrong");
    ASSERT_EQ(form->UserPassword->text(), QStringLiteral("wrong"));
    std::string password;
    {
        auto lock = server.lockState();
        password = server.account().password;
    }
    form->UserPassword->selectAll();
    QTest::keyClick(form->UserPassword, Qt::Key_Backspace);
    QTest::keyClicks(form->UserPassword, QString::fromStdString(password));
    EXPECT_EQ(form->settingsModel().settings().userPassword, password);
    Initialize();
    EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
}

TEST_F(AppTest, AnEndlessPageEndsAtTheCapAndLeavesTheProgramToTheNextCommand) {
    StartServer("demo.json");
    bot->transport().SetPageSizeCap(1024 * 1024);
    server.StreamEndlessly("/login.php", 0, 1);
    RunToEnd(bot->StartClick(), bot->link().pump);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"Страница длиннее 1048576 байт, приём прерван",
                                                    "Залогинится не получилось (((",
                                                    "Причина: форма входа не получена"}));
    form->eventLog().Clear();
    Initialize();
}

TEST_F(AppTest, AFailedCentrePageOfTheSecondVillageStopsWithTheFirstRead) {
    StartServer("demo.json");
    server.FailPage("/dorf2.php", 500, 1);
    RunToEnd(bot->StartClick(), bot->link().pump);
    const std::vector<std::string> expected = {
        "Логин успешен",
        "Получение списка ферм...",
        "Получение списка зданий центра деревни...",
        "Проверка возможности создания новых зданий...",
        "Получение инфы об армии",
        "Получение списка ферм...",
        "Получение списка зданий центра деревни...",
        "HTTP/1.1 500 Internal Server Error",
        "Ошибка загрузки dorf2.php",
    };
    EXPECT_EQ(LogLines(), expected);
    EXPECT_FALSE(bot->building().BuildTimer->isActive());
    EXPECT_FALSE(bot->building().ResTimer->isActive());
    EXPECT_EQ(form->state().villages[0].towns[19].id, 19);  // the first village's centre was read
    EXPECT_EQ(form->state().villages[1].towns[19].id, 0);
    EXPECT_EQ(form->All_Village->count(), 3);
}

TEST_F(AppTest, AnInitializationThatEndsEarlyStillFillsThePagesFromTheOptionsAndSavesEdits) {
    StartServer("demo.json");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("Велесово>1;\r\nВелесово>1/1/1/1\r\n"
                                                                  "Заречье>3;\r\nЗаречье>3/3/3/3\r\n")));
    server.FailPage("/dorf2.php", 500, 1);
    RunToEnd(bot->StartClick(), bot->link().pump);
    ASSERT_EQ(LogLines().back(), "Ошибка загрузки dorf2.php");
    EXPECT_EQ(form->VillagePage(0).edit(VillageEdit::Queue)->text(), QStringLiteral("1;"));
    EXPECT_EQ(form->VillagePage(2).edit(VillageEdit::Queue)->text(), QStringLiteral("3;"));
    EXPECT_EQ(form->VillagePage(2).edit(VillageEdit::Proportion)->text(), QStringLiteral("3/3/3/3"));

    // What the user types now is saved, for the villages read and for those not read alike.
    form->VillagePage(0).edit(VillageEdit::Queue)->setText(QStringLiteral("1;2;"));
    form->VillagePage(2).edit(VillageEdit::Queue)->setText(QStringLiteral("auto;"));
    ASSERT_TRUE(form->SaveControlClick());
    const std::string stored = Cp1251ToUtf8(ReadWholeFile(kOptionFileName).value_or(""));
    EXPECT_EQ(stored.find("Велесово>1;2;\r\nВелесово>1/1/1/1\r\n"), 0u) << stored;
    EXPECT_NE(stored.find("Заречье>auto;\r\nЗаречье>3/3/3/3\r\n"), std::string::npos) << stored;
}

// Every village gets its stored options, a village of its own included (its page has no village
// list to name it before its own page is read); a village with no stored lines starts from the
// defaults, not from another village's options; lines of villages not in the account stay.
class StoredOptionsTest : public AppTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoredOptionsTest, EveryVillageGetsItsStoredOptionsWhateverTheirNumber) {
    {
        const int count = GetParam();
        StartGeneratedServer(count);
        std::vector<std::string> names;
        {
            auto lock = server.lockState();
            for (const sim::GameVillage& v : server.game().allVillages()) {
                names.push_back(v.name);
            }
        }
        ASSERT_EQ(static_cast<int>(names.size()), count);
        // The last village of three or more has no stored lines.
        const int unstored = count >= 3 ? count - 1 : -1;
        std::string stored;
        for (int v = 0; v < count; ++v) {
            if (v != unstored) {
                stored += names[v] + ">" + std::to_string(v + 5) + ";7;\r\n" + names[v] + ">1/2/3/" +
                          std::to_string(v + 4) + "\r\n";
            }
        }
        stored += "Чужая>9;\r\nЧужая>9/9/9/9\r\n";
        ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251(stored)));

        Initialize();
        const VillageRegistries& r = form->registries();
        ASSERT_EQ(r.villages(), count);
        for (int v = 0; v < count; ++v) {
            SCOPED_TRACE(names[v]);
            if (v == unstored) {
                EXPECT_EQ(form->VillagePage(v).edit(VillageEdit::Queue)->text(), QString());
                EXPECT_EQ(form->VillagePage(v).edit(VillageEdit::Proportion)->text(),
                          QStringLiteral("90/100/70/50"));
            } else {
                EXPECT_EQ(form->VillagePage(v).edit(VillageEdit::Queue)->text().toStdString(),
                          std::to_string(v + 5) + ";7;");
                EXPECT_EQ(form->VillagePage(v).edit(VillageEdit::Proportion)->text().toStdString(),
                          "1/2/3/" + std::to_string(v + 4));
            }
        }
        // Nothing changed: saving gives the file back as it was, the unknown village's lines included.
        ASSERT_TRUE(form->SaveControlClick());
        std::string saved = Cp1251ToUtf8(ReadWholeFile(kOptionFileName).value_or(""));
        for (int v = 0; v < count; ++v) {
            if (v != unstored) {
                EXPECT_NE(saved.find(names[v] + ">" + std::to_string(v + 5) + ";7;\r\n"), std::string::npos)
                    << saved;
            }
        }
        EXPECT_NE(saved.find("Чужая>9;\r\nЧужая>9/9/9/9\r\n"), std::string::npos) << saved;

        // What the user types afterwards is saved.
        QLineEdit* queue = form->VillagePage(count - 1).edit(VillageEdit::Queue);
        queue->clear();
        QTest::keyClicks(queue, QStringLiteral("3;auto;"));
        ASSERT_TRUE(form->SaveControlClick());
        saved = Cp1251ToUtf8(ReadWholeFile(kOptionFileName).value_or(""));
        EXPECT_NE(saved.find(names[count - 1] + ">3;auto;\r\n"), std::string::npos) << saved;
    }
}

INSTANTIATE_TEST_SUITE_P(Villages, StoredOptionsTest, ::testing::Values(1, 2, 3, 40));

// A village whose options were never looked up (its name not read yet) keeps its stored lines at
// a save: the empty edits of its page are not its options.
TEST_F(AppTest, AVillageNeverNamedKeepsItsStoredLines) {
    StartServer("single.json");
    const std::string stored = Utf8ToCp1251("Одинокая>5;7;\r\nОдинокая>1/2/3/4\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    // The village's own page fails (the login posts to dorf1.php and the sign-in fetches it
    // before): its name is never read.
    server.FailPage("/dorf1.php", 500, 2, 1);
    RunToEnd(bot->StartClick(), bot->link().pump);
    ASSERT_EQ(LogLines().back(), "Ошибка загрузки dorf1.php");
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(ReadWholeFile(kOptionFileName).value_or(""), stored);
}

TEST_F(AppTest, ASessionEndingBeforeTheSecondCentrePageStopsWithTheLoadErrorNotAMisreading) {
    StartServer("demo.json");
    // The centre pages come slowly; the session ends while the second village's is on its way.
    server.SetSlowAnswer("/dorf2.php", 100);
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (RequestsTo("/dorf2.php").size() == 2) {
            poll.stop();
            server.EndSession();
        }
    });
    poll.start();
    RunToEnd(bot->StartClick(), bot->link().pump);

    EXPECT_TRUE(errors.empty());
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), "Ошибка загрузки dorf2.php");
    EXPECT_EQ(form->state().villages[1].towns[19].id, 0);
    EXPECT_FALSE(bot->building().BuildTimer->isActive());
}

// A close in the middle of an exchange ends it with one line that says so, and nothing after it
// blames the server or the connection, in the pane or in the log file.
TEST_F(AppTest, AnExchangeEndedByTheCloseSaysSoAndBlamesNoServer) {
    StartServer("demo.json");
    server.SetSlowAnswer("/dorf2.php", 3000);
    form->show();
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!RequestsTo("/dorf2.php").empty()) {
            poll.stop();
            form->close();
        }
    });
    poll.start();
    RunToEnd(bot->StartClick(), bot->link().pump);

    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), "Прервано: программа закрывается");
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator("log")) {
        files.push_back(entry.path());
    }
    ASSERT_EQ(files.size(), 1u);
    const std::string text = Cp1251ToUtf8(ReadWholeFile(files[0].string()).value_or(""));
    EXPECT_TRUE(text.ends_with(" >>> Прервано: программа закрывается\r\n")) << text;
    EXPECT_EQ(text.find("Ошибка загрузки"), std::string::npos) << text;
    EXPECT_EQ(text.find("aborted"), std::string::npos) << text;
}

TEST_F(AppTest, AProfileWithoutVillagesStopsBeforeAnyPageIsMade) {
    StartServer("demo.json");
    server.FailPage("/spieler.php", 404);
    RunToEnd(bot->StartClick(), bot->link().pump);
    const std::vector<std::string> lines = LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "Не удалось узнать число деревень из профиля игрока (0), инициализация остановлена");
    EXPECT_EQ(form->state().villageCount, 0);
    // Village 0's page, the window's own, is the only one.
    EXPECT_EQ(form->registries().villages(), 1);
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_FALSE(bot->building().BuildTimer->isActive());
}

// The Initialization makes no village page: a tab's page is made when the user shows it, also
// while the Initialization runs, and what the user types there stays.
TEST_F(AppTest, APageShownDuringTheInitializationIsMadeThenAndKeepsWhatIsTyped) {
    StartServer("demo.json");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("Заречье>3;\r\n")));
    std::vector<int> made;
    QObject::connect(form.get(), &TForm1::villagePageMade, form.get(), [&](int v) { made.push_back(v); });
    bool typed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, form.get(), [&] {
        if (typed || form->All_Village->count() < 3) {
            return;
        }
        typed = true;
        form->All_Village->setCurrentIndex(1);
        QLineEdit* queue = form->registries().edit(1, VillageEdit::Queue);
        queue->setFocus();
        queue->selectAll();
        QTest::keyClicks(queue, QStringLiteral("2;"));
    });
    watcher.start(0);
    Initialize();
    ASSERT_TRUE(typed);
    EXPECT_EQ(made, std::vector<int>{1});
    EXPECT_FALSE(form->registries().has(2));
    EXPECT_EQ(form->account().editText(1, VillageEdit::Queue), "2;");
    EXPECT_EQ(form->account().editText(2, VillageEdit::Queue), "3;");
    EXPECT_EQ(form->VillagePage(1).edit(VillageEdit::Queue)->text(), QStringLiteral("2;"));
    EXPECT_EQ(form->VillagePage(2).edit(VillageEdit::Queue)->text(), QStringLiteral("3;"));
}

TEST_F(AppTest, ASecondInitializationLeavesOnePagePerVillage) {
    StartServer("demo.json");
    Initialize();
    Initialize();
    EXPECT_EQ(form->All_Village->count(), 3);
    EXPECT_EQ(form->registries().villages(), 3);
    for (int v = 0; v < 3; ++v) {
        EXPECT_EQ(form->All_Village->widget(v), form->VillagePage(v).sheet);
    }
}

// The pages of the first Initialization are destroyed by the second a few at a time, with the
// window answering between them. The batches are timed in real time: here each page takes longer
// to destroy than a batch may last.
TEST_F(AppTest, ASecondInitializationDestroysTheOldPagesBetweenTurnsOfTheLoop) {
    StartServer("demo.json");
    Initialize();
    std::vector<QPointer<QWidget>> oldPages;
    for (int v = 1; v < form->registries().villages(); ++v) {
        oldPages.emplace_back(form->VillagePage(v).sheet);
    }
    ASSERT_EQ(oldPages.size(), 2u);
    const LoopTurns loop;
    std::vector<int> turnsAtDestruction;
    for (const QPointer<QWidget>& page : oldPages) {
        QObject::connect(page.data(), &QObject::destroyed, [&] {
            turnsAtDestruction.push_back(loop.turns);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        });
    }
    Initialize();
    ASSERT_EQ(turnsAtDestruction.size(), 2u);
    EXPECT_LT(turnsAtDestruction[0], turnsAtDestruction[1]);
    for (const QPointer<QWidget>& page : oldPages) {
        EXPECT_TRUE(page.isNull());
    }
    EXPECT_EQ(form->All_Village->count(), 3);
}

// Adding a tab takes microseconds: the tabs go in together, one layout and paint of the window for
// them all, however fast the program's clock runs (a benchmark's runs its pauses out at once).
TEST_F(AppTest, CheapTabsAreAddedInOneTurnOfTheLoopWhateverTheProgramsClock) {
    StartGeneratedServer(12);
    clock.msPerReading = 25;
    auto* stack = form->All_Village->findChild<QStackedWidget*>();
    ASSERT_NE(stack, nullptr);
    const LoopTurns loop;
    std::vector<int> turnsAtTab;
    EventRecorder added(stack, QEvent::ChildAdded, [&] { turnsAtTab.push_back(loop.turns); });
    Initialize();
    ASSERT_EQ(form->All_Village->count(), 12);
    ASSERT_EQ(turnsAtTab.size(), 11u);
    EXPECT_EQ(turnsAtTab.front(), turnsAtTab.back());
}

TEST_F(AppTest, StartIsRefusedWhileAnotherExchangeRuns) {
    StartServer("demo.json");
    ASSERT_TRUE(bot->guard().tryAcquire());
    RunToEnd(bot->StartClick(), bot->link().pump);
    bot->guard().release();
    EXPECT_EQ(LogLines(), std::vector<std::string>{std::string(kExchangeBusyLine)});
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AppTest, ProfileRefreshLogsInAgainWhenTheSessionHasEnded) {
    StartServer("demo.json");
    Initialize();
    form->ShowProfile("");
    server.EndSession();
    RunToEnd(bot->Button3Click(), bot->link().pump);
    const std::vector<std::string> lines = LogLines();
    EXPECT_TRUE(Contains(lines, "Требуется опять залогиниться, пробуем..."));
    EXPECT_FALSE(Contains(lines, "Ошибка логина"));
    EXPECT_TRUE(form->UserInfoLabel->text().startsWith(QStringLiteral("Велес\n")));
}

TEST_F(AppTest, NoPasswordReachesTheLog) {
    StartServer("demo.json");
    Initialize();
    server.EndSession();
    RunToEnd(bot->Button3Click(), bot->link().pump);
    form->UserPassword->setText(QStringLiteral("wrong"));
    server.EndSession();
    RunToEnd(bot->Button3Click(), bot->link().pump);
    const std::string password = server.account().password;
    for (const std::string& line : form->eventLog().lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
}

}  // namespace
