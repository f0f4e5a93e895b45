/*
 * Keeps a history of events and resource samples in an SQLite file and answers the summary, chart
 * and export queries from it. Reports first wait in memory; a timer tick writes them in one
 * transaction, and the reading methods that need complete data flush before they query. Open must
 * succeed before Start creates the timers, and Close stops them, flushes and releases the
 * connection. The connection is fetched by name wherever it is needed, so that no handle outlives
 * its removal. A big file is put to use at once while a worker thread checks it, and its verdict
 * comes back through the event loop; a file found damaged is set aside and a new one takes its
 * place.
 */
#include "features/Journal.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <tuple>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>

#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/EventLog.h"

namespace velmo::features {

using util::JournalEvent;
using util::JournalKind;
using util::ResourceSample;

namespace {

// Connection names must be unique per process; several journals live side by side in tests.
int connectionCount = 0;

// Times in the journal are counted in days, so a whole day is 1.0 and the integer part of a time
// is its day number.
constexpr double kDay = 1.0;
// The first removal waits for the start to settle.
constexpr int kFirstRemovalMs = 60 * 1000;
// This comes to 86,400,000 ms, which still fits the int a timer interval takes.
constexpr int kDayMs = 24 * 60 * 60 * 1000;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ErrorOf(const QSqlQuery& query) {
    return query.lastError().text().toStdString();
}

// PRAGMA quick_check's answer: "ok", or what is wrong, shortened for the log line.
std::string Verdict(QSqlQuery& check) {
    // quick_check may answer with several rows, one per problem, so they are joined with "; ". A
    // sound file gives the single row "ok" and the result is exactly that word, which the callers
    // compare with; no rows at all give an empty string.
    std::string verdict;
    while (check.next()) {
        verdict += (verdict.empty() ? "" : "; ") + check.value(0).toString().toStdString();
    }
    return verdict.substr(0, 200);
}

// The check of a big file, on the worker thread. Its connection is its own, made, used and removed
// in this thread as Qt's SQL connections must be; it opens the file read-only, so the journal's
// writes go on beside it (WAL) and the check never changes the file.
std::string CheckOnWorker(const QString& path, const QString& name) {
    // The verdict lives outside the inner block because the connection handle and the query must
    // be destroyed before removeDatabase; Qt otherwise reports the connection as still in use.
    std::string verdict;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        base.setDatabaseName(path);
        base.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!base.open()) {
            verdict = base.lastError().text().toStdString();
        } else {
            QSqlQuery check(base);
            verdict = check.exec(QStringLiteral("PRAGMA quick_check")) ? Verdict(check) : ErrorOf(check);
        }
        base.close();
    }
    QSqlDatabase::removeDatabase(name);
    // An empty answer is no "ok": the file is set aside rather than trusted.
    return verdict.empty() ? std::string("нет ответа проверки") : verdict;
}

}  // namespace

// Step i takes a file from version i to version i + 1, and the list's length is the version this
// program knows. A file that has passed a step never runs it again, so a schema change goes into a
// new step at the end; an edit to an old step would reach new files only.
const std::vector<std::vector<const char*>>& JournalMigrations() {
    static const std::vector<std::vector<const char*>> steps = {
        {
            "CREATE TABLE villages (id INTEGER PRIMARY KEY, place INTEGER NOT NULL, name TEXT NOT NULL, "
            "UNIQUE (place, name))",
            "CREATE TABLE events (id INTEGER PRIMARY KEY, time REAL NOT NULL, kind INTEGER NOT NULL, "
            "village INTEGER, subject TEXT NOT NULL DEFAULT '', slot INTEGER NOT NULL DEFAULT 0, "
            "level INTEGER NOT NULL DEFAULT 0, wood INTEGER NOT NULL DEFAULT 0, clay INTEGER NOT NULL "
            "DEFAULT 0, iron INTEGER NOT NULL DEFAULT 0, crop INTEGER NOT NULL DEFAULT 0, detail TEXT NOT "
            "NULL DEFAULT '')",
            // Kept in village and time order: a chart's samples lie side by side, and no index is needed.
            "CREATE TABLE samples (village INTEGER NOT NULL, time REAL NOT NULL, s1 INTEGER, s2 INTEGER, "
            "s3 INTEGER, s4 INTEGER, c1 INTEGER, c2 INTEGER, c3 INTEGER, c4 INTEGER, p1 INTEGER, p2 INTEGER, "
            "p3 INTEGER, p4 INTEGER, PRIMARY KEY (village, time)) WITHOUT ROWID",
        },
        {
            // The export and the removal ask by time.
            "CREATE INDEX events_time ON events (time)",
            // Events per kind, village (0: none) and day, counted as they are written: the charts
            // read a few hundred rows here instead of counting months of events.
            "CREATE TABLE daily (kind INTEGER NOT NULL, village INTEGER NOT NULL, day INTEGER NOT NULL, "
            "count INTEGER NOT NULL, PRIMARY KEY (kind, village, day)) WITHOUT ROWID",
            "INSERT INTO daily SELECT kind, COALESCE(village, 0), CAST(time AS INTEGER), count(*) FROM "
            "events "
            "GROUP BY 1, 2, 3",
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value) WITHOUT ROWID",
        },
    };
    return steps;
}

