// velmo_soak: the program itself, window and automation as velmo_bot runs them, driven through
// its controls as a user would for a long unattended run (scripts/soak). It presses
// "Инициализация", gives every village a long build queue and a farm task, starts both, and then
// only watches: every second it writes what it sees to a report file, which the script reads.
//
//   velmo_soak --report FILE
//
// The working directory, with its settings file, is the script's, and the program keeps its files
// there. SIGTERM (or SIGINT) closes the
// window as the user would, so the program takes its closing steps; the report is written once
// more before that.

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>

#include "app/App.h"
#include "app/Bot.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "shell/VillageRegistries.h"
#include "util/EventLog.h"

using velmo::troops::TFarmTask;
using velmo::util::EventLog;
using namespace velmo::shell;
using velmo::app::Bot;
using velmo::app::RunProgram;

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    stopRequested = 1;
}

// Polls between the steps of the set-up and the watch.
constexpr int kPollMs = 1000;
// Polls a task must stay stopped to count as stopped. The build and farm timers are off while a
// tick or a troop send runs (both hold the exchange guard); a timer off with the guard free for
// that long was left off, and every village's task of its kind has stopped with it.
constexpr int kSettlePolls = 3;

// Fields 1..18 three times over, then the automatic mode: enough work for hours of game time.
std::string LongQueue() {
    std::string queue;
    for (int round = 0; round < 3; ++round) {
        for (int slot = 1; slot <= 18; ++slot) {
            queue += std::to_string(slot) + ";";
        }
    }
    return queue + "auto;";
}

// Farm targets of the sample account's map, two per village.
struct Target {
    int x;
    int y;
};
const std::vector<std::vector<Target>> kTargets = {
    {{16, -4}, {20, -8}},
    {{20, -8}, {5, -12}},
    {{5, -12}, {30, 2}},
};

// Everything the report shows of one village.
struct VillageWatch {
    std::string name;
    bool buildSeen = false;  // its build task has been seen running
    int buildOffPolls = 0;
    int buildStop = -1;  // the index of its build stop while it lasts
    size_t farmEntries = 0;
    int farmOffPolls = 0;
    // Counts of the log lines that name it: construction starts and troop sends.
    int starts = 0;
    int sends = 0;
    // The log line count when its build and its farm task were last seen working, and the last
    // line naming it that is not one of work going on as it should, with its position in the log.
    long long buildWorkingAt = 0;
    long long farmWorkingAt = 0;
    std::string lastLine;
    long long lastLineAt = -1;
};

struct Stop {
    std::string village;
    std::string what;      // "build task", "build timer off", "farm task", "farm timer off"
    std::string reason;    // the log line naming the village since it was last seen working; empty: none
    std::string status;    // the village's status in the task list when the stop was seen
    bool resumed = false;  // the build task ran again later
};

class Driver {
public:
    Driver(TForm1& window, Bot& automation, std::string reportFile)
        : form(window), bot(automation), reportPath(std::move(reportFile)) {}

    void Begin() {
        EventLog& log = form.eventLog();
        auto shown = log.onAppend;
        log.onAppend = [this, shown](const std::string& line) {
            if (shown) {
                shown(line);
            }
            Count(line);
        };
        watchTimer = new QTimer(&form);
        watchTimer->setInterval(kPollMs);
        QObject::connect(watchTimer, &QTimer::timeout, &form, [this] { Poll(); });
        watchTimer->start();
        QTimer::singleShot(0, &form, [this] { SetUp(); });
    }

private:
    void Count(const std::string& line) {
        ++logLines;
        const size_t at = line.find(" >>> ");
        const std::string message = at == std::string::npos ? line : line.substr(at + 5);
        for (VillageWatch& w : villages) {
            if (w.name.empty() || message.find(w.name) == std::string::npos) {
                continue;
            }
            const auto startsWith = [&message](const std::string& prefix) {
                return message.rfind(prefix, 0) == 0;
            };
            const std::string village = "Деревня: " + w.name + ". ";
            if (startsWith(village + "Начато строительство")) {
                ++w.starts;
            }
            if (startsWith("Отправка войск в Деревне:" + w.name + " ")) {
                ++w.sends;
            }
            // The lines of work going on as it should say nothing about a stop.
            const bool routine = startsWith(village + "Начато строительство") ||
                                 startsWith(village + "В данный момент в деревне идет строительство") ||
                                 startsWith(village + "Нехватает ресурсов") ||
                                 startsWith("Строительство начато в деревне: ") ||
                                 startsWith("Отправка войск в Деревне:") || startsWith("Войска из деревни:");
            if (!routine) {
                w.lastLine = message;
                w.lastLineAt = logLines;
            } else if (startsWith("Строительство начато в деревне: ")) {
                // Started again (as after troops come home): what stopped it before is over.
                w.lastLineAt = -1;
            }
        }
    }

