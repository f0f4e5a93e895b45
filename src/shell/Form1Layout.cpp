#include <utility>

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/Form1.h"
#include "shell/QtText.h"
#include "shell/StatisticsPage.h"
#include "shell/StringGrid.h"
#include "shell/VillageOverviewPage.h"
#include "shell/VillageTabs.h"
#include "util/Clock.h"
#include "util/DateTime.h"

namespace velmo::shell {

using features::kMaxJournalDays;
using features::kOptionFileCap;
using features::kSettingsFileCap;
using features::Settings;
using util::CurTimeText;
using util::kKeptLogLines;

// The window's controls and where they sit: the village page that serves as the template of every
// village's page, the settings page, the log and the right-hand column.

namespace {

// Names a control for the code (objectName), for people using assistive technology (the accessible
// name says what it is) and for UI automation, which cannot see objectName (the description).
template <typename W>
W* Named(W* widget, const QString& objectName, const QString& accessibleName) {
    widget->setObjectName(objectName);
    widget->setAccessibleName(accessibleName);
    widget->setAccessibleDescription(objectName);
    return widget;
}

// A button whose caption marks its Alt+letter with '&'; a screen reader says the caption without
// the mark.
QPushButton* MakeButton(QWidget* parent, const QString& objectName, const QString& caption) {
    return Named(new QPushButton(caption, parent), objectName, QString(caption).remove(QLatin1Char('&')));
}

void FitFrom(StringGrid* grid, const std::vector<int>& widths) {
    for (int col = 0; col < static_cast<int>(widths.size()); ++col) {
        grid->setColumnWidth(col, widths[col]);
    }
    // The widths above hold until the grid is first shown; from then on its texts decide.
    grid->setFitColumns(true);
}

StringGrid* MakeGrid(QWidget* parent, const QString& name, const QString& accessibleName, int cols, int rows,
                     int fixedRows, int fixedCols, const std::vector<int>& widths, bool editable) {
    auto* grid = Named(new StringGrid(parent), name, accessibleName);
    grid->setColumnCount(cols);
    grid->setRowCount(rows);
    grid->setDefaultColWidth(64);
    grid->setFixedRows(fixedRows);
    grid->setFixedCols(fixedCols);
    grid->setEditable(editable);
    FitFrom(grid, widths);
    return grid;
}

// A list the program works out from its state: the grid shows the model, whose headers are its
// row 0.
StringGrid* MakeList(QWidget* parent, const QString& name, const QString& accessibleName,
                     QAbstractItemModel* rows, const std::vector<int>& widths) {
    auto* grid = Named(new StringGrid(parent), name, accessibleName);
    grid->setDefaultColWidth(64);
    grid->ShowModel(rows);
    FitFrom(grid, widths);
    return grid;
}

// The village pages' height at the window's default size, and the least they may be given.
constexpr int kVillagePagesHeight = 556;
// The right-hand panel's width at the window's default size, and the least it may be given.
constexpr int kRightPanelWidth = 480;
constexpr int kRightPanelMinimumWidth = 240;

constexpr QLatin1StringView kWidestAddress("http://255.255.255.255:65535");

}  // namespace

void TForm1::BuildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/velmo_bot.png")));
    resize(1120, 800);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 4, 4, 4);
    // The village pages and the right-hand panel side by side; a wider window widens the pages,
    // and the user moves the split.
    SideSplitter = new QSplitter(Qt::Horizontal, central);
    SideSplitter->setObjectName(QStringLiteral("SideSplitter"));
    SideSplitter->setChildrenCollapsible(false);
    columns->addWidget(SideSplitter);

    // The right-hand panel is made first, though it sits on the right: Tab walks the controls in the
    // order they are made, and the settings and the commands come before the village page.
    auto* panel = new QWidget(SideSplitter);
    panel->setObjectName(QStringLiteral("RightPanel"));
    BuildRightColumn(panel);

    // The village pages and the log share the left column; the user moves the split between them.
    MainSplitter = new QSplitter(Qt::Vertical, SideSplitter);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    MainSplitter->setChildrenCollapsible(false);
    All_Village =
        Named(new VillageTabs(MainSplitter), QStringLiteral("All_Village"), QStringLiteral("Деревни"));
    All_Village->setMinimumSize(600, kVillagePagesHeight);
    NameVillage = new QWidget();
    // Village 0's page is made here, before the log, for the order Tab walks the controls in.
    const VillagePageControls ownPage = BuildVillagePageIn(NameVillage, 0);
    All_Village->addTab(NameVillage, QStringLiteral("Деревня"));
    MainSplitter->addWidget(All_Village);

    Memo1 = Named(new QPlainTextEdit(MainSplitter), QStringLiteral("Memo1"), QStringLiteral("Журнал"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setMinimumHeight(60);
    // The pane shows the recent lines only, so weeks of logging keep the window's memory flat;
    // the log file holds them all.
    Memo1->setMaximumBlockCount(static_cast<int>(kKeptLogLines));
    MainSplitter->addWidget(Memo1);
    MainSplitter->setStretchFactor(0, 7);
    MainSplitter->setStretchFactor(1, 3);
    // At the default size the pages take what they need and the log the rest; beyond it, both grow.
    MainSplitter->setSizes({kVillagePagesHeight, height() - kVillagePagesHeight});
    SideSplitter->insertWidget(0, MainSplitter);
    SideSplitter->insertWidget(1, panel);
    // Beyond the default size the pages take most of the extra width and the panel a share, so
    // its lists' long status texts and village names stay whole.
    SideSplitter->setStretchFactor(0, 3);
    SideSplitter->setStretchFactor(1, 1);
    SideSplitter->setSizes({width() - kRightPanelWidth, kRightPanelWidth});

    ConnectWindowCommands();

    // Village 0's page is the window's own for the whole run.
    controls.Resize(1);
    controls.Set(0, ownPage);
    BindPage(0);
    ConnectAccountModel();
    connect(All_Village, &QTabWidget::currentChanged, this, &TForm1::VillageTabShown);
}

void TForm1::BuildRightColumn(QWidget* panel) {
    auto* right = new QVBoxLayout(panel);
    right->setContentsMargins(0, 0, 0, 0);
    MiscPages =
        Named(new QTabWidget(panel), QStringLiteral("MiscPages"), QStringLiteral("Настройки и задания"));
    MiscPages->setMinimumWidth(kRightPanelMinimumWidth);
    MiscPages->addTab(BuildSettingsPage(), QStringLiteral("Настройки"));

    auto* buildPage = new QWidget();
    buildPage->setObjectName(QStringLiteral("BuildPage"));
    auto* buildLayout = new QVBoxLayout(buildPage);
    StringGrid5 = MakeList(buildPage, QStringLiteral("StringGrid5"),
                           QStringLiteral("Задания на строительство"), &buildTasksModel, {90, 60, 140});
    buildLayout->addWidget(StringGrid5);
    MiscPages->addTab(buildPage, QStringLiteral("Строительство"));

    auto* farmPage = new QWidget();
    farmPage->setObjectName(QStringLiteral("FarmPage"));
    auto* farmLayout = new QVBoxLayout(farmPage);
    StringGrid6 = MakeList(farmPage, QStringLiteral("StringGrid6"), QStringLiteral("Состояние фарма"),
                           &farmStatusModel, {64, 50, 146, 103});
    farmLayout->addWidget(StringGrid6);
    MiscPages->addTab(farmPage, QStringLiteral("Фарм"));
    // Every village at once sits beside the village pages rather than among their tabs: the page
    // a row opens shows on the left while the list stays in view, and a village's tab keeps the
    // village's number as its index.
    Overview = new VillageOverviewPage(overviewModel);
    MiscPages->addTab(Overview, QStringLiteral("Обзор"));
    connect(Overview, &VillageOverviewPage::villageChosen, this, &TForm1::ShowVillage);
    Statistics = new StatisticsPage(ctx.state, ctx.clock);
    MiscPages->addTab(Statistics, QStringLiteral("Статистика"));
    right->addWidget(MiscPages, 1);

    CurTime = Named(new DataLabel(panel), QStringLiteral("CurTime"), QStringLiteral("Текущее время"));
    right->addWidget(CurTime);
    auto* commands = new QHBoxLayout();
    Start = MakeButton(panel, QStringLiteral("Start"), QStringLiteral("&Инициализация"));
    Button3 = MakeButton(panel, QStringLiteral("Button3"), QStringLiteral("Инфа об и&гроке"));
    commands->addWidget(Start);
    commands->addWidget(Button3);
    right->addLayout(commands);
    CloseToTray = MakeButton(panel, QStringLiteral("CloseToTray"), QStringLiteral("Свернуть в &трей"));
    right->addWidget(CloseToTray);
    UserInfoLabel =
        Named(new DataLabel(panel), QStringLiteral("UserInfoLabel"), QStringLiteral("Сведения об игроке"));
    UserInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UserInfoLabel->setWordWrap(true);
    UserInfoLabel->setMinimumHeight(120);
    right->addWidget(UserInfoLabel);
}

void TForm1::ConnectWindowCommands() {
    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    ClockTimer->setInterval(1000);
    connect(ClockTimer, &QTimer::timeout, this,
            [this] { CurTime->setText(Qs(CurTimeText(ctx.clock.now()))); });

    tray = new QSystemTrayIcon(windowIcon(), this);
    tray->setObjectName(QStringLiteral("TrayIcon"));
    tray->setToolTip(ProgramTitle());
    connect(tray, &QSystemTrayIcon::activated, this, &TForm1::TrayActivated);

    connect(CloseToTray, &QPushButton::clicked, this, &TForm1::CloseToTrayClick);
    connect(SaveControl, &QPushButton::clicked, this,
            [this] { RunGuarded("SaveControlClick", [this] { SaveControlClick(); }); });
}

namespace {

// Builds one village's page in its sheet: the inner pages and every control on them, in layouts
// that give the grids the room the window has beyond what the other controls need. Each control is
// named after village 0's control of its slot, with `suffix` appended. What the controls show is
// the account model's, put in when the page is bound to it.
class VillagePageBuilder {
public:
    explicit VillagePageBuilder(QString nameSuffix) : suffix(std::move(nameSuffix)) {}

    VillagePageControls Build(QWidget* sheet) {
        Name(sheet, "NameVillage", QStringLiteral("Страница деревни"));
        sheet->setWindowTitle(QStringLiteral("Деревня"));
        page.sheet = sheet;
        auto* pages = Name(new QTabWidget(sheet), "Village", QStringLiteral("Разделы деревни"));
        page.pageControl = pages;
        FieldsSheet(InnerSheet(VillageSheet::Ferms, "Ferms", QStringLiteral("Фермы, рудники")));
        CentreSheet(InnerSheet(VillageSheet::Center, "CenterVillage", QStringLiteral("Центр Деревни")));
        FarmSheet(InnerSheet(VillageSheet::Farm, "Farm", QStringLiteral("Отправка войск")));

        // Below the inner pages: the build queue and its commands.
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(0, 0, 4, 4);
        column->addWidget(pages, 1);
        auto* queueLabel =
            Label(sheet, VillageLabel::Queue, "OrderConstLabel", QStringLiteral("Очередь постройки:"));
        auto* queue =
            Edit(sheet, VillageEdit::Queue, "OrderConstruction", QStringLiteral("Очередь постройки"));
        queueLabel->setBuddy(queue);
        auto* commands = Row(
            {Button(sheet, VillageButton::StartBuild, "StartBuild", QStringLiteral("&Начать постройку")),
             Button(sheet, VillageButton::StopBuild, "StopBuild", QStringLiteral("&Остановить постройку")),
             Button(sheet, VillageButton::AddAuto, "AddAuto", QStringLiteral("Добавить &auto")),
             Button(sheet, VillageButton::Refresh, "Refresh", QStringLiteral("О&бновить"))});
        AddAll(column, {queueLabel, queue});
        column->addLayout(commands);
        return page;
    }

private:
    template <typename W>
    W* Name(W* widget, const char* name, const QString& accessibleName) const {
        return Named(widget, QString::fromLatin1(name) + suffix, accessibleName);
    }

    QWidget* InnerSheet(VillageSheet slot, const char* name, const QString& caption) {
        auto* inner = Name(new QWidget(), name, caption);
        inner->setWindowTitle(caption);
        page.pageControl->addTab(inner, caption);
        page.innerSheets[SlotIndex(slot)] = inner;
        return inner;
    }
    QLabel* Label(QWidget* parent, VillageLabel slot, const char* name, const QString& text) {
        return page.labels[SlotIndex(slot)] = Name(new QLabel(text, parent), name, text);
    }
    QPushButton* Button(QWidget* parent, VillageButton slot, const char* name, const QString& caption) {
        return page.buttons[SlotIndex(slot)] =
                   MakeButton(parent, QString::fromLatin1(name) + suffix, caption);
    }
    QCheckBox* Box(QWidget* parent, VillageBox slot, const char* name, const QString& text) {
        return page.boxes[SlotIndex(slot)] = Name(new QCheckBox(text, parent), name, text);
    }
    QLineEdit* Edit(QWidget* parent, VillageEdit slot, const char* name, const QString& accessibleName) {
        auto* edit = Name(new QLineEdit(parent), name, accessibleName);
        // The option file holds longer texts than Qt's default of 32767 characters; a stored queue
        // or proportion is never cut when it is shown.
        edit->setMaxLength(static_cast<int>(kOptionFileCap));
        return page.edits[SlotIndex(slot)] = edit;
    }
    StringGrid* Grid(QWidget* parent, VillageGrid slot, const char* name, const QString& accessibleName,
                     int cols, int rows, int fixedCols, const std::vector<int>& widths, bool editable) {
        return page.grids[SlotIndex(slot)] =
                   MakeGrid(parent, QString::fromLatin1(name) + suffix, accessibleName, cols, rows, 1,
                            fixedCols, widths, editable);
    }
    // A grid of buildings: id, name, the resources needed and lacking, the time.
    StringGrid* BuildingGrid(QWidget* parent, VillageGrid slot, const char* name,
                             const QString& accessibleName, int rows) {
        return Grid(parent, slot, name, accessibleName, 5, rows, 1, {30, 170, 130, 130, 90}, false);
    }
    static QVBoxLayout* SheetColumn(QWidget* sheet) {
        auto* column = new QVBoxLayout(sheet);
        column->setContentsMargins(2, 2, 2, 2);
        return column;
    }
    static void AddAll(QBoxLayout* layout, std::initializer_list<QWidget*> widgets) {
        for (QWidget* widget : widgets) {
            layout->addWidget(widget);
        }
    }
    static QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
        auto* row = new QHBoxLayout();
        AddAll(row, widgets);
        return row;
    }

    // "Фермы, рудники": fields above, the stock and the target proportion below.
    void FieldsSheet(QWidget* sheet) {
        auto* column = SheetColumn(sheet);
        column->addWidget(BuildingGrid(sheet, VillageGrid::Fields, "StringGrid1", QStringLiteral("Поля"), 19),
                          1);
        auto* stock = Grid(sheet, VillageGrid::Resources, "StringGrid3", QStringLiteral("Ресурсы"), 4, 5, 1,
                           {90, 70, 80, 70}, false);
        // Four resources and the header: more height would stay empty.
        stock->setFixedHeight(106);
        const QString proportion = QStringLiteral("Пропорция: Лес/Глина/Железо/Зерно");
        auto* label = Label(sheet, VillageLabel::Proportion, "ProportionLabel", proportion);
        auto* edit = Edit(sheet, VillageEdit::Proportion, "Proportional", proportion);
        label->setBuddy(edit);
        auto* target = new QVBoxLayout();
        AddAll(target, {label, edit});
        target->addStretch(1);
        auto* below = new QHBoxLayout();
        below->addWidget(stock, 4);
        below->addLayout(target, 3);
        column->addLayout(below);
        column->addWidget(Box(sheet, VillageBox::AutoProportion, "AutoProportion",
                              QStringLiteral("Автоматическое строительство по пропории")));
    }

    // "Центр Деревни": the centre's buildings and what could be built new share the height.
    void CentreSheet(QWidget* sheet) {
        auto* column = SheetColumn(sheet);
        column->addWidget(
            BuildingGrid(sheet, VillageGrid::Centre, "StringGrid2", QStringLiteral("Центр деревни"), 23), 5);
        column->addWidget(
            BuildingGrid(sheet, VillageGrid::NewBuildings, "StringGrid4", QStringLiteral("Новые здания"), 5),
            4);
    }

    // "Отправка войск": the troops on the left, the farm tasks and their commands on the right.
    void FarmSheet(QWidget* sheet) {
        auto* troops = new QVBoxLayout();
        troops->addWidget(
            Label(sheet, VillageLabel::Army, "VillageArmyLabel", QStringLiteral("Войска в деревне:")));
        troops->addWidget(Grid(sheet, VillageGrid::Army, "VillageArmy", QStringLiteral("Войска"), 3, 12, 0,
                               {141, 73, 68}, true),
                          1);
        AddAll(
            troops,
            {Button(sheet, VillageButton::GetArmy, "GetArmyB", QStringLiteral("Получить сведения об &армии")),
             Box(sheet, VillageBox::SendCom, "SendCom", QStringLiteral("Последовательно по целям")),
             Box(sheet, VillageBox::SendParal, "SendParal", QStringLiteral("Индивидуально по целям"))});
        auto* tasks = new QVBoxLayout();
        tasks->addWidget(Label(sheet, VillageLabel::FarmTasks, "FarmTaskLabel",
                               QStringLiteral("Задание на отправку войск:")));
        tasks->addWidget(Grid(sheet, VillageGrid::FarmTasks, "FarmTask", QStringLiteral("Задания на фарм"), 6,
                              2, 0, {100, 33, 32, 82, 84, 204}, true),
                         1);
        tasks->addWidget(Button(sheet, VillageButton::AddFarmTask, "AddFarmTask",
                                QStringLiteral("Добавить/изменить &задание")));
        tasks->addLayout(
            Row({Button(sheet, VillageButton::DelFarmTask, "DelFarmTask", QStringLiteral("&Удалить задание")),
                 Button(sheet, VillageButton::SaveFarmTask, "SaveFarmTask", QStringLiteral("Со&хранить")),
                 Button(sheet, VillageButton::LoadFarmTask, "LoadFarmTask", QStringLiteral("Заг&рузить"))}));
        AddAll(tasks,
               {Button(sheet, VillageButton::SendArmy, "SendArmy", QStringLiteral("Отправить &всех")),
                Button(sheet, VillageButton::StopFarm, "StopFarm",
                       QStringLiteral("Остановить все задания на &фарм")),
                Box(sheet, VillageBox::FarmPodkrep, "FarmPodkrep", QStringLiteral("Подкрепление")),
                Box(sheet, VillageBox::FarmNapadenie, "FarmNapadenie", QStringLiteral("Нападение (c=3)")),
                Box(sheet, VillageBox::FarmNabeg, "FarmNabeg", QStringLiteral("Набег (c=4)"))});
        auto* columns = new QHBoxLayout(sheet);
        columns->setContentsMargins(2, 2, 2, 2);
        columns->addLayout(troops, 1);
        columns->addLayout(tasks, 1);
    }

    QString suffix;
    VillagePageControls page;
};

}  // namespace

