/*
 * Drives the village table of the main window with key presses, clicks and direct state changes,
 * then checks which rows it shows and which village page opens. Each test gets its own window and
 * Bot from the fixture, and begins by filling the state through MakeVillages. Most checks read the
 * sorting and filtering proxy, where a row is a place on screen, while the build column test reads
 * the model beneath it, where a row is the village number. State written by hand reaches the table
 * only after RecordsChanged is called.
 */
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "FormFixture.h"
#include "app/Bot.h"
#include "features/BuildAutomation.h"
#include "shell/VillageOverviewPage.h"

using velmo::app::Bot;
using velmo::features::VillageOverview;
using namespace velmo::shell;

// The "Обзор" page on the real window, its tasks from the real construction automation.
class OverviewPageTest : public FormTest {
protected:
    // The window must exist before the Bot, which is built on it. It is shown with the Overview
    // page in front so that the table is laid out and can take mouse and key events.
    void SetUp() override {
        form = MakeForm();
        bot = std::make_unique<Bot>(*form);
        form->show();
        form->MiscPages->setCurrentWidget(form->Overview);
    }

    QSortFilterProxyModel& shown() const { return *form->Overview->sorted(); }
    QString ShownName(int row) const { return shown().index(row, VillageOverview::Name).data().toString(); }

    std::unique_ptr<TForm1> form;
    // Declared after the form, so it is destroyed first and the window it was built on is still
    // alive then.
    std::unique_ptr<Bot> bot;
};

TEST_F(OverviewPageTest, FilterFindsVillagesByPartOfTheNameWhateverTheCase) {
    MakeVillages(*form, {"Велесово", "Заречье", "Новое Заречье", "Zarechye"});
    ASSERT_EQ(shown().rowCount(), 4);
    // Typed key by key as a keyboard with a Russian layout sends it (keyClicks takes Latin-1 only).
    for (const QChar letter : QStringLiteral("заречье")) {
        QTest::sendKeyEvent(QTest::Click, form->Overview->OverviewFilter, Qt::Key_unknown, QString(letter),
                            Qt::NoModifier);
    }
    ASSERT_EQ(form->Overview->OverviewFilter->text(), QStringLiteral("заречье"));
    // The match may start anywhere in the name, so the second word of "Новое Заречье" counts,
    // while the Latin "Zarechye" does not.
    ASSERT_EQ(shown().rowCount(), 2);
    EXPECT_EQ(ShownName(0), QStringLiteral("Заречье"));
    EXPECT_EQ(ShownName(1), QStringLiteral("Новое Заречье"));

    form->Overview->OverviewFilter->setText(QStringLiteral("ВЕЛЕС"));
    ASSERT_EQ(shown().rowCount(), 1);
    EXPECT_EQ(ShownName(0), QStringLiteral("Велесово"));
    form->Overview->OverviewFilter->clear();
    EXPECT_EQ(shown().rowCount(), 4);
}

TEST_F(OverviewPageTest, ChoosingARowShowsThatVillagesPageAndMakesIt) {
    MakeVillages(*form, {"A", "B", "C", "D", "E"});
    // Pages 3 and 4 must not exist yet, or the later checks would not prove that choosing a row
    // makes them.
    ASSERT_FALSE(form->registries().has(3));
    ASSERT_FALSE(form->registries().has(4));
    QTableView* table = form->Overview->OverviewTable;
    // Sorted by name from Z to A, village 3 ("D") is the second row shown.
    table->sortByColumn(VillageOverview::Name, Qt::DescendingOrder);
    ASSERT_EQ(ShownName(1), QStringLiteral("D"));
    const QPoint cell = table->visualRect(shown().index(1, VillageOverview::Name)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    // The view reports a double click only on the cell it last saw pressed.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(form->All_Village->currentIndex(), 3);
    EXPECT_TRUE(form->registries().has(3));

    // Enter on a row does the same; so does Enter in the filter box, for the first row found.
    table->setCurrentIndex(shown().index(0, VillageOverview::Name));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    // In descending order the first row is "E", which is village 4, so the shown row was mapped
    // back to the village.
    EXPECT_EQ(form->All_Village->currentIndex(), 4);
    EXPECT_TRUE(form->registries().has(4));
    form->Overview->OverviewFilter->setText(QStringLiteral("b"));
    QTest::keyClick(form->Overview->OverviewFilter, Qt::Key_Return);
    EXPECT_EQ(form->All_Village->currentIndex(), 1);
}

TEST_F(OverviewPageTest, SortingByStockIsByNumberNotByText) {
    MakeVillages(*form, {"A", "B", "C", "D"});
    // By number the order is C, A, B, D; as text it would be D, B, C, A, since "100000" sorts
    // before "800".
    const int stocks[] = {9000, 12400, 800, 100000};
    for (int v = 0; v < 4; ++v) {
        form->state().villages[v].resources[0] = {10, stocks[v], 200000, stocks[v]};
    }
    form->account().RecordsChanged();
    QTableView* table = form->Overview->OverviewTable;
    // A click on the column's header, as the user sorts.
    const QHeaderView* header = table->horizontalHeader();
    QTest::mouseClick(
        header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(VillageOverview::Wood) + 5, header->height() / 2));
    // Either direction is accepted after one click, so the expected order is taken from the
    // header.
    const Qt::SortOrder order = header->sortIndicatorOrder();
    ASSERT_EQ(header->sortIndicatorSection(), VillageOverview::Wood);
    QStringList names;
    for (int row = 0; row < 4; ++row) {
        names << ShownName(row);
    }
    const QStringList ascending{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B"),
                                QStringLiteral("D")};
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(names, order == Qt::AscendingOrder ? ascending : descending);

    // A tick that changes the order moves the rows.
    form->state().villages[2].resources[0].stock = 150000;
    form->account().RecordsChanged();
    // With 150000, C passes D's 100000 and goes from the smallest stock to the largest: last row
    // ascending, first row descending.
    const int lastRow = order == Qt::AscendingOrder ? 3 : 0;
    EXPECT_EQ(ShownName(lastRow), QStringLiteral("C"));
}

TEST_F(OverviewPageTest, TheBuildColumnsFollowTheVillagesTask) {
    MakeVillages(*form, {"A", "B", "C"});
    bot->building().ResetTasks(3);
    VillageOverview& model = form->villageOverview();
    // Attached after ResetTasks, so only the signals of the start click are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    bot->building().StartBuildClick(1);
    ASSERT_FALSE(changed.isEmpty());
    // The two arguments are the top left and bottom right of the changed range; both in row 1
    // means no other village was announced.
    for (const QList<QVariant>& signal : changed) {
        EXPECT_EQ(signal[0].value<QModelIndex>().row(), 1);
        EXPECT_EQ(signal[1].value<QModelIndex>().row(), 1);
    }
    const auto cell = [&model](int v, int col) { return model.index(v, col).data().toString(); };
    EXPECT_EQ(cell(1, VillageOverview::BuildState),
              QString::fromStdString(bot->building().buildTasks()[1].status));
    EXPECT_FALSE(cell(1, VillageOverview::NextAttempt).isEmpty());
    EXPECT_EQ(cell(0, VillageOverview::BuildState), QStringLiteral("Не запущено строительство"));
    EXPECT_TRUE(cell(0, VillageOverview::NextAttempt).isEmpty());

    bot->building().StopBuildClick(1);
    EXPECT_TRUE(cell(1, VillageOverview::NextAttempt).isEmpty());
    // With the automation gone the columns are empty rather than read from freed tasks.
    bot.reset();
    EXPECT_TRUE(cell(1, VillageOverview::BuildState).isEmpty());
}
