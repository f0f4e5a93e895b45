#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/Form1.h"
#include "shell/StringGrid.h"

namespace velmo::shell {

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

constexpr QLatin1StringView kWidestAddress("http://255.255.255.255:65535");

}  // namespace

void TForm1::BuildWindow() {
    setObjectName(QStringLiteral("Form1"));
    setWindowIcon(QIcon(QStringLiteral(":/velmo_bot.png")));
    resize(920, 800);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    auto* columns = new QHBoxLayout(central);
    columns->setContentsMargins(4, 4, 4, 4);

    // The village pages and the log share the left column; the user moves the split between them.
    MainSplitter = new QSplitter(Qt::Vertical, central);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    MainSplitter->setChildrenCollapsible(false);
    All_Village =
        Named(new QTabWidget(MainSplitter), QStringLiteral("All_Village"), QStringLiteral("Деревни"));
    All_Village->setMinimumSize(600, 556);
    NameVillage = BuildVillagePage();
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
    columns->addWidget(MainSplitter, 1);

    columns->addLayout(BuildRightColumn(central));

    ConnectWindowCommands();

    // The template page's controls are village 0's for the whole run.
    RegisterTemplate();
    ConnectVillageEdits(0);
    controls.Resize(0);
}

QVBoxLayout* TForm1::BuildRightColumn(QWidget* central) {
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

    CurTime = Named(new DataLabel(central), QStringLiteral("CurTime"), QStringLiteral("Текущее время"));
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
        Named(new DataLabel(central), QStringLiteral("UserInfoLabel"), QStringLiteral("Сведения об игроке"));
    UserInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    UserInfoLabel->setWordWrap(true);
    UserInfoLabel->setMinimumHeight(120);
    right->addWidget(UserInfoLabel);
    return right;
}

void TForm1::ConnectWindowCommands() {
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
}

// Long: it places the template page's controls one after another, in the order they sit on the
// page, each in a line or two; cut into parts, a control's place would be harder to find.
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
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);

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
        // Wide enough for a whole address with its port; a row whose caption leaves less room
        // puts the field under its caption.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(kWidestAddress) + 12);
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

}  // namespace velmo::shell
