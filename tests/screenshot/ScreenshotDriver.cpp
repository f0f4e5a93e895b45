// velmo_screenshot: the program itself, window and automation as velmo_bot runs them. It presses
// "Инициализация", waits until the log says "Вся информация получена", saves the window as a PNG
// and closes it (scripts/screenshot).
//
//   velmo_screenshot --out FILE.png [--timeout SECONDS] [--size WIDTHxHEIGHT] [--panel N]
//                    [--panel-width W] [--sort COLUMN] [--filter TEXT] [--wait SECONDS]
//                    [--village N [--start-build] [--farm X:Y]]
//
// --size gives the window that size before the picture; --panel shows page N (0 settings, 1 build
// list, 2 farm list, 3 the overview of every village, 4 the statistics) of the right-hand panel,
// --panel-width gives that panel W pixels; --sort orders the overview by column COLUMN (from 0), largest
// first, and
// --filter types TEXT into its "Найти деревню…" box; --wait lets the program run SECONDS more
// before the picture, so the journal behind the statistics holds more than one reading; --village shows
// village N's tab, as a click on it does, and --start-build then presses its "Начать постройку" and waits for
// the first attempt's outcome in the log ("Деревня: ...") before the picture; --farm types X and Y into the
// village's farm task entry row, presses "Добавить/изменить задание" and, once the target is checked,
// "Отправить всех", and the picture then also waits for the first sending ("Отправка войск").
//
// The working directory, with its settings file, is the script's. Exits 0 once the picture is
// saved, 1 when the Initialization does not end in time or the picture cannot be written.

#include <algorithm>
#include <iostream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QSplitter>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "app/App.h"
#include "app/Bot.h"
#include "shell/Form1.h"
#include "shell/StatisticsPage.h"
#include "shell/StringGrid.h"
#include "shell/VillageOverviewPage.h"
#include "util/EventLog.h"

using velmo::app::Bot;
using velmo::app::RunProgram;
using velmo::shell::TForm1;
using velmo::util::EventLog;

namespace {

// Time for the pages to show what the Initialization read before the picture is taken.
constexpr int kSettleMs = 1000;

struct Shot {
    QString path;
    int timeoutSeconds = 180;
    QSize size;
    int panel = -1;
    int panelWidth = -1;
    int sortColumn = -1;
    QString filter;
    int village = -1;
    bool startBuild = false;
    QString farmX;
    QString farmY;
    bool farmSent = false;
    bool saved = false;
    bool taking = false;
    int waitSeconds = 0;
    int settleMs() const { return std::max(kSettleMs, waitSeconds * 1000); }
};

void TakeAndClose(TForm1& form, Shot& shot) {
    // The statistics show the journal as it is now, after the wait.
    form.Statistics->Refresh();
    const QPixmap picture = form.grab();
    shot.saved = !picture.isNull() && picture.save(shot.path, "PNG");
    if (shot.saved) {
        std::cout << "saved " << shot.path.toStdString() << " (" << picture.width() << "x" << picture.height()
                  << ")\n";
    } else {
        std::cerr << "could not write " << shot.path.toStdString() << "\n";
    }
    form.close();
}

// Types the target into the entry row of the shown village's farm table and presses "Добавить/изменить
// задание"; once the checked target has become a task row, presses "Отправить всех".
void StartFarm(TForm1& form, Shot& shot) {
    using velmo::features::VillageButton;
    using velmo::features::VillageGrid;
    const auto& page = form.VillagePage(shot.village);
    velmo::shell::StringGrid* tasks = page.grid(VillageGrid::FarmTasks);
    // Five of the first unit type go: the "Отправить" column is the user's.
    page.grid(VillageGrid::Army)->setCell(2, 1, QStringLiteral("5"));
    const int entry = tasks->rowCount() - 1;
    tasks->setCell(1, entry, shot.farmX);
    tasks->setCell(2, entry, shot.farmY);
    tasks->setSelectedRow(entry);
    page.button(VillageButton::AddFarmTask)->click();
    auto* poll = new QTimer(&form);
    QObject::connect(poll, &QTimer::timeout, &form, [&form, &shot, poll, entry] {
        const auto& shown = form.VillagePage(shot.village);
        if (shown.grid(VillageGrid::FarmTasks)->rowCount() > entry + 1 && !shot.farmSent) {
            shot.farmSent = true;
            shown.button(VillageButton::SendArmy)->click();
            poll->deleteLater();
        }
    });
    poll->start(200);
}

}  // namespace

