#include <fstream>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "shell/StringGrid.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::features::kSettingsFileName;
using velmo::features::Settings;
using velmo::shell::StringGrid;
using velmo::util::Quad;
using velmo::util::Utf8ToCp1251;
using velmo::util::WriteFileAtomically;

namespace {

// Tries the widget kinds in turn and returns the text of the first that fits. A kind that is not
// handled gives "<no text>", which no row of kCaptions expects, so such a control fails its
// comparison instead of passing as an empty one.
QString TextOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // The caption as shown: the mark of its Alt+letter is not drawn.
        return QString(b->text()).remove(QLatin1Char('&'));
    }
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        return e->text();
    }
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        return l->text();
    }
    return QStringLiteral("<no text>");
}

// One expected control text, in UTF-8. For a line edit the text is its content, so "" there means
// that the field starts empty, while Proportional starts with "90/100/70/50".
struct Caption {
    const char* objectName;
    const char* text;
};

// clang-format off
const Caption kCaptions[] = {
    {"Start", "Инициализация"}, {"Button3", "Инфа об игроке"}, {"CloseToTray", "Свернуть в трей"},
    {"UserInfoLabel", ""}, {"SaveControl", "Сохранить настройки"},
    {"ServerName", ""}, {"UserName", ""}, {"UserPassword", ""},
    {"ProxyUse", "Использовать прокси"}, {"ProxyAdress", ""}, {"ProxyPort", ""},
    {"ProxyUser", ""}, {"ProxyPassword", ""}, {"BonusRim", "Бонус строительства римлян"},
    {"ServerNameLabel", "Сервер:"}, {"UserNameLabel", "Имя:"}, {"UserPasswordLabel", "Пароль:"},
    {"ProxyLabel", "Установки прокси:"}, {"ProxyAdressLabel", "Адрес(имя) прокси сервера:"},
    {"ProxyPortLabel", "Порт:"}, {"ProxyUserLabel", "Имя пользователя:"}, {"ProxyPasswordLabel", "Пароль:"},
    {"OrderConstLabel", "Очередь постройки:"}, {"OrderConstruction", ""},
    {"StartBuild", "Начать постройку"}, {"StopBuild", "Остановить постройку"}, {"AddAuto", "Добавить auto"},
    {"Refresh", "Обновить"}, {"ProportionLabel", "Пропорция: Лес/Глина/Железо/Зерно"},
    {"Proportional", "90/100/70/50"}, {"AutoProportion", "Автоматическое строительство по пропории"},
    {"VillageArmyLabel", "Войска в деревне:"}, {"FarmTaskLabel", "Задание на отправку войск:"},
    {"GetArmyB", "Получить сведения об армии"}, {"AddFarmTask", "Добавить/изменить задание"},
    {"DelFarmTask", "Удалить задание"}, {"SaveFarmTask", "Сохранить"}, {"LoadFarmTask", "Загрузить"},
    {"SendArmy", "Отправить всех"}, {"StopFarm", "Остановить все задания на фарм"},
    {"SendCom", "Последовательно по целям"}, {"SendParal", "Индивидуально по целям"},
    {"FarmPodkrep", "Подкрепление"}, {"FarmNapadenie", "Нападение (c=3)"}, {"FarmNabeg", "Набег (c=4)"},
};

// The expected shape of one table. The rows field counts the header row too, and the length of
// row0 doubles as the expected number of columns, so a new column needs only a new entry in row0.
struct Headers {
    const char* grid;
    int rows;
    std::vector<const char*> row0;
    std::vector<const char*> col0;  // rows 1.. of column 0
};

