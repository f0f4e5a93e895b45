#include <filesystem>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "features/SecretStore.h"
#include "shell/VillageRegistries.h"
#include "util/Encoding.h"
#include "util/Files.h"

using velmo::util::Cp1251ToUtf8;
using velmo::util::kTempFileMarker;
using velmo::util::ReadWholeFile;
using velmo::util::SplitLines;
using velmo::util::Utf8ToCp1251;
using velmo::util::WriteFileAtomically;
using namespace velmo::shell;
using namespace velmo::features;

namespace {

void FillFields(TForm1& form) {
    form.ServerName->setText(QStringLiteral("s2.game.test"));
    form.UserName->setText(QStringLiteral("Вождь"));
    form.UserPassword->setText(QStringLiteral("тайна-1"));
    form.ProxyUse->setChecked(true);
    form.ProxyAdress->setText(QStringLiteral("127.0.0.1"));
    form.ProxyPort->setText(QStringLiteral("8888"));
    form.ProxyUser->setText(QStringLiteral("proxyuser"));
    form.ProxyPassword->setText(QStringLiteral("proxy-secret"));
    form.BonusRim->setChecked(true);
}

// Types `text` into the widget key by key, as a keyboard would (QTest::keyClicks knows Latin keys
// only).
void Type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

}  // namespace

TEST_F(FormTest, SavedSettingsComeBackInTheNextRun) {
    Settings saved;
    {
        auto form = MakeForm();
        FillFields(*form);
        saved = form->settingsModel().settings();
        ASSERT_TRUE(form->SaveControlClick());
    }
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    for (const char* secret : {"тайна-1", "proxy-secret"}) {
        EXPECT_EQ(bytes.find(Utf8ToCp1251(secret)), std::string::npos) << secret;
    }
    for (const std::string& line : SplitLines(Cp1251ToUtf8(bytes))) {
        EXPECT_EQ(line.find("тайна"), std::string::npos);
    }
    auto next = MakeForm();
    EXPECT_TRUE(next->eventLog().lines().empty());
    EXPECT_EQ(next->settingsModel().settings(), saved);
    EXPECT_EQ(next->windowTitle(), QStringLiteral("Бот: Вождь — s2.game.test"));
}

