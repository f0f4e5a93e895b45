#include "shell/VillageTabs.h"

#include <QEvent>

namespace velmo::shell {

QSize VillageTabBar::Cached(QHash<QString, QSize>& cache, int index, bool minimum) const {
    // Icons, buttons and the tab's place change what Qt measures. The village tabs have no icon
    // and no button, and styles draw the first and the last tab otherwise: those two are measured
    // each time.
    if (index == 0 || index == count() - 1) {
        return minimum ? QTabBar::minimumTabSizeHint(index) : QTabBar::tabSizeHint(index);
    }
    const QString key = tabText(index);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd()) {
        return *found;
    }
    // Qualified calls: Qt's own measure, not this class's.
    const QSize size = minimum ? QTabBar::minimumTabSizeHint(index) : QTabBar::tabSizeHint(index);
    cache.insert(key, size);
    return size;
}

QSize VillageTabBar::tabSizeHint(int index) const {
    return Cached(sizes, index, false);
}

QSize VillageTabBar::minimumTabSizeHint(int index) const {
    return Cached(minimumSizes, index, true);
}

void VillageTabBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        sizes.clear();
        minimumSizes.clear();
    }
    QTabBar::changeEvent(event);
}

}  // namespace velmo::shell
