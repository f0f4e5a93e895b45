#include "shell/LogPaneWriter.h"

#include <QPlainTextEdit>

namespace velmo::shell {

LogPaneWriter::LogPaneWriter(QPlainTextEdit* target, int intervalMs) : QObject(target), pane(target) {
    interval.setSingleShot(true);
    interval.setInterval(intervalMs);
    connect(&interval, &QTimer::timeout, this, &LogPaneWriter::IntervalEnded);
}

void LogPaneWriter::Append(const QString& line) {
    if (interval.isActive()) {
        waiting.append(line);
        return;
    }
    pane->appendPlainText(line);
    interval.start();
}

void LogPaneWriter::Clear() {
    waiting.clear();
    interval.stop();
    pane->clear();
}

void LogPaneWriter::Flush() {
    if (waiting.isEmpty()) {
        return;
    }
    // One edit for them all: the pane lays out and paints them together.
    pane->appendPlainText(waiting.join(QLatin1Char('\n')));
    waiting.clear();
}

void LogPaneWriter::IntervalEnded() {
    if (waiting.isEmpty()) {
        return;
    }
    Flush();
    // The interval starts again, so that a steady stream of lines is shown once per interval.
    interval.start();
}

}  // namespace velmo::shell
