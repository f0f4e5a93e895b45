/*
 * Drives the main window through hiding to the tray, closing, logging, timer errors and restoring
 * its layout, then checks the widgets and the files left on disk. Each test makes its form on the
 * FormTest fixture, calls handlers or clicks buttons, and reads the outcome from the form, from
 * the fixture's notes and errors, or from the log folder. That folder is looked up relative to the
 * current directory, so counts such as "one log file" hold only if a test starts without old logs.
 * Expected times such as 7:04:09 rest on the fixture's clock, which stands still unless a test
 * advances it.
 */
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>

#include "FormFixture.h"
#include "util/Encoding.h"
#include "util/Files.h"
#include "util/Text.h"

using namespace velmo::util;
using velmo::features::kOptionFileName;
using velmo::features::kSettingsFileName;
using velmo::shell::ProgramTitle;
using velmo::shell::TForm1;

namespace {

// Returns every entry of the log folder, including the log of a run still going on. A missing
// folder gives an empty list; without the check the directory iterator would throw. The paths keep
// their "log" part, so tests compare filename() when they want the bare name.
std::vector<std::filesystem::path> LogFiles() {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory("log")) {
        for (const auto& entry : std::filesystem::directory_iterator("log")) {
            files.push_back(entry.path());
        }
    }
    // Directory iteration has no fixed order, so sorting makes logs[0] the same file each time.
    std::sort(files.begin(), files.end());
    return files;
}

// Logs are stored in Windows-1251 while the expected strings are UTF-8, so the text is converted
// before it is split. A file that cannot be read counts as empty text.
std::vector<std::string> LogFileLines(const std::filesystem::path& path) {
    return SplitLines(Cp1251ToUtf8(ReadWholeFile(path.string()).value_or("")));
}

}  // namespace

TEST_F(FormTest, HidesInTheTrayAndComesBackAsItWas) {
    auto form = MakeForm();
    // Replacing this callable picks the branch under test, so the result does not hang on whether
    // the desktop running the tests has a tray.
    form->trayAvailable = [] { return true; };
    form->show();
    form->resize(1000, 700);
    ASSERT_TRUE(form->trayIcon()->isVisible());
    EXPECT_EQ(form->trayIcon()->toolTip(), ProgramTitle());

    form->CloseToTray->click();
    EXPECT_TRUE(form->isHidden());
    // None of these reasons may bring a hidden window back; the failing one is printed with the
    // message.
    for (auto reason :
         {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
        form->TrayActivated(reason);
        EXPECT_TRUE(form->isHidden()) << reason;
    }
    // Trigger must bring back a normal window with its earlier size, not a minimised or
    // default-sized one.
    form->TrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_EQ(form->size(), QSize(1000, 700));
    form->TrayActivated(QSystemTrayIcon::DoubleClick);  // the second press of a double click
    EXPECT_TRUE(form->isVisible());

    // Context acts on a visible window by hiding it, and Trigger then undoes that as before.
    form->TrayActivated(QSystemTrayIcon::Context);
    EXPECT_TRUE(form->isHidden());
    form->TrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormTest, MinimisesInsteadWithoutANotificationArea) {
    auto form = MakeForm();
    // Takes the other branch: hiding the window with no tray icon to click would leave the user no
    // way to reach it.
    form->trayAvailable = [] { return false; };
    form->show();
    form->CloseToTrayClick();
    EXPECT_TRUE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());  // still in the taskbar, so it can be brought back
    form->TrayActivated(QSystemTrayIcon::Trigger);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormTest, ClosingSavesBothFilesThenWritesTheLog) {
    auto form = MakeForm();
    MakeVillages(*form, {"Альфа"});
    form->villageOptions().Read();
    form->OrderConstruction->setText(QStringLiteral("3;"));
    // The features stop their timers when the window says the closing steps have saved.
    bool savedWhenTimersStop = false;
    // The lambda has no receiver object, so it runs directly inside the emission and looks at the
    // disk at that very moment. A check after close() would find the file either way and could not
    // prove that saving comes before the signal.
    QObject::connect(form.get(), &TForm1::closeStarted,
                     [&] { savedWhenTimersStop = std::filesystem::is_regular_file(kSettingsFileName); });
    form->LogLine("Вся информация получена");
    form->show();
    EXPECT_FALSE(form->closing());

    form->close();
    EXPECT_TRUE(form->closing());
    EXPECT_FALSE(form->trayIcon()->isVisible());
    EXPECT_TRUE(savedWhenTimersStop);
    EXPECT_TRUE(std::filesystem::is_regular_file(kSettingsFileName));
    // The "3;" was typed above, while 90/100/70/50 is what the other option holds when the test
    // leaves it alone. Lines end in \r\n and the village name is stored in Windows-1251.
    EXPECT_EQ(*ReadWholeFile(kOptionFileName), Utf8ToCp1251("Альфа>3;\r\nАльфа>90/100/70/50\r\n"));
    const auto logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].filename().string(), Utf8ToCp1251("05.03.2009 7-04-09.txt"));
    // File and event log match line for line because nothing cleared the event log during this
    // run.
    EXPECT_EQ(LogFileLines(logs[0]), form->eventLog().lines());
    EXPECT_EQ(LogFileLines(logs[0]).back(), "05.03.2009 7:04:09 >>> Вся информация получена");
    EXPECT_TRUE(errors.empty());
}