VillagePageControls TForm1::BuildVillagePageIn(QWidget* sheet, int v) {
    const VillagePageControls page =
        VillagePageBuilder(v == 0 ? QString() : QLatin1Char('_') + QString::number(v)).Build(sheet);
    if (v == 0) {
        // Village 0's controls are also the window's own, under the names the program knows them by.
        Village = page.pageControl;
        Ferms = page.innerSheet(VillageSheet::Ferms);
        CenterVillage = page.innerSheet(VillageSheet::Center);
        Farm = page.innerSheet(VillageSheet::Farm);
        StringGrid1 = page.grid(VillageGrid::Fields);
        StringGrid2 = page.grid(VillageGrid::Centre);
        StringGrid3 = page.grid(VillageGrid::Resources);
        StringGrid4 = page.grid(VillageGrid::NewBuildings);
        VillageArmy = page.grid(VillageGrid::Army);
        FarmTask = page.grid(VillageGrid::FarmTasks);
        OrderConstruction = page.edit(VillageEdit::Queue);
        Proportional = page.edit(VillageEdit::Proportion);
        OrderConstLabel = page.label(VillageLabel::Queue);
        ProportionLabel = page.label(VillageLabel::Proportion);
        VillageArmyLabel = page.label(VillageLabel::Army);
        FarmTaskLabel = page.label(VillageLabel::FarmTasks);
        StartBuild = page.button(VillageButton::StartBuild);
        StopBuild = page.button(VillageButton::StopBuild);
        AddAuto = page.button(VillageButton::AddAuto);
        Refresh = page.button(VillageButton::Refresh);
        GetArmyB = page.button(VillageButton::GetArmy);
        AddFarmTask = page.button(VillageButton::AddFarmTask);
        DelFarmTask = page.button(VillageButton::DelFarmTask);
        SaveFarmTask = page.button(VillageButton::SaveFarmTask);
        LoadFarmTask = page.button(VillageButton::LoadFarmTask);
        SendArmy = page.button(VillageButton::SendArmy);
        StopFarm = page.button(VillageButton::StopFarm);
        AutoProportion = page.checkBox(VillageBox::AutoProportion);
        SendCom = page.checkBox(VillageBox::SendCom);
        SendParal = page.checkBox(VillageBox::SendParal);
        FarmPodkrep = page.checkBox(VillageBox::FarmPodkrep);
        FarmNapadenie = page.checkBox(VillageBox::FarmNapadenie);
        FarmNabeg = page.checkBox(VillageBox::FarmNabeg);
    }
    return page;
}