int main(int argc, char** argv) {
    Shot shot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            shot.path = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--timeout" && i + 1 < argc) {
            shot.timeoutSeconds = std::stoi(argv[++i]);
        } else if (arg == "--size" && i + 1 < argc) {
            const QStringList parts = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char('x'));
            shot.size = parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize();
        } else if (arg == "--panel" && i + 1 < argc) {
            shot.panel = std::stoi(argv[++i]);
        } else if (arg == "--wait" && i + 1 < argc) {
            shot.waitSeconds = std::stoi(argv[++i]);
        } else if (arg == "--panel-width" && i + 1 < argc) {
            shot.panelWidth = std::stoi(argv[++i]);
        } else if (arg == "--sort" && i + 1 < argc) {
            shot.sortColumn = std::stoi(argv[++i]);
        } else if (arg == "--filter" && i + 1 < argc) {
            shot.filter = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--village" && i + 1 < argc) {
            shot.village = std::stoi(argv[++i]);
        } else if (arg == "--start-build") {
            shot.startBuild = true;
        } else if (arg == "--farm" && i + 1 < argc) {
            const QStringList parts = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(':'));
            if (parts.size() == 2) {
                shot.farmX = parts[0];
                shot.farmY = parts[1];
            }
        }
    }
    if (shot.path.isEmpty()) {
        std::cerr << "usage: velmo_screenshot --out FILE.png [--timeout SECONDS] [--size WIDTHxHEIGHT] "
                     "[--panel N] [--panel-width W] [--sort COLUMN] [--filter TEXT] [--wait SECONDS] "
                     "[--village N [--start-build] [--farm X:Y]]\n";
        return 2;
    }
    // Qt's own arguments (-platform and the like) stay for the application object.
    const int code = RunProgram(argc, argv, QDir::currentPath(), [&shot](TForm1& form, Bot&) {
        EventLog& log = form.eventLog();
        auto shown = log.onAppend;
        log.onAppend = [&form, &shot, shown](const std::string& line) {
            if (shown) {
                shown(line);
            }
            // With a build or a farm started, the picture waits for the first attempt and sending.
            if (shot.taking && !shot.saved && (shot.startBuild || !shot.farmX.isEmpty())) {
                if (line.find("Деревня: ") != std::string::npos) {
                    shot.startBuild = false;
                }
                if (line.find("Отправка войск") != std::string::npos) {
                    shot.farmX.clear();
                }
                if (!shot.startBuild && shot.farmX.isEmpty()) {
                    QTimer::singleShot(shot.settleMs(), &form, [&form, &shot] { TakeAndClose(form, shot); });
                }
            }
            if (!shot.taking && line.find("Вся информация получена") != std::string::npos) {
                shot.taking = true;
                if (shot.size.isValid()) {
                    form.resize(shot.size);
                }
                if (shot.panel >= 0) {
                    form.MiscPages->setCurrentIndex(shot.panel);
                }
                if (shot.panelWidth > 0) {
                    form.SideSplitter->setSizes({form.width() - shot.panelWidth, shot.panelWidth});
                }
                if (shot.sortColumn >= 0) {
                    form.Overview->OverviewTable->sortByColumn(shot.sortColumn, Qt::DescendingOrder);
                }
                if (!shot.filter.isEmpty()) {
                    form.Overview->OverviewFilter->setText(shot.filter);
                }
                if (shot.village >= 0) {
                    form.All_Village->setCurrentIndex(shot.village);
                }
                if (shot.village >= 0 && !shot.farmX.isEmpty()) {
                    QTimer::singleShot(0, &form, [&form, &shot] { StartFarm(form, shot); });
                }
                if (shot.startBuild && shot.village >= 0) {
                    QTimer::singleShot(0, &form, [&form, &shot] {
                        form.VillagePage(shot.village)
                            .button(velmo::features::VillageButton::StartBuild)
                            ->click();
                    });
                }
                if ((shot.startBuild || !shot.farmX.isEmpty()) && shot.village >= 0) {
                    return;
                }
                QTimer::singleShot(shot.settleMs(), &form, [&form, &shot] { TakeAndClose(form, shot); });
            }
        };
        QTimer::singleShot(shot.timeoutSeconds * 1000, &form, [&form, &shot] {
            if (!shot.taking) {
                std::cerr << "the Initialization did not end within " << shot.timeoutSeconds << " s\n";
                form.close();
            }
        });
        QTimer::singleShot(0, &form, [&form] { form.Start->click(); });
    });
    return shot.saved ? 0 : (code != 0 ? code : 1);
}
