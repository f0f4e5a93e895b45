/*
 * Checks how the window's tables, option fields and labels present the game state. The table tests
 * put villages, building slots or stocks into the form's state or hand them to its account,
 * trigger a redraw where one is needed, and read the cells back. Cells are addressed column first,
 * row 0 holds the headings, and villages count from 0. The option test also follows values from
 * the stored file into pages that are built late and back into the file. The label tests look at
 * the drawn height and at the names given to screen readers.
 */
#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "FormFixture.h"
#include "features/SettingsFile.h"
#include "shell/StringGrid.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::features::kOptionFileName;
using velmo::features::VillageEdit;
using velmo::features::VillageGrid;
using velmo::shell::StringGrid;
using velmo::shell::VillageRegistries;
using velmo::util::Cp1251ToUtf8;
using velmo::util::GameState;
using velmo::util::kWaitNever;
using velmo::util::Quad;
using velmo::util::ReadWholeFile;
using velmo::util::resource;
using velmo::util::town;
using velmo::util::Utf8ToCp1251;
using velmo::util::Village;
using velmo::util::WriteFileAtomically;

namespace {

// Builds one building slot. The wait is a fraction of days, so an hour is 1.0 / 24; lack and wait
// default to zero for slots that need neither.
town Slot(int id, std::string title, Quad cost, Quad lack = {}, double waitDays = 0) {
    town t;
    t.id = id;
    t.title = std::move(title);
    t.cost = cost;
    t.lack = lack;
    t.waitTime = waitDays;
    return t;
}

// Collects the five columns of one table row, so that a whole row can be compared at once.
QStringList Row(const StringGrid& grid, int row) {
    QStringList cells;
    for (int col = 0; col < 5; ++col) {
        cells << grid.cell(col, row);
    }
    return cells;
}

// What a screen reader says a widget is called.
QString SpokenName(QWidget* widget) {
    // A widget without an accessible interface yields an empty name, so the test fails on the text
    // instead of on a null pointer.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace

TEST_F(FormTest, ShowVillageViewsRewritesTheFieldAndCentreTablesOfEveryVillage) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B", "C"});
    for (int v = 0; v < 3; ++v) {
        auto& towns = form->state().villages[v].towns;
        // The village number goes into every title, so a row drawn into the wrong village's table
        // shows up as a mismatch.
        const std::string tag = std::to_string(v);
        // Negative costs are markers, not amounts: four times -2 is shown as fully built, and a
        // cost that begins with -1 as a conversion error.
        towns[1] = Slot(1, "Лесопилка " + tag, {-2, -2, -2, -2});
        towns[2] = Slot(2, "Глина " + tag, {-1, 0, 0, 0});
        // 26.0 / 24 days is 26 hours, but the expected cell is 2:00:00: whole days are dropped and
        // only the time of day is shown.
        towns[3] = Slot(3, "Рудник " + tag, {120, 80, 0, 35 + v}, {0, 10, 0, 0}, 26.0 / 24);
        // No title and no cost in a centre slot stands for a free building site, shown with the
        // new building text.
        towns[19] = Slot(19, "", {0, 0, 0, 0});
        towns[20] = Slot(20, "Склад " + tag, {-1, 0, 0, 0});
        // kWaitNever is shown as a text saying there is no growth, not as a time.
        towns[40] = Slot(40, "Стена " + tag, {70, 90, 170, 70}, {70, 0, 0, 0}, kWaitNever);
    }
    // Wrong row counts on purpose, one table too short and one too long, so the redraw has to set
    // the count itself.
    form->VillagePage(1).grid(VillageGrid::Fields)->setRowCount(4);
    form->VillagePage(2).grid(VillageGrid::Centre)->setRowCount(40);

    form->account().RecordsChanged();

    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const QString tag = QString::number(v);
        const StringGrid& fields = *form->VillagePage(v).grid(VillageGrid::Fields);
        const StringGrid& centre = *form->VillagePage(v).grid(VillageGrid::Centre);
        // One heading row plus slots 1 to 18 makes 19 rows. The centre table has a heading plus
        // slots 19 to 40, which makes 23, so a centre slot sits at row id - 18: slot 40 is in row
        // 22.
        EXPECT_EQ(fields.rowCount(), 19);
        EXPECT_EQ(centre.rowCount(), 23);
        EXPECT_EQ(Row(fields, 1), (QStringList{QStringLiteral("1"), QStringLiteral("Лесопилка ") + tag,
                                               QStringLiteral("Отстроено полностью"), QString(), QString()}));
        EXPECT_EQ(Row(fields, 2), (QStringList{QStringLiteral("2"), QStringLiteral("Глина ") + tag,
                                               QStringLiteral("Ошибка конвертации"), QString(), QString()}));
        EXPECT_EQ(Row(fields, 3), (QStringList{QStringLiteral("3"), QStringLiteral("Рудник ") + tag,
                                               QStringLiteral("120-80-0-") + QString::number(35 + v),
                                               QStringLiteral("0-10-0-0"), QStringLiteral("2:00:00")}));
        // Slot 18 was never filled, so its row shows the default id 0 and blanks.
        EXPECT_EQ(Row(fields, 18),
                  (QStringList{QStringLiteral("0"), QString(), QString(), QString(), QString()}));
        EXPECT_EQ(Row(centre, 1), (QStringList{QStringLiteral("19"), QString(),
                                               QStringLiteral("Новое здание"), QString(), QString()}));
        EXPECT_EQ(Row(centre, 2), (QStringList{QStringLiteral("20"), QStringLiteral("Склад ") + tag,
                                               QStringLiteral("Ошибка ковертации"), QString(), QString()}));
        EXPECT_EQ(Row(centre, 22), (QStringList{QStringLiteral("40"), QStringLiteral("Стена ") + tag,
                                                QStringLiteral("70-90-170-70"), QStringLiteral("70-0-0-0"),
                                                QStringLiteral("нет прироста")}));
        EXPECT_EQ(fields.cell(2, 0), QStringLiteral("Ресурсов нужно"));
    }
}

