#include "shell/Form1.h"

#include <algorithm>
#include <exception>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/QtText.h"
#include "shell/StringGrid.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Text.h"

#ifndef VELMO_VERSION
#define VELMO_VERSION "1.0"
#endif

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

StringGrid* MakeGrid(QWidget* parent, const QString& name, const QString& accessibleName, int cols, int rows,
                     int fixedRows, int fixedCols, const std::vector<int>& widths, bool editable) {
    auto* grid = Named(new StringGrid(parent), name, accessibleName);
    grid->setColumnCount(cols);
    grid->setRowCount(rows);
    grid->setDefaultColWidth(64);
    grid->setFixedRows(fixedRows);
    grid->setFixedCols(fixedCols);
    grid->setEditable(editable);
    for (int col = 0; col < static_cast<int>(widths.size()); ++col) {
        grid->setColumnWidth(col, widths[col]);
    }
    return grid;
}

void SetHeaders(StringGrid* grid, std::initializer_list<const char*> texts) {
    int col = 0;
    for (const char* text : texts) {
        grid->setCellText(col++, 0, text);
    }
}

}  // namespace

QString ProgramTitle() {
    return QStringLiteral("velmo_bot ") + QStringLiteral(VELMO_VERSION);
}

TForm1::TForm1(Clock& clock, Random& random, std::string secretKeyPath, QWidget* parent)
    : QMainWindow(parent), ctx(clock, random), secrets(std::move(secretKeyPath)) {
    trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    errorReporter = [this](const QString& title, const QString& message) {
        // Shown without a modal wait: the handler that failed ends at once, nothing runs nested in
        // a dialog's event loop, and the window can still be closed while the box is open.
        auto* box = new QMessageBox(QMessageBox::Critical, title, message, QMessageBox::Ok, this);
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
    ctx.log.onAppend = [this](const std::string& line) { Memo1->appendPlainText(Qs(line)); };
    ctx.log.onClear = [this] { Memo1->clear(); };
    FormCreate();
}

TForm1::~TForm1() {
    // The log outlives nothing that shows it.
    ctx.log.onAppend = nullptr;
    ctx.log.onClear = nullptr;
    // A run that ends without its window closing still ends normally: its file gets its name.
    ctx.log.FinishFile();
}

void TForm1::BuildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/velmo_bot.png")));
    resize(920, 800);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 4, 4, 4);

    auto* left = new QVBoxLayout();
    All_Village = Named(new QTabWidget(central), QStringLiteral("All_Village"), QStringLiteral("Деревни"));
    All_Village->setMinimumSize(600, 556);
    NameVillage = BuildVillagePage();
    All_Village->addTab(NameVillage, QStringLiteral("Деревня"));
    left->addWidget(All_Village, 7);

    Memo1 = Named(new QPlainTextEdit(central), QStringLiteral("Memo1"), QStringLiteral("Журнал"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The pane shows the recent lines only, so weeks of logging keep the window's memory flat;
    // the log file holds them all.
    Memo1->setMaximumBlockCount(static_cast<int>(kKeptLogLines));
    left->addWidget(Memo1, 3);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    MiscPages =
        Named(new QTabWidget(central), QStringLiteral("MiscPages"), QStringLiteral("Настройки и задания"));
    MiscPages->setFixedWidth(306);
    MiscPages->addTab(BuildSettingsPage(), QStringLiteral("Настройки"));

    auto* buildPage = new QWidget();
    buildPage->setObjectName(QStringLiteral("BuildPage"));
    auto* buildLayout = new QVBoxLayout(buildPage);
    StringGrid5 = MakeGrid(buildPage, QStringLiteral("StringGrid5"),
                           QStringLiteral("Задания на строительство"), 3, 2, 1, 0, {90, 60, 140}, false);
    buildLayout->addWidget(StringGrid5);
    MiscPages->addTab(buildPage, QStringLiteral("Строительство"));

    auto* farmPage = new QWidget();
    farmPage->setObjectName(QStringLiteral("FarmPage"));
    auto* farmLayout = new QVBoxLayout(farmPage);
    StringGrid6 = MakeGrid(farmPage, QStringLiteral("StringGrid6"), QStringLiteral("Состояние фарма"), 4, 2,
                           1, 0, {64, 50, 146, 103}, false);
    farmLayout->addWidget(StringGrid6);
    MiscPages->addTab(farmPage, QStringLiteral("Фарм"));
    right->addWidget(MiscPages, 1);

    CurTime = Named(new QLabel(central), QStringLiteral("CurTime"), QStringLiteral("Текущее время"));
    right->addWidget(CurTime);
    auto* commands = new QHBoxLayout();
    Start = Named(new QPushButton(QStringLiteral("Инициализация"), central), QStringLiteral("Start"),
                  QStringLiteral("Инициализация"));
    Button3 = Named(new QPushButton(QStringLiteral("Инфа об игроке"), central), QStringLiteral("Button3"),
                    QStringLiteral("Инфа об игроке"));
    commands->addWidget(Start);
    commands->addWidget(Button3);
    right->addLayout(commands);
    CloseToTray = Named(new QPushButton(QStringLiteral("Свернуть в трей"), central),
                        QStringLiteral("CloseToTray"), QStringLiteral("Свернуть в трей"));
    right->addWidget(CloseToTray);
    UserInfoLabel =
        Named(new QLabel(central), QStringLiteral("UserInfoLabel"), QStringLiteral("Сведения об игроке"));
    UserInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UserInfoLabel->setWordWrap(true);
    UserInfoLabel->setMinimumHeight(120);
    right->addWidget(UserInfoLabel);
    columns->addLayout(right);

    OptionSaveTimer = new QTimer(this);
    OptionSaveTimer->setObjectName(QStringLiteral("OptionSaveTimer"));
    OptionSaveTimer->setInterval(kOptionSaveDelayMs);
    OptionSaveTimer->setSingleShot(true);
    connect(OptionSaveTimer, &QTimer::timeout, this, [this] { SaveOptions(); });

    tray = new QSystemTrayIcon(windowIcon(), this);
    tray->setObjectName(QStringLiteral("TrayIcon"));
    tray->setToolTip(ProgramTitle());
    connect(tray, &QSystemTrayIcon::activated, this, &TForm1::TrayActivated);

    connect(CloseToTray, &QPushButton::clicked, this, &TForm1::CloseToTrayClick);
    connect(SaveControl, &QPushButton::clicked, this,
            [this] { RunGuarded("SaveControlClick", [this] { SaveControlClick(); }); });

    // The template page's controls are village 0's for the whole run.
    RegisterTemplate();
    ConnectVillageEdits(0);
    controls.Resize(0);
}

QWidget* TForm1::BuildVillagePage() {
    auto* sheet = Named(new QWidget(), QStringLiteral("NameVillage"), QStringLiteral("Страница деревни"));
    sheet->setWindowTitle(QStringLiteral("Деревня"));

    Village = Named(new QTabWidget(sheet), QStringLiteral("Village"), QStringLiteral("Разделы деревни"));
    Village->setGeometry(0, 0, 592, 440);
    Village->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    const auto makeSheet = [this](const char* name, const QString& caption) {
        auto* page = Named(new QWidget(), QString::fromLatin1(name), caption);
        page->setWindowTitle(caption);
        Village->addTab(page, caption);
        return page;
    };
    Ferms = makeSheet("Ferms", QStringLiteral("Фермы, рудники"));
    CenterVillage = makeSheet("CenterVillage", QStringLiteral("Центр Деревни"));
    Farm = makeSheet("Farm", QStringLiteral("Отправка войск"));

    const auto label = [](QWidget* parent, const char* name, const QString& text, QRect place) {
        auto* l = Named(new QLabel(text, parent), QString::fromLatin1(name), text);
        l->setGeometry(place);
        return l;
    };
    const auto button = [](QWidget* parent, const char* name, const QString& text, QRect place) {
        auto* b = Named(new QPushButton(text, parent), QString::fromLatin1(name), text);
        b->setGeometry(place);
        return b;
    };
    const auto box = [](QWidget* parent, const char* name, const QString& text, QRect place) {
        auto* c = Named(new QCheckBox(text, parent), QString::fromLatin1(name), text);
        c->setGeometry(place);
        return c;
    };

    // "Фермы, рудники": fields, stock and the target proportion.
    StringGrid1 = MakeGrid(Ferms, QStringLiteral("StringGrid1"), QStringLiteral("Поля"), 5, 19, 1, 1,
                           {30, 170, 130, 130, 90}, false);
    StringGrid1->setGeometry(2, 2, 580, 228);
    StringGrid3 = MakeGrid(Ferms, QStringLiteral("StringGrid3"), QStringLiteral("Ресурсы"), 4, 5, 1, 1,
                           {90, 70, 80, 70}, false);
    StringGrid3->setGeometry(2, 236, 330, 106);
    ProportionLabel = label(Ferms, "ProportionLabel", QStringLiteral("Пропорция: Лес/Глина/Железо/Зерно"),
                            QRect(340, 236, 244, 18));
    Proportional = Named(new QLineEdit(QStringLiteral("90/100/70/50"), Ferms), QStringLiteral("Proportional"),
                         QStringLiteral("Пропорция: Лес/Глина/Железо/Зерно"));
    Proportional->setGeometry(340, 256, 160, 22);
    AutoProportion = box(Ferms, "AutoProportion", QStringLiteral("Автоматическое строительство по пропории"),
                         QRect(2, 348, 580, 20));

    // "Центр Деревни": centre buildings and what could be built new.
    StringGrid2 = MakeGrid(CenterVillage, QStringLiteral("StringGrid2"), QStringLiteral("Центр деревни"), 5,
                           23, 1, 1, {30, 170, 130, 130, 90}, false);
    StringGrid2->setGeometry(2, 2, 580, 220);
    StringGrid4 = MakeGrid(CenterVillage, QStringLiteral("StringGrid4"), QStringLiteral("Новые здания"), 5, 5,
                           1, 1, {30, 170, 130, 130, 90}, false);
    StringGrid4->setGeometry(2, 226, 580, 180);

    // "Отправка войск": troops and farm tasks.
    VillageArmyLabel =
        label(Farm, "VillageArmyLabel", QStringLiteral("Войска в деревне:"), QRect(2, 2, 290, 18));
    VillageArmy = MakeGrid(Farm, QStringLiteral("VillageArmy"), QStringLiteral("Войска"), 3, 12, 1, 0,
                           {141, 73, 68}, true);
    VillageArmy->setGeometry(2, 20, 290, 262);
    FarmTaskLabel =
        label(Farm, "FarmTaskLabel", QStringLiteral("Задание на отправку войск:"), QRect(298, 2, 284, 18));
    FarmTask = MakeGrid(Farm, QStringLiteral("FarmTask"), QStringLiteral("Задания на фарм"), 6, 2, 1, 0,
                        {100, 33, 32, 82, 84, 204}, true);
    FarmTask->setGeometry(298, 20, 284, 190);
    GetArmyB = button(Farm, "GetArmyB", QStringLiteral("Получить сведения об армии"), QRect(2, 286, 290, 24));
    AddFarmTask =
        button(Farm, "AddFarmTask", QStringLiteral("Добавить/изменить задание"), QRect(298, 214, 284, 24));
    DelFarmTask = button(Farm, "DelFarmTask", QStringLiteral("Удалить задание"), QRect(298, 240, 140, 24));
    SaveFarmTask = button(Farm, "SaveFarmTask", QStringLiteral("Сохранить"), QRect(442, 240, 68, 24));
    LoadFarmTask = button(Farm, "LoadFarmTask", QStringLiteral("Загрузить"), QRect(514, 240, 68, 24));
    SendArmy = button(Farm, "SendArmy", QStringLiteral("Отправить всех"), QRect(298, 266, 284, 24));
    StopFarm =
        button(Farm, "StopFarm", QStringLiteral("Остановить все задания на фарм"), QRect(298, 292, 284, 24));
    SendCom = box(Farm, "SendCom", QStringLiteral("Последовательно по целям"), QRect(2, 316, 290, 20));
    SendParal = box(Farm, "SendParal", QStringLiteral("Индивидуально по целям"), QRect(2, 338, 290, 20));
    FarmPodkrep = box(Farm, "FarmPodkrep", QStringLiteral("Подкрепление"), QRect(298, 320, 284, 20));
    FarmNapadenie = box(Farm, "FarmNapadenie", QStringLiteral("Нападение (c=3)"), QRect(298, 342, 284, 20));
    FarmNabeg = box(Farm, "FarmNabeg", QStringLiteral("Набег (c=4)"), QRect(298, 364, 284, 20));
    FarmNabeg->setChecked(true);
    SendCom->setChecked(true);
    FarmPodkrep->setEnabled(false);

    // Below the inner pages: the build queue and its commands.
    OrderConstLabel =
        label(sheet, "OrderConstLabel", QStringLiteral("Очередь постройки:"), QRect(4, 446, 200, 18));
    OrderConstruction =
        Named(new QLineEdit(sheet), QStringLiteral("OrderConstruction"), QStringLiteral("Очередь постройки"));
    OrderConstruction->setGeometry(4, 466, 584, 22);
    // The option file holds longer texts than Qt's default of 32767 characters; a stored queue is
    // never cut when it is shown.
    OrderConstruction->setMaxLength(static_cast<int>(kOptionFileCap));
    Proportional->setMaxLength(static_cast<int>(kOptionFileCap));
    StartBuild = button(sheet, "StartBuild", QStringLiteral("Начать постройку"), QRect(4, 494, 140, 26));
    StopBuild = button(sheet, "StopBuild", QStringLiteral("Остановить постройку"), QRect(148, 494, 160, 26));
    AddAuto = button(sheet, "AddAuto", QStringLiteral("Добавить auto"), QRect(312, 494, 130, 26));
    Refresh = button(sheet, "Refresh", QStringLiteral("Обновить"), QRect(446, 494, 140, 26));
    StartBuild->setEnabled(false);
    StopBuild->setEnabled(false);
    return sheet;
}

QWidget* TForm1::BuildSettingsPage() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("SettingsPage"));
    auto* form = new QFormLayout(page);

    const auto field = [page, form](QLineEdit*& edit, const char* name, const char* labelName,
                                    const QString& caption, bool password) {
        edit = Named(new QLineEdit(QString::fromLatin1(name), page), QString::fromLatin1(name),
                     QString(caption).remove(QLatin1Char(':')));
        if (password) {
            edit->setEchoMode(QLineEdit::Password);
        }
        // Qt's default of 32767 characters would cut a longer value without a word; the save
        // refuses, with a line, what the settings file cannot hold.
        edit->setMaxLength(static_cast<int>(kSettingsFileCap));
        auto* label = Named(new QLabel(caption, page), QString::fromLatin1(labelName), caption);
        label->setBuddy(edit);
        form->addRow(label, edit);
    };
    field(ServerName, "ServerName", "ServerNameLabel", QStringLiteral("Сервер:"), false);
    field(UserName, "UserName", "UserNameLabel", QStringLiteral("Имя:"), false);
    field(UserPassword, "UserPassword", "UserPasswordLabel", QStringLiteral("Пароль:"), true);

    auto* proxyHeading = Named(new QLabel(QStringLiteral("Установки прокси:"), page),
                               QStringLiteral("ProxyLabel"), QStringLiteral("Установки прокси:"));
    form->addRow(proxyHeading);
    ProxyUse = Named(new QCheckBox(QStringLiteral("Использовать прокси"), page), QStringLiteral("ProxyUse"),
                     QStringLiteral("Использовать прокси"));
    form->addRow(ProxyUse);
    field(ProxyAdress, "ProxyAdress", "ProxyAdressLabel", QStringLiteral("Адрес(имя) прокси сервера:"),
          false);
    field(ProxyPort, "ProxyPort", "ProxyPortLabel", QStringLiteral("Порт:"), false);
    field(ProxyUser, "ProxyUser", "ProxyUserLabel", QStringLiteral("Имя пользователя:"), false);
    field(ProxyPassword, "ProxyPassword", "ProxyPasswordLabel", QStringLiteral("Пароль:"), true);
    // Two fields share the caption "Пароль:"; the proxy's says whose it is to a screen reader.
    ProxyPassword->setAccessibleName(QStringLiteral("Пароль прокси"));

    BonusRim = Named(new QCheckBox(QStringLiteral("Бонус строительства римлян"), page),
                     QStringLiteral("BonusRim"), QStringLiteral("Бонус строительства римлян"));
    form->addRow(BonusRim);
    SaveControl = Named(new QPushButton(QStringLiteral("Сохранить настройки"), page),
                        QStringLiteral("SaveControl"), QStringLiteral("Сохранить настройки"));
    form->addRow(SaveControl);
    return page;
}

