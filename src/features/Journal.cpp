#include "features/Journal.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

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

constexpr double kDay = 1.0;
// The first removal waits for the start to settle.
constexpr int kFirstRemovalMs = 60 * 1000;
constexpr int kDayMs = 24 * 60 * 60 * 1000;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

std::string ErrorOf(const QSqlQuery& query) {
    return query.lastError().text().toStdString();
}

}  // namespace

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
            "CREATE TABLE samples (id INTEGER PRIMARY KEY, time REAL NOT NULL, village INTEGER NOT NULL, "
            "s1 INTEGER, s2 INTEGER, s3 INTEGER, s4 INTEGER, c1 INTEGER, c2 INTEGER, c3 INTEGER, "
            "c4 INTEGER, p1 INTEGER, p2 INTEGER, p3 INTEGER, p4 INTEGER)",
        },
        {
            // The charts ask by kind and time, per village or for all; the removal by time.
            "CREATE INDEX events_kind_time ON events (kind, time)",
            "CREATE INDEX events_kind_village_time ON events (kind, village, time)",
            "CREATE INDEX events_time ON events (time)",
            "CREATE INDEX samples_village_time ON samples (village, time)",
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
};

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

bool Journal::OpenFile() {
    QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    base.setDatabaseName(filePath);
    return base.open();
}

void Journal::CloseFile() {
    db.reset();
    villageKeys.clear();
    if (QSqlDatabase::contains(connection)) {
        {
            QSqlDatabase base = QSqlDatabase::database(connection, false);
            base.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
    open = false;
}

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

bool Journal::Migrate() {
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    QSqlQuery query(base);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        Problem("версия не прочитана: " + ErrorOf(query));
        return false;
    }
    const int version = query.value(0).toInt();
    const auto& steps = JournalMigrations();
    if (version > static_cast<int>(steps.size())) {
        // A newer program's file: this one does not know its rows and leaves them alone.
        Problem("файл записан более новой версией программы; журнал не ведётся");
        return false;
    }
    for (int step = version; step < static_cast<int>(steps.size()); ++step) {
        if (!base.transaction()) {
            Problem("схема не обновлена: " + base.lastError().text().toStdString());
            return false;
        }
        bool ok = true;
        for (const char* statement : steps[step]) {
            ok = ok && query.exec(QString::fromLatin1(statement));
        }
        // PRAGMA takes no bound value; the version is a number this program made.
        ok = ok && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        if (!ok || !base.commit()) {
            Problem("схема не обновлена: " + ErrorOf(query));
            base.rollback();
            return false;
        }
    }
    return true;
}

bool Journal::Open() {
    if (open) {
        return true;
    }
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
                check = QSqlQuery();
                SetAside(why);
                continue;
            }
            Problem("файл не проверен: " + ErrorOf(check) + "; программа работает без журнала");
            check = QSqlQuery();
            CloseFile();
            return false;
        }
        std::string verdict;
        while (check.next()) {
            verdict += (verdict.empty() ? "" : "; ") + check.value(0).toString().toStdString();
        }
        check = QSqlQuery();
        if (verdict != "ok" && attempt == 0) {
            SetAside(verdict.substr(0, 200));
            continue;
        }
        break;
    }
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    QSqlQuery pragma(base);
    // WAL: a commit appends to the log, and a kill never cuts a committed batch. NORMAL sync in WAL
    // keeps every commit across a crash of the program; only a power cut may lose the last ones.
    if (!pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL")) ||
        !pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL")) || !Migrate()) {
        if (pragma.lastError().isValid()) {
            Problem("файл не подготовлен: " + ErrorOf(pragma) + "; программа работает без журнала");
        } else {
            log.LogLine("Журнал: программа работает без журнала");
        }
        pragma = QSqlQuery();
        CloseFile();
        return false;
    }
    db = std::make_unique<Db>(Db{QSqlQuery(base), QSqlQuery(base)});
    const bool prepared =
        db->insertEvent.prepare(QStringLiteral(
            "INSERT INTO events (time, kind, village, subject, slot, level, wood, clay, iron, crop, detail) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
        db->insertSample.prepare(QStringLiteral(
            "INSERT INTO samples (time, village, s1, s2, s3, s4, c1, c2, c3, c4, p1, p2, p3, p4) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    if (!prepared) {
        Problem("запись не подготовлена: " + ErrorOf(db->insertEvent) + "; программа работает без журнала");
        pragma = QSqlQuery();
        CloseFile();
        return false;
    }
    open = true;
    return true;
}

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
        removing = true;
        removeTimer->start(kDayMs);
    });
    removeTimer->start(kFirstRemovalMs);
}

