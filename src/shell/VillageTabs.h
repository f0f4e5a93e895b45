#pragma once

#include <QHash>
#include <QSize>
#include <QString>
#include <QTabBar>
#include <QTabWidget>

namespace velmo::shell {

// The tab bar of the village pages. Qt lays out every tab each time one is added or removed, and
// measures each tab's text for it: adding a thousand villages' tabs measured half a million texts.
// Here a text is measured once, and again only when the font or the style changes.
class VillageTabBar : public QTabBar {
public:
    explicit VillageTabBar(QWidget* parent = nullptr) : QTabBar(parent) {}

protected:
    QSize tabSizeHint(int index) const override;
    QSize minimumTabSizeHint(int index) const override;
    void changeEvent(QEvent* event) override;

private:
    // The size of tab `index` as Qt works it out, looked up by its text.
    QSize Cached(QHash<QString, QSize>& cache, int index, bool minimum) const;

    mutable QHash<QString, QSize> sizes;
    mutable QHash<QString, QSize> minimumSizes;
};

// A tab widget with a VillageTabBar.
class VillageTabs : public QTabWidget {
public:
    explicit VillageTabs(QWidget* parent = nullptr) : QTabWidget(parent) {
        setTabBar(new VillageTabBar(this));
    }
};

}  // namespace velmo::shell
