// The journal over a real SQLite file in a fresh folder: what goes in comes back, a flush is one
// transaction, old files are brought up to date, damaged ones are set aside, old rows leave, and
// a writer killed in the middle of its batches leaves every committed batch whole.

#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include "FileTestSupport.h"
#include "TempDir.h"
#include "features/Journal.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/EventLog.h"

using velmo::features::AwaySummaryLine;
using velmo::features::DayCount;
using velmo::features::Journal;
using velmo::features::JournalMigrations;
using velmo::features::kJournalFileName;
using velmo::features::StockPoint;
using velmo::features::VillageRef;
using velmo::util::EventLog;
using velmo::util::JournalEvent;
using velmo::util::JournalKind;
using velmo::util::ManualClock;
using velmo::util::ResourceSample;

namespace {

constexpr double kStart = 46000.25;  // 6 December 2025, 6:00
// Times are counted in days: an hour is 1/24, and the whole part of a time is the number of its
// day.
constexpr double kHour = 1.0 / 24;

// Fields not given here keep the defaults of JournalEvent; tests that need a subject, slot or cost
// set it on the returned copy.
JournalEvent Event(JournalKind kind, double time, int village = 0, std::string name = "Велесово") {
    JournalEvent event;
    event.kind = kind;
    event.time = time;
    event.village = village;
    event.villageName = std::move(name);
    return event;
}

ResourceSample SampleAt(double time, int village, int stock) {
    ResourceSample sample;
    sample.time = time;
    sample.village = village;
    sample.villageName = "Велесово";
    // Four different values, so that swapped columns show: a stock of 700 gives 700, 701, 702 and
    // 703.
    sample.stock = {stock, stock + 1, stock + 2, stock + 3};
    sample.capacity = {8000, 8000, 8000, 6400};
    sample.perHour = {30, 40, 50, 60};
    return sample;
}

std::vector<JournalEvent> AllEvents(Journal& journal) {
    std::vector<JournalEvent> events;
    // The range from 0 to 1e9 covers every time used in these tests. Several of them call this
    // right after Record without a flush, so it also shows that reading takes in the events still
    // waiting in memory.
    EXPECT_TRUE(journal.ForEachEvent(0, 1e9, [&](const JournalEvent& e) {
        events.push_back(e);
        return true;
    }));
    return events;
}

// Runs the event loop until the journal has handled its check's verdict; false if that takes longer
// than any check of a test's file could.
bool CheckEnds(Journal& journal) {
    QDeadlineTimer deadline(60000);
    while (journal.checking() && !deadline.hasExpired()) {
        // The verdict arrives as an event on this thread; without a turn of the loop checking()
        // would stay true until the deadline.
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    // Asks the journal and not the timer, so a verdict handled in the last turn still counts.
    return !journal.checking();
}

// A second connection to the file, as another program would see it.
class Peek {
public:
    // Qt keeps connections by name, and adding a name again replaces the earlier connection. The
    // running number lets several of these objects exist without disturbing one another or the
    // journal's own connection.
    explicit Peek(const std::string& path) : name(QStringLiteral("peek-%1").arg(++count)) {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        base.setDatabaseName(QString::fromStdString(path));
        EXPECT_TRUE(base.open());
    }
    ~Peek() {
        // The handle lives until the end of this statement. Qt wants no handle or query left in
        // use when a connection is removed, so closing and removing are two steps in this order.
        // The false keeps Qt from opening the connection just to close it.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QVariant Value(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        if (!query.exec(sql) || !query.next()) {
            // An empty value stands both for a statement that failed and for one that gave no row.
            return {};
        }
        return query.value(0);
    }
    bool Exec(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        return query.exec(sql);
    }

private:
    static inline int count = 0;
    QString name;
};

class JournalTest : public ::testing::Test {
protected:
    // The caller owns the journal, so leaving a block closes the file. If the open fails, the last
    // log line is printed, as it tells the reason.
    std::unique_ptr<Journal> OpenJournal() {
        auto journal = std::make_unique<Journal>(log, clock);
        EXPECT_TRUE(journal->Open()) << (log.lines().empty() ? "" : log.lines().back());
        return journal;
    }
    // A journal file of `count` samples of 50 villages and one event, closed.
    void WriteJournal(int count) {
        auto journal = OpenJournal();
        for (int i = 0; i < count; ++i) {
            // The villages share one name and differ in their place, so each of the 50 gets count
            // / 50 samples: 40 of 2000, or 400 of 20000. Later tests count on these numbers.
            journal->Sample(SampleAt(kStart + i * 0.001, i % 50, i));
        }
        journal->Record(Event(JournalKind::Relogin, kStart));
        // A failed assertion returns from this helper alone, not from the test that called it.
        ASSERT_TRUE(journal->Flush());
    }
    // Looks for a part of a line, so the tests don't depend on the rest of the wording.
    bool Logged(std::string_view part) const {
        for (const std::string& line : log.lines()) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempDir dir;
    ManualClock clock{kStart};
    // Takes the clock, so it must follow it here. The journals made inside a test hold on to both
    // and are gone before the fixture's members.
    EventLog log{clock};
};

TEST_F(JournalTest, EventsAndSamplesComeBackAsWritten) {
    {
        auto journal = OpenJournal();
        JournalEvent built = Event(JournalKind::ConstructionStarted, kStart);
        built.slot = 3;
        built.subject = "Глиняный карьер";
        built.level = 2;
        built.cost = {160, 100, 180, 60};
        journal->Record(built);
        JournalEvent sent = Event(JournalKind::FarmSent, kStart + kHour, 1, "Новгородок");
        sent.subject = "-38|30";
        sent.detail = "t1=5&c=4&";
        journal->Record(sent);
        // A failure that belongs to no village: place -1 and an empty name must survive the round
        // trip too.
        JournalEvent failed = Event(JournalKind::Failure, kStart + 2 * kHour, -1, "");
        failed.subject = "нет связи";
        failed.detail = "/dorf1.php: Сервер не отвечает";
        journal->Record(failed);
        journal->Sample(SampleAt(kStart, 0, 500));
        journal->Sample(SampleAt(kStart + kHour, 0, 700));
        // Events and samples wait together: three and two.
        EXPECT_EQ(journal->pending(), 5u);
        ASSERT_TRUE(journal->Flush());
        EXPECT_EQ(journal->pending(), 0u);
    }
    // A fresh open reads what the first one wrote.
    auto journal = OpenJournal();
    const std::vector<JournalEvent> events = AllEvents(*journal);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, JournalKind::ConstructionStarted);
    EXPECT_EQ(events[0].village, 0);
    EXPECT_EQ(events[0].villageName, "Велесово");
    EXPECT_EQ(events[0].slot, 3);
    EXPECT_EQ(events[0].subject, "Глиняный карьер");
    EXPECT_EQ(events[0].level, 2);
    EXPECT_EQ(events[0].cost, (std::array<int32_t, 4>{160, 100, 180, 60}));
    EXPECT_DOUBLE_EQ(events[0].time, kStart);
    EXPECT_EQ(events[1].villageName, "Новгородок");
    EXPECT_EQ(events[1].subject, "-38|30");
    EXPECT_EQ(events[1].detail, "t1=5&c=4&");
    EXPECT_EQ(events[2].village, -1);
    EXPECT_EQ(events[2].detail, "/dorf1.php: Сервер не отвечает");

