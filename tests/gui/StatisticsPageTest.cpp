#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include "FormFixture.h"
#include "features/Journal.h"
#include "shell/StatisticsPage.h"

using namespace velmo::shell;
using velmo::features::Journal;
using velmo::util::JournalEvent;
using velmo::util::JournalKind;
using velmo::util::ResourceSample;

// The "Статистика" page on the real window, without a journal and with a real one (an SQLite file
// in the test's folder).
class StatisticsPageTest : public FormTest {
protected:
    void SetUp() override {
        form = MakeForm();
        form->show();
    }

    // The text the chart shows in place of a plot.
    QString EmptyText(StatisticsPage::Chart chart) const {
        const auto* stack = qobject_cast<QStackedWidget*>(form->Statistics->chartView(chart)->parentWidget());
        const auto* label = stack ? qobject_cast<QLabel*>(stack->currentWidget()) : nullptr;
        return label ? label->text() : QString();
    }

    std::unique_ptr<TForm1> form;
};

TEST_F(StatisticsPageTest, WithoutAJournalEveryChartSaysItHasNoDataAndNothingCanBeExported) {
    MakeVillages(*form, {"Велесово", "Заречье"});
    form->MiscPages->setCurrentWidget(form->Statistics);
    StatisticsPage& page = *form->Statistics;
    for (const auto chart :
         {StatisticsPage::Stock, StatisticsPage::Constructions, StatisticsPage::FarmSends}) {
        SCOPED_TRACE(chart);
        EXPECT_TRUE(page.showsNoData(chart));
        EXPECT_TRUE(EmptyText(chart).endsWith(NoDataText()));
    }
    EXPECT_FALSE(page.ExportCsv->isEnabled());
    bool asked = false;
    page.askExport = [&asked] {
        asked = true;
        return std::optional<StatisticsPage::ExportRequest>();
    };
    page.ExportCsv->click();
    EXPECT_FALSE(asked);
}

TEST_F(StatisticsPageTest, TheVillageListFollowsTheAccountAndKeepsTheChoice) {
    MakeVillages(*form, {"Велесово", "Заречье", "Новгородок"});
    form->MiscPages->setCurrentWidget(form->Statistics);
    QComboBox* villages = form->Statistics->StatVillage;
    ASSERT_EQ(villages->count(), 4);
    EXPECT_EQ(villages->itemText(0), QStringLiteral("Все деревни"));
    // The first village is chosen at first: stock is one village's.
    EXPECT_EQ(villages->currentText(), QStringLiteral("Велесово"));
    villages->setCurrentIndex(3);

    // A new Initialization that moves the village keeps it chosen by name.
    form->MiscPages->setCurrentIndex(0);
    MakeVillages(*form, {"Новгородок", "Велесово"});
    form->MiscPages->setCurrentWidget(form->Statistics);
    ASSERT_EQ(villages->count(), 3);
    EXPECT_EQ(villages->currentText(), QStringLiteral("Новгородок"));
    EXPECT_EQ(villages->currentData().toInt(), 0);
}

namespace {

constexpr double kHour = 1.0 / 24;

class StatisticsJournalTest : public StatisticsPageTest {
protected:
    void SetUp() override {
        StatisticsPageTest::SetUp();
        ASSERT_TRUE(journal.Open());
        MakeVillages(*form, {"Велесово", "Заречье"});
    }

    void Sample(int v, double hoursAgo, int32_t wood) {
        ResourceSample sample;
        sample.time = clock.now() - hoursAgo * kHour;
        sample.village = v;
        sample.villageName = form->state().villages[v].name;
        sample.stock = {wood, 200, 300, 400};
        sample.capacity = {8000, 8000, 8000, 6000};
        journal.Sample(sample);
    }

    void Event(JournalKind kind, int v, double hoursAgo) {
        JournalEvent event;
        event.kind = kind;
        event.time = clock.now() - hoursAgo * kHour;
        event.village = v;
        event.villageName = form->state().villages[v].name;
        event.subject = kind == JournalKind::FarmSent ? "12|-7" : "Склад";
        journal.Record(event);
    }

    // The chart's series, and the per-day bars of a bar chart.
    QList<QAbstractSeries*> Series(StatisticsPage::Chart chart) const {
        return form->Statistics->chartView(chart)->chart()->series();
    }
    std::vector<int> Bars(StatisticsPage::Chart chart) const {
        std::vector<int> bars;
        const auto series = Series(chart);
        const auto* bar = series.isEmpty() ? nullptr : qobject_cast<QBarSeries*>(series.first());
        if (bar && !bar->barSets().isEmpty()) {
            for (int i = 0; i < bar->barSets().first()->count(); ++i) {
                bars.push_back(static_cast<int>(bar->barSets().first()->at(i)));
            }
        }
        return bars;
    }

