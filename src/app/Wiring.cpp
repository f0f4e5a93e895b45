#include "app/Wiring.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include "app/Bot.h"
#include "construction/BuildAutomation.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "troops/FarmAutomation.h"

namespace {

// A command of a village page. It runs for the village whose page is shown, under the name the
// error boundary reports; clicks before the Initialization has registered that village do nothing.
template <typename Feature>
struct VillageCommand {
    int slot;
    const char* name;
    void (*run)(Feature& feature, int v);
};

// The controls of a page that start commands. Boxes run theirs on the user's click only: a
// program's change of a box runs nothing.
template <typename Feature, size_t Buttons, size_t Boxes, size_t Grids>
struct PageCommands {
    VillageCommand<Feature> buttons[Buttons];
    VillageCommand<Feature> boxes[Boxes];
    VillageCommand<Feature> doubleClicks[Grids];
};

constexpr PageCommands<BuildAutomation, 4, 1, 2> kBuildCommands{
    {
        {kStartBuildButton, "StartBuildClick", [](BuildAutomation& b, int v) { b.StartBuildClick(v); }},
        {kStopBuildButton, "StopBuildClick", [](BuildAutomation& b, int v) { b.StopBuildClick(v); }},
        {kAddAutoButton, "AddAutoClick", [](BuildAutomation& b, int v) { b.AddAutoClick(v); }},
        {kRefreshButton, "RefreshClick", [](BuildAutomation& b, int v) { b.RefreshClick(v); }},
    },
    {
        {kAutoProportionBox, "AutoProportionClick",
         [](BuildAutomation& b, int v) { b.AutoProportionClick(v); }},
    },
    {
        {kFieldGrid, "StringGrid1DblClick", [](BuildAutomation& b, int v) { b.StringGrid1DblClick(v); }},
        {kCentreGrid, "StringGrid2DblClick", [](BuildAutomation& b, int v) { b.StringGrid2DblClick(v); }},
    },
};

constexpr PageCommands<FarmAutomation, 7, 5, 1> kFarmCommands{
    {
        {kGetArmyButton, "GetArmyBClick", [](FarmAutomation& f, int v) { f.GetArmyBClick(v); }},
        {kAddFarmTaskButton, "AddFarmTaskClick", [](FarmAutomation& f, int v) { f.AddFarmTaskClick(v); }},
        {kDelFarmTaskButton, "DelFarmTaskClick", [](FarmAutomation& f, int v) { f.DelFarmTaskClick(v); }},
        {kSaveFarmTaskButton, "SaveFarmTaskClick", [](FarmAutomation& f, int v) { f.SaveFarmTaskClick(v); }},
        {kLoadFarmTaskButton, "LoadFarmTaskClick", [](FarmAutomation& f, int v) { f.LoadFarmTaskClick(v); }},
        {kSendArmyButton, "SendArmyClick", [](FarmAutomation& f, int v) { f.SendArmyClick(v); }},
        {kStopFarmButton, "StopFarmClick", [](FarmAutomation& f, int v) { f.StopFarmClick(v); }},
    },
    {
        {kSendComBox, "SendComClick",
         [](FarmAutomation& f, int v) { f.CheckBoxClick(v, FarmCheckBox::SendCom); }},
        {kSendParalBox, "SendParalClick",
         [](FarmAutomation& f, int v) { f.CheckBoxClick(v, FarmCheckBox::SendParal); }},
        {kFarmPodkrepBox, "FarmPodkrepClick",
         [](FarmAutomation& f, int v) { f.CheckBoxClick(v, FarmCheckBox::FarmPodkrep); }},
        {kFarmNapadenieBox, "FarmNapadenieClick",
         [](FarmAutomation& f, int v) { f.CheckBoxClick(v, FarmCheckBox::FarmNapadenie); }},
        {kFarmNabegBox, "FarmNabegClick",
         [](FarmAutomation& f, int v) { f.CheckBoxClick(v, FarmCheckBox::FarmNabeg); }},
    },
    {
        {kArmyGrid, "VillageArmyDblClick", [](FarmAutomation& f, int v) { f.VillageArmyDblClick(v); }},
    },
};

template <typename Feature>
void RunForShownVillage(TForm1& form, Feature& feature, const VillageCommand<Feature>& command) {
    const int v = form.shownVillage();
    if (!form.registries().has(v)) {
        return;
    }
    form.RunGuarded(command.name, [&] { command.run(feature, v); });
}

// Village v's controls, as `page` registers them, to the feature's commands.
template <typename Feature, size_t Buttons, size_t Boxes, size_t Grids>
void WirePage(TForm1& form, Feature& feature, const PageCommands<Feature, Buttons, Boxes, Grids>& commands,
              const VillageRegistries& page, int v) {
    const auto run = [&form, &feature](const VillageCommand<Feature>& command) {
        return [&form, &feature, &command] { RunForShownVillage(form, feature, command); };
    };
    for (const auto& command : commands.buttons) {
        QObject::connect(page.button(v, command.slot), &QPushButton::clicked, &feature, run(command));
    }
    for (const auto& command : commands.boxes) {
        QObject::connect(page.checkBox(v, command.slot), &QCheckBox::clicked, &feature, run(command));
    }
    for (const auto& command : commands.doubleClicks) {
        QObject::connect(page.grid(v, command.slot), &StringGrid::DblClick, &feature, run(command));
    }
}

// Every page: the template page and the copies made so far now, later copies as the
// Initialization makes them.
template <typename Feature, size_t Buttons, size_t Boxes, size_t Grids>
void WireEveryPage(TForm1& form, Feature& feature,
                   const PageCommands<Feature, Buttons, Boxes, Grids>& commands) {
    WirePage(form, feature, commands, form.templatePage(), 0);
    for (int v = 1; v < form.registries().villages(); ++v) {
        WirePage(form, feature, commands, form.registries(), v);
    }
    QObject::connect(&form, &TForm1::villagePageMade, &feature, [&form, &feature, &commands](int v) {
        WirePage(form, feature, commands, form.registries(), v);
    });
}

// A timer's tick, inside the tick boundary, which keeps the timer running after an error.
template <typename Feature>
void WireTick(TForm1& form, Feature& feature, QTimer* timer, const char* name, void (Feature::*tick)()) {
    QObject::connect(timer, &QTimer::timeout, &feature, [&form, &feature, timer, name, tick] {
        form.RunTick(name, timer, [&feature, tick] { (feature.*tick)(); });
    });
}

}  // namespace

