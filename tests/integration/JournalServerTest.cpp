// The journal of the real program against the local game server: what the automation does shows
// up in journal.sqlite, and nothing secret the login used or got ever does.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AppFixture.h"
#include "FileTestSupport.h"
#include "TestPump.h"
#include "features/AccountModel.h"
#include "features/Journal.h"
#include "util/JournalEvent.h"

using velmo::features::kJournalFileName;
using velmo::features::VillageEdit;
using velmo::util::JournalEvent;
using velmo::util::JournalKind;

namespace {

// The name=value pairs of a text such as a Cookie header or a form body.
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& text, char separator) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t at = 0; at < text.size();) {
        // find gives npos when no separator is left; min turns that into the text's length, so the
        // last piece is still taken and the loop then ends.
        const size_t end = std::min(text.find(separator, at), text.size());
        std::string pair = text.substr(at, end - at);
        // A Cookie header has a space after each semicolon: in "a=1; b=2" the second piece is "
        // b=2" and becomes "b=2". A piece of spaces alone is erased whole, because the search then
        // gives npos.
        pair.erase(0, pair.find_first_not_of(' '));
        const size_t equals = pair.find('=');
        // Only the first equals sign splits, so a value may hold more of them. A piece without one
        // is dropped.
        if (equals != std::string::npos) {
            pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
        at = end + 1;
    }
    return pairs;
}

// Reads events back through the running program's own journal. Each call walks the journal anew,
// so the counts in a test are totals so far, not what was added since the last check.
class JournalServerTest : public AppTest {
protected:
    std::vector<JournalEvent> Events() {
        std::vector<JournalEvent> events;
        EXPECT_TRUE(bot->journal().ForEachEvent(0, 1e9, [&](const JournalEvent& e) {
            events.push_back(e);
            return true;
        }));
        return events;
    }
    std::vector<JournalEvent> EventsOf(JournalKind kind) {
        std::vector<JournalEvent> found;
        for (const JournalEvent& e : Events()) {
            if (e.kind == kind) {
                found.push_back(e);
            }
        }
        return found;
    }
};

TEST_F(JournalServerTest, ABuildAndAFarmSendAreInTheJournal) {
    StartServer("demo.json");
    Initialize();
    ASSERT_EQ(EventsOf(JournalKind::Login).size(), 1u);
    // Every village read at the Initialization left its resource sample.
    const auto samples = bot->journal().StockSamples({0, "Велесово"}, 0, 1e9);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_GT(samples[0].stock[0], 0);
    EXPECT_GT(samples[0].capacity[0], samples[0].stock[0]);

    bot->building().StopTimers();
    form->account().setEditText(0, VillageEdit::Queue, "3;");
    bot->building().StartBuildClick(0);
    // A task is due strictly after the moment it started.
    clock.aheadDays += 1.0 / 86400;
    // The clock now stands one second ahead, as a day has 86400 of them, so the handler finds the
    // task due.
    RunToEnd(bot->building().BuildTimerTimer(), bot->link().pump);
    const std::vector<JournalEvent> started = EventsOf(JournalKind::ConstructionStarted);
    // On failure the last log line is shown as a hint. back() on an empty list is undefined, hence
    // the check before it.
    ASSERT_EQ(started.size(), 1u) << (LogLines().empty() ? "" : LogLines().back());
    EXPECT_EQ(started[0].village, 0);
    EXPECT_EQ(started[0].villageName, "Велесово");
    EXPECT_EQ(started[0].slot, 3);
    EXPECT_FALSE(started[0].subject.empty());
    EXPECT_GT(started[0].level, 0);
    EXPECT_GT(started[0].cost[0], 0);
    // The re-read before the attempt sampled the village again.
    EXPECT_EQ(bot->journal().StockSamples({0, "Велесово"}, 0, 1e9).size(), 2u);

    bot->building().StopBuildClick(0);
    const std::vector<JournalEvent> stopped = EventsOf(JournalKind::BuildStopped);
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].detail, "остановлено пользователем");

    RunToEnd(bot->farming().SendTroops(0, 16, -4, "t1=2&c=4&"), bot->link().pump);
    // Both forms of the send were posted.
    int posts = 0;
    // The page may be fetched as well as posted, so only posts are counted; a true comparison adds
    // 1. The two posts must still give a single FarmSent event.
    for (const sim::RecordedRequest& request : RequestsTo("/a2b.php")) {
        posts += request.method == "POST";
    }
    ASSERT_EQ(posts, 2);
    const std::vector<JournalEvent> sent = EventsOf(JournalKind::FarmSent);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].villageName, "Велесово");
    EXPECT_EQ(sent[0].subject, "16|-4");
    EXPECT_EQ(sent[0].detail, "t1=2&c=4&");
    EXPECT_EQ(bot->journal().FarmSendsPerDay(0, 1e9, {0, "Велесово"}).at(0).count, 1);
}

