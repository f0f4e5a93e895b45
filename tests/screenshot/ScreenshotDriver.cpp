// velmo_screenshot: the program itself, window and automation as velmo_bot runs them. It presses
// "Инициализация", waits until the log says "Вся информация получена", saves the window as a PNG
// and closes it (scripts/screenshot).
//
//   velmo_screenshot --out FILE.png [--timeout SECONDS] [--size WIDTHxHEIGHT] [--panel N]
//                    [--village N [--start-build]]
//
// --size gives the window that size before the picture; --panel shows page N (0 settings, 1 build
// list, 2 farm list) of the right-hand panel; --village shows village N's tab, as a click on it
// does, and --start-build then presses its "Начать постройку" and waits for the first attempt's
// outcome in the log ("Деревня: ...") before the picture.
//
// The working directory, with its settings file, is the script's. Exits 0 once the picture is
// saved, 1 when the Initialization does not end in time or the picture cannot be written.

#include <iostream>
#include <string>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include "app/App.h"
#include "app/Bot.h"
#include "shell/Form1.h"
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
    int village = -1;
    bool startBuild = false;
    bool saved = false;
    bool taking = false;
};

void TakeAndClose(TForm1& form, Shot& shot) {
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
        } else if (arg == "--village" && i + 1 < argc) {
            shot.village = std::stoi(argv[++i]);
        } else if (arg == "--start-build") {
            shot.startBuild = true;
        }
    }
    if (shot.path.isEmpty()) {
        std::cerr << "usage: velmo_screenshot --out FILE.png [--timeout SECONDS] [--size WIDTHxHEIGHT] "
                     "[--panel N] [--village N [--start-build]]\n";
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
            // With a build started, the picture waits for its first attempt to be logged.
            const bool attempted =
                shot.startBuild && shot.taking && !shot.saved && line.find("Деревня: ") != std::string::npos;
            if (attempted) {
                shot.startBuild = false;
                QTimer::singleShot(kSettleMs, &form, [&form, &shot] { TakeAndClose(form, shot); });
            }
            if (!shot.taking && line.find("Вся информация получена") != std::string::npos) {
                shot.taking = true;
                if (shot.size.isValid()) {
                    form.resize(shot.size);
                }
                if (shot.panel >= 0) {
                    form.MiscPages->setCurrentIndex(shot.panel);
                }
                if (shot.village >= 0) {
                    form.All_Village->setCurrentIndex(shot.village);
                }
                if (shot.startBuild && shot.village >= 0) {
                    QTimer::singleShot(0, &form, [&form, &shot] {
                        form.VillagePage(shot.village)
                            .button(velmo::features::VillageButton::StartBuild)
                            ->click();
                    });
                    return;
                }
                QTimer::singleShot(kSettleMs, &form, [&form, &shot] { TakeAndClose(form, shot); });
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