TEST_F(FormTest, ShowResourcesFillsTheStockTableOfEveryVillage) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B"});
    // The first three numbers of each resource land in columns 1 to 3, and resource i in row i +
    // 1. The last one starts with -5 to check that a negative value keeps its sign.
    form->state().villages[1].resources = {resource{120, 500, 800, 500}, resource{100, 400, 800, 400},
                                           resource{90, 300, 800, 300}, resource{-5, 700, 1200, 700}};
    form->VillagePage(1).grid(VillageGrid::Resources)->setRowCount(9);
    form->account().RecordsChanged();

    const StringGrid& stock = *form->VillagePage(1).grid(VillageGrid::Resources);
    // The heading and four resources make five rows, whatever the count of 9 set before.
    EXPECT_EQ(stock.rowCount(), 5);
    EXPECT_EQ(stock.cell(1, 1), QStringLiteral("120"));
    EXPECT_EQ(stock.cell(2, 1), QStringLiteral("500"));
    EXPECT_EQ(stock.cell(3, 1), QStringLiteral("800"));
    EXPECT_EQ(stock.cell(1, 4), QStringLiteral("-5"));
    EXPECT_EQ(stock.cell(3, 4), QStringLiteral("1200"));
    EXPECT_EQ(stock.cell(0, 4), QStringLiteral("Зерно"));
    EXPECT_EQ(stock.cell(2, 0), QStringLiteral("В наличии"));
    EXPECT_EQ(form->StringGrid3->cell(2, 1), QStringLiteral("0"));  // village 0 redrawn too
}

