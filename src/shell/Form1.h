#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QSystemTrayIcon>

// The data labels are written through their own type (see DataLabel.h), so users need it whole.
#include "features/AccountModel.h"
#include "features/BuildTaskList.h"
#include "features/FarmStatusList.h"
#include "features/SettingsModel.h"
#include "features/VillageOptionFile.h"
#include "features/VillageOverview.h"
#include "shell/DataLabel.h"
#include "shell/VillageRegistries.h"
#include "util/Context.h"

class QCheckBox;
class QSpinBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace velmo::util {
class Clock;
class Random;
}  // namespace velmo::util

namespace velmo::shell {

class LogPaneWriter;
class StringGrid;
class StatisticsPage;
class VillageOverviewPage;

// The program's title and full version ("velmo_bot 1.0.0", as --version says), as the tray tooltip
// and the error boxes show them.
QString ProgramTitle();
// "user — server", either alone when the other is empty; empty when both are.
QString AccountText(const QString& userName, const QString& serverName);

// The main window, the program's only one. It owns every control, the pages made for villages 1
// and on included, and the program-wide state that everything else gets by reference: the clock,
// the random generator, the event log (mirrored in Memo1), the game state, the cost tables, the
// account model, which the village pages show and change, the settings, which the settings page
// shows and changes, and the option file over the account model. The controls are public under the names
// the rest of the program knows them by; village 0's page is made with the window.
//
// Closing: the window is never deleted on close. It lives on until the program's event loop has
// returned, so an operation interrupted by a close (inside a pause or a transfer that processes
// events) may still touch its controls. Such pauses and transfers must check closing() after
// every round of event processing and return at once when it is true; the operation then ends
// without starting further exchanges.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    using ErrorReporter = std::function<void(const QString& title, const QString& message)>;
    using Notifier = std::function<void(const QString& title, const QString& message)>;

    // Runs the start-up steps. Settings and option files are read from and written to the
    // current directory; the key that protects the stored passwords lives at `secretKeyPath`.
    TForm1(util::Clock& clock, util::Random& random,
           std::string secretKeyPath = features::DefaultSecretKeyPath(), QWidget* parent = nullptr);
    ~TForm1() override;

    // Program-wide state.
    util::Context& context() { return ctx; }
    util::Clock& clock() const { return ctx.clock; }
    util::Random& random() const { return ctx.random; }
    util::EventLog& eventLog() { return ctx.log; }
    util::GameState& state() { return ctx.state; }
    const util::CostTables& costTables() const { return ctx.costs; }
    // What every village's page shows, whether the page is made or not.
    features::AccountModel& account() { return accountModel; }
    const features::AccountModel& account() const { return accountModel; }
    // The settings every part reads; the settings page edits them.
    features::SettingsModel& settingsModel() { return settings; }
    const features::SettingsModel& settingsModel() const { return settings; }
    // The villages' queues and proportions as "option.ini" keeps them.
    features::VillageOptionFile& villageOptions() { return options; }
    // Every village in one row, for the "Обзор" page.
    features::VillageOverview& villageOverview() { return overviewModel; }
    // The lists of the right-hand panel: every village's build task (StringGrid5) and the farm
    // entries under way (StringGrid6).
    features::BuildTaskList& buildTaskList() { return buildTasksModel; }
    features::FarmStatusList& farmStatusList() { return farmStatusModel; }
    // The pages made so far; village 0's, the window's own, exists from the start.
    const VillageRegistries& registries() const { return controls; }
    // Village v's page as it would be shown: made now when it was not yet, its tables brought up
    // to date when they changed out of view (v must be one of the villages of the last
    // InitRegistries, or 0).
    const VillagePageControls& VillagePage(int v);
    void LogLine(std::string_view message) { ctx.log.LogLine(message); }

    // Per-village pages. InitRegistries refuses a count below 1 and then changes nothing;
    // otherwise it removes the pages a previous Initialization made for villages 1 and on, gives
    // the account model a fresh state for `villageCount` villages and keeps village 0's page, the
    // window's own: the others get a tab whose page is made when it is first shown.
    bool InitRegistries(int villageCount);
    // Takes the last of the pages of an earlier Initialization out of the tabs and destroys it;
    // false when none is left. Never from a handler of one of those pages, which would still be
    // running. The pages left are destroyed with the window.
    bool DeleteOldPage();
    // Adds the tabs not added yet, up to the villageCount of InitRegistries.
    void CreateVillagePages();
    // Adds village v's tab (v the first village without one, below the count of InitRegistries).
    // Its page is made, from the account model, when the tab is first shown. The caller may add
    // the tabs in batches, returning to the event loop between them.
    void MakeVillagePage(int v);
    // Villages with a tab.
    int villageTabs() const { return tabsMade; }
    // The village whose page is shown: the index of the selected tab of All_Village.
    int shownVillage() const;
    void SetVillageCaption(int v, std::string_view name);
    // Selects village v's tab, its page made now when it was not yet; a village the last
    // Initialization did not register changes nothing.
    void ShowVillage(int v);