std::string AwaySummaryLine(const AwaySummary& summary) {
    return "Пока вас не было (с " + util::DateTimeText(summary.since) +
           "): начато построек: " + std::to_string(summary.constructions) +
           ", отправок на фарм: " + std::to_string(summary.farmSends) +
           ", сбоев: " + std::to_string(summary.failures);
}

// The prepared statements of the open file; they go before the connection is removed.
struct Journal::Db {
    QSqlQuery insertEvent;
    QSqlQuery insertSample;
    QSqlQuery countDay;
};

// Nothing is opened here. The counter gives the first journal the connection name "journal-1" and
// the next "journal-2"; the worker's connections add their own suffix to it.
Journal::Journal(util::EventLog& eventLog, const util::Clock& timeSource, QString path)
    : log(eventLog),
      clock(timeSource),
      filePath(std::move(path)),
      connection(QStringLiteral("journal-%1").arg(++connectionCount)) {}

Journal::~Journal() {
    Close();
}

void Journal::Problem(const std::string& line) {
    // The journal's own troubles go to the log only; they are not events to journal.
    log.LogLine("Журнал: " + line);
}

// A failed open still leaves the connection registered under its name, so the caller reads the
// error text from it first and then calls CloseFile.
bool Journal::OpenFile() {
    QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    base.setDatabaseName(filePath);
    return base.open();
}