void WireBuildCommands(TForm1& form, BuildAutomation& build) {
    WireEveryPage(form, build, kBuildCommands);
    WireTick(form, build, build.BuildTimer, "BuildTimerTimer", &BuildAutomation::BuildTimerTimer);
    WireTick(form, build, build.ResTimer, "ResTimerTimer", &BuildAutomation::ResTimerTimer);
    QObject::connect(&form, &TForm1::closeStarted, &build, [&build] { build.StopTimers(); });
}

void WireFarmCommands(TForm1& form, FarmAutomation& farm) {
    WireEveryPage(form, farm, kFarmCommands);
    WireTick(form, farm, farm.FarmTimer, "FarmTimerTimer", &FarmAutomation::FarmTimerTimer);
    QObject::connect(&form, &TForm1::closeStarted, &farm, [&farm] { farm.StopTimer(); });
}

void WireWindow(TForm1& form, Bot& bot) {
    QObject::connect(form.Start, &QPushButton::clicked, &bot,
                     [&form, &bot] { form.RunGuarded("StartClick", [&bot] { bot.StartClick(); }); });
    QObject::connect(form.Button3, &QPushButton::clicked, &bot,
                     [&form, &bot] { form.RunGuarded("Button3Click", [&bot] { bot.Button3Click(); }); });
    WireBuildCommands(form, bot.building());
    WireFarmCommands(form, bot.farming());
}
