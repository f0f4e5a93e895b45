#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "shell/StringGrid.h"
#include "util/Text.h"

using velmo::util::ConversionError;
using velmo::util::IntFromText;
using namespace velmo::shell;

namespace {

// Where village v's copy of a template control must sit: on the same place of v's page.
QWidget* PlaceOfCopy(const VillageRegistries& r, const QWidget* templateControl, int v) {
    for (int k = 0; k < kSheetsPerVillage; ++k) {
        if (templateControl->parentWidget() == r.innerSheet(0, k)) {
            return r.innerSheet(v, k);
        }
    }
    return r.sheet(v);
}

}  // namespace

TEST_F(FormTest, RefusesToSizeTheRegistriesWithoutVillages) {
    auto form = MakeForm();
    EXPECT_FALSE(form->InitRegistries(0));
    EXPECT_FALSE(form->InitRegistries(-1));
    EXPECT_EQ(form->registries().villages(), 0);
    EXPECT_TRUE(form->registries().villageGrids.empty());
    EXPECT_EQ(form->All_Village->count(), 1);
}

TEST_F(FormTest, RegistersOnlyTheTemplatePageForOneVillage) {
    auto form = MakeForm();
    MakeVillages(*form, {"Столица"});
    const VillageRegistries& r = form->registries();
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_EQ(r.villageSheets, std::vector<QWidget*>{form->NameVillage});
    EXPECT_EQ(r.villagePageControls, std::vector<QTabWidget*>{form->Village});
    EXPECT_EQ(r.villageInnerSheets, (std::vector<QWidget*>{form->Ferms, form->CenterVillage, form->Farm}));
    EXPECT_EQ(r.villageGrids,
              (std::vector<StringGrid*>{form->StringGrid1, form->StringGrid2, form->StringGrid3,
                                        form->StringGrid4, form->VillageArmy, form->FarmTask}));
    EXPECT_EQ(r.villageEdits, (std::vector<QLineEdit*>{form->OrderConstruction, form->Proportional}));
    EXPECT_EQ(r.villageLabels, (std::vector<QLabel*>{form->OrderConstLabel, form->ProportionLabel,
                                                     form->VillageArmyLabel, form->FarmTaskLabel}));
    EXPECT_EQ(r.villageButtons.size(), 11u);
    EXPECT_EQ(r.button(0, kStartBuildButton), form->StartBuild);
    EXPECT_EQ(r.button(0, kStopFarmButton), form->StopFarm);
    EXPECT_EQ(r.villageCheckBoxes.size(), 6u);
    EXPECT_EQ(r.checkBox(0, kAutoProportionBox), form->AutoProportion);
    EXPECT_EQ(r.checkBox(0, kFarmNabegBox), form->FarmNabeg);
}