void TForm1::FormCreate() {
    ctx.log.Clear();
    // The log goes to disk from the first line on; what a killed run left is finished first.
    const std::vector<std::string> recovered = RecoverLogFiles(ctx.clock.now());
    ctx.log.OpenFile();
    for (const std::string& file : recovered) {
        LogLine("Восстановлен журнал прошлого запуска: " + file);
    }
    ctx.state.villageCount = 0;
    // What a save killed before its rename left behind: the folders the program writes its files in.
    for (const char* folder : {".", "farm", "log"}) {
        RemoveStaleTempFiles(folder);
    }
    SetHeaders(VillageArmy, {"Тип войск", "Всего", "Отправить"});
    SetHeaders(FarmTask, {"Название", "X", "Y", "Игрок", "Время до цели", "Задание"});
    UserInfoLabel->clear();
    SetHeaders(StringGrid5, {"Деревня", "Время", "Статус"});
    OrderConstruction->clear();
    ReadSettings();
    setWindowTitle(QStringLiteral("Бот: ") + UserName->text());
    tray->show();
    SetHeaders(StringGrid3, {"", "В час", "В наличии", "Склад"});
    StringGrid3->setCellText(0, 1, "Древесина");
    StringGrid3->setCellText(0, 2, "Глина");
    StringGrid3->setCellText(0, 3, "Железо");
    StringGrid3->setCellText(0, 4, "Зерно");
    SetHeaders(StringGrid1, {"id", "Название", "Ресурсов нужно", "Ресурсов нехватает", "Время"});
    SetHeaders(StringGrid2, {"id", "Название", "Ресурсов нужно", "Ресурсов нехватает", "Время"});
    SetHeaders(StringGrid4,
               {"id", "Название нового здания", "Ресурсов нужно", "Ресурсов нехватает", "Время"});
    ctx.costs = FillCostTables();
    CurTime->setText(QStringLiteral("Текущее время:_____ ") + Qs(DateTimeText(ctx.clock.now())));
    StringGrid4->setRowCount(2);
}