    // A village is looked up by its place and its name together.
    const std::vector<StockPoint> points = journal->StockSamples({0, "Велесово"}, kStart, kStart + 1);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].stock, (std::array<int32_t, 4>{700, 701, 702, 703}));
    EXPECT_EQ(points[1].capacity[3], 6400);
    EXPECT_EQ(points[1].perHour[2], 50);
    // [from, to): the second sample's time is the end, and is left out.
    EXPECT_EQ(journal->StockSamples({0, "Велесово"}, kStart, kStart + kHour).size(), 1u);
    // Another village, or the same name at another place, has no samples.
    EXPECT_TRUE(journal->StockSamples({1, "Велесово"}, kStart, kStart + 1).empty());
}

TEST_F(JournalTest, CountsPerDayForOneVillageOrAll) {
    auto journal = OpenJournal();
    // The whole part of 46000.25, so the offsets below say directly on which day an event falls.
    const double day = std::floor(kStart);
    for (const auto& [kind, time, village, name] :
         std::vector<std::tuple<JournalKind, double, int, std::string>>{
             {JournalKind::ConstructionStarted, day + 0.1, 0, "А"},
             {JournalKind::ConstructionStarted, day + 0.9, 1, "Б"},
             {JournalKind::ConstructionStarted, day + 1.5, 0, "А"},
             {JournalKind::FarmSent, day + 0.2, 0, "А"},
             {JournalKind::FarmSent, day + 2.2, 1, "Б"},
             {JournalKind::Failure, day + 0.3, 0, "А"},
         }) {
        journal->Record(Event(kind, time, village, name));
    }
    // The first day has one start in each village, at 0.1 and 0.9, which makes 2. The third start
    // is on the next day, and the third day gets no entry because days without events are left
    // out. The failure and the farm sends don't count here.
    EXPECT_EQ(journal->ConstructionsPerDay(day, day + 3),
              (std::vector<DayCount>{{static_cast<int64_t>(day), 2}, {static_cast<int64_t>(day) + 1, 1}}));
    EXPECT_EQ(journal->ConstructionsPerDay(day, day + 3, {1, "Б"}),
              (std::vector<DayCount>{{static_cast<int64_t>(day), 1}}));
    // Village "А" sent at 0.2 on the first day; the send at 2.2 belongs to "Б".
    EXPECT_EQ(journal->FarmSendsPerDay(day, day + 3, {0, "А"}),
              (std::vector<DayCount>{{static_cast<int64_t>(day), 1}}));
    // The range begins a day later, so the send at 0.2 drops out and the one at 2.2 remains, for
    // all villages this time.
    EXPECT_EQ(journal->FarmSendsPerDay(day + 1, day + 3),
              (std::vector<DayCount>{{static_cast<int64_t>(day) + 2, 1}}));
    EXPECT_TRUE(journal->FarmSendsPerDay(day, day + 3, {5, "нет такой"}).empty());
}

