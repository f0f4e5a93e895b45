#include "shell/PaintThrottle.h"

#include <QWidget>

namespace velmo::shell {

PaintThrottle::PaintThrottle(QWidget* target, int intervalMs) : QObject(target), widget(target) {
    interval.setSingleShot(true);
    interval.setInterval(intervalMs);
    connect(&interval, &QTimer::timeout, this, &PaintThrottle::IntervalEnded);
}

void PaintThrottle::Changed() {
    if (!interval.isActive()) {
        interval.start();
        return;
    }
    if (!held) {
        held = true;
        widget->setUpdatesEnabled(false);
    }
}

void PaintThrottle::IntervalEnded() {
    if (!held) {
        return;
    }
    held = false;
    // The whole widget is painted once, with every change held meanwhile. Enabling updates asks
    // for a paint of the widget only, and the children (a scroll area's viewport) would wait for
    // their next change. The interval starts again so that a steady stream of changes paints once
    // per interval.
    widget->setUpdatesEnabled(true);
    widget->update();
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->update();
    }
    interval.start();
}

}  // namespace velmo::shell