// The stored options reach every village when they are read, whether its page is made or not; a
// page made later shows them, and a save writes every village's.
TEST_F(FormTest, StoredOptionsReachEveryVillageWhetherItsPageIsMadeOrNot) {
    auto form = MakeForm();
    form->show();
    GameState& state = form->state();
    state.villageCount = 3;
    state.villages.assign(3, Village{});
    state.villages[0].name = "A";
    state.villages[1].name = "B";
    state.villages[2].name = "C";
    state.villages[1].resources[0] = resource{120, 500, 800, 500};
    state.villages[2].resources[0] = resource{130, 600, 900, 600};
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("B>2;\r\nB>2/2/2/2\r\nC>3;\r\n")));
    // The registries are sized for three villages before the options are read and the pages are
    // added.
    ASSERT_TRUE(form->InitRegistries(3));
    form->villageOptions().Read();
    form->MakeVillagePage(1);
    form->MakeVillagePage(2);

    const VillageRegistries& r = form->registries();
    EXPECT_EQ(r.villages(), 3);
    // MakeVillagePage has run for villages 1 and 2, yet neither has widgets; they are built when
    // the tab is first opened, as the next steps show.
    EXPECT_FALSE(r.has(1));
    EXPECT_FALSE(r.has(2));
    // The account answers for a village without widgets, so callers need not check whether its
    // page exists.
    EXPECT_EQ(form->account().editText(2, VillageEdit::Queue), "3;");
    // Selecting the tab builds the page, which must pick up both the stock and the options that
    // arrived earlier.
    form->All_Village->setCurrentIndex(1);
    ASSERT_TRUE(r.has(1));
    EXPECT_EQ(r.grid(1, VillageGrid::Resources)->cell(1, 1), QStringLiteral("120"));
    EXPECT_EQ(r.edit(1, VillageEdit::Queue)->text(), QStringLiteral("2;"));
    EXPECT_EQ(r.edit(1, VillageEdit::Proportion)->text(), QStringLiteral("2/2/2/2"));

    // The user's edit of a made page is saved, and so is what the village without a page holds.
    r.edit(1, VillageEdit::Queue)->setText(QStringLiteral("5;"));
    form->account().setEditText(2, VillageEdit::Proportion, "7/7/7/7");
    ASSERT_TRUE(form->villageOptions().Save());
    const std::string saved = Cp1251ToUtf8(ReadWholeFile(kOptionFileName).value_or(""));
    // Searches for single parts because the saved file also holds the lines of the other villages.
    EXPECT_NE(saved.find("B>5;\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("C>3;\r\nC>7/7/7/7\r\n"), std::string::npos) << saved;
    // Setting and saving an option must not build the page as a side effect.
    EXPECT_FALSE(r.has(2));
    form->All_Village->setCurrentIndex(2);
    EXPECT_EQ(r.edit(2, VillageEdit::Queue)->text(), QStringLiteral("3;"));
    EXPECT_EQ(r.grid(2, VillageGrid::Resources)->cell(1, 1), QStringLiteral("130"));
    EXPECT_EQ(form->All_Village->count(), 3);
}

TEST_F(FormTest, ShowNewBuildingsWritesOneRowPerEntry) {
    auto form = MakeForm();
    MakeVillages(*form, {"A", "B"});
    form->All_Village->setCurrentIndex(1);
    // The same table object is read after both updates, so it must be refilled in place.
    const StringGrid& grid = *form->VillagePage(1).grid(VillageGrid::NewBuildings);
    // The third wait is 5 minutes (5.0 / 1440 of a day) plus 7 seconds (7.0 / 86400), expected as
    // 0:05:07.
    form->account().SetNewBuildings(
        1, {{1, "Склад", {130, 160, 90, 40}, {0, 0, 0, 0}, 0},
            {2, "Амбар", {80, 100, 70, 20}, {0, 0, 0, 0}, 0},
            {3, "Казарма", {210, 140, 260, 120}, {10, 0, 60, 0}, 5.0 / 1440 + 7.0 / 86400}});
    EXPECT_EQ(grid.rowCount(), 4);
    EXPECT_EQ(Row(grid, 3),
              (QStringList{QStringLiteral("3"), QStringLiteral("Казарма"), QStringLiteral("210-140-260-120"),
                           QStringLiteral("10-0-60-0"), QStringLiteral("0:05:07")}));
    EXPECT_EQ(grid.cell(1, 0), QStringLiteral("Название нового здания"));
    EXPECT_EQ(form->StringGrid4->rowCount(), 2);  // another village's table is left alone

    form->account().SetNewBuildings(1, {});
    // An empty list still leaves the heading and one blank row, so the count is 2 and not 1, and
    // the old first entry must be gone from it.
    EXPECT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(Row(grid, 1), (QStringList{QString(), QString(), QString(), QString(), QString()}));
}

TEST_F(FormTest, TheProfileLabelShowsOneLinePerCarriageReturn) {
    auto form = MakeForm();
    // The profile text separates its six lines by a lone carriage return, which a label on its own
    // would draw as a blank.
    form->ShowProfile("Вождь\rРанг: 12\rРасса: Римляне\rАльянс: -\rКол-во деревень: 3\rНаселение: 410");
    // If the five carriage returns were drawn as blanks, the text would take a single line, far
    // below the six line spacings asked for.
    QLabel& label = *form->UserInfoLabel;
    label.setMinimumHeight(0);
    // Wide enough that no line wraps: only the line breaks make the height.
    EXPECT_GE(label.heightForWidth(2000), 6 * label.fontMetrics().lineSpacing());
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("Вождь")));
    EXPECT_TRUE(label.text().endsWith(QStringLiteral("Население: 410")));
}

TEST_F(FormTest, LabelsThatShowDataTellScreenReadersWhatTheyShow) {
    auto form = MakeForm();
    EXPECT_TRUE(SpokenName(form->CurTime).contains(QStringLiteral("05.03.2009 7:04:09")))
        << SpokenName(form->CurTime).toStdString();
    // Showing nothing yet, the profile label says what it is for.
    EXPECT_EQ(SpokenName(form->UserInfoLabel), QStringLiteral("Сведения об игроке"));

    // The ampersand is text here, no shortcut marker, and must be heard as it is shown.
    form->ShowProfile("Вождь & Ко\rРанг: 12\rРасса: Римляне\rАльянс: -\rКол-во деревень: 3\rНаселение: 410");
    const QString spoken = SpokenName(form->UserInfoLabel);
    // The lines are looked up one by one, so the test does not fix how they are joined in the
    // spoken name.
    for (const char* line : {"Вождь & Ко", "Ранг: 12", "Население: 410"}) {
        EXPECT_TRUE(spoken.contains(QString::fromUtf8(line))) << line << " in " << spoken.toStdString();
    }
    // An empty profile must bring the general name back, not leave the last player's data to be
    // read out.
    form->ShowProfile("");
    EXPECT_EQ(SpokenName(form->UserInfoLabel), QStringLiteral("Сведения об игроке"));
    for (QWidget* label :
         {static_cast<QWidget*>(form->CurTime), static_cast<QWidget*>(form->UserInfoLabel)}) {
        // The spoken name changes with the data, while the description stays equal to the object
        // name and so remains a fixed way to tell the labels apart.
        EXPECT_EQ(label->accessibleDescription(), label->objectName());
    }
}
