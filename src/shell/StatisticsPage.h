#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "features/Journal.h"

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace velmo::util {
class Clock;
struct GameState;
}  // namespace velmo::util

namespace velmo::shell {

// "Статистика": what the journal holds, as charts for the last 24 hours or 7 days: the chosen
// village's stock with its storage capacities, constructions started per day and farm sends per
// day (of the chosen village or of all), and the export of the journal's events as CSV. A chart
// with nothing to draw says so instead of showing empty axes. The charts are drawn anew when the
// page is shown and when the village or the period changes.
class StatisticsPage : public QWidget {
    Q_OBJECT

public:
    enum Chart { Stock, Constructions, FarmSends, ChartCount };
    struct ExportRequest {
        QString path;
        double from = 0;
        double to = 0;
    };

    StatisticsPage(const util::GameState& records, const util::Clock& clock, QWidget* parent = nullptr);

    // Where the charts come from; none (null) until the program's journal is there, and then every
    // chart says it has no data and the export cannot be pressed. Lives as long as it is set.
    void SetJournal(features::Journal* journal);
    // Asks the journal again for the village and period chosen.
    void Refresh();

    // Whether the chart shows its "no data" text instead of a plot.
    bool showsNoData(Chart chart) const;
    QChartView* chartView(Chart chart) const { return views[chart]; }

    QComboBox* StatVillage = nullptr;
    QComboBox* StatPeriod = nullptr;
    QPushButton* ExportCsv = nullptr;

    // Seams for tests: the export's question (a period and a file; nothing when cancelled) and
    // its answer. By default a dialog and a message box.
    std::function<std::optional<ExportRequest>()> askExport;
    std::function<void(const QString& message)> tell;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillVillages();
    features::VillageRef chosenVillage() const;
    double periodDays() const;
    void ShowChart(Chart chart, bool hasData);
    void DrawStock(const features::VillageRef& village, double from, double to);
    void DrawPerDay(Chart chart, const std::vector<features::DayCount>& days, const QString& title);
    void ExportClick();
    std::optional<ExportRequest> AskExport();

    const util::GameState& state;
    const util::Clock& clock;
    features::Journal* journal = nullptr;
    QStackedWidget* stacks[ChartCount] = {};
    QChartView* views[ChartCount] = {};
    QLabel* empties[ChartCount] = {};
};

// The text every chart with nothing to draw shows.
QString NoDataText();

}  // namespace velmo::shell
