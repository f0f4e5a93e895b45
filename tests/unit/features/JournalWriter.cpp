// A journal writer for the kill test: writes batches of 100 events into the journal named on the
// command line, each event's subject the number of its batch, and prints each batch's number once
// its commit has returned, until it is killed.

#include <cstdio>
#include <string>

#include <QCoreApplication>

#include "features/Journal.h"
#include "util/Clock.h"
#include "util/EventLog.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        return 2;
    }
    velmo::util::ManualClock clock(46000);
    velmo::util::EventLog log(clock);
    velmo::features::Journal journal(log, clock, QString::fromLocal8Bit(argv[1]));
    if (!journal.Open()) {
        return 1;
    }
    for (int batch = 1;; ++batch) {
        for (int i = 0; i < 100; ++i) {
            velmo::util::JournalEvent event;
            event.kind = velmo::util::JournalKind::FarmSent;
            event.time = clock.now();
            event.village = i % 7;
            event.villageName = "Деревня " + std::to_string(i % 7);
            event.subject = std::to_string(batch);
            event.detail = "t1=" + std::to_string(i) + "&c=4&";
            journal.Record(std::move(event));
            clock.advanceSeconds(1);
        }
        if (!journal.Flush()) {
            return 1;
        }
        std::printf("%d\n", batch);
        std::fflush(stdout);
    }
}