// The prepared statements go first because they hold on to the connection. The cached village ids
// go too, since they are row ids of this file and would point to other villages in a fresh one.
// The call does no harm when nothing is open, and it leaves the waiting reports in memory.
void Journal::CloseFile() {
    db.reset();
    villageKeys.clear();
    if (QSqlDatabase::contains(connection)) {
        {
            // The second argument fetches the handle without opening the connection if it is
            // closed. The block ends the handle's life before the connection is removed.
            QSqlDatabase base = QSqlDatabase::database(connection, false);
            base.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    open = false;
}

// Leaves the journal closed; the caller opens the file again, which creates an empty one once the
// old one has been moved away. The connection is closed before the rename so that SQLite no longer
// holds the file or its side files. An earlier file set aside under the same name is replaced.
void Journal::SetAside(const std::string& why) {
    CloseFile();
    const std::string path = filePath.toStdString();
    const std::string aside = path + kDamagedJournalSuffix;
    std::error_code error;
    std::filesystem::rename(path, aside, error);
    // The write-ahead log and its index belong to the damaged file; a fresh file must not take them.
    for (const char* part : {"-wal", "-shm"}) {
        std::error_code ignored;
        if (error) {
            std::filesystem::remove(path + part, ignored);
        } else {
            std::filesystem::rename(path + part, aside + part, ignored);
        }
    }
    log.LogLine("Файл журнала " + std::string(kJournalFileName) + " повреждён (" + why + ")" +
                (error ? "" : " и отложен как " + std::string(kJournalFileName) + kDamagedJournalSuffix) +
                "; начат новый журнал");
}

// Brings the schema up to date from the version number stored in the file. A new file reads 0 and
// runs both steps, a file at 1 runs only the second, and a file at 2 runs none.
bool Journal::Migrate(std::vector<std::string>& problems) {
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    QSqlQuery query(base);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        problems.push_back("версия не прочитана: " + ErrorOf(query));
        return false;
    }
    const int version = query.value(0).toInt();
    const auto& steps = JournalMigrations();
    if (version > static_cast<int>(steps.size())) {
        // A newer program's file: this one does not know its rows and leaves them alone.
        problems.emplace_back("файл записан более новой версией программы; журнал не ведётся");
        return false;
    }
    for (int step = version; step < static_cast<int>(steps.size()); ++step) {
        // Each step and its new version number share one transaction, which SQLite also applies to
        // table changes and user_version. A step that fails therefore leaves the file at the last
        // complete version, and the next start tries again from there.
        if (!base.transaction()) {
            problems.push_back("схема не обновлена: " + base.lastError().text().toStdString());
            return false;
        }
        bool ok = true;
        for (const char* statement : steps[step]) {
            // After the first failure the remaining statements are skipped, so the query still
            // holds the error that matters for the report.
            ok = ok && query.exec(QString::fromLatin1(statement));
        }
        // PRAGMA takes no bound value; the version is a number this program made.
        ok = ok && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        if (!ok || !base.commit()) {
            problems.push_back("схема не обновлена: " + ErrorOf(query));
            base.rollback();
            return false;
        }
    }
    return true;
}

// Returns whether the journal is being kept; on false the connection is closed and later reports
// are ignored. A file above the size limit is prepared first and checked beside the running
// program, a smaller one is checked before use. A file that does not exist yet gives a size error
// and takes the second way, where opening creates it.
bool Journal::Open() {
    if (open) {
        return true;
    }
    std::error_code sizeError;
    const uint64_t size = std::filesystem::file_size(filePath.toStdString(), sizeError);
    if (!sizeError && size > checkBesideLimit) {
        // Problems found here are not logged, because the way below prepares the file again and
        // reports its own.
        std::vector<std::string> problems;
        if (OpenFile() && Prepare(problems)) {
            StartCheck();
            return true;
        }
        // A file that cannot even be made ready goes through the check now, as a small one does: a
        // file that is no database fails it at once and is set aside.
        CloseFile();
    }
    // The first pass may set a damaged file aside, and the second then opens the fresh one. One
    // call thus sets aside one file at most.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!OpenFile()) {
            Problem("файл " + filePath.toStdString() + " не открыт (" +
                    QSqlDatabase::database(connection, false).lastError().text().toStdString() +
                    "); программа работает без журнала");
            CloseFile();
            return false;
        }
        QSqlQuery check(QSqlDatabase::database(connection, false));
        // A file that is no database at all fails at its first statement.
        if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
            if (attempt == 0 && std::filesystem::exists(filePath.toStdString())) {
                const std::string why = ErrorOf(check);
                // The query holds a handle to the connection, so it is emptied before the
                // connection is removed. The error text has to be copied out before that.
                check = QSqlQuery();
                SetAside(why);
                continue;
            }
            Problem("файл не проверен: " + ErrorOf(check) + "; программа работает без журнала");
            check = QSqlQuery();
            CloseFile();
            return false;
        }
        const std::string verdict = Verdict(check);
        // Released here for the same reason: both SetAside and a later CloseFile remove the
        // connection.
        check = QSqlQuery();
        if (verdict != "ok" && attempt == 0) {
            SetAside(verdict);
            continue;
        }
        break;
    }
    std::vector<std::string> problems;
    const bool ready = Prepare(problems);
    for (const std::string& line : problems) {
        Problem(line);
    }
    if (!ready) {
        CloseFile();
    }
    return ready;
}

