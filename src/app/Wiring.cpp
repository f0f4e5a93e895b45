#include "app/Wiring.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "app/Bot.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "features/Journal.h"
#include "shell/Form1.h"
#include "shell/StatisticsPage.h"
#include "shell/StringGrid.h"
#include "util/Task.h"
#include "util/Text.h"

namespace velmo::app {

using features::BuildAutomation;
using features::FarmAutomation;
using troops::FarmCheckBox;
using util::ErrorText;
using util::Spawn;
using util::Task;
using namespace shell;

namespace {

// A command of a village page. It runs for the village whose page is shown, under the name the
// error boundary reports; clicks before the Initialization has registered that village do nothing.
template <typename Feature, typename Slot>
struct VillageCommand {
    Slot slot;
    const char* name;
    Task<void> (*run)(Feature& feature, int v);
};

// A command or tick that ends before it returns, as a task.
template <auto Method, typename Owner, typename... Args>
Task<void> Now(Owner& owner, Args... args) {
    (owner.*Method)(args...);
    co_return;
}

// A command or tick that is a task of its own.
template <auto Method, typename Owner, typename... Args>
Task<void> Start(Owner& owner, Args... args) {
    return (owner.*Method)(args...);
}

// A command with one of the farm's check boxes.
template <FarmCheckBox Box>
Task<void> FarmBoxClick(FarmAutomation& farm, int v) {
    farm.CheckBoxClick(v, Box);
    co_return;
}

// The controls of a page that start commands. Boxes run theirs on the user's click only: a
// program's change of a box runs nothing.
template <typename Feature, size_t Buttons, size_t Boxes, size_t Grids>
struct PageCommands {
    VillageCommand<Feature, VillageButton> buttons[Buttons];
    VillageCommand<Feature, VillageBox> boxes[Boxes];
    VillageCommand<Feature, VillageGrid> doubleClicks[Grids];
};

constexpr PageCommands<BuildAutomation, 4, 1, 2> kBuildCommands{
    {
        {VillageButton::StartBuild, "StartBuildClick", Now<&BuildAutomation::StartBuildClick>},
        {VillageButton::StopBuild, "StopBuildClick", Now<&BuildAutomation::StopBuildClick>},
        {VillageButton::AddAuto, "AddAutoClick", Now<&BuildAutomation::AddAutoClick>},
        {VillageButton::Refresh, "RefreshClick", Start<&BuildAutomation::RefreshClick>},
    },
    {
        {VillageBox::AutoProportion, "AutoProportionClick", Now<&BuildAutomation::AutoProportionClick>},
    },
    {
        {VillageGrid::Fields, "StringGrid1DblClick", Now<&BuildAutomation::StringGrid1DblClick>},
        {VillageGrid::Centre, "StringGrid2DblClick", Now<&BuildAutomation::StringGrid2DblClick>},
    },
};

constexpr PageCommands<FarmAutomation, 7, 5, 1> kFarmCommands{
    {
        {VillageButton::GetArmy, "GetArmyBClick", Start<&FarmAutomation::GetArmyBClick>},
        {VillageButton::AddFarmTask, "AddFarmTaskClick", Start<&FarmAutomation::AddFarmTaskClick>},
        {VillageButton::DelFarmTask, "DelFarmTaskClick", Now<&FarmAutomation::DelFarmTaskClick>},
        {VillageButton::SaveFarmTask, "SaveFarmTaskClick", Now<&FarmAutomation::SaveFarmTaskClick>},
        {VillageButton::LoadFarmTask, "LoadFarmTaskClick", Now<&FarmAutomation::LoadFarmTaskClick>},
        {VillageButton::SendArmy, "SendArmyClick", Now<&FarmAutomation::SendArmyClick>},
        {VillageButton::StopFarm, "StopFarmClick", Now<&FarmAutomation::StopFarmClick>},
    },
    {
        {VillageBox::SendCom, "SendComClick", FarmBoxClick<FarmCheckBox::SendCom>},
        {VillageBox::SendParal, "SendParalClick", FarmBoxClick<FarmCheckBox::SendParal>},
        {VillageBox::FarmPodkrep, "FarmPodkrepClick", FarmBoxClick<FarmCheckBox::FarmPodkrep>},
        {VillageBox::FarmNapadenie, "FarmNapadenieClick", FarmBoxClick<FarmCheckBox::FarmNapadenie>},
        {VillageBox::FarmNabeg, "FarmNabegClick", FarmBoxClick<FarmCheckBox::FarmNabeg>},
    },
    {
        {VillageGrid::Army, "VillageArmyDblClick", Now<&FarmAutomation::VillageArmyDblClick>},
    },
};

// Starts a command's task inside the error boundary: what escapes it, now or when it ends later,
// is logged and shown in an error box.
void StartGuarded(TForm1& form, const char* name, Task<void> task) {
    Spawn(std::move(task), [&form, name](std::exception_ptr error) {
        if (error) {
            form.ReportError(name, ErrorText(error));
        }
    });
}

template <typename Feature, typename Slot>
void RunForShownVillage(TForm1& form, Feature& feature, const VillageCommand<Feature, Slot>& command) {
    const int v = form.shownVillage();
    if (!form.account().hasPage(v)) {
        return;
    }
    StartGuarded(form, command.name, command.run(feature, v));
}

// A page's controls to the feature's commands.
template <typename Feature, size_t Buttons, size_t Boxes, size_t Grids>
void WirePage(TForm1& form, Feature& feature, const PageCommands<Feature, Buttons, Boxes, Grids>& commands,
              const VillagePageControls& page) {
    const auto run = [&form, &feature](const auto& command) {
        return [&form, &feature, &command] { RunForShownVillage(form, feature, command); };
    };
    for (const auto& command : commands.buttons) {
        QObject::connect(page.button(command.slot), &QPushButton::clicked, &feature, run(command));
    }
    for (const auto& command : commands.boxes) {
        QObject::connect(page.checkBox(command.slot), &QCheckBox::clicked, &feature, run(command));
    }
    for (const auto& command : commands.doubleClicks) {
        QObject::connect(page.grid(command.slot), &StringGrid::DblClick, &feature, run(command));
    }
}

// Every page: those made so far now, the others as they are made, when first shown.
template <typename Feature, size_t Buttons, size_t Boxes, size_t Grids>
void WireEveryPage(TForm1& form, Feature& feature,
                   const PageCommands<Feature, Buttons, Boxes, Grids>& commands) {
    for (int v = 0; v < form.registries().villages(); ++v) {
        if (form.registries().has(v)) {
            WirePage(form, feature, commands, form.registries().page(v));
        }
    }
    QObject::connect(&form, &TForm1::villagePageMade, &feature, [&form, &feature, &commands](int v) {
        WirePage(form, feature, commands, form.registries().page(v));
    });
}

// A timer's tick, inside the tick boundary: what escapes it, now or when it ends later, is logged
// and notified, and the timer runs on when it ran as the tick began.
template <typename Feature, typename Tick>
void WireTick(TForm1& form, Feature& feature, QTimer* timer, const char* name, Tick tick) {
    QObject::connect(timer, &QTimer::timeout, &feature, [&form, &feature, timer, name, tick] {
        const bool timerRan = timer->isActive();
        Spawn(tick(feature), [&form, timer, name, timerRan](std::exception_ptr error) {
            if (error) {
                form.ReportTickError(name, timer, timerRan, ErrorText(error));
            }
        });
    });
}

}  // namespace

void WireBuildCommands(TForm1& form, BuildAutomation& build) {
    WireEveryPage(form, build, kBuildCommands);
    WireTick(form, build, build.BuildTimer, "BuildTimerTimer",
             Start<&BuildAutomation::BuildTimerTimer, BuildAutomation>);
    WireTick(form, build, build.ResTimer, "ResTimerTimer",
             Now<&BuildAutomation::ResTimerTimer, BuildAutomation>);
    QObject::connect(&form, &TForm1::closeStarted, &build, [&build] { build.StopTimers(); });
    // The overview and the task list show the build tasks for as long as the automation keeps them.
    form.villageOverview().SetBuildTasks(&build);
    form.buildTaskList().SetBuildTasks(&build);
    QObject::connect(&build, &QObject::destroyed, &form, [&form] {
        form.villageOverview().SetBuildTasks(nullptr);
        form.buildTaskList().SetBuildTasks(nullptr);
    });
}

void WireFarmCommands(TForm1& form, FarmAutomation& farm) {
    WireEveryPage(form, farm, kFarmCommands);
    WireTick(form, farm, farm.FarmTimer, "FarmTimerTimer",
             Start<&FarmAutomation::FarmTimerTimer, FarmAutomation>);
    QObject::connect(&form, &TForm1::closeStarted, &farm, [&farm] { farm.StopTimer(); });
    // The status list shows the entries for as long as the automation keeps them.
    form.farmStatusList().SetFarmTasks(&farm.farmTasks());
    QObject::connect(&farm, &QObject::destroyed, &form,
                     [&form] { form.farmStatusList().SetFarmTasks(nullptr); });
}

void WireWindow(TForm1& form, Bot& bot) {
    QObject::connect(form.Start, &QPushButton::clicked, &bot,
                     [&form, &bot] { StartGuarded(form, "StartClick", bot.StartClick()); });
    QObject::connect(form.Button3, &QPushButton::clicked, &bot,
                     [&form, &bot] { StartGuarded(form, "Button3Click", bot.Button3Click()); });
    WireBuildCommands(form, bot.building());
    WireFarmCommands(form, bot.farming());
    // The statistics read the journal while it is open: not at all when it could not be opened,
    // and no more once the closing has closed it.
    if (bot.journal().isOpen()) {
        form.Statistics->SetJournal(&bot.journal());
        QObject::connect(&form, &TForm1::closeStarted, &bot,
                         [&form] { form.Statistics->SetJournal(nullptr); });
        QObject::connect(&bot, &QObject::destroyed, &form, [&form] { form.Statistics->SetJournal(nullptr); });
    }
}

}  // namespace velmo::app