// An empty last list leaves column 0 below the header unchecked, while {""} demands that the cell
// in row 1 is there and blank. StringGrid3 has 5 rows: the header and the four resource names.
const Headers kHeaders[] = {
    {"StringGrid1", 19, {"id", "Название", "Ресурсов нужно", "Ресурсов нехватает", "Время"}, {}},
    {"StringGrid2", 23, {"id", "Название", "Ресурсов нужно", "Ресурсов нехватает", "Время"}, {}},
    {"StringGrid3", 5, {"", "В час", "В наличии", "Склад"}, {"Древесина", "Глина", "Железо", "Зерно"}},
    {"StringGrid4", 2, {"id", "Название нового здания", "Ресурсов нужно", "Ресурсов нехватает", "Время"}, {""}},
    {"VillageArmy", 12, {"Тип войск", "Всего", "Отправить"}, {}},
    {"FarmTask", 2, {"Название", "X", "Y", "Игрок", "Время до цели", "Задание"}, {""}},
    {"StringGrid5", 2, {"Деревня", "Время", "Статус"}, {""}},
    {"StringGrid6", 2, {"Деревня", "Время", "Цель", "Статус"}, {""}},
};
// clang-format on

const char* const kOtherNamedControls[] = {"All_Village", "NameVillage",   "Village",
                                           "Ferms",       "CenterVillage", "Farm",
                                           "Memo1",       "MiscPages",     "CurTime"};

}  // namespace

// With no settings file the form must still come up complete, with one line in the log, the plain
// title and a running clock.
TEST_F(FormTest, StartsWithoutASettingsFile) {
    auto form = MakeForm();
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    const std::string line = "05.03.2009 7:04:09 >>> Невозможно прочитать файл настроек";
    // The whole log is compared, not just its last line, so any further message at start-up fails
    // here. The line ends without a reason, unlike the one for a settings path that exists but is
    // no regular file.
    EXPECT_EQ(form->eventLog().lines(), std::vector<std::string>{line});
    // The memo shows the same text as the log, with the time stamp included.
    EXPECT_EQ(form->Memo1->toPlainText(), QString::fromStdString(line));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бот"));
    // The underscores belong to the label's first text only; after a tick of the timer the label
    // has a plain space in their place.
    EXPECT_EQ(form->CurTime->text(), QStringLiteral("Текущее время:_____ 05.03.2009 7:04:09"));
    // The clock runs from the start, not from the first Initialization.
    ASSERT_TRUE(form->ClockTimer->isActive());
    // Moving the test clock does not repaint the label by itself; the real ClockTimer has to fire
    // first. Hence the wait of up to 3 seconds for 7:04:09 plus 5 seconds, which is 7:04:14.
    clock.advanceSeconds(5);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->CurTime->text() == QStringLiteral("Текущее время: 05.03.2009 7:04:14"); }, 3000))
        << form->CurTime->text().toStdString();
    EXPECT_EQ(form->state().villageCount, 0);
    // Only village 0's page, the window's own, is there before the first Initialization.
    EXPECT_EQ(form->registries().villages(), 1);
    EXPECT_EQ(form->All_Village->count(), 1);
    // The cost tables are already filled when the form is built, with no Initialization before.
    EXPECT_EQ(form->costTables().buildCost[1][1], (Quad{40, 100, 50, 60}));
    EXPECT_TRUE(errors.empty());

    for (const Caption& c : kCaptions) {
        SCOPED_TRACE(c.objectName);
        const auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.objectName));
        // This must be an assertion that ends the test, since the lines below dereference the
        // pointer. The first control not found therefore leaves the rest of the table unchecked.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text));
        EXPECT_FALSE(w->accessibleName().isEmpty());
        // The accessible description repeats the object name, so whoever renames a control has to
        // keep the two equal.
        EXPECT_EQ(w->accessibleDescription(), w->objectName());
    }
    // These controls have no fixed caption to compare, so only their presence and their accessible
    // texts are checked.
    for (const char* name : kOtherNamedControls) {
        SCOPED_TRACE(name);
        const auto* w = form->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(w->accessibleName().isEmpty());
        EXPECT_EQ(w->accessibleDescription(), w->objectName());
    }
}