    // In the test's own folder, the current one.
    velmo::util::EventLog journalLog{clock};
    Journal journal{journalLog, clock, QStringLiteral("journal.sqlite")};
};

}  // namespace

TEST_F(StatisticsJournalTest, ChartsDrawWhatTheJournalHoldsForTheVillageAndPeriodChosen) {
    Sample(1, 2, 1000);
    Sample(1, 1, 1500);
    Sample(1, 72, 500);
    Sample(0, 1, 9000);
    Event(JournalKind::ConstructionStarted, 1, 1);
    Event(JournalKind::ConstructionStarted, 1, 50);
    Event(JournalKind::FarmSent, 0, 1);
    Event(JournalKind::FarmSent, 0, 2);
    StatisticsPage& page = *form->Statistics;
    page.SetJournal(&journal);
    form->MiscPages->setCurrentWidget(&page);
    page.StatVillage->setCurrentIndex(page.StatVillage->findText(QStringLiteral("Заречье")));
    page.StatPeriod->setCurrentIndex(0);

    // The last 24 hours of "Заречье": its two readings, four stocks and two capacity lines.
    ASSERT_FALSE(page.showsNoData(StatisticsPage::Stock));
    const auto stock = Series(StatisticsPage::Stock);
    ASSERT_EQ(stock.size(), 6);
    const auto* wood = qobject_cast<QLineSeries*>(stock[0]);
    ASSERT_NE(wood, nullptr);
    ASSERT_EQ(wood->count(), 2);
    EXPECT_EQ(wood->at(0).y(), 1000);
    EXPECT_EQ(wood->at(1).y(), 1500);
    EXPECT_EQ(qobject_cast<QLineSeries*>(stock[5])->at(0).y(), 6000);
    // Its one construction of the day, by day; the farm sends were another village's.
    ASSERT_FALSE(page.showsNoData(StatisticsPage::Constructions));
    const std::vector<int> day = Bars(StatisticsPage::Constructions);
    EXPECT_EQ(std::accumulate(day.begin(), day.end(), 0), 1);
    EXPECT_TRUE(page.showsNoData(StatisticsPage::FarmSends));
    EXPECT_TRUE(EmptyText(StatisticsPage::FarmSends).endsWith(NoDataText()));

    // Seven days take in the older reading and construction, every day with its bar.
    page.StatPeriod->setCurrentIndex(1);
    EXPECT_EQ(qobject_cast<QLineSeries*>(Series(StatisticsPage::Stock)[0])->count(), 3);
    const std::vector<int> week = Bars(StatisticsPage::Constructions);
    EXPECT_GE(week.size(), 7u);
    EXPECT_EQ(std::accumulate(week.begin(), week.end(), 0), 2);

    // Every village: the farm sends of all, and no stock, which is one village's.
    page.StatVillage->setCurrentIndex(0);
    const std::vector<int> sends = Bars(StatisticsPage::FarmSends);
    EXPECT_EQ(std::accumulate(sends.begin(), sends.end(), 0), 2);
    EXPECT_TRUE(page.showsNoData(StatisticsPage::Stock));
}

TEST_F(StatisticsJournalTest, ExportWritesTheChosenPeriodAndSaysWhereTheFileWent) {
    Event(JournalKind::ConstructionStarted, 1, 1);
    Event(JournalKind::FarmSent, 0, 30);
    StatisticsPage& page = *form->Statistics;
    page.SetJournal(&journal);
    ASSERT_TRUE(page.ExportCsv->isEnabled());
    std::vector<QString> told;
    page.tell = [&told](const QString& message) { told.push_back(message); };
    const QString path = QStringLiteral("сутки.csv");
    page.askExport = [this, path] {
        return std::optional(StatisticsPage::ExportRequest{path, clock.now() - 1, clock.now()});
    };
    page.ExportCsv->click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].contains(path)) << told[0].toStdString();
    std::ifstream file(path.toStdString(), std::ios::binary);
    std::stringstream read;
    read << file.rdbuf();
    const std::string text = read.str();
    // The header and the one event of the day; the send of yesterday stays out.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("Склад"), std::string::npos);

    // A period that ends before it begins writes nothing and says why.
    told.clear();
    const QString backwards = QStringLiteral("наоборот.csv");
    page.askExport = [this, backwards] {
        return std::optional(StatisticsPage::ExportRequest{backwards, clock.now(), clock.now() - 1});
    };
    page.ExportCsv->click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Период пуст")));
    EXPECT_FALSE(std::ifstream(backwards.toStdString()).good());
}