// The owner-write bit off is the user's "read-only", and it holds for root as well.
TEST_F(FormTest, ClosingWithAWriteProtectedSettingsFileLogsItLast) {
    const std::string before = "ServerName=\"s1.game.test\"\r\n";
    ASSERT_TRUE(WriteFileAtomically(kSettingsFileName, before));
    // The mode is replaced, not extended, so owner_read is the only bit left and the last check
    // can compare for equality.
    std::filesystem::permissions(kSettingsFileName, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    auto form = MakeForm();
    EXPECT_EQ(form->ServerName->text(), QStringLiteral("s1.game.test"));
    // A changed value makes a save that slips through visible: the file would no longer equal the
    // text written before.
    form->ServerName->setText(QStringLiteral("changed.game.test"));
    form->close();
    const auto logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(LogFileLines(logs[0]).back(),
              "05.03.2009 7:04:09 >>> Невозможно сохранить настройки, ошибка перезаписи файла");
    EXPECT_FALSE(std::filesystem::exists(kOptionFileName));
    // Unchanged content together with an unchanged mode shows that the file was neither
    // overwritten nor swapped for a new one.
    EXPECT_EQ(*ReadWholeFile(kSettingsFileName), before);
    EXPECT_EQ(std::filesystem::status(kSettingsFileName).permissions(), std::filesystem::perms::owner_read);
}

TEST_F(FormTest, TwoRunsClosedInOneSecondKeepBothLogFiles) {
    // Each form is a temporary destroyed at the end of its statement, so the runs follow one
    // another. The clock does not move between them, so both closes ask for the same time-based
    // name, and two files mean the second run did not overwrite the first.
    MakeForm()->close();
    MakeForm()->close();
    EXPECT_EQ(LogFiles().size(), 2u);
}

TEST_F(FormTest, ACloseDuringAnOperationLeavesItsControlsUsable) {
    auto form = MakeForm();
    bool closingSeen = false;
    // As if the close arrived while the operation waited in a pause that processes events.
    QObject::connect(form->Start, &QPushButton::clicked, form.get(), [&] {
        // The close runs nested inside the click handler. When it returns, closing() must already
        // be true, yet the controls and the log must still work for the rest of the handler.
        form->close();
        closingSeen = form->closing();
        form->OrderConstruction->setText(QStringLiteral("after the close"));
        form->LogLine("после закрытия");
    });
    form->show();
    form->Start->click();
    EXPECT_TRUE(closingSeen);
    EXPECT_EQ(form->OrderConstruction->text(), QStringLiteral("after the close"));
    const auto logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    // The file has its final name, and what the interrupted operation reports still goes into it.
    EXPECT_EQ(logs[0].filename().string(), "05.03.2009 7-04-09.txt");
    EXPECT_EQ(LogFileLines(logs[0]).back(), "05.03.2009 7:04:09 >>> после закрытия");
    form->close();  // a second close runs the closing steps no second time
    EXPECT_EQ(LogFiles().size(), 1u);
}

// One way a tick can fail. Calling error throws, and reported is the text expected both as the
// notification and at the end of the log line.
struct TickErrorCase {
    const char* name;
    bool timerRan;  // the timer was switched on when its tick began
    std::function<void()> error;
    QString reported;
};

TEST_F(FormTest, AnErrorInATimerTickIsLoggedAndNotifiedWithoutABoxAndTheTimerRunsOn) {
    auto form = MakeForm();
    QTimer resTimer;
    // 99999999999 is above 2147483647, the largest 32-bit int, so the conversion throws. An int
    // such as 7 carries no message, so the general text is expected. The last case repeats the
    // first with the timer off, to show that reporting an error does not switch on a timer that
    // was not running.
    const TickErrorCase cases[] = {
        {"conversion error", true, [] { IntFromText("99999999999"); },
         QStringLiteral("'99999999999' is not a valid integer value")},
        {"anything else", true, [] { throw 7; }, QStringLiteral("Неизвестная ошибка")},
        {"timer that was off", false, [] { IntFromText("99999999999"); },
         QStringLiteral("'99999999999' is not a valid integer value")},
    };
    for (const TickErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The form and the notes are shared by all cases, so leftovers from one would blur the
        // next.
        notes.clear();
        form->eventLog().Clear();
        // 3600 * 1000 ms is an hour, so the timer cannot fire during the test and isActive() tells
        // only whether it was started.
        resTimer.setInterval(3600 * 1000);
        if (c.timerRan) {
            resTimer.start();
        }
        // Ticks hold their timer off while they run; the error ends this one.
        resTimer.stop();
        std::string message;
        try {
            c.error();
        } catch (...) {
            // std::current_exception() holds the error only while it is being handled, so the text
            // must be taken inside the catch block.
            message = ErrorText(std::current_exception());
        }
        // The timer is already stopped here, so its earlier state has to be passed in; the timer
        // itself can no longer tell.
        form->ReportTickError("ResTimerTimer", &resTimer, c.timerRan, message);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(notes, std::vector<QString>{c.reported});
        EXPECT_EQ(LastLogLine(*form).endsWith(QStringLiteral(" >>> ") + c.reported), true)
            << LastLogLine(*form).toStdString();
        EXPECT_EQ(resTimer.isActive(), c.timerRan);
        resTimer.stop();
    }
}

TEST_F(FormTest, ANotificationGoesToTheTrayWhileTheWindowIsOpenOnly) {
    auto form = MakeForm();
    // The window has not been shown yet and the notification still goes out: what counts is that
    // it has not been closed, not that it is visible.
    form->LogAndNotify("Деревня: Alpha. Строительство остановлено");
    EXPECT_EQ(notes, std::vector<QString>{QStringLiteral("Деревня: Alpha. Строительство остановлено")});
    EXPECT_TRUE(
        LastLogLine(*form).endsWith(QStringLiteral(" >>> Деревня: Alpha. Строительство остановлено")));
    form->show();
    form->close();
    // Cleared after the close, so that the check covers only what is notified from then on.
    notes.clear();
    form->LogAndNotify("после закрытия");
    EXPECT_TRUE(notes.empty());
}

TEST_F(FormTest, TheLogFileHoldsEveryLineOfTheRunFromTheMomentItIsLogged) {
    auto form = MakeForm();
    form->LogLine("Логин успешен");
    // On disk before any close: a run killed now loses nothing.
    const auto running = LogFiles();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(LogFileLines(running[0]).back(), "05.03.2009 7:04:09 >>> Логин успешен");

    // Clearing empties the pane but not the file, so below the pane holds one line while the file
    // keeps all three.
    form->eventLog().Clear();  // as the end of an Initialization does
    form->LogLine("Вся информация получена");
    EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("05.03.2009 7:04:09 >>> Вся информация получена"));
    // Moves the clock to 7:05:09. The finished file is named after the time of the close, while
    // its lines keep the 7:04:09 at which they were logged.
    clock.advanceSeconds(60);
    form->close();
    const auto logs = LogFiles();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].filename().string(), "05.03.2009 7-05-09.txt");
    // The first line is not logged by this test: it comes from start-up, which finds no settings
    // file to read.
    const std::vector<std::string> expected = {"05.03.2009 7:04:09 >>> Невозможно прочитать файл настроек",
                                               "05.03.2009 7:04:09 >>> Логин успешен",
                                               "05.03.2009 7:04:09 >>> Вся информация получена"};
    EXPECT_EQ(LogFileLines(logs[0]), expected);
}