TEST_F(JournalServerTest, ARefusedPageAndAReloginAreJournaled) {
    StartServer("demo.json");
    Initialize();
    bot->building().StopTimers();
    server.EndSession();
    RunToEnd(bot->building().RefreshClick(1), bot->link().pump);
    EXPECT_EQ(EventsOf(JournalKind::Relogin).size(), 1u);

    server.FailPage("/dorf2.php", 500, 0, 1);
    RunToEnd(bot->building().RefreshClick(1), bot->link().pump);
    // Counted over the whole test, so a single event also shows that the re-login above was not
    // journaled as a failure.
    const std::vector<JournalEvent> failures = EventsOf(JournalKind::Failure);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].subject, "страница не получена");
    EXPECT_EQ(failures[0].detail.rfind("/dorf2.php: ", 0), 0u) << failures[0].detail;
}

TEST_F(JournalServerTest, NoSecretOfTheLoginEverGoesIntoTheFile) {
    StartServer("demo.json");
    Initialize();
    bot->building().StopTimers();
    // A re-login too, and a failed one with a wrong password.
    server.EndSession();
    RunToEnd(bot->building().RefreshClick(1), bot->link().pump);
    const std::string password = form->UserPassword->text().toStdString();
    form->UserPassword->setText(QStringLiteral("неверный-пароль-42"));
    server.EndSession();
    RunToEnd(bot->building().RefreshClick(1), bot->link().pump);
    // Without this the wrong password might never have been tried, and its absence from the file
    // would prove nothing. It asks the live journal, so it stands before the form is closed.
    ASSERT_FALSE(EventsOf(JournalKind::LoginFailed).empty());
    form->close();

    std::vector<std::string> secrets = {password, "неверный-пароль-42"};
    for (const sim::RecordedRequest& request : server.requests()) {
        // Every cookie value the program sent back.
        for (const auto& [name, value] : Pairs(request.header("Cookie"), ';')) {
            // Very short values could turn up among the file's bytes by chance and fail the test
            // for no reason.
            if (value.size() >= 4) {
                secrets.push_back(value);
            }
        }
        // The login posts' form token (the "login" value) and the form's own random field names.
        if (request.method == "POST" && request.path() == "/dorf1.php") {
            for (const auto& [name, value] : Pairs(request.body, '&')) {
                if (name == "login") {
                    secrets.push_back(value);
                } else if (name.size() >= 6) {
                    secrets.push_back(name);
                }
            }
        }
    }
    // Two secrets are in the list from the start, so this asks for at least two more taken from
    // the requests.
    ASSERT_GT(secrets.size(), 3u) << "no cookie or login field was seen";
    std::string bytes;
    // SQLite in write-ahead mode can keep recent changes in the -wal file, so the main file alone
    // might not show all that was written.
    for (const char* part : {"", "-wal", "-shm"}) {
        bytes += Bytes(std::string(kJournalFileName) + part);
    }
    // With missing or nearly empty files the searches below would succeed without testing
    // anything.
    ASSERT_GT(bytes.size(), 4096u);
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(bytes.find(secret), std::string::npos);
    }
}

}  // namespace