QWidget* TForm1::BuildSettingsPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("SettingsPage"));
    auto* form = new QFormLayout(page);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);

    const auto field = [page, form](QLineEdit*& edit, const char* name, const char* labelName,
                                    const QString& caption, bool password, const QString& hint) {
        edit =
            Named(new QLineEdit(page), QString::fromLatin1(name), QString(caption).remove(QLatin1Char(':')));
        // A hint, not a text: an empty field sends nothing, and what the user types is all it holds.
        edit->setPlaceholderText(hint);
        if (password) {
            edit->setEchoMode(QLineEdit::Password);
        }
        // Qt's default of 32767 characters would cut a longer value without a word; the save
        // refuses, with a line, what the settings file cannot hold.
        edit->setMaxLength(static_cast<int>(kSettingsFileCap));
        // Wide enough for a whole address with its port; a row whose caption leaves less room
        // puts the field under its caption.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(kWidestAddress) + 12);
        auto* label = Named(new QLabel(caption, page), QString::fromLatin1(labelName), caption);
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    field(ServerName, "ServerName", "ServerNameLabel", QStringLiteral("Сервер:"), false,
          QStringLiteral("адрес сервера, например 127.0.0.1:8080"));
    field(UserName, "UserName", "UserNameLabel", QStringLiteral("Имя:"), false, QStringLiteral("имя игрока"));
    field(UserPassword, "UserPassword", "UserPasswordLabel", QStringLiteral("Пароль:"), true,
          QStringLiteral("пароль игрока"));

    auto* proxyHeading = Named(new QLabel(QStringLiteral("Установки прокси:"), page),
                               QStringLiteral("ProxyLabel"), QStringLiteral("Установки прокси:"));
    form->addRow(proxyHeading);
    ProxyUse = Named(new QCheckBox(QStringLiteral("Использовать прокси"), page), QStringLiteral("ProxyUse"),
                     QStringLiteral("Использовать прокси"));
    form->addRow(ProxyUse);
    field(ProxyAdress, "ProxyAdress", "ProxyAdressLabel", QStringLiteral("Адрес(имя) прокси сервера:"), false,
          QStringLiteral("адрес прокси, например 127.0.0.1"));
    field(ProxyPort, "ProxyPort", "ProxyPortLabel", QStringLiteral("Порт:"), false,
          QStringLiteral("порт, например 3128"));
    field(ProxyUser, "ProxyUser", "ProxyUserLabel", QStringLiteral("Имя пользователя:"), false,
          QStringLiteral("если прокси спрашивает"));
    field(ProxyPassword, "ProxyPassword", "ProxyPasswordLabel", QStringLiteral("Пароль:"), true,
          QStringLiteral("если прокси спрашивает"));
    // Two fields share the caption "Пароль:"; the proxy's says whose it is to a screen reader.
    ProxyPassword->setAccessibleName(QStringLiteral("Пароль прокси"));

    BonusRim = Named(new QCheckBox(QStringLiteral("Бонус строительства римлян"), page),
                     QStringLiteral("BonusRim"), QStringLiteral("Бонус строительства римлян"));
    form->addRow(BonusRim);
    const QString resume = QStringLiteral("Возобновлять задания после перезапуска");
    ResumeTasks = Named(new QCheckBox(resume, page), QStringLiteral("ResumeTasks"), resume);
    ResumeTasks->setChecked(Settings{}.resumeTasks);
    form->addRow(ResumeTasks);
    const QString journalDays = QStringLiteral("Хранить журнал, дней:");
    JournalDays = Named(new QSpinBox(page), QStringLiteral("JournalDays"), journalDays);
    JournalDays->setRange(1, kMaxJournalDays);
    JournalDays->setValue(Settings{}.journalDays);
    auto* journalLabel =
        Named(new QLabel(journalDays, page), QStringLiteral("JournalDaysLabel"), journalDays);
    journalLabel->setBuddy(JournalDays);
    form->addRow(journalLabel, JournalDays);
    SaveControl = MakeButton(page, QStringLiteral("SaveControl"), QStringLiteral("&Сохранить настройки"));
    form->addRow(SaveControl);
    return page;
}

}  // namespace velmo::shell