TEST_F(FormTest, TheLogPaneKeepsOnlyTheRecentLines) {
    auto form = MakeForm();
    // Ten lines over the limit, plus the one from start-up, so the pane has to drop eleven.
    const int total = static_cast<int>(kKeptLogLines) + 10;
    for (int i = 0; i < total; ++i) {
        form->LogLine(std::to_string(i));
    }
    // Lines that come in a stream show in the pane within a tenth of a second.
    QTest::qWait(300);
    EXPECT_EQ(form->Memo1->blockCount(), static_cast<int>(kKeptLogLines));
    // Numbering starts at 0, so the newest line ends in total - 1; the oldest lines are the ones
    // dropped.
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith(QStringLiteral(" >>> %1").arg(total - 1)));
    form->close();
    // The file has them all, the start-up line included.
    EXPECT_EQ(LogFileLines(LogFiles().at(0)).size(), static_cast<size_t>(total) + 1);
}

TEST_F(FormTest, StartUpFinishesTheLogFileOfAKilledRun) {
    std::filesystem::create_directory("log");
    // Plants a log whose name still ends in the running suffix, as a run that never reached its
    // close would leave it.
    const std::string left = "log/05.03.2009 6-00-00" + std::string(kRunningLogSuffix);
    ASSERT_TRUE(WriteFileAtomically(left, Utf8ToCp1251("05.03.2009 6:00:00 >>> Начато строительство\r\n")));
    auto form = MakeForm();
    EXPECT_FALSE(std::filesystem::exists(left));
    std::vector<std::filesystem::path> finished;
    for (const auto& file : LogFiles()) {
        // The new run is still open and its own log may lie in the folder too, so names with the
        // running suffix are left out.
        if (!file.string().ends_with(kRunningLogSuffix)) {
            finished.push_back(file);
        }
    }
    ASSERT_EQ(finished.size(), 1u);
    const std::vector<std::string> lines = LogFileLines(finished[0]);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "05.03.2009 6:00:00 >>> Начато строительство");
    // Recovery adds a line stamped with the new run's time, 7:04:09, after the old line from
    // 6:00:00.
    EXPECT_EQ(lines[1], "05.03.2009 7:04:09 >>> " + std::string(kRecoveredLogLine));
    // The new run says where the old log went.
    const auto& own = form->eventLog().lines();
    EXPECT_NE(
        std::find(own.begin(), own.end(),
                  "05.03.2009 7:04:09 >>> Восстановлен журнал прошлого запуска: " + finished[0].string()),
        own.end());
}