TEST_F(JournalTest, AFlushIsOneTransactionAndAFailedOneKeepsItsRows) {
    auto journal = OpenJournal();
    // Being a separate connection, it sees committed rows only, which is how the test tells rows
    // in memory from rows in the file.
    Peek peek(kJournalFileName);
    // A row the file refuses, in the middle of the batch.
    ASSERT_TRUE(
        peek.Exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.subject = 'x' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    for (int i = 0; i < 10; ++i) {
        JournalEvent event = Event(JournalKind::FarmSent, kStart + i * kHour);
        // The sixth of ten events is refused: five good ones come before it and four after.
        event.subject = i == 5 ? "x" : "ok";
        journal->Record(event);
    }
    EXPECT_EQ(peek.Value(QStringLiteral("SELECT count(*) FROM events")).toInt(), 0)
        << "written before a flush";
    EXPECT_FALSE(journal->Flush());
    // None of the five rows before the refused one stayed: the batch is all or nothing.
    EXPECT_EQ(peek.Value(QStringLiteral("SELECT count(*) FROM events")).toInt(), 0);
    // The refused batch stays in memory in full, so the next flush can try it again without loss.
    EXPECT_EQ(journal->pending(), 10u);
    EXPECT_TRUE(Logged("Журнал: запись не удалась"));

    ASSERT_TRUE(peek.Exec(QStringLiteral("DROP TRIGGER refuse")));
    EXPECT_TRUE(journal->Flush());
    // Ten, not fifteen: the rows tried before the refusal are not written twice.
    EXPECT_EQ(peek.Value(QStringLiteral("SELECT count(*) FROM events")).toInt(), 10);
    EXPECT_TRUE(Logged("Журнал: запись снова идёт"));
    // The attempt that was rolled back is not counted as a commit.
    EXPECT_EQ(journal->commits(), 1);
}

TEST_F(JournalTest, AFileOfAnOlderVersionIsBroughtUpToDateWithItsRows) {
    {
        Peek old(kJournalFileName);
        // The first entry holds the statements that make a file of version 1, so the test builds
        // the old file from the same list that the journal upgrades with.
        for (const char* statement : JournalMigrations().front()) {
            ASSERT_TRUE(old.Exec(QString::fromLatin1(statement)));
        }
        ASSERT_TRUE(
            old.Exec(QStringLiteral("INSERT INTO villages (id, place, name) VALUES (1, 0, 'Старая')")));
        ASSERT_TRUE(
            old.Exec(QStringLiteral("INSERT INTO events (time, kind, village, subject) "
                                    "VALUES (46000.1, 1, 1, 'Склад')")));
        // SQLite keeps this number in the file for the program's use. It tells the journal which
        // steps the file has had; after the upgrade it equals the length of the list.
        ASSERT_TRUE(old.Exec(QStringLiteral("PRAGMA user_version = 1")));
    }
    auto journal = OpenJournal();
    {
        Peek peek(kJournalFileName);
        EXPECT_EQ(peek.Value(QStringLiteral("PRAGMA user_version")).toInt(),
                  static_cast<int>(JournalMigrations().size()));
        EXPECT_EQ(peek.Value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND "
                                            "name = 'events_time'"))
                      .toInt(),
                  1);
    }
    journal->SetLastShown(kStart);
    // The same place and name as the row inserted by hand, so the event has to join the existing
    // village.
    journal->Record(Event(JournalKind::ConstructionStarted, kStart, 0, "Старая"));
    const std::vector<JournalEvent> events = AllEvents(*journal);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].subject, "Склад");
    EXPECT_EQ(events[0].villageName, "Старая");
    // The old event at 46000.1 and the new one at 46000.25 fall on the same day. A count of 2
    // shows that the day counts include the events from before the upgrade.
    EXPECT_EQ(journal->ConstructionsPerDay(46000, 46001, {0, "Старая"}).at(0).count, 2);
}

