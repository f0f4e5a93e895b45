/*
 * Turns the command line into one request, works out which folder holds the program's files and
 * makes it the working directory. The steps share no state but the name and version kept in
 * QCoreApplication, so SetProgramIdentity has to run before ParseCommandLine, which writes them
 * into its messages. A request's dataDir is empty when --dir was not given, the form in which
 * ChooseDataFolder takes its first argument. Nothing here prints or exits: texts and errors go
 * back to the caller. Only EnterDataFolder changes the disk or the process.
 */
#include "app/StartupOptions.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTranslator>

#include "features/SettingsFile.h"
#include "util/Version.h"

namespace velmo::app {

using features::kSettingsFileName;

namespace {

// Qt's command line parser writes its headings and its complaints in English; Qt's own Russian
// catalogue is a package of its own that this program does not depend on. This translator gives
// those few texts in Russian, like the rest of the program, while the command line is read.
class ParserTexts final : public QTranslator {
public:
    // Qt keeps a pointer to this object until the destructor takes it back, hence no copies. It
    // accepts translators only while an application object exists; without one the texts stay
    // English.
    ParserTexts() { QCoreApplication::installTranslator(this); }
    ~ParserTexts() override { QCoreApplication::removeTranslator(this); }
    ParserTexts(const ParserTexts&) = delete;
    ParserTexts& operator=(const ParserTexts&) = delete;

    // A QTranslator that has loaded no catalogue counts as empty; the texts here live in code, so
    // it has to say otherwise.
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        // The keys must equal Qt's source texts to the letter. Qt fills in %1 after the lookup, so
        // each translation keeps the placeholder.
        static const std::pair<const char*, const char*> kTexts[] = {
            {"Usage: %1", "Использование: %1"},
            {"[options]", "[параметры]"},
            {"Options:", "Параметры:"},
            {"Arguments:", "Аргументы:"},
            {"Unknown option '%1'.", "Неизвестный параметр «%1»."},
            {"Unknown options: %1.", "Неизвестные параметры: %1."},
            {"Missing value after '%1'.", "Нет значения после «%1»."},
            {"Unexpected value after '%1'.", "Лишнее значение после «%1»."},
        };
        if (qstrcmp(context, "QCommandLineParser") == 0) {
            for (const auto& [english, russian] : kTexts) {
                if (qstrcmp(sourceText, english) == 0) {
                    return QString::fromUtf8(russian);
                }
            }
        }
        // A null string means "not mine": Qt then asks the other translators and at last falls
        // back to the source text.
        return {};
    }
};

}  // namespace

// ChooseDataFolder spells the folder name out itself, so another application name here would not
// move the data folder.
void SetProgramIdentity() {
    QCoreApplication::setApplicationName(QStringLiteral("velmo_bot"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(util::kProgramVersion));
}

// The first argument is taken as the program's own name and skipped. A mistake outranks help, and
// help outranks version: "-h extra" is Misuse, "-h -v" is ShowHelp.
StartupRequest ParseCommandLine(const QStringList& arguments) {
    // Has to live until the return, since errorText and helpText look their words up when they are
    // called.
    const ParserTexts parserTexts;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Запускает строительство и отправляет войска по таймерам в браузерной стратегии.\n"
                       "Хранит свои файлы в рабочей папке, если в ней есть velmo_bot.ini,\n"
                       "иначе в $XDG_DATA_HOME/velmo_bot (~/.local/share/velmo_bot)."));
    // Our own help option: Qt's adds --help-all, which lists Qt options this program does not take.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Показать версию и выйти."));
    const QCommandLineOption dir(QStringLiteral("dir"),
                                 QStringLiteral("Хранить файлы в <папка> (по папке на учётную запись)."),
                                 QStringLiteral("папка"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(dir);
    // Qt's own options are left in place for the window's QApplication, which reads them; a session
    // manager restarts the program with -session. They are spelled with one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // These take a value. Declared without one, "-style fusion" would leave "fusion" behind as a
    // positional argument, and the start would be refused.
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "session", "display", "geometry", "style",
                             "stylesheet", "name", "title", "visual"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // These stand alone, so the argument after them is not swallowed as a value.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }

    StartupRequest request;
    const QString name = QCoreApplication::applicationName();
    QString mistake;
    if (!parser.parse(arguments)) {
        mistake = parser.errorText();
    } else if (!parser.positionalArguments().isEmpty()) {
        mistake = QStringLiteral("Лишний аргумент «%1».").arg(parser.positionalArguments().constFirst());
    } else if (parser.isSet(dir) && parser.value(dir).isEmpty()) {
        mistake = QStringLiteral("Пустое имя папки в --dir.");
    }
    if (!mistake.isEmpty()) {
        request.action = StartupRequest::Action::Misuse;
        request.message = name + QStringLiteral(": ") + mistake + QStringLiteral("\n\n") + parser.helpText();
    } else if (parser.isSet(help)) {
        request.action = StartupRequest::Action::ShowHelp;
        request.message = parser.helpText();
    } else if (parser.isSet(version)) {
        request.action = StartupRequest::Action::ShowVersion;
        request.message =
            name + QLatin1Char(' ') + QCoreApplication::applicationVersion() + QLatin1Char('\n');
    } else {
        // The action keeps its default here. When --dir is repeated, value() gives the last one.
        request.dataDir = parser.value(dir);
    }
    return request;
}

// Looks but creates nothing; the result may not exist yet.
QString ChooseDataFolder(const QString& dirOption, const QString& workingDir, const QString& xdgDataHome,
                         const QString& home) {
    const QDir working(workingDir);
    if (!dirOption.isEmpty()) {
        // A relative name counts from workingDir: "data" in /home/u/w gives /home/u/w/data, "../x"
        // gives /home/u/x. An absolute one is kept.
        return QDir::cleanPath(working.absoluteFilePath(dirOption));
    }
    if (QFileInfo(working.filePath(QString::fromUtf8(kSettingsFileName))).isFile()) {
        return QDir::cleanPath(working.absolutePath());
    }
    // An unset or relative XDG_DATA_HOME is passed over for the default under home. cleanPath
    // removes the double slash that a value such as "/data/" would leave.
    const QString dataHome =
        QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : home + QStringLiteral("/.local/share");
    return QDir::cleanPath(dataHome + QStringLiteral("/velmo_bot"));
}

// Writes `error` only when it returns false. Folders made before a failure stay, and those that
// already existed keep their permissions.
bool EnterDataFolder(const QString& folder, QString& error) {
    // The folder and the parents it lacks, outermost first.
    QStringList missing;
    // With only /home/u present, /home/u/a/b yields /home/u/a, then /home/u/a/b, the order mkdir
    // needs because it makes one level at a time.
    for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path); path = QFileInfo(path).path()) {
        missing.prepend(path);
    }
    for (const QString& path : missing) {
        // mkdir(2) with the mode itself, so the folder is never readable by others, not even briefly.
        if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) != 0 && errno != EEXIST) {
            error = QStringLiteral("cannot create %1: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
    }
    // Still needed after the loop: a plain file of this name skips the loop, and a dangling link
    // gets through it as EEXIST.
    if (!QFileInfo(folder).isDir()) {
        error = QStringLiteral("%1 is not a folder").arg(folder);
        return false;
    }
    // From here on relative file names resolve inside the data folder.
    if (!QDir::setCurrent(folder)) {
        error = QStringLiteral("cannot enter %1").arg(folder);
        return false;
    }
    return true;
}

}  // namespace velmo::app