// Each field writes the settings as it is typed into or clicked: nothing reads them back from the
// page, and nothing waits for a save.
TEST_F(FormTest, WhatTheUserTypesIsInTheSettingsAtOnce) {
    auto form = MakeForm();
    form->show();
    const struct {
        QLineEdit* edit;
        std::string Settings::*field;
        const char* typed;
    } texts[] = {
        {form->ServerName, &Settings::serverName, "s3.game.test"},
        {form->UserName, &Settings::userName, "Вождь"},
        {form->UserPassword, &Settings::userPassword, "тайна"},
        {form->ProxyAdress, &Settings::proxyAdress, "10.0.0.1"},
        {form->ProxyPort, &Settings::proxyPort, "3128"},
        {form->ProxyUser, &Settings::proxyUser, "прокси"},
        {form->ProxyPassword, &Settings::proxyPassword, "proxy-pw"},
    };
    Settings expected;
    for (const auto& text : texts) {
        SCOPED_TRACE(text.edit->objectName().toStdString());
        Type(text.edit, QString::fromUtf8(text.typed));
        EXPECT_EQ(form->settingsModel().settings().*text.field, text.typed);
        expected.*text.field = text.typed;
    }
    for (bool Settings::*flag : {&Settings::proxyUse, &Settings::bonusRim, &Settings::resumeTasks}) {
        expected.*flag = !(expected.*flag);
    }
    for (QCheckBox* box : {form->ProxyUse, form->BonusRim, form->ResumeTasks}) {
        // On the box itself: a box's row is wider than its caption, which alone takes the click.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    form->JournalDays->selectAll();
    QTest::keyClicks(form->JournalDays, QStringLiteral("30"));
    expected.journalDays = 30;

    EXPECT_EQ(form->settingsModel().settings(), expected);
    const velmo::session::LoginSettings login = LoginSettingsOf(form->settingsModel().settings());
    EXPECT_EQ(login.userName, "Вождь");
    EXPECT_EQ(login.password, "тайна");
    EXPECT_TRUE(login.proxyUse);
    EXPECT_EQ(login.proxyPassword, "proxy-pw");
    EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
}

// The settings change under the page (read from the file) and every field shows them.
TEST_F(FormTest, TheSettingsReadFromTheFileShowInTheFields) {
    auto form = MakeForm();
    FillFields(*form);
    const Settings typed = form->settingsModel().settings();
    ASSERT_TRUE(form->SaveControlClick());
    auto next = MakeForm();
    next->settingsModel().setSettings(Settings{});
    ASSERT_EQ(next->ServerName->text(), QString());
    next->settingsModel().Read();
    EXPECT_EQ(next->settingsModel().settings(), typed);
    EXPECT_EQ(next->ServerName->text(), QStringLiteral("s2.game.test"));
    EXPECT_EQ(next->UserName->text(), QStringLiteral("Вождь"));
    EXPECT_EQ(next->UserPassword->text(), QStringLiteral("тайна-1"));
    EXPECT_TRUE(next->ProxyUse->isChecked());
    EXPECT_EQ(next->ProxyAdress->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(next->ProxyPort->text(), QStringLiteral("8888"));
    EXPECT_EQ(next->ProxyUser->text(), QStringLiteral("proxyuser"));
    EXPECT_EQ(next->ProxyPassword->text(), QStringLiteral("proxy-secret"));
    EXPECT_TRUE(next->BonusRim->isChecked());
    EXPECT_TRUE(next->ResumeTasks->isChecked());
    EXPECT_EQ(next->JournalDays->value(), Settings{}.journalDays);
}

// The field being typed into is not set again from the settings it just wrote: its cursor stays.
TEST_F(FormTest, TypingInsideAFieldKeepsItsCursor) {
    auto form = MakeForm();
    form->ServerName->setText(QStringLiteral("s1.game.test"));
    form->ServerName->setCursorPosition(2);
    QTest::keyClicks(form->ServerName, QStringLiteral("xy"));
    EXPECT_EQ(form->ServerName->text(), QStringLiteral("s1xy.game.test"));
    EXPECT_EQ(form->ServerName->cursorPosition(), 4);
    EXPECT_EQ(form->settingsModel().settings().serverName, "s1xy.game.test");
}

// The title and the tray name the account, and follow the settings when they are saved.
TEST_F(FormTest, TheTitleAndTheTrayNameTheAccountOnceSaved) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бот"));
    EXPECT_EQ(form->trayIcon()->toolTip(), ProgramTitle());
    FillFields(*form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бот"));  // typed, not yet saved
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Бот: Вождь — s2.game.test"));
    EXPECT_EQ(form->trayIcon()->toolTip(), ProgramTitle() + QStringLiteral("\nВождь — s2.game.test"));
    EXPECT_EQ(AccountText(QString(), QStringLiteral("s2.game.test")), QStringLiteral("s2.game.test"));
}

TEST_F(FormTest, APlainPasswordIsProtectedAtTheNextSave) {
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName,
                                    "UserPassword=\"open-pw\"\r\nProxyPassword=\"open-proxy\"\r\n"));
    auto form = MakeForm();
    EXPECT_EQ(form->UserPassword->text(), QStringLiteral("open-pw"));
    ASSERT_TRUE(form->SaveControlClick());
    const std::string bytes = *ReadWholeFile(kSettingsFileName);
    EXPECT_EQ(bytes.find("open-pw"), std::string::npos);
    EXPECT_EQ(bytes.find("open-proxy"), std::string::npos);
    for (const std::string& line : form->eventLog().lines()) {
        EXPECT_EQ(line.find("open-"), std::string::npos);
    }
    auto next = MakeForm();
    EXPECT_EQ(next->UserPassword->text(), QStringLiteral("open-pw"));
    EXPECT_EQ(next->ProxyPassword->text(), QStringLiteral("open-proxy"));
}

TEST_F(FormTest, ASettingsFileThatCannotBeReplacedIsReportedAndNothingIsWritten) {
    std::filesystem::create_directory(kSettingsFileName);
    auto form = MakeForm();
    EXPECT_TRUE(LastLogLine(*form).contains(
        QStringLiteral(" >>> Невозможно прочитать файл настроек: это не обычный файл")));
    MakeVillages(*form, {"A"});
    EXPECT_FALSE(form->SaveControlClick());
    EXPECT_TRUE(LastLogLine(*form).contains(QStringLiteral(" >>> Невозможно сохранить настройки: ")));
    EXPECT_TRUE(std::filesystem::is_directory(kSettingsFileName));
    EXPECT_FALSE(std::filesystem::exists(kOptionFileName));
}