TEST_F(JournalTest, AFileOfANewerVersionIsLeftAloneAndTheProgramGoesOn) {
    {
        Peek newer(kJournalFileName);
        ASSERT_TRUE(newer.Exec(QStringLiteral("CREATE TABLE future (x)")));
        // Far above the number of known migrations, so the journal can't know what the file looks
        // like inside.
        ASSERT_TRUE(newer.Exec(QStringLiteral("PRAGMA user_version = 99")));
    }
    Journal journal(log, clock);
    EXPECT_FALSE(journal.Open());
    EXPECT_TRUE(Logged("более новой версией программы"));
    journal.Record(Event(JournalKind::FarmSent, kStart));
    // Without an open file events are dropped at once; kept, they would pile up for as long as the
    // program runs.
    EXPECT_EQ(journal.pending(), 0u);
    Peek peek(kJournalFileName);
    EXPECT_EQ(peek.Value(QStringLiteral("PRAGMA user_version")).toInt(), 99);
    // A newer file is not a damaged one, so it must not be renamed either.
    EXPECT_FALSE(std::filesystem::exists(std::string(kJournalFileName) + ".damaged"));
}

TEST_F(JournalTest, ADamagedFileIsSetAsideWithALineAndAFreshOneWorks) {
    struct Case {
        const char* name;
        bool fromJournal;  // damage a real journal file rather than write garbage
    };
    for (const Case& c : {Case{"garbage bytes", false}, Case{"a journal's pages overwritten", true}}) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case: the journal and the damaged file of the first case would
        // otherwise be there in the second.
        TempDir caseDir;
        // The log belongs to the fixture and lives through both cases, so the first one's lines
        // would satisfy the second one's checks.
        log.Clear();
        if (c.fromJournal) {
            {
                auto journal = OpenJournal();
                for (int i = 0; i < 2000; ++i) {
                    journal->Sample(SampleAt(kStart + i * 0.001, i % 50, i));
                }
                ASSERT_TRUE(journal->Flush());
            }
            // Past the header page: the tables' pages hold garbage, the file still says "SQLite".
            std::fstream file(kJournalFileName, std::ios::in | std::ios::out | std::ios::binary);
            // Skips the first 4096 bytes and overwrites the next 16384. Opening for both reading
            // and writing keeps the rest of the file, where writing alone would empty it.
            file.seekp(4096);
            const std::string garbage(16384, '\x5a');
            file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
        } else {
            std::ofstream(kJournalFileName, std::ios::binary) << std::string(3000, '\x01') << "не база";
        }
        // Read before the open, to show later that the file was moved aside byte for byte.
        const std::string damaged = Bytes(kJournalFileName);

        auto journal = OpenJournal();
        EXPECT_TRUE(Logged("Файл журнала journal.sqlite повреждён"));
        EXPECT_TRUE(Logged("отложен как journal.sqlite.damaged; начат новый журнал"));
        EXPECT_EQ(Bytes("journal.sqlite.damaged"), damaged);
        journal->Record(Event(JournalKind::FarmSent, kStart));
        ASSERT_EQ(AllEvents(*journal).size(), 1u);
        // The samples written before the damage must not turn up in the new journal.
        EXPECT_TRUE(journal->StockSamples({0, "Велесово"}, 0, 1e9).empty());
    }
}