    // Shows the profile text, whose carriage returns separate its lines, one line per item.
    void ShowProfile(std::string_view text);

    // Names the account of the settings (the user and the server) in the title and the tray
    // icon's tooltip: at the start, at every save of the settings and at every sign-in.
    void ShowAccount();
    // "Сохранить настройки": the settings file, then the option file. False (and the log line)
    // when the settings file could not be replaced; the option file is then not written either.
    // Until the option file has been read for this Initialization, the villages' texts are copies
    // of village 0's, not their options: the stored lines are then kept.
    // A settings file that was there at start-up but could not be read is never replaced.
    bool SaveControlClick();

    // Tray.
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);
    void CloseToTrayClick();
    void ShowFromTray();
    // The window is on the screen, neither hidden in the tray nor minimized.
    bool isSeen() const;
    void HideToTray();
    QSystemTrayIcon* trayIcon() const { return tray; }
    // Whether the desktop has a notification area; without one, hiding minimises instead, so the
    // window can always be brought back from the taskbar. Replaceable for tests.
    std::function<bool()> trayAvailable;

    // True from the first moment of closing on.
    bool closing() const { return isClosing; }

    // The window's size and place and the splits of the village pages from the log and from the
    // right-hand panel, kept
    // between runs in `file` (an ini file of Qt's own, not one of the program's folder). Saving is
    // false when the file could not be written; restoring is false, and leaves the window as it
    // is, when the file is missing or does not hold a window state.
    bool SaveWindowState(const QString& file) const;
    bool RestoreWindowState(const QString& file);

    // Runs `work`, catching the conversion errors (and any other exception) that escape it at this
    // boundary: the message is logged and shown in an error box. Timers the work switched off stay
    // off. Returns whether the work ran to its end.
    bool RunGuarded(const char* what, const std::function<void()>& work);
    void setErrorReporter(ErrorReporter reporter) { errorReporter = std::move(reporter); }

    // The two boundaries' reports, for work that ends later (a task on the loop): `message` is the
    // error's text. A command's error is logged and shown in an error box. A tick's error is logged
    // and shown as a tray notification, never in a box (nobody pressed anything, and a box would
    // stand in the way of closing), and the tick's timer runs on when `timerRan`, unless the window
    // is closing.
    void ReportError(const char* what, const std::string& message);
    void ReportTickError(const char* what, QTimer* timer, bool timerRan, const std::string& message);

    // Logs the message and shows it as a tray notification: for the moments the automation stops
    // and needs the user, who may have the window hidden.
    void LogAndNotify(std::string_view message);
    // The notification alone, for a message logged already: by default a tray balloon.
    void Notify(std::string_view message);
    // Replaceable for tests.
    void setNotifier(Notifier shown) { notifier = std::move(shown); }

    // The controls, named as the rest of the program knows them.
    QTabWidget* All_Village = nullptr;
    QWidget* NameVillage = nullptr;
    QTabWidget* Village = nullptr;
    QWidget* Ferms = nullptr;
    QWidget* CenterVillage = nullptr;
    QWidget* Farm = nullptr;
    StringGrid* StringGrid1 = nullptr;
    StringGrid* StringGrid2 = nullptr;
    StringGrid* StringGrid3 = nullptr;
    StringGrid* StringGrid4 = nullptr;
    StringGrid* VillageArmy = nullptr;
    StringGrid* FarmTask = nullptr;
    QLineEdit* OrderConstruction = nullptr;
    QLineEdit* Proportional = nullptr;
    QLabel* OrderConstLabel = nullptr;
    QLabel* ProportionLabel = nullptr;
    QLabel* VillageArmyLabel = nullptr;
    QLabel* FarmTaskLabel = nullptr;
    QPushButton* StartBuild = nullptr;
    QPushButton* StopBuild = nullptr;
    QPushButton* AddAuto = nullptr;
    QPushButton* Refresh = nullptr;
    QPushButton* GetArmyB = nullptr;
    QPushButton* AddFarmTask = nullptr;
    QPushButton* DelFarmTask = nullptr;
    QPushButton* SaveFarmTask = nullptr;
    QPushButton* LoadFarmTask = nullptr;
    QPushButton* SendArmy = nullptr;
    QPushButton* StopFarm = nullptr;
    QCheckBox* AutoProportion = nullptr;
    QCheckBox* SendCom = nullptr;
    QCheckBox* SendParal = nullptr;
    QCheckBox* FarmPodkrep = nullptr;
    QCheckBox* FarmNapadenie = nullptr;
    QCheckBox* FarmNabeg = nullptr;

    QSplitter* SideSplitter = nullptr;  // the village pages and the log left, the right-hand panel right
    QSplitter* MainSplitter = nullptr;  // the village pages above, the log below
    QPlainTextEdit* Memo1 = nullptr;
    QTabWidget* MiscPages = nullptr;
    StringGrid* StringGrid5 = nullptr;
    StringGrid* StringGrid6 = nullptr;
    VillageOverviewPage* Overview = nullptr;
    StatisticsPage* Statistics = nullptr;
    DataLabel* CurTime = nullptr;
    QPushButton* Start = nullptr;
    QPushButton* Button3 = nullptr;
    DataLabel* UserInfoLabel = nullptr;
    QPushButton* CloseToTray = nullptr;

    QLineEdit* ServerName = nullptr;
    QLineEdit* UserName = nullptr;
    QLineEdit* UserPassword = nullptr;
    QCheckBox* ProxyUse = nullptr;
    QLineEdit* ProxyAdress = nullptr;
    QLineEdit* ProxyPort = nullptr;
    QLineEdit* ProxyUser = nullptr;
    QLineEdit* ProxyPassword = nullptr;
    QCheckBox* BonusRim = nullptr;
    QCheckBox* ResumeTasks = nullptr;
    QSpinBox* JournalDays = nullptr;
    QPushButton* SaveControl = nullptr;

    // Shows the time in CurTime every second, from the start on.
    QTimer* ClockTimer = nullptr;