    // The set-up, step by step; a step that did not take (the exchange guard was held, or the
    // server failed) is tried again at the next poll. Commands that talk to the server run on the
    // loop: a step that started one looks at its result once the exchange guard is free again.
    void SetUp() {
        if (stopRequested != 0) {
            return;
        }
        if (bot.guard().held()) {
            QTimer::singleShot(kPollMs, &form, [this] { SetUp(); });
            return;
        }
        if (form.state().villageCount <= 0 || bot.building().buildTasks().empty()) {
            if (initClicked) {
                // The Initialization ended without the account: the next one in a few seconds.
                initClicked = false;
                QTimer::singleShot(5000, &form, [this] { SetUp(); });
                return;
            }
            ++initAttempts;
            initClicked = true;
            form.Start->click();
            QTimer::singleShot(kPollMs, &form, [this] { SetUp(); });
            return;
        }
        initClicked = false;
        if (villages.empty()) {
            villages.assign(static_cast<size_t>(form.state().villageCount), {});
            for (size_t v = 0; v < villages.size(); ++v) {
                villages[v].name = form.state().villages[v].name;
            }
        }
        const VillageRegistries& controls = form.registries();
        const int count = static_cast<int>(villages.size());
        for (; farmVillage < count; ++farmVillage) {
            if (!AddFarmTasks(farmVillage)) {
                QTimer::singleShot(kPollMs, &form, [this] { SetUp(); });
                return;
            }
        }
        for (int v = 0; v < count; ++v) {
            form.All_Village->setCurrentIndex(v);
            controls.edit(v, VillageEdit::Queue)->setText(QString::fromStdString(LongQueue()));
            controls.button(v, VillageButton::StartBuild)->click();
            // Village 0 walks its rows one after the other, the others send each row on its own.
            QCheckBox* mode = controls.checkBox(v, v == 0 ? VillageBox::SendCom : VillageBox::SendParal);
            if (!mode->isChecked()) {
                mode->click();
            }
            controls.button(v, VillageButton::SendArmy)->click();
        }
        ready = true;
        Poll();
    }

    // True when village v has a task row for each of its targets; otherwise starts the probe of
    // the next one (a probe that did not take leaves the rows as they were and is started again).
    bool AddFarmTasks(int v) {
        // The village pages' commands act on the village shown, as the user sees it.
        form.All_Village->setCurrentIndex(v);
        const VillageRegistries& controls = form.registries();
        StringGrid* army = controls.grid(v, VillageGrid::Army);
        StringGrid* tasks = controls.grid(v, VillageGrid::FarmTasks);
        const std::vector<Target>& targets = kTargets[static_cast<size_t>(v) % kTargets.size()];
        if (tasks->rowCount() - 2 >= static_cast<int>(targets.size())) {
            return true;
        }
        const Target& t = targets[static_cast<size_t>(tasks->rowCount() - 2)];
        const int row = tasks->rowCount() - 1;
        army->setCellText(2, 1, "2");
        tasks->setCellText(1, row, std::to_string(t.x));
        tasks->setCellText(2, row, std::to_string(t.y));
        tasks->setSelectedRow(row);
        controls.button(v, VillageButton::AddFarmTask)->click();
        return false;
    }

    void Poll() {
        // The window answers only between events: a poll that comes late shows how long it did not.
        if (sincePoll.isValid()) {
            longestStallMs = std::max(longestStallMs, sincePoll.restart() - kPollMs);
        } else {
            sincePoll.start();
        }
        DismissErrorBox();
        if (ready) {
            Watch();
        }
        WriteReport();
        if (stopRequested != 0 && !closing) {
            closing = true;
            watchTimer->stop();
            form.close();
        }
    }