TEST_F(FormTest, CopiesTheTemplatePageForEveryFurtherVillage) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    const VillageRegistries& r = form->registries();
    EXPECT_EQ(form->All_Village->count(), 3);
    EXPECT_EQ(r.villageSheets.size(), 3u);
    EXPECT_EQ(r.villagePageControls.size(), 3u);
    EXPECT_EQ(r.villageInnerSheets.size(), 9u);
    EXPECT_EQ(r.villageGrids.size(), 18u);
    EXPECT_EQ(r.villageEdits.size(), 6u);
    EXPECT_EQ(r.villageLabels.size(), 12u);
    EXPECT_EQ(r.villageButtons.size(), 33u);
    EXPECT_EQ(r.villageCheckBoxes.size(), 18u);

    // The new-building grid of village 2 sits on that village's "Центр Деревни" sheet.
    StringGrid* newBuildings = r.villageGrids[2 * 6 + 3];
    QWidget* centre = newBuildings->parentWidget();
    EXPECT_EQ(centre, r.innerSheet(2, kCenterSheet));
    EXPECT_EQ(r.pageControl(2)->tabText(r.pageControl(2)->indexOf(centre)), QStringLiteral("Центр Деревни"));
    EXPECT_EQ(newBuildings->cell(1, 0), QStringLiteral("Название нового здания"));
    EXPECT_EQ(form->All_Village->widget(2), r.sheet(2));
    EXPECT_EQ(r.pageControl(2)->parentWidget(), r.sheet(2));

    for (int v = 1; v < 3; ++v) {
        SCOPED_TRACE(v);
        for (int k = 0; k < kGridsPerVillage; ++k) {
            EXPECT_EQ(r.grid(v, k)->parentWidget(), PlaceOfCopy(r, r.grid(0, k), v));
            EXPECT_EQ(r.grid(v, k)->geometry(), r.grid(0, k)->geometry());
        }
        for (int k = 0; k < kEditsPerVillage; ++k) {
            EXPECT_EQ(r.edit(v, k)->parentWidget(), PlaceOfCopy(r, r.edit(0, k), v));
        }
        for (int k = 0; k < kLabelsPerVillage; ++k) {
            EXPECT_EQ(r.label(v, k)->parentWidget(), PlaceOfCopy(r, r.label(0, k), v));
            EXPECT_EQ(r.label(v, k)->text(), r.label(0, k)->text());
        }
        for (int k = 0; k < kButtonsPerVillage; ++k) {
            EXPECT_EQ(r.button(v, k)->parentWidget(), PlaceOfCopy(r, r.button(0, k), v));
            EXPECT_EQ(r.button(v, k)->text(), r.button(0, k)->text());
            if (k != kStopBuildButton) {
                EXPECT_TRUE(r.button(v, k)->isEnabled());
            }
        }
        for (int k = 0; k < kCheckBoxesPerVillage; ++k) {
            EXPECT_EQ(r.checkBox(v, k)->parentWidget(), PlaceOfCopy(r, r.checkBox(0, k), v));
            EXPECT_EQ(r.checkBox(v, k)->text(), r.checkBox(0, k)->text());
        }
        EXPECT_TRUE(r.checkBox(v, kFarmNabegBox)->isChecked());
        EXPECT_FALSE(r.checkBox(v, kFarmPodkrepBox)->isEnabled());
        EXPECT_FALSE(r.checkBox(v, kAutoProportionBox)->isChecked());
        EXPECT_EQ(r.edit(v, kProportionEdit)->text(), QStringLiteral("90/100/70/50"));
        EXPECT_EQ(r.button(v, kStartBuildButton)->accessibleDescription(),
                  r.button(v, kStartBuildButton)->objectName());
        EXPECT_EQ(r.grid(v, kArmyGrid)->accessibleName(), QStringLiteral("Войска"));
    }
    EXPECT_FALSE(form->StartBuild->isEnabled());
}

TEST_F(FormTest, EveryPageStartsWithItsBuildButtonsEnabledAlternately) {
    // A new page's village has a stopped task: only "Начать постройку" can be pressed on a copy.
    // The template page keeps both disabled until the end of the Initialization.
    struct Case {
        int village;
        bool start;
        bool stop;
    };
    const Case cases[] = {{0, false, false}, {1, true, false}, {2, true, false}};

    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    const VillageRegistries& r = form->registries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.village);
        EXPECT_EQ(r.button(c.village, kStartBuildButton)->isEnabled(), c.start);
        EXPECT_EQ(r.button(c.village, kStopBuildButton)->isEnabled(), c.stop);
    }

    // A second Initialization stops every task, also the one village 0 ran.
    form->StartBuild->setEnabled(false);
    form->StopBuild->setEnabled(true);
    MakeVillages(*form, {"A", "B", "C"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.village);
        EXPECT_EQ(r.button(c.village, kStartBuildButton)->isEnabled(), c.start);
        EXPECT_EQ(r.button(c.village, kStopBuildButton)->isEnabled(), c.stop);
    }
}