TEST_F(FormTest, OptionsFollowTheVillageNamesAndKeepUnknownVillages) {
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\n"
                                                                  "Ушедшая>9;\r\nУшедшая>9/9/9/9\r\n"
                                                                  "Близнец>auto;\r\nБлизнец>2/2/2/2\r\n"
                                                                  "Бета>3;21&Склад;\r\nБета>3/3/3/3\r\n")));
    auto form = MakeForm();
    MakeVillages(*form, {"Бета", "Близнец", "Альфа", "Близнец"});
    form->villageOptions().Read();
    const QString queues[] = {QStringLiteral("3;21&Склад;"), QStringLiteral("auto;"), QStringLiteral("1;"),
                              QStringLiteral("auto;")};
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(form->VillagePage(v).edit(VillageEdit::Queue)->text(), queues[v]) << v;
    }
    EXPECT_EQ(form->VillagePage(3).edit(VillageEdit::Proportion)->text(), QStringLiteral("2/2/2/2"));
    EXPECT_EQ(form->VillagePage(0).edit(VillageEdit::Proportion)->text(), QStringLiteral("3/3/3/3"));

    form->VillagePage(2).edit(VillageEdit::Queue)->setText(QStringLiteral("5;"));
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), Utf8ToCp1251("Бета>3;21&Склад;\r\nБета>3/3/3/3\r\n"
                                                            "Близнец>auto;\r\nБлизнец>2/2/2/2\r\n"
                                                            "Альфа>5;\r\nАльфа>1/1/1/1\r\n"
                                                            "Близнец>auto;\r\nБлизнец>2/2/2/2\r\n"
                                                            "Ушедшая>9;\r\nУшедшая>9/9/9/9\r\n"));
}

TEST_F(FormTest, SavingBeforeTheInitializationKeepsTheStoredOptions) {
    const std::string stored = Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    auto form = MakeForm();
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), stored);
    EXPECT_TRUE(std::filesystem::exists(kSettingsFileName));
}

TEST_F(FormTest, PagesNotYetFilledFromTheOptionFileLeaveItAsItIs) {
    const std::string stored = Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\nБета>2;\r\nБета>2/2/2/2\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    auto form = MakeForm();
    MakeVillages(*form, {"Альфа", "Бета"});
    form->villageOptions().Read();
    // A second Initialization that ends before it reads the options: Бета's new page holds copies of
    // Альфа's edits, which are not Бета's options.
    MakeVillages(*form, {"Альфа", "Бета"});
    EXPECT_EQ(form->VillagePage(1).edit(VillageEdit::Queue)->text(), QStringLiteral("1;"));
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), stored);

    form->villageOptions().Read();
    form->VillagePage(1).edit(VillageEdit::Queue)->setText(QStringLiteral("5;"));
    ASSERT_TRUE(form->SaveControlClick());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName),
              Utf8ToCp1251("Альфа>1;\r\nАльфа>1/1/1/1\r\nБета>5;\r\nБета>2/2/2/2\r\n"));
}

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> LogFilesWritten() {
    std::vector<fs::path> files;
    if (fs::is_directory("log")) {
        for (const auto& entry : fs::directory_iterator("log")) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::string LogFileText() {
    const auto files = LogFilesWritten();
    return files.size() == 1 ? Cp1251ToUtf8(ReadWholeFile(files[0].string()).value_or("")) : "";
}

}  // namespace

// A FIFO once kept the window from ever appearing; a folder or a FIFO is reported at start-up and
// stays as it is through the save at close, whose log file is written.
TEST_F(FormTest, ASettingsFileThatIsNoRegularFileNeitherBlocksNorIsReplaced) {
    for (const char* kind : {"FIFO", "folder"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(kSettingsFileName);
        fs::remove_all("log");
        if (std::string_view(kind) == "FIFO") {
            ASSERT_EQ(::mkfifo(kSettingsFileName, 0644), 0);
        } else {
            fs::create_directory(kSettingsFileName);
        }
        const auto type = fs::symlink_status(kSettingsFileName).type();
        auto form = MakeForm();
        EXPECT_TRUE(LastLogLine(*form).contains(QStringLiteral("Невозможно прочитать файл настроек: ")));
        form->close();
        EXPECT_EQ(fs::symlink_status(kSettingsFileName).type(), type);
        EXPECT_NE(LogFileText().find("Невозможно сохранить настройки: "), std::string::npos);
    }
}

// A file that could not be read at start-up is never replaced by the fields' initial texts, even
// when it can be read by the time of the save.
TEST_F(FormTest, ASettingsFileNotReadAtStartUpIsNeverOverwritten) {
    ASSERT_EQ(::mkfifo(kSettingsFileName, 0644), 0);
    auto form = MakeForm();
    fs::remove(kSettingsFileName);
    const std::string mine = "ServerName=\"mine.game.test\"\r\nUserName=\"Вождь\"\r\n";
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, mine));
    EXPECT_FALSE(form->SaveControlClick());
    EXPECT_TRUE(LastLogLine(*form).contains(QStringLiteral("не был прочитан при запуске")));
    EXPECT_EQ(*ReadWholeFile(kSettingsFileName), mine);
    // Once the file is gone there is nothing to lose, and saving works again.
    fs::remove(kSettingsFileName);
    EXPECT_TRUE(form->SaveControlClick());
    EXPECT_TRUE(form->SaveControlClick());
}

