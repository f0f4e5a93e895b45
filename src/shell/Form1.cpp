#include "shell/Form1.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>

#include "shell/LogPaneWriter.h"
#include "shell/QtText.h"
#include "shell/StringGrid.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Text.h"
#include "util/Version.h"

namespace velmo::shell {

using namespace util;
using pages::NewBuildingRow;
using namespace features;

QString ProgramTitle() {
    return QStringLiteral("velmo_bot ") + QString::fromLatin1(kProgramVersion);
}

TForm1::TForm1(Clock& clock, Random& random, std::string secretKeyPath, QWidget* parent)
    : QMainWindow(parent), ctx(clock, random), settings(ctx.log, std::move(secretKeyPath)) {
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    errorReporter = [this](const QString& title, const QString& message) {
        // Shown without a modal wait: the handler that failed ends at once, nothing runs nested in
        // a dialog's event loop, and the window can still be closed while the box is open.
        auto* box = new QMessageBox(QMessageBox::Critical, title, message, QMessageBox::Ok, this);
        // The message may quote a page: drawn as rich text, an <img> in it would be loaded from disk.
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    };
    notifier = [this](const QString& title, const QString& message) {
        if (tray->isVisible()) {
            tray->showMessage(title, message, QSystemTrayIcon::Warning);
        }
    };
    BuildWindow();
    // A tenth of a second before a line shows in the log pane is not seen as a delay; a layout and
    // paint of the pane per line was most of an Initialization's time.
    logPane = new LogPaneWriter(Memo1, 100);
    ctx.log.onAppend = [this](const std::string& line) { logPane->Append(Qs(line)); };
    ctx.log.onClear = [this] { logPane->Clear(); };
    ConnectSettingsPage();
    FormCreate();
}

TForm1::~TForm1() {
    // The pages' grids show the account model's tables, and the model goes before the widgets.
    for (int v = 0; v < controls.villages(); ++v) {
        DetachPageGrids(v);
    }
    // The log outlives nothing that shows it.
    ctx.log.onAppend = nullptr;
    ctx.log.onClear = nullptr;
    // A run that ends without its window closing still ends normally: its file gets its name.
    ctx.log.FinishFile();
}

void TForm1::FormCreate() {
    ctx.log.Clear();
    // The log goes to disk from the first line on; what a killed run left is finished first.
    const std::vector<std::string> recovered = RecoverLogFiles(ctx.clock.now());
    if (!ctx.log.OpenFile()) {
        // Said once, here: from now on the pane is all there is until the window closes.
        const std::string note = "Журнал не записывается на диск: файл в папке log не создан (" +
                                 ctx.log.openProblem() + "); строки видны только в окне";
        std::fprintf(stderr, "velmo_bot: %s\n", note.c_str());
        LogLine(note);
    }
    for (const std::string& file : recovered) {
        LogLine("Восстановлен журнал прошлого запуска: " + file);
    }
    ctx.state.villageCount = 0;
    // What a save killed before its rename left behind: the folders the program writes its files in.
    for (const char* folder : {".", "farm", "log"}) {
        RemoveStaleTempFiles(folder);
    }
    UserInfoLabel->clear();
    settings.Read();
    ShowAccount();
    tray->show();
    ctx.costs = FillCostTables();
    CurTime->setText(QStringLiteral("Текущее время:_____ ") + Qs(DateTimeText(ctx.clock.now())));
    ClockTimer->start();
}

bool TForm1::InitRegistries(int villageCount) {
    if (villageCount <= 0) {
        return false;
    }
    // A further Initialization replaces the pages of the one before, so that there is always
    // exactly one tab per village in table order and the selected tab's index is the village's.
    // The old pages are no longer the villages' from here on; DeleteOldPage takes them out of the
    // tabs and destroys them, a few at a time: removing a tab lays out every tab left. They stay
    // in the window until then, since taking a widget out of its window walks every widget of it.
    oldPages.clear();
    for (int i = 1; i < All_Village->count(); ++i) {
        oldPages.emplace_back(All_Village->widget(i));
    }
    options.Reset(villageCount);
    // The old pages show nothing of the villages that take their places from now on.
    for (int v = 1; v < controls.villages(); ++v) {
        DetachPageGrids(v);
    }
    const VillagePageControls own = controls.page(0);
    controls.Resize(villageCount);
    controls.Set(0, own);
    tablesStale.assign(villageCount, false);
    tabsMade = 1;
    // The villages 1 and on start from village 0's boxes and its texts as they are now, before
    // this Initialization's options; every build task is stopped.
    accountModel.Reset(villageCount);
    return true;
}

void TForm1::DetachPageGrids(int v) {
    if (v < 0 || v >= controls.villages() || !controls.has(v)) {
        return;
    }
    for (VillageGrid grid : kVillageGrids) {
        controls.grid(v, grid)->setCellSource({});
    }
}

bool TForm1::DeleteOldPage() {
    if (oldPages.empty()) {
        return false;
    }
    // The last tab first: no tab after it moves.
    QWidget* old = oldPages.back().data();
    oldPages.pop_back();
    const int index = All_Village->indexOf(old);
    if (index > 0) {
        All_Village->removeTab(index);
    }
    delete old;
    return true;
}

void TForm1::CreateVillagePages() {
    for (int v = tabsMade; v < controls.villages(); ++v) {
        MakeVillagePage(v);
    }
}

int TForm1::shownVillage() const {
    return All_Village->currentIndex();
}

QString TForm1::VillageTabCaption(std::string_view name) {
    // A tab reads '&' as the mark of its shortcut letter; a name's own is doubled to stay text.
    return Qs(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void TForm1::SetVillageCaption(int v, std::string_view name) {
    // The tab of village v is the v-th once it is added (old pages are only ever after it).
    const int index = v;
    if (v >= 0 && v < tabsMade) {
        const QString caption = VillageTabCaption(name);
        // Setting a tab's text lays the whole tab widget out and paints it again, the page in view
        // included: a caption that stays as it is is not set again.
        if (All_Village->tabText(index) != caption) {
            All_Village->setTabText(index, caption);
        }
    }
}

void TForm1::ShowProfile(std::string_view text) {
    // The profile's lines are separated by a lone carriage return, which a label draws as a blank;
    // each becomes a line break so the label shows one line per item.
    QString shown = Qs(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    UserInfoLabel->setText(shown);
}

namespace {

// The settings page's text fields and the settings they edit.
struct TextSetting {
    QLineEdit* TForm1::*edit;
    std::string Settings::*field;
};
constexpr TextSetting kTextSettings[] = {
    {&TForm1::ServerName, &Settings::serverName},       {&TForm1::UserName, &Settings::userName},
    {&TForm1::UserPassword, &Settings::userPassword},   {&TForm1::ProxyAdress, &Settings::proxyAdress},
    {&TForm1::ProxyPort, &Settings::proxyPort},         {&TForm1::ProxyUser, &Settings::proxyUser},
    {&TForm1::ProxyPassword, &Settings::proxyPassword},
};
struct FlagSetting {
    QCheckBox* TForm1::*box;
    bool Settings::*field;
};
constexpr FlagSetting kFlagSettings[] = {
    {&TForm1::ProxyUse, &Settings::proxyUse},
    {&TForm1::BonusRim, &Settings::bonusRim},
    {&TForm1::ResumeTasks, &Settings::resumeTasks},
};

}  // namespace

void TForm1::ConnectSettingsPage() {
    // Every change of a field is a change of the settings at once, whatever made it (a key, a paste,
    // an undo, a text set from code), so the two never differ: no part reads a setting back out of
    // a widget.
    for (const TextSetting& text : kTextSettings) {
        connect(this->*text.edit, &QLineEdit::textChanged, this,
                [this, field = text.field](const QString& value) { settings.set(field, Utf8(value)); });
    }
    for (const FlagSetting& flag : kFlagSettings) {
        connect(this->*flag.box, &QCheckBox::toggled, this,
                [this, field = flag.field](bool on) { settings.set(field, on); });
    }
    connect(JournalDays, &QSpinBox::valueChanged, this,
            [this](int days) { settings.set(&Settings::journalDays, days); });
    connect(&settings, &SettingsModel::settingsChanged, this, [this] { ShowSettings(); });
    ShowSettings();
}

void TForm1::ShowSettings() {
    const Settings& s = settings.settings();
    // Only a field that differs is set: setting a field's text moves its cursor to the end, and
    // the field being typed into already shows what it wrote.
    for (const TextSetting& text : kTextSettings) {
        QLineEdit* edit = this->*text.edit;
        const QString value = Qs(s.*text.field);
        if (edit->text() != value) {
            edit->setText(value);
        }
    }
    for (const FlagSetting& flag : kFlagSettings) {
        (this->*flag.box)->setChecked(s.*flag.field);
    }
    JournalDays->setValue(s.journalDays);
}

bool TForm1::SaveControlClick() {
    if (!settings.Save()) {
        return false;
    }
    ShowAccount();
    options.Save();
    return true;
}

QString AccountText(const QString& userName, const QString& serverName) {
    if (userName.isEmpty()) {
        return serverName;
    }
    return serverName.isEmpty() ? userName : userName + QStringLiteral(" — ") + serverName;
}

void TForm1::ShowAccount() {
    // Several folders may run side by side, each for an account: the title and the tray say whose
    // window this is.
    const Settings& s = settings.settings();
    const QString account = AccountText(Qs(s.userName), Qs(s.serverName));
    setWindowTitle(account.isEmpty() ? QStringLiteral("Бот") : QStringLiteral("Бот: ") + account);
    tray->setToolTip(account.isEmpty() ? ProgramTitle() : ProgramTitle() + QLatin1Char('\n') + account);
}

void TForm1::TrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // A left press comes as Trigger, a right press as Context. A double click has already shown
    // the window through its first press; its second press, like every other event, does nothing.
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            ShowFromTray();
            break;
        case QSystemTrayIcon::Context:
            HideToTray();
            break;
        default:
            break;
    }
}

void TForm1::CloseToTrayClick() {
    HideToTray();
}

void TForm1::HideToTray() {
    if (trayAvailable && trayAvailable() && tray->isVisible()) {
        hide();
    } else {
        showMinimized();
    }
}

void TForm1::ShowFromTray() {
    const bool wasAway = isHidden() || isMinimized();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (wasAway) {
        emit shownFromTray();
    }
}

bool TForm1::isSeen() const {
    return isVisible() && !isMinimized();
}

void TForm1::FormClose() {
    tray->hide();
    SaveControlClick();
    // The run's file has held every line since start-up and now takes its final name. Without one
    // (the folder could not be written at start-up) the recent lines are written as the log file.
    if (ctx.log.filePath().empty()) {
        WriteLogFile(ctx.log.lines(), ctx.clock.now());
    } else {
        ctx.log.FinishFile();
    }
    // The user has closed the program: no tick may start another exchange while the event loop
    // winds down, and nothing would record what it did.
    emit closeStarted();
}

bool TForm1::SaveWindowState(const QString& file) const {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings stored(file, QSettings::IniFormat);
    stored.beginGroup(QStringLiteral("window"));
    stored.setValue(QStringLiteral("geometry"), saveGeometry());
    stored.setValue(QStringLiteral("splitter"), MainSplitter->saveState());
    stored.setValue(QStringLiteral("sideSplitter"), SideSplitter->saveState());
    stored.endGroup();
    stored.sync();
    return stored.status() == QSettings::NoError;
}

bool TForm1::RestoreWindowState(const QString& file) {
    if (!QFileInfo::exists(file)) {
        return false;
    }
    QSettings stored(file, QSettings::IniFormat);
    if (stored.status() != QSettings::NoError) {
        return false;
    }
    stored.beginGroup(QStringLiteral("window"));
    // Each part is taken only when it reads whole: a damaged geometry leaves the default size.
    const bool placed = restoreGeometry(stored.value(QStringLiteral("geometry")).toByteArray());
    const bool split = MainSplitter->restoreState(stored.value(QStringLiteral("splitter")).toByteArray());
    const bool side = SideSplitter->restoreState(stored.value(QStringLiteral("sideSplitter")).toByteArray());
    return placed && split && side;
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!isClosing) {
        isClosing = true;
        // Changes made while closing are saved by the closing steps, not by a wait that outlives them.
        options.StopTimedSaves();
        RunGuarded("FormClose", [this] { FormClose(); });
        // Error boxes still open would outlive the window that they report for.
        for (QMessageBox* box : findChildren<QMessageBox*>()) {
            box->close();
        }
        emit Closed();
    }
}

bool TForm1::RunGuarded(const char* what, const std::function<void()>& work) {
    const std::optional<std::string> error = CaughtError(work);
    if (error) {
        ReportError(what, *error);
    }
    return !error;
}

void TForm1::ReportError(const char* what, const std::string& message) {
    qWarning("%s: %s", what, message.c_str());
    LogLine(message);
    if (errorReporter && !isClosing) {
        errorReporter(ProgramTitle(), Qs(message));
    }
}

void TForm1::ReportTickError(const char* what, QTimer* timer, bool timerRan, const std::string& message) {
    qWarning("%s: %s", what, message.c_str());
    LogAndNotify(message);
    // The tick had switched its timer off for its length; one error must not end the automation.
    if (timerRan && !isClosing && timer != nullptr && !timer->isActive()) {
        timer->start();
    }
}

void TForm1::LogAndNotify(std::string_view message) {
    LogLine(message);
    Notify(message);
}

void TForm1::Notify(std::string_view message) {
    if (notifier && !isClosing) {
        notifier(ProgramTitle(), Qs(message));
    }
}

}  // namespace velmo::shell