TEST_F(FormTest, CopiesTakeTheTemplateAsItStandsAndOnlyTheGridHeaders) {
    auto form = MakeForm();
    form->Proportional->setText(QStringLiteral("10/20/30/40"));
    form->FarmNabeg->setChecked(false);
    form->FarmNapadenie->setChecked(true);
    form->OrderConstruction->setText(QStringLiteral("1;2;"));
    form->StringGrid1->setCell(2, 5, QStringLiteral("120-80-0-35"));
    form->StringGrid1->setColumnWidth(1, 222);
    form->StringGrid3->setCell(1, 1, QStringLiteral("77"));
    form->VillageArmy->setCell(2, 3, QStringLiteral("all"));
    MakeVillages(*form, {"A", "B"});
    const VillageRegistries& r = form->registries();

    EXPECT_EQ(r.edit(1, kProportionEdit)->text(), QStringLiteral("10/20/30/40"));
    EXPECT_EQ(r.edit(1, kQueueEdit)->text(), QStringLiteral("1;2;"));
    EXPECT_FALSE(r.checkBox(1, kFarmNabegBox)->isChecked());
    EXPECT_TRUE(r.checkBox(1, kFarmNapadenieBox)->isChecked());

    const StringGrid& fields = *r.grid(1, kFieldGrid);
    EXPECT_EQ(fields.cell(2, 0), QStringLiteral("Ресурсов нужно"));
    EXPECT_EQ(fields.cell(2, 5), QString());
    EXPECT_EQ(fields.rowCount(), 19);
    EXPECT_EQ(fields.columnWidth(1), 222);
    EXPECT_EQ(fields.fixedRows(), 1);
    EXPECT_EQ(fields.fixedCols(), 1);
    const StringGrid& stock = *r.grid(1, kResourceGrid);
    EXPECT_EQ(stock.cell(0, 4), QStringLiteral("Зерно"));
    EXPECT_EQ(stock.cell(3, 0), QStringLiteral("Склад"));
    EXPECT_EQ(stock.cell(1, 1), QString());
    const StringGrid& army = *r.grid(1, kArmyGrid);
    EXPECT_TRUE(army.editable());
    EXPECT_EQ(army.fixedCols(), 0);
    EXPECT_EQ(army.rowCount(), 12);
    EXPECT_EQ(army.cell(2, 3), QString());
    EXPECT_EQ(army.columnWidth(0), 141);
}

TEST_F(FormTest, ASecondInitializationLeavesOnePagePerVillage) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    QPointer<QWidget> oldSheet = form->registries().sheet(2);
    QPointer<QPushButton> oldButton = form->registries().button(1, kStartBuildButton);

    MakeVillages(*form, {"A", "B"});
    const VillageRegistries& r = form->registries();
    EXPECT_EQ(form->All_Village->count(), 2);
    EXPECT_EQ(r.villageGrids.size(), 12u);
    EXPECT_EQ(form->All_Village->widget(0), form->NameVillage);
    EXPECT_EQ(form->All_Village->widget(1), r.sheet(1));
    EXPECT_NE(r.button(1, kStartBuildButton), oldButton.data());
    EXPECT_EQ(form->findChildren<QPushButton*>(QStringLiteral("StartBuild_1")).size(), 1);
    EXPECT_TRUE(form->findChildren<QWidget*>(QStringLiteral("NameVillage_2")).isEmpty());
    EXPECT_TRUE(oldSheet.isNull());
    EXPECT_TRUE(oldButton.isNull());

    form->SetVillageCaption(1, "Вторая");
    EXPECT_EQ(form->All_Village->tabText(1), QStringLiteral("Вторая"));
}

TEST_F(FormTest, OldPagesLeaveTheTabsAndAreDestroyedOneByOneLastFirst) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    QPointer<QWidget> middle = form->registries().sheet(1);
    QPointer<QWidget> last = form->registries().sheet(2);
    ASSERT_TRUE(form->InitRegistries(2));
    // No village's any more, though still in the tabs until destroyed.
    EXPECT_EQ(form->registries().villages(), 1);
    EXPECT_EQ(form->All_Village->count(), 3);
    EXPECT_TRUE(form->DeleteOldPage());
    EXPECT_TRUE(last.isNull());
    EXPECT_FALSE(middle.isNull());
    EXPECT_EQ(form->All_Village->count(), 2);
    // A further Initialization before the old pages are gone counts each of them once.
    ASSERT_TRUE(form->InitRegistries(2));
    EXPECT_TRUE(form->DeleteOldPage());
    EXPECT_FALSE(form->DeleteOldPage());
    EXPECT_TRUE(middle.isNull());
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_EQ(form->All_Village->widget(0), form->NameVillage);
}

TEST_F(FormTest, ReportsAConversionErrorThatEndsAHandler) {
    auto form = MakeForm();
    QTimer buildTimer;
    buildTimer.start();
    const bool ended = form->RunGuarded("RefreshClick", [&] {
        buildTimer.stop();
        (void)IntFromText("1-2");
        buildTimer.start();
    });
    EXPECT_FALSE(ended);

    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("'1-2' is not a valid integer value")});
    EXPECT_TRUE(LastLogLine(*form).endsWith(QStringLiteral(" >>> '1-2' is not a valid integer value")));
    EXPECT_FALSE(buildTimer.isActive());  // the handler switched it off; it stays off

    errors.clear();
    EXPECT_TRUE(form->RunGuarded("test", [] {}));
    EXPECT_FALSE(form->RunGuarded("test", [] { throw ConversionError("'25:00' is not a valid time"); }));
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("'25:00' is not a valid time")});
}