// A key path that is a folder once aborted the program at start and kept the log file from being
// written at close.
TEST_F(FormTest, AnUnusableKeyIsReportedAndTheLogFileIsStillWritten) {
    std::string stored;
    {
        SecretStore elsewhere((dir.dir() / "other.key").string());
        stored = *elsewhere.Protect("pw");
    }
    fs::create_directories(keyPath());
    const std::string before = "ServerName=\"s1\"\r\nUserPassword=\"" + stored + "\"\r\n";
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, before));
    auto form = MakeForm();
    EXPECT_EQ(form->UserPassword->text(), QString());
    const std::vector<std::string>& lines = form->eventLog().lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(
        lines[lines.size() - 2].find("Ключ паролей " + keyPath() + " не используется: это не обычный файл"),
        std::string::npos);
    EXPECT_NE(lines.back().find("не удаётся расшифровать"), std::string::npos);
    form->ProxyPassword->setText(QStringLiteral("needs a key"));
    form->close();
    const std::string log = LogFileText();
    EXPECT_NE(log.find("Невозможно сохранить настройки: пароль нечем защитить"), std::string::npos);
    EXPECT_EQ(log.find("ошибка перезаписи"), std::string::npos);
    EXPECT_EQ(*ReadWholeFile(kSettingsFileName), before);
    EXPECT_TRUE(fs::is_directory(keyPath()));
    EXPECT_TRUE(errors.empty());
}

// A stored password from another machine leaves the field empty (so it is never posted) and is
// written back unchanged until the user types a new one.
TEST_F(FormTest, AForeignStoredPasswordIsAskedForAndKept) {
    std::string foreign;
    {
        SecretStore theirs((dir.dir() / "their.key").string());
        foreign = *theirs.Protect("their pw");
    }
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, "UserPassword=\"" + foreign + "\"\r\n"));
    {
        auto form = MakeForm();
        EXPECT_EQ(form->UserPassword->text(), QString());
        EXPECT_TRUE(LastLogLine(*form).contains(QStringLiteral("введите пароль заново")));
        ASSERT_TRUE(form->SaveControlClick());
        EXPECT_NE(ReadWholeFile(kSettingsFileName)->find("UserPassword=\"" + foreign + "\"\r\n"),
                  std::string::npos);
        form->UserPassword->setText(QStringLiteral("new pw"));
        ASSERT_TRUE(form->SaveControlClick());
    }
    EXPECT_EQ(ReadWholeFile(kSettingsFileName)->find(foreign), std::string::npos);
    EXPECT_EQ(MakeForm()->UserPassword->text(), QStringLiteral("new pw"));
}

// Qt's default maxLength of 32767 once cut longer values without a word.
TEST_F(FormTest, LongSettingsAndQueuesAreNotCut) {
    const QString password(100000, QLatin1Char('p'));
    const QString queue = QStringLiteral("3;").repeated(30000);
    {
        auto form = MakeForm();
        form->UserPassword->setText(password);
        MakeVillages(*form, {"A", "B"});
        form->villageOptions().Read();
        form->VillagePage(1).edit(VillageEdit::Queue)->setText(queue);
        EXPECT_EQ(form->VillagePage(1).edit(VillageEdit::Queue)->text(), queue);
        ASSERT_TRUE(form->SaveControlClick());
    }
    auto next = MakeForm();
    EXPECT_EQ(next->UserPassword->text(), password);
    MakeVillages(*next, {"A", "B"});
    next->villageOptions().Read();
    EXPECT_EQ(next->VillagePage(1).edit(VillageEdit::Queue)->text(), queue);
}

