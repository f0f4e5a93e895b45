#include <gtest/gtest.h>

#include <QFont>
#include <QTabBar>
#include <QTest>

#include "shell/VillageTabs.h"

using velmo::shell::VillageTabs;

namespace {

void AddTabs(QTabWidget& tabs, const QStringList& names) {
    for (const QString& name : names) {
        tabs.addTab(new QWidget, name);
    }
}

// Every tab of `ours` where Qt's own tab bar puts the same tab.
void ExpectSameTabs(QTabWidget& ours, QTabWidget& qts) {
    ASSERT_EQ(ours.count(), qts.count());
    for (int i = 0; i < ours.count(); ++i) {
        EXPECT_EQ(ours.tabBar()->tabRect(i), qts.tabBar()->tabRect(i))
            << i << ' ' << ours.tabText(i).toStdString();
    }
}

}  // namespace

// The tab sizes are remembered by text: the tabs stand where Qt's own measuring puts them, with
// names repeated, long and short, and after the font changes.
TEST(VillageTabs, TabsStandWhereQtPutsThemAfterEveryChange) {
    const QStringList names = {QStringLiteral("Деревня"),
                               QStringLiteral("Новгородок"),
                               QStringLiteral("W"),
                               QStringLiteral("Новгородок"),
                               QStringLiteral("Очень длинное имя деревни у реки"),
                               QStringLiteral("Деревня"),
                               QStringLiteral("Заречье")};
    VillageTabs ours;
    QTabWidget qts;
    for (QTabWidget* tabs : {static_cast<QTabWidget*>(&ours), &qts}) {
        tabs->resize(2000, 200);
        tabs->show();
    }
    AddTabs(ours, names);
    AddTabs(qts, names);
    ExpectSameTabs(ours, qts);

    // A tab's text changes and a tab moves from last to the middle.
    ours.setTabText(2, QStringLiteral("Заречье"));
    qts.setTabText(2, QStringLiteral("Заречье"));
    AddTabs(ours, {QStringLiteral("W")});
    AddTabs(qts, {QStringLiteral("W")});
    ExpectSameTabs(ours, qts);

    QFont larger = ours.font();
    larger.setPointSize(larger.pointSize() * 2);
    ours.setFont(larger);
    qts.setFont(larger);
    ExpectSameTabs(ours, qts);
    EXPECT_GT(ours.tabBar()->tabRect(1).width(), 0);

    ours.removeTab(0);
    qts.removeTab(0);
    ExpectSameTabs(ours, qts);
}