// ---- Per-village pages ----

VillageRegistries TForm1::templatePage() const {
    VillageRegistries page;
    page.Resize(1);
    page.villageSheets[0] = NameVillage;
    page.villagePageControls[0] = Village;
    page.villageInnerSheets = {Ferms, CenterVillage, Farm};
    page.villageGrids = {StringGrid1, StringGrid2, StringGrid3, StringGrid4, VillageArmy, FarmTask};
    page.villageEdits = {OrderConstruction, Proportional};
    page.villageLabels = {OrderConstLabel, ProportionLabel, VillageArmyLabel, FarmTaskLabel};
    page.villageButtons = {StartBuild,  StopBuild,    AddAuto,      Refresh,  GetArmyB, AddFarmTask,
                           DelFarmTask, SaveFarmTask, LoadFarmTask, SendArmy, StopFarm};
    page.villageCheckBoxes = {AutoProportion, SendCom, SendParal, FarmPodkrep, FarmNapadenie, FarmNabeg};
    return page;
}

void TForm1::RegisterTemplate() {
    controls = templatePage();
}

bool TForm1::InitRegistries(int villageCount) {
    if (villageCount <= 0) {
        return false;
    }
    // A further Initialization replaces the pages of the one before, so that there is always
    // exactly one page per village in table order and the selected tab's index is the village's.
    // The old pages leave the window at once and are destroyed once control is back in the event
    // loop, in case one of their own handlers is what runs now.
    while (All_Village->count() > 1) {
        QWidget* old = All_Village->widget(All_Village->count() - 1);
        All_Village->removeTab(All_Village->count() - 1);
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    optionsShown = false;
    RegisterTemplate();
    const VillageRegistries village0 = controls;
    controls.Resize(villageCount);
    std::copy(village0.villageSheets.begin(), village0.villageSheets.end(), controls.villageSheets.begin());
    std::copy(village0.villagePageControls.begin(), village0.villagePageControls.end(),
              controls.villagePageControls.begin());
    std::copy(village0.villageInnerSheets.begin(), village0.villageInnerSheets.end(),
              controls.villageInnerSheets.begin());
    std::copy(village0.villageGrids.begin(), village0.villageGrids.end(), controls.villageGrids.begin());
    std::copy(village0.villageEdits.begin(), village0.villageEdits.end(), controls.villageEdits.begin());
    std::copy(village0.villageLabels.begin(), village0.villageLabels.end(), controls.villageLabels.begin());
    std::copy(village0.villageButtons.begin(), village0.villageButtons.end(),
              controls.villageButtons.begin());
    std::copy(village0.villageCheckBoxes.begin(), village0.villageCheckBoxes.end(),
              controls.villageCheckBoxes.begin());
    return true;
}

void TForm1::CreateVillagePages() {
    // A control of the template page sits on the sheet or on one of the inner sheets; its copy
    // sits on the same place of village v's page.
    const auto placeOf = [this](const QWidget* templateControl, int v) -> QWidget* {
        const QWidget* parent = templateControl->parentWidget();
        for (int k = 0; k < kSheetsPerVillage; ++k) {
            if (parent == controls.innerSheet(0, k)) {
                return controls.innerSheet(v, k);
            }
        }
        return controls.sheet(v);
    };
    const auto copyName = [](const QWidget* templateControl, int v) {
        return templateControl->objectName() + QLatin1Char('_') + QString::number(v);
    };
    const auto describe = [](QWidget* copy, const QString& name) {
        copy->setObjectName(name);
        copy->setAccessibleDescription(name);
    };

    for (int v = 1; v < controls.villages(); ++v) {
        auto* sheet = new QWidget();
        describe(sheet, copyName(NameVillage, v));
        sheet->setAccessibleName(NameVillage->accessibleName());
        controls.villageSheets[v] = sheet;
        All_Village->addTab(sheet, QString());

        auto* pages = new QTabWidget(sheet);
        describe(pages, copyName(Village, v));
        CopyPageControlLook(*Village, *pages);
        controls.villagePageControls[v] = pages;

        for (int k = 0; k < kSheetsPerVillage; ++k) {
            auto* inner = new QWidget();
            const QWidget* from = controls.innerSheet(0, k);
            describe(inner, copyName(from, v));
            CopySheetLook(*from, *inner);
            controls.villageInnerSheets[v * kSheetsPerVillage + k] = inner;
            pages->addTab(inner, inner->windowTitle());
        }
        for (int k = 0; k < kGridsPerVillage; ++k) {
            const StringGrid* from = controls.grid(0, k);
            auto* grid = new StringGrid(placeOf(from, v));
            describe(grid, copyName(from, v));
            CopyGridLook(*from, *grid);
            controls.villageGrids[v * kGridsPerVillage + k] = grid;
        }
        for (int k = 0; k < kEditsPerVillage; ++k) {
            const QLineEdit* from = controls.edit(0, k);
            auto* edit = new QLineEdit(placeOf(from, v));
            describe(edit, copyName(from, v));
            CopyEditLook(*from, *edit);
            controls.villageEdits[v * kEditsPerVillage + k] = edit;
        }
        for (int k = 0; k < kLabelsPerVillage; ++k) {
            const QLabel* from = controls.label(0, k);
            auto* label = new QLabel(placeOf(from, v));
            describe(label, copyName(from, v));
            CopyLabelLook(*from, *label);
            controls.villageLabels[v * kLabelsPerVillage + k] = label;
        }
        for (int k = 0; k < kButtonsPerVillage; ++k) {
            const QPushButton* from = controls.button(0, k);
            auto* button = new QPushButton(placeOf(from, v));
            describe(button, copyName(from, v));
            CopyButtonLook(*from, *button);
            controls.villageButtons[v * kButtonsPerVillage + k] = button;
        }
        for (int k = 0; k < kCheckBoxesPerVillage; ++k) {
            const QCheckBox* from = controls.checkBox(0, k);
            auto* box = new QCheckBox(placeOf(from, v));
            describe(box, copyName(from, v));
            CopyCheckBoxLook(*from, *box);
            controls.villageCheckBoxes[v * kCheckBoxesPerVillage + k] = box;
        }
        // Edits find their labels for assistive technology, as on the template page.
        controls.label(v, kQueueLabel)->setBuddy(controls.edit(v, kQueueEdit));
        controls.label(v, kProportionLabel)->setBuddy(controls.edit(v, kProportionEdit));
        ConnectVillageEdits(v);
        emit villagePageMade(v);
    }
}

void TForm1::ConnectVillageEdits(int v) {
    // The queue changes as constructions start, and the user edits both: each change is saved.
    for (int k = 0; k < kEditsPerVillage; ++k) {
        connect(controls.edit(v, k), &QLineEdit::textChanged, this, [this] { OptionEdited(); });
    }
}

int TForm1::shownVillage() const {
    return All_Village->currentIndex();
}

void TForm1::SetVillageCaption(int v, std::string_view name) {
    if (!controls.has(v)) {
        return;
    }
    const int index = All_Village->indexOf(controls.sheet(v));
    if (index >= 0) {
        All_Village->setTabText(index, Qs(name));
    }
}

// ---- Views ----

void TForm1::ShowVillageViews() {
    ::ShowVillageViews(ctx.state, controls);
}

void TForm1::ShowResources() {
    ::ShowResources(ctx.state, controls);
}

void TForm1::ShowNewBuildings(int v, const std::vector<NewBuildingRow>& rows) {
    ::ShowNewBuildings(controls, v, rows);
}

void TForm1::ShowProfile(std::string_view text) {
    // The profile's lines are separated by a lone carriage return, which a label draws as a blank;
    // each becomes a line break so the label shows one line per item.
    QString shown = Qs(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    UserInfoLabel->setText(shown);
}

// ---- Settings and options ----

Settings TForm1::SettingsFromFields() const {
    Settings s;
    s.serverName = Utf8(ServerName->text());
    s.userName = Utf8(UserName->text());
    s.userPassword = Utf8(UserPassword->text());
    s.proxyUse = ProxyUse->isChecked();
    s.proxyAdress = Utf8(ProxyAdress->text());
    s.proxyPort = Utf8(ProxyPort->text());
    s.proxyUser = Utf8(ProxyUser->text());
    s.proxyPassword = Utf8(ProxyPassword->text());
    s.bonusRim = BonusRim->isChecked();
    s.userPasswordKept = userPasswordKept;
    s.proxyPasswordKept = proxyPasswordKept;
    return s;
}

void TForm1::ShowSettings(const Settings& s) {
    ServerName->setText(Qs(s.serverName));
    UserName->setText(Qs(s.userName));
    UserPassword->setText(Qs(s.userPassword));
    ProxyUse->setChecked(s.proxyUse);
    ProxyAdress->setText(Qs(s.proxyAdress));
    ProxyPort->setText(Qs(s.proxyPort));
    ProxyUser->setText(Qs(s.proxyUser));
    ProxyPassword->setText(Qs(s.proxyPassword));
    BonusRim->setChecked(s.bonusRim);
}

void TForm1::ReadSettings() {
    Settings s = SettingsFromFields();
    const FileReport report = ReadSettingsFile(kSettingsFileName, s, secrets);
    for (const std::string& line : report.logLines) {
        LogLine(line);
    }
    // A file that is there but was not read is never replaced by the fields' initial texts.
    settingsUnread = report.state != FileState::Ok && report.state != FileState::Missing;
    if (report.ok()) {
        ShowSettings(s);
        userPasswordKept = s.userPasswordKept;
        proxyPasswordKept = s.proxyPasswordKept;
    }
}

int TForm1::pagesShown() const {
    return std::min({static_cast<int>(ctx.state.villageCount), static_cast<int>(ctx.state.villages.size()),
                     controls.villages()});
}

std::vector<VillageOptions> TForm1::VillageOptionsFromPages() const {
    std::vector<VillageOptions> villages;
    if (!optionsShown) {
        return villages;
    }
    for (int i = 0; i < pagesShown(); ++i) {
        villages.push_back({ctx.state.villages[i].name, Utf8(controls.edit(i, kQueueEdit)->text()),
                            Utf8(controls.edit(i, kProportionEdit)->text())});
    }
    return villages;
}

bool TForm1::SaveControlClick() {
    std::error_code error;
    if (settingsUnread && std::filesystem::symlink_status(kSettingsFileName, error).type() !=
                              std::filesystem::file_type::not_found) {
        LogLine(std::string("Невозможно сохранить настройки: файл ") + kSettingsFileName +
                " не был прочитан при запуске; файл настроек не изменён");
        return false;
    }
    const FileReport report = WriteSettingsFile(kSettingsFileName, SettingsFromFields(), secrets);
    for (const std::string& line : report.logLines) {
        LogLine(line);
    }
    if (!report) {
        return false;
    }
    settingsUnread = false;
    SaveOptions();
    return true;
}

bool TForm1::SaveOptions() {
    OptionSaveTimer->stop();
    std::vector<std::string> problems;
    const bool saved = WriteOptionFile(kOptionFileName, VillageOptionsFromPages(), &problems);
    // Saves come often; the same trouble is told once, until it changes or clears.
    if (problems != optionProblems) {
        for (const std::string& line : problems) {
            LogLine(line);
        }
        optionProblems = std::move(problems);
    }
    return saved;
}

void TForm1::OptionEdited() {
    // The first change starts the wait and later ones ride along, so a queue that changes all the
    // time is still written every few seconds, and never more often.
    if (optionsShown && !isClosing && !OptionSaveTimer->isActive()) {
        OptionSaveTimer->start();
    }
}

void TForm1::ReadOptions() {
    std::vector<std::string> names;
    for (int i = 0; i < pagesShown(); ++i) {
        names.push_back(ctx.state.villages[i].name);
    }
    std::vector<std::string> problems;
    const auto updates = ReadOptionFile(kOptionFileName, names, &problems);
    for (const std::string& line : problems) {
        LogLine(line);
    }
    for (int i = 0; updates && i < static_cast<int>(updates->size()); ++i) {
        const OptionUpdate& update = (*updates)[i];
        if (update.queue) {
            controls.edit(i, kQueueEdit)->setText(Qs(*update.queue));
        }
        if (update.proportion) {
            controls.edit(i, kProportionEdit)->setText(Qs(*update.proportion));
        }
    }
    // From here on the edits are the villages' options, whether or not a file was there to read.
    // Only from here: the texts just put in are what the file holds, and need no save.
    optionsShown = true;
}

// ---- Tray and shutdown ----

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
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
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
    OptionSaveTimer->stop();
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!isClosing) {
        isClosing = true;
        RunGuarded("FormClose", [this] { FormClose(); });
        // Error boxes still open would outlive the window that they report for.
        for (QMessageBox* box : findChildren<QMessageBox*>()) {
            box->close();
        }
        emit Closed();
    }
}

// ---- Errors ----

bool TForm1::RunGuarded(const char* what, const std::function<void()>& work) {
    const std::optional<std::string> error = CaughtError(work);
    if (!error) {
        return true;
    }
    const QString message = Qs(*error);
    qWarning("%s: %s", what, qUtf8Printable(message));
    LogLine(Utf8(message));
    if (errorReporter && !isClosing) {
        errorReporter(ProgramTitle(), message);
    }
    return false;
}

bool TForm1::RunTick(const char* what, QTimer* timer, const std::function<void()>& work) {
    const bool wasActive = timer != nullptr && timer->isActive();
    const std::optional<std::string> error = CaughtError(work);
    if (!error) {
        return true;
    }
    qWarning("%s: %s", what, error->c_str());
    LogAndNotify(*error);
    // The tick had switched its timer off for its length; one error must not end the automation.
    if (wasActive && !isClosing && !timer->isActive()) {
        timer->start();
    }
    return false;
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