// A user name Windows-1251 cannot hold was once saved as "?"; now the save says why it refuses.
TEST_F(FormTest, AUserNameTheFileCannotHoldIsRefusedWithALine) {
    auto form = MakeForm();
    FillFields(*form);
    ASSERT_TRUE(form->SaveControlClick());
    const std::string before = *ReadWholeFile(kSettingsFileName);
    form->UserName->setText(QStringLiteral("Вождь★"));
    EXPECT_FALSE(form->SaveControlClick());
    EXPECT_TRUE(LastLogLine(*form).contains(
        QStringLiteral("«Имя» есть знаки, которых нет в кодировке Windows-1251")));
    EXPECT_EQ(*ReadWholeFile(kSettingsFileName), before);
}

// The same trouble with the option file is told once, not at every save.
TEST_F(FormTest, AnOptionFileThatCannotBeReadIsLeftAloneAndReportedOnce) {
    fs::create_directory(kOptionFileName);
    auto form = MakeForm();
    MakeVillages(*form, {"A"});
    form->villageOptions().Read();
    EXPECT_TRUE(LastLogLine(*form).contains(QStringLiteral("option.ini не прочитан: это не обычный файл")));
    const size_t count = form->eventLog().lines().size();
    EXPECT_TRUE(form->SaveControlClick());
    EXPECT_TRUE(LastLogLine(*form).contains(QStringLiteral("option.ini не сохранён")));
    EXPECT_TRUE(form->SaveControlClick());
    EXPECT_EQ(form->eventLog().lines().size(), count + 1);
    EXPECT_TRUE(fs::is_directory(kOptionFileName));
}

// A save killed between writing its temporary file and the rename leaves that file behind; the
// next start removes it, and only it.
TEST_F(FormTest, StartUpRemovesTheTemporaryFilesOfAKilledSave) {
    fs::create_directories("farm");
    fs::create_directories("log");
    const std::string marker(kTempFileMarker);
    const std::vector<std::string> stale = {
        "./.velmo_bot.ini" + marker + "a1b2c3", "./.option.ini" + marker + "zz",
        "farm/.Alpha1.txt" + marker + "q", "log/.05.03.2009 7-04-09.txt" + marker + "x"};
    for (const std::string& path : stale) {
        ASSERT_TRUE(WriteFileAtomically(path, "half written"));
    }
    ASSERT_TRUE(WriteFileAtomically("farm/Alpha1.txt", "kept"));
    ASSERT_TRUE(WriteFileAtomically("notes.txt", "kept"));
    auto form = MakeForm();
    for (const std::string& path : stale) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    EXPECT_EQ(*ReadWholeFile("farm/Alpha1.txt"), "kept");
    EXPECT_EQ(*ReadWholeFile("notes.txt"), "kept");
}

TEST_F(FormTest, QueueProgressIsSavedWithinSecondsWithoutAPress) {
    const std::string stored = Utf8ToCp1251("Альфа>1;2;\r\nАльфа>1/1/1/1\r\n");
    ASSERT_TRUE(WriteFileAtomically(kOptionFileName, stored));
    auto form = MakeForm();
    // Saves come together: one write at most every few seconds, however often the queue changes.
    EXPECT_TRUE(form->villageOptions().saveTimer()->isSingleShot());
    EXPECT_GE(form->villageOptions().saveTimer()->interval(), 2000);

    // Before the pages hold the villages' options, a change of the template's edit is no option.
    form->OrderConstruction->setText(QStringLiteral("template"));
    EXPECT_FALSE(form->villageOptions().saveTimer()->isActive());

    MakeVillages(*form, {"Альфа"});
    form->villageOptions().Read();
    // What was just read from the file is what the file holds: no write for it.
    EXPECT_EQ(form->VillagePage(0).edit(VillageEdit::Queue)->text(), QStringLiteral("1;2;"));
    EXPECT_FALSE(form->villageOptions().saveTimer()->isActive());
    // The scheduler took the head item: the shortened queue reaches the file without a save press.
    form->VillagePage(0).edit(VillageEdit::Queue)->setText(QStringLiteral("2;"));
    ASSERT_TRUE(form->villageOptions().saveTimer()->isActive());
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), stored);  // not at once
    form->villageOptions().saveTimer()->setInterval(0);
    QTRY_COMPARE(ReadWholeFile(kOptionFileName).value_or(""), Utf8ToCp1251("Альфа>2;\r\nАльфа>1/1/1/1\r\n"));
    // Only the options: the settings file waits for its own button or the close.
    EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
}
