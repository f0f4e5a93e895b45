#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>

#include "FormFixture.h"
#include "shell/StringGrid.h"

using namespace velmo::shell;
using velmo::construction::kBuildQueueMode;
using velmo::construction::kBuildStopped;
using velmo::construction::TBuildTask;
using velmo::troops::FarmPhase;
using velmo::troops::TFarmTask;
using velmo::util::EncodeDateTime;

namespace {

// Build tasks as the construction automation keeps them.
class BuildTasks : public velmo::features::BuildTaskStates {
public:
    const TBuildTask* buildTask(int v) const override {
        return v >= 0 && v < static_cast<int>(tasks.size()) ? &tasks[v] : nullptr;
    }
    std::vector<TBuildTask> tasks;
};

// The size of every grid of village v's page, each measured with its inner sheet shown.
std::vector<QSize> GridSizes(TForm1& form, int v) {
    form.All_Village->setCurrentIndex(v);
    const VillagePageControls& page = form.VillagePage(v);
    std::vector<QSize> sizes;
    for (VillageGrid k : kVillageGrids) {
        StringGrid* grid = page.grid(k);
        page.pageControl->setCurrentWidget(grid->parentWidget());
        QCoreApplication::processEvents();
        sizes.push_back(grid->size());
        // The columns share the grid's width: none reaches past it.
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << grid->objectName().toStdString();
    }
    return sizes;
}

}  // namespace

TEST_F(FormTest, ALargerWindowGivesTheGridsOfEveryPageMoreRoom) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B"});
    form->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(form->size(), QSize(1120, 800));
    // At the default size the pages keep their height and the log has the rest, as before the
    // window could grow.
    EXPECT_EQ(form->All_Village->height(), 556);
    EXPECT_GT(form->Memo1->height(), 200);
    const std::vector<QSize> templateAtDefault = GridSizes(*form, 0);
    // Every page is laid out alike: the copy's grids have the template's sizes.
    EXPECT_EQ(GridSizes(*form, 1), templateAtDefault);

    form->resize(1800, 1000);
    QCoreApplication::processEvents();
    for (int v : {0, 1}) {
        SCOPED_TRACE(v);
        const std::vector<QSize> larger = GridSizes(*form, v);
        for (VillageGrid grid : kVillageGrids) {
            const int k = SlotIndex(grid);
            SCOPED_TRACE(k);
            // The grids that share their row with another get half of it.
            EXPECT_GT(larger[k].width(), templateAtDefault[k].width() + 120);
            // The stock grid has its four resources and no use for more height.
            if (grid != VillageGrid::Resources) {
                EXPECT_GT(larger[k].height(), templateAtDefault[k].height() + 50);
            }
        }
    }
}

TEST_F(FormTest, TheRightPanelSitsOnASplitterBesideTheVillagePages) {
    auto form = MakeForm();
    auto* side = form->findChild<QSplitter*>(QStringLiteral("SideSplitter"));
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->orientation(), Qt::Horizontal);
    ASSERT_EQ(side->count(), 2);
    EXPECT_EQ(side->widget(0), form->MainSplitter);
    EXPECT_TRUE(side->widget(1)->isAncestorOf(form->MiscPages));
    EXPECT_TRUE(side->widget(1)->isAncestorOf(form->UserInfoLabel));

    form->show();
    QCoreApplication::processEvents();
    const int pagesAtDefault = form->All_Village->width();
    const int panelAtDefault = form->MiscPages->width();
    form->resize(1600, 900);
    QCoreApplication::processEvents();
    // A wider window widens the village pages most, and the panel too.
    EXPECT_GT(form->All_Village->width(), pagesAtDefault + 200);
    EXPECT_GT(form->MiscPages->width(), panelAtDefault + 60);
    side->setSizes({700, 680});
    QCoreApplication::processEvents();
    EXPECT_GT(form->MiscPages->width(), 600);
}

// The lists of the right-hand panel show their texts whole, the longest status texts and long
// village names included, at the default size and on the usual screens.
TEST_F(FormTest, TheRightPanelListsShowTheirTextsWhole) {
    // The tasks and entries the lists show outlive the window.
    BuildTasks tasks;
    std::vector<TFarmTask> entries(2);
    auto form = MakeForm();
    form->state().villages.assign(3, velmo::util::Village{});
    form->state().villages[0].name = "Северная застава 127";
    form->state().villages[1].name = "Красный Яр 300";
    form->state().villages[2].name = "Каменка 5";
    tasks.tasks = {
        {EncodeDateTime(2009, 3, 5, 23, 59, 59), kBuildQueueMode, "Ожидание окончания строительсва"},
        {EncodeDateTime(2009, 3, 5, 0, 0, 0), kBuildStopped, "Не запущено строительство"}};
    form->buildTaskList().SetBuildTasks(&tasks);
    form->buildTaskList().TasksReset(2);
    StringGrid* build = form->StringGrid5;
    entries[0].villageIndex = 0;
    entries[0].dueTime = EncodeDateTime(2009, 3, 5, 23, 59, 59);
    entries[0].phase = FarmPhase::MovingToTarget;
    entries[0].target = "Хутор Лесной";
    entries[1].villageIndex = 2;
    entries[1].dueTime = EncodeDateTime(2009, 3, 5, 7, 4, 9);
    entries[1].target = "Заброшенная";
    form->farmStatusList().SetFarmTasks(&entries);
    StringGrid* farm = form->StringGrid6;
    ASSERT_EQ(build->cell(2, 1), QStringLiteral("Ожидание окончания строительсва"));
    ASSERT_EQ(farm->cell(0, 2), QStringLiteral("Каменка 5"));
    form->show();
    for (const QSize size : {QSize(), QSize(1366, 740), QSize(1920, 1050)}) {
        SCOPED_TRACE(size.width());
        if (size.isValid()) {
            form->resize(size);
        }
        for (StringGrid* grid : {build, farm}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            form->MiscPages->setCurrentWidget(grid->parentWidget());
            QCoreApplication::processEvents();
            for (int row = 0; row < grid->rowCount(); ++row) {
                for (int col = 0; col < grid->colCount(); ++col) {
                    EXPECT_EQ(grid->cutText(col, row).toStdString(), "") << grid->width();
                }
            }
        }
    }
}