TEST_F(JournalTest, ABigDamagedFileOpensAtOnceAndIsSetAsideWhenItsCheckEnds) {
    WriteJournal(2000);
    {
        // Past the header page: the tables' pages hold garbage, the schema still reads.
        std::fstream file(kJournalFileName, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(4096);
        const std::string garbage(16384, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const std::string damaged = Bytes(kJournalFileName);
    Journal journal(log, clock);
    // Files above this many bytes are checked beside the program's work instead of during the
    // open. The low limit lets a small test file take that path.
    journal.SetCheckBesideAbove(4096);
    // Guards the test itself: at or below the limit the open would do the check, and the rest
    // would test something else.
    ASSERT_GT(damaged.size(), journal.checkBesideAbove());

    ASSERT_TRUE(journal.Open());
    // The verdict comes through the event loop, which has not run yet: the open did not wait.
    EXPECT_TRUE(journal.checking());
    EXPECT_FALSE(std::filesystem::exists("journal.sqlite.damaged"));
    EXPECT_FALSE(Logged("повреждён"));
    // Waits in memory while the check runs, and goes to the fresh file.
    journal.Record(Event(JournalKind::FarmSent, kStart));

    // Handling the verdict replaces the file, so everything about the damaged copy can be tested
    // from here on.
    ASSERT_TRUE(CheckEnds(journal));
    EXPECT_TRUE(Logged("Файл журнала journal.sqlite повреждён"));
    EXPECT_TRUE(Logged("отложен как journal.sqlite.damaged; начат новый журнал"));
    EXPECT_EQ(Bytes("journal.sqlite.damaged"), damaged);
    ASSERT_TRUE(journal.isOpen());
    journal.Record(Event(JournalKind::ConstructionStarted, kStart + kHour));
    const std::vector<JournalEvent> events = AllEvents(journal);
    // The event recorded during the check comes first, ahead of the one recorded after the switch
    // to the new file.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, JournalKind::FarmSent);
    EXPECT_EQ(events[1].kind, JournalKind::ConstructionStarted);
    // The damaged file's rows stayed with it.
    EXPECT_TRUE(journal.StockSamples({0, "Велесово"}, 0, 1e9).empty());
    // Closing writes what still waits in memory, so the second connection can count both events in
    // the file.
    journal.Close();
    Peek fresh(kJournalFileName);
    EXPECT_EQ(fresh.Value(QStringLiteral("SELECT count(*) FROM events")).toInt(), 2);
}

TEST_F(JournalTest, ABigFileThatIsNoDatabaseIsSetAsideAtTheOpen) {
    std::ofstream(kJournalFileName, std::ios::binary) << std::string(30000, '\x01') << "не база";
    const std::string damaged = Bytes(kJournalFileName);
    Journal journal(log, clock);
    // The file is larger than this limit, yet no check is left running after the open: bytes that
    // aren't a database at all are noticed while opening.
    journal.SetCheckBesideAbove(4096);
    ASSERT_TRUE(journal.Open());
    EXPECT_FALSE(journal.checking());
    EXPECT_TRUE(Logged("отложен как journal.sqlite.damaged; начат новый журнал"));
    EXPECT_EQ(Bytes("journal.sqlite.damaged"), damaged);
    journal.Record(Event(JournalKind::FarmSent, kStart));
    EXPECT_EQ(AllEvents(journal).size(), 1u);
}

TEST_F(JournalTest, ABigSoundFileIsCheckedBesideTheWritesAndKept) {
    WriteJournal(2000);
    Journal journal(log, clock);
    journal.SetCheckBesideAbove(4096);
    ASSERT_TRUE(journal.Open());
    EXPECT_TRUE(journal.checking());
    // A flush while the worker reads: WAL lets the two go on side by side.
    journal.Record(Event(JournalKind::FarmSent, kStart + kHour));
    EXPECT_TRUE(journal.Flush());

    ASSERT_TRUE(CheckEnds(journal));
    EXPECT_TRUE(journal.isOpen());
    EXPECT_FALSE(std::filesystem::exists("journal.sqlite.damaged"));
    EXPECT_FALSE(Logged("повреждён"));
    journal.Record(Event(JournalKind::ConstructionStarted, kStart + 2 * kHour));
    // The event from WriteJournal, the one flushed during the check and the one recorded after it.
    EXPECT_EQ(AllEvents(journal).size(), 3u);
    // 2000 samples over 50 villages give 40 for each.
    EXPECT_EQ(journal.StockSamples({0, "Велесово"}, 0, 1e9).size(), 40u);
}

TEST_F(JournalTest, AJournalClosedOrGoneDuringItsCheckLeavesTheFileWhole) {
    // Ten times the rows of the other tests, so that the check has work left when the journal goes
    // away.
    WriteJournal(20000);
    // Close and the destructor must both end a running check and both write the waiting event.
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        auto journal = std::make_unique<Journal>(log, clock);
        journal->SetCheckBesideAbove(4096);
        ASSERT_TRUE(journal->Open());
        EXPECT_TRUE(journal->checking());
        journal->Record(Event(JournalKind::FarmSent, kStart + kHour));
        if (destroyed) {
            journal.reset();
        } else {
            journal->Close();
            EXPECT_FALSE(journal->checking());
            EXPECT_FALSE(journal->isOpen());
        }
        // A verdict sent before the close finds nothing to act on.
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        if (journal) {
            EXPECT_FALSE(journal->isOpen());
        }
    }
    EXPECT_FALSE(std::filesystem::exists("journal.sqlite.damaged"));
    EXPECT_FALSE(Logged("повреждён"));
    // Opened with the check at the open: whole, and with the events written at each close.
    auto journal = OpenJournal();
    EXPECT_FALSE(journal->checking());
    EXPECT_FALSE(Logged("повреждён"));
    // One event from WriteJournal and one from each of the two rounds.
    EXPECT_EQ(AllEvents(*journal).size(), 3u);
    EXPECT_EQ(journal->StockSamples({0, "Велесово"}, 0, 1e9).size(), 400u);
}

TEST_F(JournalTest, AJournalThatCannotBeOpenedLeavesTheProgramWithoutIt) {
    Journal journal(log, clock, QStringLiteral("нет/такой/папки/journal.sqlite"));
    EXPECT_FALSE(journal.Open());
    EXPECT_TRUE(Logged("программа работает без журнала"));
    journal.Record(Event(JournalKind::FarmSent, kStart));
    journal.Sample(SampleAt(kStart, 0, 1));
    EXPECT_EQ(journal.pending(), 0u);
    // Calls on a journal that didn't open stay harmless: the flush reports failure, and the
    // summary is all zeros.
    EXPECT_FALSE(journal.Flush());
    EXPECT_EQ(journal.SummarySince(0).farmSends, 0);
}

TEST_F(JournalTest, RemovalTakesOnlyRowsOlderThanTheLimitInBatches) {
    auto journal = OpenJournal();
    const double now = kStart + 200;
    // Ages in days, with 90.5 and 89.5 close on either side of the limit of 90.
    const double ages[] = {120, 95, 90.5, 89.5, 10, 0};
    for (const double age : ages) {
        journal->Record(Event(JournalKind::ConstructionStarted, now - age));
        journal->Sample(SampleAt(now - age, 0, static_cast<int>(age)));
    }
    ASSERT_TRUE(journal->Flush());
    // Three of each are older than 90 days: a batch of two leaves one of each for the next.
    EXPECT_EQ(journal->RemoveOlderThan(now - 90, 2), 4);
    EXPECT_EQ(journal->RemoveOlderThan(now - 90, 2), 2);
    EXPECT_EQ(journal->RemoveOlderThan(now - 90, 2), 0);
    std::vector<double> left;
    for (const JournalEvent& e : AllEvents(*journal)) {
        left.push_back(now - e.time);
    }
    ASSERT_EQ(left.size(), 3u);
    // Subtracting two times near 46200 loses a little precision, so the ages are compared with a
    // tolerance.
    EXPECT_NEAR(left[0], 89.5, 1e-6);
    EXPECT_NEAR(left[2], 0, 1e-6);
    const std::vector<StockPoint> samples = journal->StockSamples({0, "Велесово"}, 0, 1e9);
    ASSERT_EQ(samples.size(), 3u);
    // The stock was the age cut to a whole number, 89.5 to 89, so it identifies the sample.
    EXPECT_EQ(samples[0].stock[0], 89);
    // The day counts go with the days wholly past the limit; the limit's own day stays.
    const auto day = [now](double age) { return static_cast<int64_t>(std::floor(now - age)); };
    EXPECT_EQ(journal->ConstructionsPerDay(0, 1e9),
              (std::vector<DayCount>{{day(89.5), 1}, {day(10), 1}, {day(0), 1}}));
}

TEST_F(JournalTest, TheSummaryCountsWhatHappenedSinceTheWindowWasLastShown) {
    const double shown = kStart + 1;
    {
        auto journal = OpenJournal();
        // An hour before the window was shown, so the summary must leave this start out.
        journal->Record(Event(JournalKind::ConstructionStarted, shown - kHour));
        journal->SetLastShown(shown);
        ASSERT_TRUE(journal->Flush());
    }
    auto journal = OpenJournal();
    // The time was set by the earlier journal, so it has to come from the file.
    ASSERT_TRUE(journal->lastShown().has_value());
    EXPECT_DOUBLE_EQ(*journal->lastShown(), shown);
    for (const JournalKind kind :
         {JournalKind::ConstructionStarted, JournalKind::ConstructionStarted, JournalKind::FarmSent,
          JournalKind::Failure, JournalKind::LoginFailed, JournalKind::Relogin, JournalKind::BuildStopped}) {
        journal->Record(Event(kind, shown + kHour));
    }
    const auto summary = journal->SummarySince(shown);
    EXPECT_EQ(summary.constructions, 2);
    EXPECT_EQ(summary.farmSends, 1);
    // A failure and a failed login count together as 2; the relogin and the stopped build are in
    // none of the three numbers.
    EXPECT_EQ(summary.failures, 2);
    EXPECT_EQ(AwaySummaryLine(summary), "Пока вас не было (с " + velmo::util::DateTimeText(shown) +
                                            "): начато построек: 2, отправок на фарм: 1, сбоев: 2");
}

TEST_F(JournalTest, AWriterKilledBetweenBatchesLeavesEveryCommittedBatch) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // The writer has to be a process of its own, since SIGKILL gives it no chance to flush or
    // close anything.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes the pipe its standard output and becomes the writer program. If that can't
    // be started, it leaves with 127 through _exit, which skips the cleanup of the test process it
    // was copied from; the pipe then ends and the checks below fail.
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execl(JOURNAL_WRITER, JOURNAL_WRITER, kJournalFileName, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The writer says the number of each batch once its commit has returned.
    FILE* reports = ::fdopen(pipeEnds[0], "r");
    int committed = 0;
    int batch = 0;
    // Stops at batch 40 while the writer is still going. The parent has closed its own writing
    // end, so a writer that dies early ends the loop instead of leaving it waiting.
    while (committed < 40 && std::fscanf(reports, "%d", &batch) == 1) {
        committed = batch;
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::fclose(reports);
    // True only if a signal ended the child; a writer that had finished normally would prove
    // nothing about being cut off.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself";
    ASSERT_GE(committed, 40);

    // Opening makes SQLite recover what the killed process left, and the missing log line shows
    // that such a file isn't taken for damaged.
    auto journal = OpenJournal();
    EXPECT_FALSE(Logged("повреждён"));
    std::vector<int> perBatch;
    for (const JournalEvent& e : AllEvents(*journal)) {
        // The writer puts the number of the batch in the subject, so the events can be counted by
        // batch.
        const int number = std::stoi(e.subject);
        if (number >= static_cast<int>(perBatch.size())) {
            perBatch.resize(number + 1);
        }
        ++perBatch[number];
    }
    // Batch numbers start at 1 and place 0 stays unused, so batch 40 needs at least 41 places.
    // More may exist, because the writer went on after its last report was read.
    ASSERT_GE(static_cast<int>(perBatch.size()), committed + 1);
    // Every batch reported committed is there whole; so is any the kill did not cut.
    for (size_t n = 1; n < perBatch.size(); ++n) {
        SCOPED_TRACE(n);
        // A batch is 100 events in one transaction: a smaller number would mean that part of a
        // batch was kept.
        EXPECT_EQ(perBatch[n], 100);
    }
}

}  // namespace
