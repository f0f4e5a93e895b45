#include <filesystem>

#include <gtest/gtest.h>

#include <QCheckBox>

#include "AppFixture.h"
#include "TestPump.h"
#include "features/AccountModel.h"
#include "features/BuildAutomation.h"
#include "features/FarmAutomation.h"
#include "features/TaskResume.h"
#include "shell/Form1.h"
#include "shell/StringGrid.h"
#include "util/Files.h"

using velmo::features::kResumeFileName;
using velmo::features::VillageBox;
using velmo::features::VillageGrid;
using velmo::util::ReadWholeFile;
using velmo::util::WriteFileAtomically;

namespace {

constexpr const char* kTarget[] = {"Хутор Лесной", "16", "-4", "", "", ""};

// A run that leaves tasks running, then a restart in the same folder against the same server.
class TaskResumeTest : public AppTest {
protected:
    // Initializes and sets up what a user leaves running: village 1's build task in automatic mode,
    // village 2's farm list with one target and its sending started. The timers stay off, so
    // nothing the server answers changes what runs.
    void LeaveTasksRunning() {
        Initialize();
        HoldTimers();
        auto& model = form->account();
        model.setChecked(1, VillageBox::AutoProportion, true);
        bot->building().StartBuildClick(1);
        model.setRowCount(2, VillageGrid::FarmTasks, 3);
        for (int col = 0; col < 6; ++col) {
            model.setCellText(2, VillageGrid::FarmTasks, col, 1, kTarget[col]);
        }
        bot->farming().SendArmyClick(2);
        ASSERT_EQ(bot->farming().farmTasks().size(), 1u);
        entryDue = bot->farming().farmTasks()[0].dueTime;
    }

    void HoldTimers() {
        bot->building().StopTimers();
        bot->farming().StopTimer();
    }

    // Closes the window as the user does and starts the program again in the same folder.
    void Restart() {
        form->close();
        bot.reset();
        form.reset();
        OpenWindow();
    }

    double entryDue = 0;
};

TEST_F(TaskResumeTest, ARestartGoesOnWithTheBuildTasksAndFarmListsThatRan) {
    StartServer("demo.json");
    LeaveTasksRunning();
    Restart();
    ASSERT_TRUE(std::filesystem::exists(kResumeFileName));

    Initialize();
    HoldTimers();
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Деревня: Новгородок. Задание на постройку возобновлено"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Деревня: Заречье. Задание на фарм возобновлено"),
              lines.end());
    // Only what ran: one line of each.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& line) { return line.find("возобновлено") != std::string::npos; }),
        2);
    EXPECT_FALSE(bot->building().isRunning(0));
    EXPECT_TRUE(bot->building().isRunning(1));
    EXPECT_EQ(bot->building().buildTasks()[1].mode, velmo::construction::kBuildAutoMode);
    EXPECT_TRUE(form->account().isChecked(1, VillageBox::AutoProportion));
    EXPECT_FALSE(form->account().isButtonEnabled(1, velmo::features::VillageButton::StartBuild));
    EXPECT_EQ(form->account().rowCount(2, VillageGrid::FarmTasks), 3);
    EXPECT_EQ(form->account().cellText(2, VillageGrid::FarmTasks, 0, 1), "Хутор Лесной");
    ASSERT_EQ(bot->farming().farmTasks().size(), 1u);
    EXPECT_EQ(bot->farming().farmTasks()[0].villageIndex, 2);
    EXPECT_EQ(bot->farming().farmTasks()[0].dueTime, entryDue);
    // The farm status list shows the entry at once, not only from the next farm tick.
    EXPECT_EQ(form->StringGrid6->cellText(0, 1), "Заречье");
    EXPECT_EQ(form->StringGrid6->cellText(3, 1), "Ожидание запуска");
}

TEST_F(TaskResumeTest, WithResumingOffNothingStartsByItself) {
    StartServer("demo.json");
    LeaveTasksRunning();
    Restart();
    form->ResumeTasks->setChecked(false);

    Initialize();
    HoldTimers();
    for (const std::string& line : LogLines()) {
        EXPECT_EQ(line.find("возобновлено"), std::string::npos) << line;
    }
    EXPECT_FALSE(bot->building().isRunning(1));
    EXPECT_TRUE(bot->farming().farmTasks().empty());
}

TEST_F(TaskResumeTest, ATaskGoesBackOnlyToTheVillageItRanIn) {
    StartServer("demo.json");
    LeaveTasksRunning();
    Restart();
    // The kept village 1 is now called otherwise: another village stands at its place.
    std::string text = *ReadWholeFile(kResumeFileName);
    const size_t at = text.find("build;1;Новгородок");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, std::string("build;1;Новгородок").size(), "build;1;Другая");
    ASSERT_TRUE(WriteFileAtomically(kResumeFileName, text));

    Initialize();
    HoldTimers();
    EXPECT_FALSE(bot->building().isRunning(1));
    EXPECT_EQ(bot->farming().farmTasks().size(), 1u);
}

TEST_F(TaskResumeTest, ADamagedFileIsSetAsideWithALineAndTheStartGoesOn) {
    StartServer("demo.json");
    ASSERT_TRUE(WriteFileAtomically(kResumeFileName, "velmo_bot tasks 1\r\nbuild;1;Новгородок\r\n"));
    Initialize();
    HoldTimers();
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Файл tasks.ini повреждён и отложен как tasks.ini.damaged; задания не возобновлены"),
              lines.end());
    EXPECT_TRUE(std::filesystem::exists("tasks.ini.damaged"));
    EXPECT_FALSE(bot->building().isRunning(1));
    // The file is kept anew from what runs now.
    EXPECT_EQ(*ReadWholeFile(kResumeFileName), "velmo_bot tasks 1\r\n");
}

TEST_F(TaskResumeTest, TheFileFollowsWhatRunsAndIsNotWrittenBeforeTheInitialization) {
    StartServer("demo.json");
    const std::string before = "velmo_bot tasks 1\r\nbuild;0;Велесово;queue\r\n";
    ASSERT_TRUE(WriteFileAtomically(kResumeFileName, before));
    // Closed before any Initialization: the last run's file stays as it was.
    Restart();
    EXPECT_EQ(*ReadWholeFile(kResumeFileName), before);

    Initialize();
    HoldTimers();
    EXPECT_TRUE(bot->building().isRunning(0));
    bot->building().StopBuildClick(0);
    ASSERT_TRUE(bot->tasksKept().Save());
    EXPECT_EQ(*ReadWholeFile(kResumeFileName), "velmo_bot tasks 1\r\n");
}

}  // namespace