signals:
    // The controls of village v's page have just been made (v >= 1), when it was first shown;
    // village 0's page exists from the start.
    void villagePageMade(int v);
    // The closing steps have saved everything: from here on no timer may start another exchange.
    void closeStarted();
    // The window came back from the tray (or from being minimized in its place).
    void shownFromTray();
    // After the closing steps have run; the program's event loop ends here.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    // Makes the controls of village v's page inside its tab's sheet.
    VillagePageControls BuildVillagePageIn(QWidget* sheet, int v);
    // The settings, build and farm pages, the clock, the commands and the profile.
    void BuildRightColumn(QWidget* panel);
    // The window's own commands: the tray, "Свернуть в трей", "Сохранить настройки".
    void ConnectWindowCommands();
    QWidget* BuildSettingsPage();
    // The settings page's fields write the settings as they change, and show them when they change.
    void ConnectSettingsPage();
    void ShowSettings();
    void FormCreate();
    void FormClose();
    // Shows the account model's state of village v on its page and has the page report the user's
    // changes to it.
    void BindPage(int v);
    // Village v's page shows the model's state anew: its boxes, edits and buttons, or a table.
    void ShowPageControls(int v);
    void ShowPageTable(int v, VillageGrid grid);
    void ShowPageTables(int v);
    // Village v's grids, when its page is made, stop showing the account model's tables.
    void DetachPageGrids(int v);
    void ShowPageText(int v, VillageEdit edit);
    // The tab of village v was selected: its page is made, or brought up to date.
    void VillageTabShown(int index);
    static QString VillageTabCaption(std::string_view name);
    void ConnectAccountModel();

    util::Context ctx;
    features::AccountModel accountModel{ctx.state};
    features::VillageOverview overviewModel{accountModel, ctx.state};
    features::SettingsModel settings;
    features::VillageOptionFile options{accountModel, ctx.state, ctx.log};
    features::BuildTaskList buildTasksModel{ctx.state};
    features::FarmStatusList farmStatusModel{ctx.state};
    VillageRegistries controls;
    // Villages with a tab, in village order.
    int tabsMade = 1;
    // Per village with a made page: whether its tables changed while it was not shown.
    std::vector<bool> tablesStale;

    ErrorReporter errorReporter;
    Notifier notifier;

    QSystemTrayIcon* tray = nullptr;
    LogPaneWriter* logPane = nullptr;
    bool isClosing = false;
    // Pages of an earlier Initialization, still in the tabs and waiting to be destroyed, the
    // last tab last.
    std::vector<QPointer<QWidget>> oldPages;
};

}  // namespace velmo::shell