// The caller closes the file when this fails, once the connection's handles here are gone.
bool Journal::Prepare(std::vector<std::string>& problems) {
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    // The order matters: the journal mode and sync level are set outside any transaction, then the
    // migration creates the tables, and only then can the statements that name those tables be
    // prepared.
    QSqlQuery pragma(base);
    // WAL: a commit appends to the log, and a kill never cuts a committed batch. NORMAL sync in WAL
    // keeps every commit across a crash of the program; only a power cut may lose the last ones.
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL")) || !Migrate(problems)) {
        if (pragma.lastError().isValid()) {
            problems.push_back("файл не подготовлен: " + ErrorOf(pragma) +
                               "; программа работает без журнала");
        } else {
            problems.emplace_back("программа работает без журнала");
        }
        return false;
    }
    db = std::make_unique<Db>(Db{QSqlQuery(base), QSqlQuery(base), QSqlQuery(base)});
    // The parameter order of these statements is the order in which Flush binds by position, so a
    // column added here must be added there as well. The daily statement adds to a count already
    // stored: a day that stands at 5 and gets a batch of 3 ends at 8.
    const bool prepared =
        db->insertEvent.prepare(QStringLiteral(
            "INSERT INTO events (time, kind, village, subject, slot, level, wood, clay, iron, crop, detail) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        // A second sample of a village in the same instant replaces the first.
        db->insertSample.prepare(QStringLiteral(
            "INSERT OR REPLACE INTO samples (time, village, s1, s2, s3, s4, c1, c2, c3, c4, p1, p2, p3, p4) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        db->countDay.prepare(
            QStringLiteral("INSERT INTO daily (kind, village, day, count) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (kind, village, day) DO UPDATE SET count = count + excluded.count"));
    if (!prepared) {
        problems.push_back("запись не подготовлена: " + ErrorOf(db->insertEvent) +
                           "; программа работает без журнала");
        return false;
    }
    // Set last, since Record, Sample and Flush take it as the sign that the statements are ready.
    open = true;
    return true;
}

void Journal::StartCheck() {
    // An earlier worker must be joined first: assigning to a std::thread that is still joinable
    // ends the program.
    EndCheck();
    const int generation = ++checkGeneration;
    checkRunning = true;
    const QString name = connection + QStringLiteral("-check-%1").arg(generation);
    // The worker touches nothing of the journal but its address, to send the verdict to this
    // thread: Close() and the destructor join it first, and Qt drops events still queued for a
    // journal that is gone.
    checker = std::thread([this, path = filePath, name, generation] {
        // Sending the verdict is the worker's last step, and CheckDone runs only when the
        // journal's own thread processes its events. The journal's fields therefore need no lock.
        std::string verdict = CheckOnWorker(path, name);
        QMetaObject::invokeMethod(
            this, [this, generation, verdict = std::move(verdict)] { CheckDone(generation, verdict); },
            Qt::QueuedConnection);
    });
}

// Waits until the worker has finished; a check under way is not cut short. Its verdict may already
// be queued by then, and clearing the flag makes CheckDone drop it.
void Journal::EndCheck() {
    if (checker.joinable()) {
        checker.join();
    }
    checkRunning = false;
}

void Journal::CheckDone(int generation, const std::string& verdict) {
    // A verdict counts only for the check that is current. If check 1 is running and Close raises
    // the generation to 2, the verdict that carries 1 is ignored and cannot set aside a file
    // opened later.
    if (generation != checkGeneration || !checkRunning) {
        return;
    }
    // The verdict has already been sent, so this join has next to nothing to wait for.
    EndCheck();
    if (verdict == "ok" || !open) {
        return;
    }
    // What the damaged file held is not carried over, but the reports still waiting in memory are
    // kept and go into the new file at the next flush. Their villages are looked up again there,
    // since the id cache was emptied.
    SetAside(verdict);
    std::vector<std::string> problems;
    if (!OpenFile()) {
        problems.push_back("файл " + filePath.toStdString() + " не открыт (" +
                           QSqlDatabase::database(connection, false).lastError().text().toStdString() +
                           "); программа работает без журнала");
        // The error text above must be read before this call, which removes the connection that
        // holds it.
        CloseFile();
    } else if (!Prepare(problems)) {
        CloseFile();
    }
    for (const std::string& line : problems) {
        Problem(line);
    }
    if (!open) {
        // Without a file the reports would wait for nothing.
        events.clear();
        samples.clear();
        shownToWrite.reset();
    }
}

// Call it after Open: without an open file the two functions are stored but no timer is made. Both
// functions are kept and called later, `days` when old rows are removed and `shown` at each tick
// and at closing, so what they refer to must live until Close has run.
void Journal::Start(std::function<int()> days, std::function<bool()> shown) {
    keepDays = std::move(days);
    windowShown = std::move(shown);
    if (!open) {
        return;
    }
    flushTimer = new QTimer(this);
    flushTimer->setInterval(kFlushIntervalMs);
    connect(flushTimer, &QTimer::timeout, this, [this] { Tick(); });
    flushTimer->start();
    removeTimer = new QTimer(this);
    removeTimer->setSingleShot(true);
    connect(removeTimer, &QTimer::timeout, this, [this] {
        // This timer deletes nothing itself. It raises the flag that lets Tick remove one batch at
        // a time, and being single-shot it is started again for the next day.
        removing = true;
        removeTimer->start(kDayMs);
    });
    removeTimer->start(kFirstRemovalMs);
}

// The time the window was last shown is noted before the flush, so it goes into the same commit as
// the waiting reports.
void Journal::Tick() {
    if (windowShown && windowShown()) {
        SetLastShown(clock.now());
    }
    Flush();
    if (removing && keepDays) {
        // At least one day is kept, so a setting of 0 cannot wipe the journal. With 30 days and a
        // clock at 45000.5, rows before 44970.5 go.
        const int days = std::max(1, keepDays());
        // A batch per tick: a long-kept file shrinks over some seconds and no tick grows long.
        removing = RemoveOlderThan(clock.now() - days * kDay, kRemoveBatch) > 0;
    }
}

void Journal::Close() {
    // A verdict still on its way belongs to the file being closed.
    ++checkGeneration;
    // Joined before anything is closed, so the worker no longer reads the file when the connection
    // goes.
    EndCheck();
    if (flushTimer != nullptr) {
        flushTimer->stop();
    }
    if (removeTimer != nullptr) {
        removeTimer->stop();
    }
    // The last stamp comes before Flush in order to be written with it, and Flush comes before
    // CloseFile, which destroys the statements it uses. A second Close finds the journal not open
    // and skips this.
    if (open) {
        if (windowShown && windowShown()) {
            SetLastShown(clock.now());
        }
        Flush();
    }
    CloseFile();
}

namespace {

// Keeps a report until the next flush; at the cap the oldest goes and is counted.
template <typename T>
void Keep(std::vector<T>& queue, T item, size_t& dropped) {
    // The cap holds for each queue on its own, while events and samples add to one shared count of
    // lost reports.
    if (queue.size() >= kJournalPendingCap) {
        queue.erase(queue.begin());
        ++dropped;
    }
    queue.push_back(std::move(item));
}

}  // namespace

// Only memory is touched here; the report reaches the file at the next flush. Reports made while
// the journal is closed are ignored.
void Journal::Record(JournalEvent event) {
    if (open) {
        Keep(events, std::move(event), dropped);
    }
}

void Journal::Sample(ResourceSample sample) {
    if (open) {
        Keep(samples, std::move(sample), dropped);
    }
}

// A later time replaces one still waiting, so a flush writes only the newest.
void Journal::SetLastShown(double time) {
    shownToWrite = time;
}

// Finds the row id of a village, which is known by its place and name together: a new name at the
// same place gets a row of its own. Writers pass `create` as true; readers pass false, so that
// asking about a village never recorded adds no row and returns nothing.
std::optional<int64_t> Journal::VillageKey(int place, const std::string& name, bool create) {
    const auto key = std::make_pair(place, name);
    if (const auto found = villageKeys.find(key); found != villageKeys.end()) {
        return found->second;
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (create) {
        // A village already in the table is left as it is, and the SELECT below finds the id in
        // either case.
        query.prepare(QStringLiteral("INSERT OR IGNORE INTO villages (place, name) VALUES (?, ?)"));
        query.addBindValue(place);
        query.addBindValue(Q(name));
        if (!query.exec()) {
            return std::nullopt;
        }
    }
    query.prepare(QStringLiteral("SELECT id FROM villages WHERE place = ? AND name = ?"));
    query.addBindValue(place);
    query.addBindValue(Q(name));
    if (!query.exec() || !query.next()) {
        return std::nullopt;
    }
    const int64_t id = query.value(0).toLongLong();
    // Only ids that were found are cached. A village missing now is looked up again next time,
    // when it may have been written.
    villageKeys.emplace(key, id);
    return id;
}

// Writes everything that waits, or nothing. True means the file holds all reports made so far,
// which is why the readers call it first; with nothing waiting it just tells whether the journal
// is open. After a failure the queues stay as they were and the next call tries again.
bool Journal::Flush() {
    if (!open || (events.empty() && samples.empty() && !shownToWrite)) {
        return open;
    }
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    std::string error;
    const auto fail = [&](const QSqlQuery& query) {
        error = ErrorOf(query);
        return false;
    };
    const auto write = [&]() -> bool {
        if (!base.transaction()) {
            error = base.lastError().text().toStdString();
            return false;
        }
        QSqlQuery& event = db->insertEvent;
        // Events are counted per kind, village and day first, so that each group costs one
        // statement: three farm sends of one village on one day become a single row update of 3.
        std::map<std::tuple<int, int64_t, int64_t>, int> perDay;
        for (const JournalEvent& e : events) {
            // An event without a village is stored with NULL in the events table but counted under
            // 0 in the daily table, whose key columns cannot be NULL.
            QVariant village;
            int64_t villageKey = 0;
            if (e.village >= 0) {
                const std::optional<int64_t> key = VillageKey(e.village, e.villageName, true);
                if (!key) {
                    error = "деревня не записана";
                    return false;
                }
                villageKey = *key;
                village = QVariant::fromValue(*key);
            }
            // A time of 45000.75 belongs to day 45000.
            ++perDay[{static_cast<int>(e.kind), villageKey, static_cast<int64_t>(std::floor(e.time))}];
            event.bindValue(0, e.time);
            event.bindValue(1, static_cast<int>(e.kind));
            event.bindValue(2, village);
            event.bindValue(3, Q(e.subject));
            event.bindValue(4, e.slot);
            event.bindValue(5, e.level);
            for (int r = 0; r < 4; ++r) {
                // The four costs take positions 6 to 9, which puts the detail text at 10.
                event.bindValue(6 + r, e.cost[r]);
            }
            event.bindValue(10, Q(e.detail));
            if (!event.exec()) {
                return fail(event);
            }
        }
        QSqlQuery& count = db->countDay;
        for (const auto& [key, n] : perDay) {
            count.bindValue(0, std::get<0>(key));
            count.bindValue(1, QVariant::fromValue(std::get<1>(key)));
            count.bindValue(2, QVariant::fromValue(std::get<2>(key)));
            count.bindValue(3, n);
            if (!count.exec()) {
                return fail(count);
            }
        }
        QSqlQuery& sample = db->insertSample;
        for (const ResourceSample& s : samples) {
            const std::optional<int64_t> key = VillageKey(s.village, s.villageName, true);
            if (!key) {
                error = "деревня не записана";
                return false;
            }
            sample.bindValue(0, s.time);
            sample.bindValue(1, QVariant::fromValue(*key));
            for (int r = 0; r < 4; ++r) {
                // Stock fills positions 2 to 5, capacity 6 to 9 and hourly production 10 to 13.
                sample.bindValue(2 + r, s.stock[r]);
                sample.bindValue(6 + r, s.capacity[r]);
                sample.bindValue(10 + r, s.perHour[r]);
            }
            if (!sample.exec()) {
                return fail(sample);
            }
        }
        if (shownToWrite) {
            QSqlQuery meta(base);
            meta.prepare(QStringLiteral("INSERT OR REPLACE INTO meta (key, value) VALUES ('last_shown', ?)"));
            meta.addBindValue(*shownToWrite);
            if (!meta.exec()) {
                return fail(meta);
            }
        }
        if (!base.commit()) {
            error = base.lastError().text().toStdString();
            return false;
        }
        return true;
    };
    if (!write()) {
        base.rollback();
        // Keys cached inside the rolled-back transaction may be gone.
        villageKeys.clear();
        // Logged once per run of failures, as the timer would otherwise repeat the line at each
        // tick.
        if (!failing) {
            Problem("запись не удалась (" + error + "); события ждут в памяти");
        }
        failing = true;
        return false;
    }
    // Also reached without a failure before it, when a queue hit its cap between two flushes and
    // lost reports.
    if (failing || dropped > 0) {
        Problem("запись снова идёт" + (dropped > 0
                                           ? "; не дождались записи и потеряны: " + std::to_string(dropped)
                                           : std::string()));
    }
    failing = false;
    dropped = 0;
    // The queues are emptied only here, after the commit; emptied earlier, a rollback would lose
    // them.
    events.clear();
    samples.clear();
    shownToWrite.reset();
    ++commitCount;
    return true;
}

// Removes up to `batch` events and up to `batch` samples from before the given time and returns
// how many went, so a batch of 500 can remove 1000 rows. Daily counts are removed as well but not
// included in the result. The result is 0 when the flush or the removal of events fails, which
// ends the caller's series of batches.
int Journal::RemoveOlderThan(double before, int batch) {
    if (!open || !Flush()) {
        return 0;
    }
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    QSqlQuery query(base);
    // Prepares and runs one statement on the shared query. It returns the number of rows changed,
    // or -1 after logging an error.
    const auto run = [&](const QString& statement, const std::vector<QVariant>& values) {
        query.prepare(statement);
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        if (!query.exec()) {
            Problem("старые записи не удалены: " + ErrorOf(query));
            return -1;
        }
        return query.numRowsAffected();
    };
    int removed =
        run(QStringLiteral("DELETE FROM events WHERE id IN (SELECT id FROM events WHERE time < ? LIMIT ?)"),
            {before, batch});
    if (removed < 0) {
        return 0;
    }
    // A day's count goes with the day's last hour.
    run(QStringLiteral("DELETE FROM daily WHERE day < ?"),
        {QVariant::fromValue(static_cast<int64_t>(std::floor(before)))});
    // Each village's samples are in time order: its oldest are found at the start of its range.
    std::vector<int64_t> villages;
    // The ids are collected before any deletion, because `run` prepares the same query anew and
    // would end this loop after its first village.
    if (query.exec(QStringLiteral("SELECT id FROM villages"))) {
        while (query.next()) {
            villages.push_back(query.value(0).toLongLong());
        }
    }
    // The villages share one allowance: with 500 allowed and 300 samples removed from the first,
    // the next may lose 200 at most.
    int samplesLeft = batch;
    for (const int64_t village : villages) {
        if (samplesLeft <= 0) {
            break;
        }
        const int gone =
            run(QStringLiteral("DELETE FROM samples WHERE (village, time) IN (SELECT village, time FROM "
                               "samples WHERE village = ? AND time < ? LIMIT ?)"),
                {QVariant::fromValue(village), before, samplesLeft});
        // The rows removed before the error still count, so the result stays correct.
        if (gone < 0) {
            break;
        }
        removed += gone;
        samplesLeft -= gone;
    }
    return removed;
}

// A time still waiting to be written is newer than the stored one and wins. While the window is
// shown, Tick replaces the value, so the time of the previous run has to be read before that.
// Nothing is returned when no time was ever stored.
std::optional<double> Journal::lastShown() {
    if (shownToWrite) {
        return shownToWrite;
    }
    if (!open) {
        return std::nullopt;
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (!query.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'last_shown'")) || !query.next()) {
        return std::nullopt;
    }
    return query.value(0).toDouble();
}

// Counts the events themselves rather than the daily table, since the given moment may lie within
// a day. If the flush or the query fails, the counts stay 0 and only the time is filled in.
AwaySummary Journal::SummarySince(double since) {
    AwaySummary summary;
    summary.since = since;
    if (!Flush()) {
        return summary;
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QStringLiteral("SELECT kind, count(*) FROM events WHERE time >= ? GROUP BY kind"));
    query.addBindValue(since);
    if (!query.exec()) {
        return summary;
    }
    while (query.next()) {
        const auto kind = static_cast<JournalKind>(query.value(0).toInt());
        const int count = query.value(1).toInt();
        if (kind == JournalKind::ConstructionStarted) {
            summary.constructions += count;
        } else if (kind == JournalKind::FarmSent) {
            summary.farmSends += count;
        } else if (kind == JournalKind::Failure || kind == JournalKind::LoginFailed) {
            // Two kinds feed this figure and arrive as separate rows, hence the addition: 2
            // failures and 1 failed login give 3.
            summary.failures += count;
        }
    }
    return summary;
}

// The range includes `from` and excludes `to`, so neighbouring ranges share no sample. An unknown
// village and a failed query both give an empty list.
std::vector<StockPoint> Journal::StockSamples(const VillageRef& village, double from, double to) {
    std::vector<StockPoint> points;
    if (!Flush()) {
        return points;
    }
    const std::optional<int64_t> key = VillageKey(village.place, village.name, false);
    if (!key) {
        return points;
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    // The rows are read once from first to last, so Qt need not keep the earlier ones in memory.
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT time, s1, s2, s3, s4, c1, c2, c3, c4, p1, p2, p3, p4 FROM samples "
                       "WHERE village = ? AND time >= ? AND time < ? ORDER BY time"));
    query.addBindValue(QVariant::fromValue(*key));
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        return points;
    }
    while (query.next()) {
        StockPoint& point = points.emplace_back();
        point.time = query.value(0).toDouble();
        for (int r = 0; r < 4; ++r) {
            // The SELECT returns no village column, so the groups start at 1, 5 and 9, one less
            // than the positions Flush binds.
            point.stock[r] = query.value(1 + r).toInt();
            point.capacity[r] = query.value(5 + r).toInt();
            point.perHour[r] = query.value(9 + r).toInt();
        }
    }
    return points;
}

// Works in whole days: a range from 45000.6 to 45001.5 returns the full counts of days 45000 and
// 45001, while an end of exactly 45001 leaves that day out. Days without events have no entry in
// the result. Without a particular village the counts of all villages are summed, together with
// those of events that belong to none.
std::vector<DayCount> Journal::PerDay(JournalKind kind, double from, double to, const VillageRef& village) {
    std::vector<DayCount> days;
    if (!Flush()) {
        return days;
    }
    std::optional<int64_t> key;
    if (!village.all()) {
        key = VillageKey(village.place, village.name, false);
        if (!key) {
            return days;
        }
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT day, sum(count) FROM daily WHERE kind = ? %1 AND day >= ? AND day < ? "
                       "GROUP BY day ORDER BY day")
            .arg(key ? QStringLiteral("AND village = ?") : QString()));
    // The bindings follow the order of the placeholders in the finished text, so the village id,
    // when there is one, must come between the kind and the days.
    query.addBindValue(static_cast<int>(kind));
    if (key) {
        query.addBindValue(QVariant::fromValue(*key));
    }
    query.addBindValue(QVariant::fromValue(static_cast<int64_t>(std::floor(from))));
    query.addBindValue(to);
    if (!query.exec()) {
        return days;
    }
    while (query.next()) {
        days.push_back({query.value(0).toLongLong(), query.value(1).toInt()});
    }
    return days;
}

std::vector<DayCount> Journal::ConstructionsPerDay(double from, double to, const VillageRef& village) {
    return PerDay(JournalKind::ConstructionStarted, from, to, village);
}

std::vector<DayCount> Journal::FarmSendsPerDay(double from, double to, const VillageRef& village) {
    return PerDay(JournalKind::FarmSent, from, to, village);
}

// Hands over the events one by one in time order, those of the same instant in the order they were
// written. The result is false when the flush fails or the query cannot start; a visitor that
// stops early by returning false still leaves it true.
bool Journal::ForEachEvent(double from, double to, const std::function<bool(const JournalEvent&)>& visit) {
    if (!Flush()) {
        return false;
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT e.time, e.kind, v.place, v.name, e.subject, e.slot, e.level, e.wood, e.clay, e.iron, e.crop, "
        "e.detail FROM events e LEFT JOIN villages v ON v.id = e.village "
        "WHERE e.time >= ? AND e.time < ? ORDER BY e.time, e.id"));
    query.addBindValue(from);
    query.addBindValue(to);
    if (!query.exec()) {
        return false;
    }
    // One object is filled again for each row, so the visitor must copy what it wants to keep
    // after it returns.
    JournalEvent event;
    while (query.next()) {
        event.time = query.value(0).toDouble();
        event.kind = static_cast<JournalKind>(query.value(1).toInt());
        // The LEFT JOIN keeps events that have no village. Their place is NULL and becomes -1, the
        // negative index from which Flush stored no village; the others get back their place, not
        // the row id.
        event.village = query.value(2).isNull() ? -1 : query.value(2).toInt();
        event.villageName = query.value(3).toString().toStdString();
        event.subject = query.value(4).toString().toStdString();
        event.slot = query.value(5).toInt();
        event.level = query.value(6).toInt();
        for (int r = 0; r < 4; ++r) {
            event.cost[r] = query.value(7 + r).toInt();
        }
        event.detail = query.value(11).toString().toStdString();
        if (!visit(event)) {
            break;
        }
    }
    return true;
}

}  // namespace velmo::features