TEST_F(FormTest, ACommandsErrorBoxWaitsForNothingAndTheWindowStillCloses) {
    // The window's own error box, not the recording one.
    TForm1 form(clock, random, keyPath());
    form.show();
    // A box that held the handler in a modal wait would be found here and closed.
    bool modalWait = false;
    // The timer has to be set before the command runs: a modal wait inside RunGuarded would not
    // return, and only an event already queued could end it. Without such a wait no events are
    // processed before the check, so modalWait stays false.
    QTimer::singleShot(200, &form, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalWait = true;
            modal->close();
        }
    });
    EXPECT_FALSE(form.RunGuarded("StartClick", [] { IntFromText("99999999999"); }));
    EXPECT_FALSE(modalWait);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const auto boxes = form.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_EQ(boxes[0]->text(), QStringLiteral("'99999999999' is not a valid integer value"));

    // The window closes with the box open, and takes the box along.
    QPointer<QMessageBox> box = boxes[0];
    form.close();
    EXPECT_TRUE(form.closing());
    // Either outcome passes: the pointer reads null once the box is deleted, and a box that lives
    // on must at least be hidden.
    EXPECT_TRUE(box.isNull() || !box->isVisible());
}

TEST_F(FormTest, TheLogSharesASplitterWithTheVillagePagesAndWrapsItsLines) {
    auto form = MakeForm();
    auto* splitter = form->findChild<QSplitter*>(QStringLiteral("MainSplitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    ASSERT_EQ(splitter->count(), 2);
    EXPECT_EQ(splitter->widget(0), form->All_Village);
    EXPECT_EQ(splitter->widget(1), form->Memo1);
    EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // At the default size the settings fields show a whole server address.
    form->show();
    // Lets pending layout work finish, so the sizes read below are final.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->size(), QSize(1120, 800));
    // Three digits in each group and a five-digit port make this the longest form of such an
    // address. It is measured in each field's own font.
    const QString address = QStringLiteral("http://255.255.255.255:65535");
    for (const QLineEdit* field : {form->ServerName, form->ProxyAdress}) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(address));
    }
}