void Journal::Tick() {
    if (windowShown && windowShown()) {
        SetLastShown(clock.now());
    }
    Flush();
    if (removing && keepDays) {
        const int days = std::max(1, keepDays());
        // A batch per tick: a long-kept file shrinks over some seconds and no tick grows long.
        removing = RemoveOlderThan(clock.now() - days * kDay, kRemoveBatch) > 0;
    }
}

void Journal::Close() {
    if (flushTimer != nullptr) {
        flushTimer->stop();
    }
    if (removeTimer != nullptr) {
        removeTimer->stop();
    }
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
    if (queue.size() >= kJournalPendingCap) {
        queue.erase(queue.begin());
        ++dropped;
    }
    queue.push_back(std::move(item));
}

}  // namespace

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

void Journal::SetLastShown(double time) {
    shownToWrite = time;
}

std::optional<int64_t> Journal::VillageKey(int place, const std::string& name, bool create) {
    const auto key = std::make_pair(place, name);
    if (const auto found = villageKeys.find(key); found != villageKeys.end()) {
        return found->second;
    }
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (create) {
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
    villageKeys.emplace(key, id);
    return id;
}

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
        for (const JournalEvent& e : events) {
            QVariant village;
            if (e.village >= 0) {
                const std::optional<int64_t> key = VillageKey(e.village, e.villageName, true);
                if (!key) {
                    error = "деревня не записана";
                    return false;
                }
                village = QVariant::fromValue(*key);
            }
            event.bindValue(0, e.time);
            event.bindValue(1, static_cast<int>(e.kind));
            event.bindValue(2, village);
            event.bindValue(3, Q(e.subject));
            event.bindValue(4, e.slot);
            event.bindValue(5, e.level);
            for (int r = 0; r < 4; ++r) {
                event.bindValue(6 + r, e.cost[r]);
            }
            event.bindValue(10, Q(e.detail));
            if (!event.exec()) {
                return fail(event);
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
        if (!failing) {
            Problem("запись не удалась (" + error + "); события ждут в памяти");
        }
        failing = true;
        return false;
    }
    if (failing || dropped > 0) {
        Problem("запись снова идёт" + (dropped > 0
                                           ? "; не дождались записи и потеряны: " + std::to_string(dropped)
                                           : std::string()));
    }
    failing = false;
    dropped = 0;
    events.clear();
    samples.clear();
    shownToWrite.reset();
    ++commitCount;
    return true;
}

int Journal::RemoveOlderThan(double before, int batch) {
    if (!open || !Flush()) {
        return 0;
    }
    QSqlDatabase base = QSqlDatabase::database(connection, false);
    int removed = 0;
    // Rows are added in time order, so the oldest come first by id; the events' time index finds
    // them directly, the samples stop at the batch's end.
    const QString statements[] = {
        QStringLiteral("DELETE FROM events WHERE id IN (SELECT id FROM events WHERE time < ? LIMIT ?)"),
        QStringLiteral(
            "DELETE FROM samples WHERE id IN (SELECT id FROM samples WHERE time < ? ORDER BY id LIMIT ?)"),
    };
    for (const QString& statement : statements) {
        QSqlQuery query(base);
        query.prepare(statement);
        query.addBindValue(before);
        query.addBindValue(batch);
        if (!query.exec()) {
            Problem("старые записи не удалены: " + ErrorOf(query));
            return removed;
        }
        removed += query.numRowsAffected();
    }
    return removed;
}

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
            summary.failures += count;
        }
    }
    return summary;
}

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
            point.stock[r] = query.value(1 + r).toInt();
            point.capacity[r] = query.value(5 + r).toInt();
            point.perHour[r] = query.value(9 + r).toInt();
        }
    }
    return points;
}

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
    query.prepare(QStringLiteral("SELECT CAST(time AS INTEGER) AS day, count(*) FROM events "
                                 "WHERE kind = ? %1 AND time >= ? AND time < ? GROUP BY day ORDER BY day")
                      .arg(key ? QStringLiteral("AND village = ?") : QString()));
    query.addBindValue(static_cast<int>(kind));
    if (key) {
        query.addBindValue(QVariant::fromValue(*key));
    }
    query.addBindValue(from);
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
    JournalEvent event;
    while (query.next()) {
        event.time = query.value(0).toDouble();
        event.kind = static_cast<JournalKind>(query.value(1).toInt());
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
