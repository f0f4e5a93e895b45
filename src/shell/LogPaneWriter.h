#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

namespace velmo::shell {

// Puts the log's lines into the pane. The first line after a quiet interval goes in at once; the
// lines that follow within the interval wait and go in together when it ends, as one edit, which
// the pane paints once. A steady stream of lines is so shown once per interval, the last line
// included.
//
// The log pane needs it: an Initialization logs a few lines per village, each on its own turn of
// the loop. An edit of one line makes the pane lay that line out at once and paint itself and the
// panels under it; an edit of many lines leaves their layout to the paint, which does it only for
// the lines in view.
class LogPaneWriter : public QObject {
public:
    LogPaneWriter(QPlainTextEdit* pane, int intervalMs);

    void Append(const QString& line);
    // Empties the pane, the waiting lines included. The next line goes in at once.
    void Clear();
    // The waiting lines go in now.
    void Flush();
    int waitingLines() const { return static_cast<int>(waiting.size()); }

private:
    void IntervalEnded();

    QPlainTextEdit* pane;
    QTimer interval;
    QStringList waiting;
};

}  // namespace velmo::shell