// Pins the defaults that hold before any settings file or Initialization has changed them: which
// choice of each pair is checked, which buttons can be pressed, which fields hide their text and
// which tables can be edited.
TEST_F(FormTest, GivesTheControlsTheirFirstStates) {
    auto form = MakeForm();
    EXPECT_TRUE(form->FarmNabeg->isChecked());
    EXPECT_FALSE(form->FarmNapadenie->isChecked());
    EXPECT_TRUE(form->SendCom->isChecked());
    EXPECT_FALSE(form->SendParal->isChecked());
    EXPECT_FALSE(form->FarmPodkrep->isEnabled());
    EXPECT_FALSE(form->StartBuild->isEnabled());
    EXPECT_FALSE(form->StopBuild->isEnabled());
    EXPECT_TRUE(form->Refresh->isEnabled());
    EXPECT_FALSE(form->ProxyUse->isChecked());
    EXPECT_FALSE(form->BonusRim->isChecked());
    EXPECT_EQ(form->UserPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->ProxyPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->ServerName->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(form->Memo1->isReadOnly());
    EXPECT_TRUE(form->VillageArmy->editable());
    EXPECT_TRUE(form->FarmTask->editable());
    EXPECT_FALSE(form->StringGrid1->editable());

    // Tabs are compared by position, so changing their order fails just as renaming them does.
    const QStringList inner = {form->Village->tabText(0), form->Village->tabText(1),
                               form->Village->tabText(2)};
    EXPECT_EQ(inner, (QStringList{QStringLiteral("Фермы, рудники"), QStringLiteral("Центр Деревни"),
                                  QStringLiteral("Отправка войск")}));
    const QStringList misc = {form->MiscPages->tabText(0), form->MiscPages->tabText(1),
                              form->MiscPages->tabText(2)};
    EXPECT_EQ(misc, (QStringList{QStringLiteral("Настройки"), QStringLiteral("Строительство"),
                                 QStringLiteral("Фарм")}));
    // The grid must sit directly on its page: page 1 is the building tab and page 2 the farm tab.
    // Wrapping a grid in another container would change its parent and fail here.
    EXPECT_EQ(form->StringGrid5->parentWidget(), form->MiscPages->widget(1));
    EXPECT_EQ(form->StringGrid6->parentWidget(), form->MiscPages->widget(2));
    EXPECT_EQ(form->All_Village->count(), 1);
    EXPECT_EQ(form->All_Village->widget(0), form->NameVillage);
}

TEST_F(FormTest, WritesTheHeaderCellsOfEveryTable) {
    auto form = MakeForm();
    for (const Headers& h : kHeaders) {
        SCOPED_TRACE(h.grid);
        const auto* grid = form->findChild<StringGrid*>(QString::fromLatin1(h.grid));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->rowCount(), h.rows);
        EXPECT_EQ(grid->colCount(), static_cast<int>(h.row0.size()));
        // Cells are addressed as column first, then row, so this walks along row 0.
        for (int col = 0; col < static_cast<int>(h.row0.size()); ++col) {
            EXPECT_EQ(grid->cell(col, 0), QString::fromUtf8(h.row0[col]));
        }
        // The list starts below the header, hence row + 1: for StringGrid3 index 0 is cell(0, 1),
        // "Древесина", and index 3 is cell(0, 4), "Зерно", in the last of its 5 rows. With an
        // empty list the loop does nothing.
        for (int row = 0; row < static_cast<int>(h.col0.size()); ++row) {
            EXPECT_EQ(grid->cell(0, row + 1), QString::fromUtf8(h.col0[row]));
        }
        EXPECT_EQ(grid->accessibleDescription(), grid->objectName());
        EXPECT_FALSE(grid->accessibleName().isEmpty());
    }
    EXPECT_EQ(form->VillageArmy->columnWidth(0), 141);
    EXPECT_EQ(form->VillageArmy->columnWidth(2), 68);
    EXPECT_EQ(form->FarmTask->columnWidth(5), 204);
    EXPECT_EQ(form->StringGrid6->columnWidth(2), 146);
    // StringGrid3 fixes its first column, which holds the resource names; in VillageArmy the first
    // column is an ordinary one.
    EXPECT_EQ(form->VillageArmy->fixedCols(), 0);
    EXPECT_EQ(form->StringGrid3->fixedCols(), 1);
}

