/*
 * Draws a journal's contents as one stock line chart and two per-day bar charts, and exports a
 * chosen period to CSV. Showing the page refills the village box, and Refresh then reads the
 * clock, the two boxes and the journal and passes the results to DrawStock and DrawPerDay. Each
 * chart sits in a stack beside a text label, and ShowChart flips between the two. Times are
 * fractional days counted from kDayZero, and LocalTime and Days convert them to and from Qt's date
 * type. The journal may be null: Refresh and ExportClick check for that before anything reads from
 * it.
 */
#include "shell/StatisticsPage.h"

#include <algorithm>
#include <cmath>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include "features/JournalExport.h"
#include "features/Statistics.h"
#include "shell/QtText.h"
#include "util/Clock.h"
#include "util/Records.h"

namespace velmo::shell {

using features::DayCount;
using features::StockPoint;
using features::VillageRef;

namespace {

// The records count days from 30 December 1899, local time.
const QDate kDayZero(1899, 12, 30);

// Splits the number into a whole date and a time of day rounded to the millisecond: 1.25 gives 31
// December 1899, 06:00. Using floor rather than truncation keeps the fraction positive before day
// zero, so -0.25 gives 29 December, 18:00.
QDateTime LocalTime(double days) {
    const double whole = std::floor(days);
    const int msecs = static_cast<int>(std::lround((days - whole) * 86400000.0));
    return QDateTime(kDayZero.addDays(static_cast<qint64>(whole)), QTime(0, 0).addMSecs(msecs));
}

// The inverse of LocalTime, built from the calendar date and the clock reading rather than elapsed
// time, so a daylight saving change does not shift the result. Noon on 2 January 1900 gives 3.5.
double Days(const QDateTime& time) {
    return static_cast<double>(kDayZero.daysTo(time.date())) +
           time.time().msecsSinceStartOfDay() / 86400000.0;
}

// The order matters: the position is the index into StockPoint::stock. The titles below follow the
// order of the Chart enum in the same way.
const char* const kResourceNames[4] = {"Древесина", "Глина", "Железо", "Зерно"};
const char* const kChartTitles[StatisticsPage::ChartCount] = {"Запасы", "Построек в день",
                                                              "Отправок на фарм в день"};

// The chart as the page shows it: no margins around the plot's own, the legend below.
QChart* FreshChart(const QString& title) {
    // Has no parent, so the caller owns it until QChartView::setChart takes it over.
    auto* chart = new QChart();
    chart->setTitle(title);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

}  // namespace

QString NoDataText() {
    return QStringLiteral("Нет данных за этот период");
}

// Keeps references to the records and the clock, so both must outlive the page. The village box
// stays empty here and is filled when the page is first shown.
StatisticsPage::StatisticsPage(const util::GameState& records, const util::Clock& programClock,
                               QWidget* parent)
    : QWidget(parent), state(records), clock(programClock) {
    setObjectName(QStringLiteral("StatisticsPage"));
    auto* layout = new QVBoxLayout(this);
    auto* choices = new QHBoxLayout();
    StatVillage = new QComboBox(this);
    StatVillage->setObjectName(QStringLiteral("StatVillage"));
    StatVillage->setAccessibleName(QStringLiteral("Деревня"));
    StatVillage->setAccessibleDescription(StatVillage->objectName());
    StatPeriod = new QComboBox(this);
    StatPeriod->setObjectName(QStringLiteral("StatPeriod"));
    StatPeriod->setAccessibleName(QStringLiteral("Период"));
    StatPeriod->setAccessibleDescription(StatPeriod->objectName());
    // The item's data is the period's length in days, which periodDays reads back; a new period
    // needs nothing but another item here.
    StatPeriod->addItem(QStringLiteral("24 часа"), 1.0);
    StatPeriod->addItem(QStringLiteral("7 дней"), 7.0);
    ExportCsv = new QPushButton(QStringLiteral("&Экспорт в CSV…"), this);
    ExportCsv->setObjectName(QStringLiteral("ExportCsv"));
    ExportCsv->setAccessibleName(QStringLiteral("Экспорт в CSV…"));
    ExportCsv->setAccessibleDescription(ExportCsv->objectName());
    choices->addWidget(StatVillage, 1);
    choices->addWidget(StatPeriod);
    choices->addWidget(ExportCsv);
    layout->addLayout(choices);

    for (int chart = 0; chart < ChartCount; ++chart) {
        stacks[chart] = new QStackedWidget(this);
        views[chart] = new QChartView(stacks[chart]);
        views[chart]->setObjectName(QStringLiteral("StatChart%1").arg(chart));
        views[chart]->setAccessibleName(QString::fromUtf8(kChartTitles[chart]));
        views[chart]->setAccessibleDescription(views[chart]->objectName());
        views[chart]->setRenderHint(QPainter::Antialiasing);
        empties[chart] = new QLabel(stacks[chart]);
        empties[chart]->setTextFormat(Qt::PlainText);
        empties[chart]->setAlignment(Qt::AlignCenter);
        stacks[chart]->addWidget(views[chart]);
        stacks[chart]->addWidget(empties[chart]);
        layout->addWidget(stacks[chart], chart == Stock ? 2 : 1);
    }

    tell = [this](const QString& message) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Экспорт в CSV"), message, QMessageBox::Ok,
                        this);
        // The message can carry a file path or an error text, so characters that look like markup
        // must appear as they are.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };
    // ExportClick goes through this member and not straight to AskExport, so a replacement set
    // later takes effect.
    askExport = [this] { return AskExport(); };
    connect(StatVillage, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(StatPeriod, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(ExportCsv, &QPushButton::clicked, this, &StatisticsPage::ExportClick);
    // Comes last because it uses the button, the stacks and the labels made above. It puts every
    // chart on its text and disables the export.
    SetJournal(nullptr);
}

// The page does not own the journal. The pointer is stored before Refresh, which reads it.
void StatisticsPage::SetJournal(features::Journal* given) {
    journal = given;
    ExportCsv->setEnabled(journal != nullptr);
    ExportCsv->setToolTip(journal ? QString() : QStringLiteral("Журнал недоступен"));
    Refresh();
}

void StatisticsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Must come before Refresh, which reads the chosen village. Filling the box is silent, so the
    // redraw has to be asked for explicitly.
    FillVillages();
    Refresh();
}

void StatisticsPage::FillVillages() {
    // Bounded by the container as well as by the stated count, so the loop below cannot index past
    // the villages.
    const int count = std::min(static_cast<int>(state.villageCount), static_cast<int>(state.villages.size()));
    // Entry 0 stands for all villages and is not remembered: it gives an empty string, as an empty
    // box does, and the choice then falls to the first village.
    const QString chosen = StatVillage->currentIndex() > 0 ? StatVillage->currentText() : QString();
    // Clearing and refilling change the current index, and each change would otherwise run Refresh
    // on a half-filled box.
    const QSignalBlocker quiet(StatVillage);
    StatVillage->clear();
    StatVillage->addItem(QStringLiteral("Все деревни"), -1);
    for (int v = 0; v < count; ++v) {
        StatVillage->addItem(Qs(state.villages[v].name), v);
    }
    // The village chosen before stays chosen while it is still there under its name.
    const int again = chosen.isEmpty() ? -1 : StatVillage->findText(chosen, Qt::MatchExactly);
    // With three villages and the old name found at entry 2, entry 2 is chosen; if that name is
    // gone, entry 1; with no villages at all, entry 0.
    StatVillage->setCurrentIndex(again > 0 ? again : (count > 0 ? 1 : 0));
}

// The item data is an index into state.villages, or -1 for all. The box is refilled only on
// showing, so the index is checked again against the current size. An empty box, -1 or an index
// out of range gives a default VillageRef.
VillageRef StatisticsPage::chosenVillage() const {
    const int v = StatVillage->currentData().isValid() ? StatVillage->currentData().toInt() : -1;
    if (v < 0 || v >= static_cast<int>(state.villages.size())) {
        return {};
    }
    return {v, state.villages[v].name};
}

double StatisticsPage::periodDays() const {
    return StatPeriod->currentData().toDouble();
}

// The stack itself holds the answer, so there is no separate flag to keep in step.
bool StatisticsPage::showsNoData(Chart chart) const {
    return stacks[chart]->currentWidget() == empties[chart];
}

void StatisticsPage::ShowChart(Chart chart, bool hasData) {
    // The cast gives both branches a common type; a QChartView pointer and a QLabel pointer do not
    // convert to each other.
    stacks[chart]->setCurrentWidget(hasData ? static_cast<QWidget*>(views[chart]) : empties[chart]);
}

void StatisticsPage::Refresh() {
    // The clock is read once so that all three charts cover the same window: at 45000.5 with seven
    // days chosen, it runs from 44993.5 to 45000.5.
    const double to = clock.now();
    const double from = to - periodDays();
    const VillageRef village = chosenVillage();
    for (int chart = 0; chart < ChartCount; ++chart) {
        // Set anew on each pass because DrawStock may have replaced the stock label with its
        // request to choose a village.
        empties[chart]->setText(QString::fromUtf8(kChartTitles[chart]) + QStringLiteral(": ") + NoDataText());
    }
    if (!journal) {
        for (int chart = 0; chart < ChartCount; ++chart) {
            ShowChart(static_cast<Chart>(chart), false);
        }
        return;
    }
    DrawStock(village, from, to);
    DrawPerDay(Constructions, features::EveryDay(from, to, journal->ConstructionsPerDay(from, to, village)),
               QString::fromUtf8(kChartTitles[Constructions]));
    DrawPerDay(FarmSends, features::EveryDay(from, to, journal->FarmSendsPerDay(from, to, village)),
               QString::fromUtf8(kChartTitles[FarmSends]));
}

// Needs a journal, which Refresh has checked. When it returns early, the previous plot stays in
// the view, hidden behind the label.
void StatisticsPage::DrawStock(const VillageRef& village, double from, double to) {
    if (village.all()) {
        // Stock belongs to one village; the sum over all says nothing about any store.
        empties[Stock]->setText(QStringLiteral("Запасы: выберите деревню"));
        ShowChart(Stock, false);
        return;
    }
    // Taken to be in time order: the first reading sets the left end of the time axis below.
    const std::vector<StockPoint> readings = journal->StockSamples(village, from, to);
    ShowChart(Stock, !readings.empty());
    if (readings.empty()) {
        return;
    }
    QChart* chart =
        FreshChart(QString::fromUtf8(kChartTitles[Stock]) + QStringLiteral(" — ") + Qs(village.name));
    auto* timeAxis = new QDateTimeAxis();
    timeAxis->setFormat(periodDays() > 1 ? QStringLiteral("dd.MM H:mm") : QStringLiteral("H:mm"));
    // From the first reading on: a journal younger than the period would otherwise squeeze every
    // reading against the right edge.
    timeAxis->setRange(LocalTime(std::max(from, readings.front().time)), LocalTime(to));
    auto* amountAxis = new QValueAxis();
    amountAxis->setLabelFormat(QStringLiteral("%d"));
    // Both axes must belong to the chart before a series can attach to them, and the series must
    // be added before it attaches. The chart owns what is added to it, so deleting the chart frees
    // axes and series too.
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(amountAxis, Qt::AlignLeft);
    // Covers amounts and capacities alike, so the dashed capacity lines also fit on the axis.
    int32_t highest = 0;
    const auto addSeries = [&](QLineSeries* series) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(amountAxis);
    };
    for (int r = 0; r < 4; ++r) {
        auto* series = new QLineSeries();
        series->setName(QString::fromUtf8(kResourceNames[r]));
        for (const StockPoint& reading : readings) {
            // QDateTimeAxis places points by milliseconds since the epoch, not by the journal's
            // day numbers.
            series->append(static_cast<qreal>(LocalTime(reading.time).toMSecsSinceEpoch()), reading.stock[r]);
            highest = std::max(highest, reading.stock[r]);
        }
        addSeries(series);
    }
    // Wood, clay and iron share the warehouse; crop has its granary.
    const struct {
        const char* name;
        // Index into StockPoint::capacity. Entry 0 serves resources 0 to 2, so two lines are drawn
        // instead of four.
        int resource;
    } kCapacities[] = {{"Склад", 0}, {"Амбар", 3}};
    for (const auto& capacity : kCapacities) {
        auto* series = new QLineSeries();
        series->setName(QString::fromUtf8(capacity.name));
        QPen pen = series->pen();
        pen.setStyle(Qt::DashLine);
        series->setPen(pen);
        for (const StockPoint& reading : readings) {
            series->append(static_cast<qreal>(LocalTime(reading.time).toMSecsSinceEpoch()),
                           reading.capacity[capacity.resource]);
            highest = std::max(highest, reading.capacity[capacity.resource]);
        }
        addSeries(series);
    }
    // Leaves five percent of room above the highest value, so 800 gives an axis up to 840. If
    // everything is zero, the axis runs to 1 and keeps a height.
    amountAxis->setRange(0, highest > 0 ? highest * 1.05 : 1);
    QChart* old = views[Stock]->chart();
    views[Stock]->setChart(chart);
    // setChart hands the old chart back to the caller, so it is freed here, after the swap, when
    // the view no longer refers to it.
    delete old;
}

void StatisticsPage::DrawPerDay(Chart which, const std::vector<DayCount>& days, const QString& title) {
    // A list holding nothing but zero counts is treated like an empty one and shows the label.
    const bool any = std::any_of(days.begin(), days.end(), [](const DayCount& day) { return day.count > 0; });
    ShowChart(which, any);
    if (!any) {
        return;
    }
    QChart* chart = FreshChart(title);
    // There is a single bar set named after the title, so a legend would only repeat it.
    chart->legend()->hide();
    auto* set = new QBarSet(title);
    QStringList categories;
    int highest = 0;
    for (const DayCount& day : days) {
        *set << day.count;
        highest = std::max(highest, day.count);
        // Appended in step with the bar values, since bars and categories are matched by position.
        // Day 2 becomes "01.01".
        categories << kDayZero.addDays(day.day).toString(QStringLiteral("dd.MM"));
    }
    auto* series = new QBarSeries();
    series->append(set);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    auto* dayAxis = new QBarCategoryAxis();
    dayAxis->append(categories);
    auto* countAxis = new QValueAxis();
    countAxis->setLabelFormat(QStringLiteral("%d"));
    // At least one count is positive here, so the axis reaches 2 or more; a highest count of 4
    // gives 0 to 5.
    countAxis->setRange(0, highest + 1);
    chart->addAxis(dayAxis, Qt::AlignBottom);
    chart->addAxis(countAxis, Qt::AlignLeft);
    series->attachAxis(dayAxis);
    series->attachAxis(countAxis);
    QChart* old = views[which]->chart();
    views[which]->setChart(chart);
    delete old;
}

// Asks for the period first and the file second; cancelling either gives nullopt. The edits are
// children of the local dialog and stay readable after it closes, until this method returns.
std::optional<StatisticsPage::ExportRequest> StatisticsPage::AskExport() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Экспорт журнала в CSV"));
    auto* form = new QFormLayout(&dialog);
    const QDateTime now = LocalTime(clock.now());
    // Starts with the period shown on the page, one or seven calendar days back at the same time
    // of day.
    auto* fromEdit = new QDateTimeEdit(now.addDays(-static_cast<int>(periodDays())), &dialog);
    auto* toEdit = new QDateTimeEdit(now, &dialog);
    for (QDateTimeEdit* edit : {fromEdit, toEdit}) {
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy H:mm"));
        edit->setCalendarPopup(true);
    }
    fromEdit->setAccessibleName(QStringLiteral("С"));
    toEdit->setAccessibleName(QStringLiteral("По"));
    form->addRow(QStringLiteral("С"), fromEdit);
    form->addRow(QStringLiteral("По"), toEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Экспорт журнала в CSV"),
                                     QStringLiteral("journal.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return ExportRequest{path, Days(fromEdit->dateTime()), Days(toEdit->dateTime())};
}

// Runs the export from question to answer. A cancelled question ends silently; every other outcome
// is reported through tell.
void StatisticsPage::ExportClick() {
    if (!journal) {
        return;
    }
    const std::optional<ExportRequest> request = askExport();
    if (!request) {
        return;
    }
    // Equal ends count as an empty period too, and the check comes before anything is written.
    if (request->to <= request->from) {
        tell(QStringLiteral("Период пуст: начало должно быть раньше конца. Ничего не выгружено."));
        return;
    }
    const std::string problem =
        features::ExportJournalCsv(*journal, request->from, request->to, Utf8(request->path));
    // An empty string from the export means success; otherwise it holds the reason, which is shown
    // to the user.
    tell(problem.empty() ? QStringLiteral("События журнала выгружены в %1").arg(request->path)
                         : QStringLiteral("Не удалось выгрузить журнал: %1").arg(Qs(problem)));
}

}  // namespace velmo::shell
