#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "util/JournalEvent.h"

class QTimer;

namespace velmo::util {
class Clock;
class EventLog;
}  // namespace velmo::util

namespace velmo::features {

// The journal's file in the data folder, and what a damaged one is renamed to.
inline constexpr const char* kJournalFileName = "journal.sqlite";
inline constexpr const char* kDamagedJournalSuffix = ".damaged";
// Files bigger than this are checked on a worker thread after the open: the check reads the whole
// file, a quarter of a second for a month of 50 villages, and the window must not wait for it.
inline constexpr uint64_t kJournalCheckBesideAboveBytes = uint64_t{8} << 20;

// The schema, one step per version: PRAGMA user_version counts the steps a file has had. A step
// is never changed once released; a change of schema is a new step at the end.
const std::vector<std::vector<const char*>>& JournalMigrations();

// A village as the journal knows it: by its place in the village list and its name, the rule
// tasks.ini follows too, so a village renamed or moved in the list starts a new history.
struct VillageRef {
    int place = -1;  // -1 with an empty name: every village
    std::string name;
    bool all() const { return place < 0 && name.empty(); }
};

struct StockPoint {
    double time = 0;
    std::array<int32_t, 4> stock{};
    std::array<int32_t, 4> capacity{};
    std::array<int32_t, 4> perHour{};
};

// A count for one day; `day` is the whole part of the days the clock counts (local midnight).
struct DayCount {
    int64_t day = 0;
    int count = 0;
    bool operator==(const DayCount&) const = default;
};

struct AwaySummary {
    double since = 0;
    int constructions = 0;
    int farmSends = 0;
    int failures = 0;  // failed transfers and failed logins
};

// "Пока вас не было (с <date-time>): ..." — the one line of the summary.
std::string AwaySummaryLine(const AwaySummary& summary);

// The journal: every event and resource sample the program reports, in an SQLite file in the data
// folder (WAL). Reports go to memory and are written once a second in one transaction, and at the
// close; a report never waits for the disk. A file that fails its check at the start is set aside
// and a fresh one made; a journal that cannot be opened or written is said once in the log, and
// the program goes on without it. A big file is checked beside the program: its open returns at
// once, and a failed check sets the file aside then, the reports waiting in memory going to the
// fresh one. Old rows are removed in small batches, a day's worth of checks spread over the
// flushes. The queries write what is pending first, so they see everything reported so far.
class Journal : public QObject, public util::JournalSink {
public:
    Journal(util::EventLog& log, const util::Clock& clock,
            QString path = QString::fromLatin1(kJournalFileName));
    ~Journal() override;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Checks the file (PRAGMA quick_check), sets a damaged one aside with a log line, brings the
    // schema up to date. False, with a log line, when there is no journal this run. A file bigger
    // than checkBesideAbove() is opened without waiting for its check, which runs on a worker
    // thread; its verdict comes back through this thread's event loop.
    bool Open();
    bool isOpen() const { return open; }
    void SetCheckBesideAbove(uint64_t bytes) { checkBesideLimit = bytes; }
    uint64_t checkBesideAbove() const { return checkBesideLimit; }
    // True from an open that started a check on the worker until its verdict is handled here.
    bool checking() const { return checkRunning; }
    // The flush timer (kFlushIntervalMs) and the removal of rows older than `keepDays()` days, at
    // the start and once a day. `shown` says whether the user sees the window: while so, each
    // flush keeps "now" as the time the window was last shown.
    void Start(std::function<int()> keepDays, std::function<bool()> shown);
    // A last flush, and the file closed. A check still running is waited for: Qt's SQL classes
    // cannot interrupt a statement, and a worker left running would outlive the SQL driver.
    void Close();

    void Record(util::JournalEvent event) override;
    void Sample(util::ResourceSample sample) override;
    // Writes what is pending in one transaction; false when it could not (the rows stay pending).
    bool Flush();
    size_t pending() const { return events.size() + samples.size(); }
    // Flushes done since the open that wrote something: each is one transaction.
    int64_t commits() const { return commitCount; }

    // Removes at most `batch` events and `batch` samples older than `before`, and the day counts of
    // days wholly before it; how many events and samples went.
    int RemoveOlderThan(double before, int batch);
    static constexpr int kRemoveBatch = 2000;
    static constexpr int kFlushIntervalMs = 1000;

    // When the window was last shown to the user, as kept in the file (from an earlier run too).
    std::optional<double> lastShown();
    void SetLastShown(double time);
    // Constructions started, farm sends and failures at or after `since`.
    AwaySummary SummarySince(double since);

    // For the statistics page: village's stock samples with time in [from, to), oldest first.
    std::vector<StockPoint> StockSamples(const VillageRef& village, double from, double to);
    // Constructions started and farm sends per day, for every day that [from, to) touches (each
    // counted whole), for one village or every village (VillageRef{}), days in order, days
    // without any left out.
    std::vector<DayCount> ConstructionsPerDay(double from, double to, const VillageRef& village = {});
    std::vector<DayCount> FarmSendsPerDay(double from, double to, const VillageRef& village = {});
    // Every event with time in [from, to), oldest first, until `visit` returns false. False when the
    // journal could not be read.
    bool ForEachEvent(double from, double to, const std::function<bool(const util::JournalEvent&)>& visit);

private:
    struct Db;
    bool OpenFile();
    // Each says in `problems` why the file could not be made ready; the caller decides whether
    // the lines go to the log.
    bool Migrate(std::vector<std::string>& problems);
    bool Prepare(std::vector<std::string>& problems);
    void StartCheck();
    void CheckDone(int generation, const std::string& verdict);
    void EndCheck();
    void SetAside(const std::string& why);
    void CloseFile();
    std::optional<int64_t> VillageKey(int place, const std::string& name, bool create);
    std::vector<DayCount> PerDay(util::JournalKind kind, double from, double to, const VillageRef& village);
    void Tick();
    void Problem(const std::string& line);

    util::EventLog& log;
    const util::Clock& clock;
    QString filePath;
    QString connection;
    std::unique_ptr<Db> db;
    bool open = false;
    std::vector<util::JournalEvent> events;
    std::vector<util::ResourceSample> samples;
    std::optional<double> shownToWrite;
    std::map<std::pair<int, std::string>, int64_t> villageKeys;
    int64_t commitCount = 0;
    bool failing = false;
    size_t dropped = 0;
    QTimer* flushTimer = nullptr;
    QTimer* removeTimer = nullptr;
    bool removing = false;
    std::function<int()> keepDays;
    std::function<bool()> windowShown;
    uint64_t checkBesideLimit = kJournalCheckBesideAboveBytes;
    std::thread checker;
    // Counts the checks started; a verdict of an earlier one (the journal closed or reopened
    // meanwhile) is ignored.
    int checkGeneration = 0;
    bool checkRunning = false;
};

// How many reports wait in memory at most while the file does not take them; the oldest go first.
inline constexpr size_t kJournalPendingCap = 200000;

}  // namespace velmo::features
