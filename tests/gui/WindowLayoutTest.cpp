#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>

#include "FormFixture.h"
#include "shell/StringGrid.h"

using namespace velmo::shell;

namespace {

// The size of every grid of village v's page, each measured with its inner sheet shown.
std::vector<QSize> GridSizes(TForm1& form, int v) {
    const VillageRegistries& r = form.registries();
    form.All_Village->setCurrentIndex(v);
    std::vector<QSize> sizes;
    for (int k = 0; k < kGridsPerVillage; ++k) {
        StringGrid* grid = r.grid(v, k);
        r.pageControl(v)->setCurrentWidget(grid->parentWidget());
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
    ASSERT_EQ(form->size(), QSize(920, 800));
    // At the default size the pages keep their height and the log has the rest, as before the
    // window could grow.
    EXPECT_EQ(form->All_Village->height(), 556);
    EXPECT_GT(form->Memo1->height(), 200);
    const std::vector<QSize> templateAtDefault = GridSizes(*form, 0);
    // Every page is laid out alike: the copy's grids have the template's sizes.
    EXPECT_EQ(GridSizes(*form, 1), templateAtDefault);

    form->resize(1600, 1000);
    QCoreApplication::processEvents();
    for (int v : {0, 1}) {
        SCOPED_TRACE(v);
        const std::vector<QSize> larger = GridSizes(*form, v);
        for (int k = 0; k < kGridsPerVillage; ++k) {
            SCOPED_TRACE(k);
            EXPECT_GT(larger[k].width(), templateAtDefault[k].width() + 300);
            // The stock grid has its four resources and no use for more height.
            if (k != kResourceGrid) {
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
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    // A wider window widens the village pages; the panel keeps its width until the user moves it.
    EXPECT_EQ(form->MiscPages->width(), 306);
    side->setSizes({900, 480});
    QCoreApplication::processEvents();
    EXPECT_GT(form->MiscPages->width(), 400);
}