TEST_F(FormTest, TheWindowSizeAndSplitterRoundTripThroughTheStateFile) {
    const QString file = QString::fromStdString((dir.dir() / "config" / "window.ini").string());
    auto first = MakeForm();
    first->show();
    first->resize(1100, 900);
    auto* splitter = first->findChild<QSplitter*>(QStringLiteral("MainSplitter"));
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({400, 300});
    auto* side = first->findChild<QSplitter*>(QStringLiteral("SideSplitter"));
    ASSERT_NE(side, nullptr);
    side->setSizes({650, 430});
    QCoreApplication::processEvents();
    // A splitter scales the requested sizes to the room it has, so the real ones are read back and
    // compared later instead of 400 and 300.
    const QList<int> sizes = splitter->sizes();
    const QList<int> sideSizes = side->sizes();
    ASSERT_TRUE(first->SaveWindowState(file));
    // The first window is gone before the second is made, and the sizes travel through the file.
    first.reset();

    auto second = MakeForm();
    EXPECT_TRUE(second->RestoreWindowState(file));
    second->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(second->size(), QSize(1100, 900));
    EXPECT_EQ(second->findChild<QSplitter*>(QStringLiteral("MainSplitter"))->sizes(), sizes);
    EXPECT_EQ(second->findChild<QSplitter*>(QStringLiteral("SideSplitter"))->sizes(), sideSizes);

    // A missing or damaged file leaves the default size.
    for (const QByteArray& content :
         {QByteArray(), QByteArray("[window]\ngeometry=garbage\nsplitter=\x7f\xff\n")}) {
        // Overwrites the good state file, first with nothing and then with garbage. It is closed
        // before the restore so that the content has reached the disk.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
        damaged.write(content);
        damaged.close();
        auto third = MakeForm();
        EXPECT_FALSE(third->RestoreWindowState(file));
        EXPECT_EQ(third->size(), QSize(1120, 800));
    }
    auto fourth = MakeForm();
    // The added suffix gives a path where no file was written, which must fail like a damaged file
    // and leave the default size.
    EXPECT_FALSE(fourth->RestoreWindowState(file + QStringLiteral(".missing")));
    EXPECT_EQ(fourth->size(), QSize(1120, 800));
}
