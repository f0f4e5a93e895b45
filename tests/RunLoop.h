#pragma once

#include <QCoreApplication>
#include <QTimer>

#include "util/Task.h"

// Runs the thread's event loop until every task started by Spawn has ended: the commands and
// ticks the window starts run on the loop, and a test looks at their results once they are over.
inline void RunSpawnedTasks() {
    // Wakes the loop now and then, so a task that ends without an event of its own is seen.
    QTimer wake;
    wake.start(10);
    while (velmo::util::SpawnedTasksRunning() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