    // An error box waits for nobody in an unattended run: it is read and closed, as a user would.
    // The window shows its boxes without a modal wait, so they are looked for among the windows.
    void DismissErrorBox() {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (box == nullptr || !box->isVisible()) {
                continue;
            }
            ++errorBoxes;
            lastErrorBox = box->text().toStdString();
            box->close();
        }
    }

    // A task seen stopped (or its timer left off) for kSettlePolls polls in a row has stopped; a
    // shorter gap is a restart, as after troops come home.
    // Only between exchanges: inside one the timers are off and a build task may be restarting.
    void Watch() {
        if (bot.guard().held()) {
            longestHold = std::max(longestHold, ++heldPolls);
            return;
        }
        heldPolls = 0;
        if (form.closing()) {
            return;
        }
        const bool buildTimerOff = !bot.building().BuildTimer->isActive();
        const bool farmTimerOff = !bot.farming().FarmTimer->isActive();
        for (size_t v = 0; v < villages.size(); ++v) {
            VillageWatch& w = villages[v];
            const int index = static_cast<int>(v);
            const bool taskRuns = bot.building().isRunning(index);
            const size_t entries = static_cast<size_t>(
                std::count_if(bot.farming().farmTasks().begin(), bot.farming().farmTasks().end(),
                              [index](const TFarmTask& entry) { return entry.villageIndex == index; }));
            const bool building = taskRuns && !buildTimerOff;
            const bool farming = entries > 0 && !farmTimerOff;
            if (building) {
                if (w.buildStop >= 0) {
                    stops[static_cast<size_t>(w.buildStop)].resumed = true;
                    w.buildStop = -1;
                }
                w.buildSeen = true;
                w.buildOffPolls = 0;
            } else if (w.buildSeen && ++w.buildOffPolls == kSettlePolls) {
                w.buildStop = NoteStop(index, taskRuns ? "build timer off" : "build task");
            }
            if (entries < w.farmEntries) {
                NoteStop(index, "farm task");
            }
            w.farmEntries = entries;
            if (farming) {
                w.farmOffPolls = 0;
            } else if (entries > 0 && ++w.farmOffPolls == kSettlePolls) {
                NoteStop(index, "farm timer off");
            }
            if (building || !w.buildSeen) {
                w.buildWorkingAt = logLines;
            }
            if (farming || entries == 0) {
                w.farmWorkingAt = logLines;
            }
        }
    }

    // Notes a stop of village v with the last log line naming it since it was last seen working;
    // returns the stop's index.
    int NoteStop(int v, const std::string& what) {
        const VillageWatch& w = villages[static_cast<size_t>(v)];
        Stop stop;
        stop.village = w.name;
        stop.what = what;
        if (w.lastLineAt >= (what.rfind("build", 0) == 0 ? w.buildWorkingAt : w.farmWorkingAt)) {
            stop.reason = w.lastLine;
        }
        stop.status = form.StringGrid5->cellText(2, v + 1);
        stops.push_back(stop);
        return static_cast<int>(stops.size()) - 1;
    }

    // key=value lines, written whole (a temporary file renamed over the report).
    void WriteReport() {
        const std::string temporary = reportPath + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << "ready=" << (ready ? 1 : 0) << "\n";
            out << "init_attempts=" << initAttempts << "\n";
            out << "log_lines=" << logLines << "\n";
            out << "log_lines_in_memory=" << form.eventLog().lines().size() << "\n";
            out << "pane_lines=" << form.Memo1->document()->blockCount() << "\n";
            out << "build_timer=" << (bot.building().BuildTimer->isActive() ? 1 : 0) << "\n";
            out << "farm_timer=" << (bot.farming().FarmTimer->isActive() ? 1 : 0) << "\n";
            out << "farm_entries=" << bot.farming().farmTasks().size() << "\n";
            out << "error_boxes=" << errorBoxes << "\n";
            out << "longest_exchange_seconds=" << longestHold * kPollMs / 1000 << "\n";
            out << "longest_stall_ms=" << longestStallMs << "\n";
            out << "last_error_box=" << OneLine(lastErrorBox) << "\n";
            out << "villages=" << villages.size() << "\n";
            for (size_t v = 0; v < villages.size(); ++v) {
                const VillageWatch& w = villages[v];
                const std::string key = "village." + std::to_string(v) + ".";
                out << key << "name=" << w.name << "\n";
                out << key << "build=" << (bot.building().isRunning(static_cast<int>(v)) ? 1 : 0) << "\n";
                out << key << "status=" << form.StringGrid5->cellText(2, static_cast<int>(v) + 1) << "\n";
                out << key << "starts=" << w.starts << "\n";
                out << key << "sends=" << w.sends << "\n";
            }
            out << "stops=" << stops.size() << "\n";
            for (size_t i = 0; i < stops.size(); ++i) {
                const std::string key = "stop." + std::to_string(i) + ".";
                out << key << "village=" << stops[i].village << "\n";
                out << key << "what=" << stops[i].what << "\n";
                out << key << "reason=" << OneLine(stops[i].reason) << "\n";
                out << key << "status=" << OneLine(stops[i].status) << "\n";
                out << key << "resumed=" << (stops[i].resumed ? 1 : 0) << "\n";
            }
        }
        std::rename(temporary.c_str(), reportPath.c_str());
    }

    static std::string OneLine(std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        return text;
    }

    TForm1& form;
    Bot& bot;
    std::string reportPath;
    QTimer* watchTimer = nullptr;  // the window's child
    bool ready = false;
    bool closing = false;
    int initAttempts = 0;
    // The last Initialization the set-up started has not been looked at yet.
    bool initClicked = false;
    int farmVillage = 0;
    QElapsedTimer sincePoll;
    qint64 longestStallMs = 0;
    // Polls in a row the exchange guard was held, and the most of them.
    int heldPolls = 0;
    int longestHold = 0;
    long long logLines = 0;
    int errorBoxes = 0;
    std::string lastErrorBox;
    std::vector<VillageWatch> villages;
    std::vector<Stop> stops;
};

}  // namespace

int main(int argc, char** argv) {
    std::string report;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--report" && i + 1 < argc) {
            report = argv[++i];
        }
    }
    if (report.empty()) {
        std::cerr << "usage: velmo_soak --report FILE\n";
        return 2;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::unique_ptr<Driver> driver;
    // Qt's own arguments (-platform and the like) stay for the application object.
    return RunProgram(argc, argv, QDir::currentPath(), [&](TForm1& form, Bot& bot) {
        driver = std::make_unique<Driver>(form, bot, report);
        driver->Begin();
    });
}