// A log that cannot be written to disk at all is said once, at the start, with the reason.
TEST_F(FormTest, ALogFolderThatIsAFileIsReportedAtTheStart) {
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the form tries to use "log" as a folder.
    std::ofstream("log") << "not a folder";
    // Capturing has to start before the form is built, because the message is printed during its
    // construction.
    testing::internal::CaptureStderr();
    auto form = MakeForm();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line =
        "Журнал не записывается на диск: файл в папке log не создан (на месте папки лежит файл); строки "
        "видны только в окне";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    // Calling front() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(form->eventLog().lines().empty());
    // The message has to be the first line of the log, ahead of the one about the absent settings
    // file. Only the end is compared because a time stamp comes before it.
    EXPECT_TRUE(form->eventLog().lines().front().ends_with(line)) << form->eventLog().lines().front();
}

// A first start shows empty fields with hints: a password typed into its box is all the box holds,
// and nothing the user did not type is sent.
TEST_F(FormTest, AFirstStartShowsEmptyFieldsWithHints) {
    auto form = MakeForm();
    for (QLineEdit* field : {form->ServerName, form->UserName, form->UserPassword, form->ProxyAdress,
                             form->ProxyPort, form->ProxyUser, form->ProxyPassword}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_EQ(field->text(), QString());
        EXPECT_FALSE(field->placeholderText().isEmpty());
    }
    EXPECT_EQ(form->ServerName->placeholderText(), QStringLiteral("адрес сервера, например 127.0.0.1:8080"));
    QTest::mouseClick(form->UserPassword, Qt::LeftButton);
    QTest::keyClicks(form->UserPassword, QStringLiteral("secret"));
    EXPECT_EQ(form->settingsModel().settings().userPassword, "secret");
    EXPECT_EQ(form->settingsModel().settings().serverName, "");
}

// A settings file saved from those fields by an earlier version, untouched, holds their old texts:
// they read as empty fields.
TEST_F(FormTest, TheOldFirstStartTextsReadAsEmptyFields) {
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, Utf8ToCp1251("ServerName=\"ServerName\"\r\n"
                                                                    "UserName=\"UserName\"\r\n"
                                                                    "UserPassword=\"UserPassword\"\r\n"
                                                                    "ProxyUse=\"False\"\r\n"
                                                                    "ProxyAdress=\"ProxyAdress\"\r\n"
                                                                    "ProxyPort=\"ProxyPort\"\r\n"
                                                                    "ProxyUser=\"ProxyUser\"\r\n"
                                                                    "ProxyPassword=\"ProxyPassword\"\r\n"
                                                                    "BonusRim=\"False\"\r\n")));
    auto form = MakeForm();
    EXPECT_EQ(form->settingsModel().settings(), Settings{});
    EXPECT_EQ(form->UserPassword->text(), QString());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бот"));
}

// Reads a file that holds only some of the keys. "TRUE" in capitals and "1" both count as checked,
// a password stored in clear is taken as it stands, and a key that is left out keeps the field's
// initial text.
TEST_F(FormTest, StartsWithTheSettingsOfTheFile) {
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, Utf8ToCp1251("ServerName=\"s1.game.test\"\r\n"
                                                                    "UserName=\"Вождь\"\r\n"
                                                                    "UserPassword=\"in clear\"\r\n"
                                                                    "ProxyUse=\"TRUE\"\r\n"
                                                                    "BonusRim=\"1\"\r\n")));
    auto form = MakeForm();
    // Neither the absent keys nor the clear password is worth a line in the log.
    EXPECT_TRUE(form->eventLog().lines().empty());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бот: Вождь — s1.game.test"));
    EXPECT_EQ(form->ServerName->text(), QStringLiteral("s1.game.test"));
    EXPECT_EQ(form->UserPassword->text(), QStringLiteral("in clear"));
    EXPECT_TRUE(form->ProxyUse->isChecked());
    EXPECT_TRUE(form->BonusRim->isChecked());
    EXPECT_EQ(form->ProxyPort->text(), QString());  // not in the file: initial text
}
