#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace velmo::shell {

// Lets a widget repaint at most once per interval while changes keep coming. The first change
// after a quiet interval paints at once; the ones that follow within the interval are painted
// together when it ends. The widget's content changes at once either way: only the painting
// waits.
//
// The log pane needs it: an Initialization logs a few lines per village, each on its own turn of
// the loop, and each line repainted the pane and the panels under it.
class PaintThrottle : public QObject {
public:
    PaintThrottle(QWidget* widget, int intervalMs);

    // Call after each change of the widget.
    void Changed();

private:
    void IntervalEnded();

    QWidget* widget;
    QTimer interval;
    bool held = false;
};

}  // namespace velmo::shell
