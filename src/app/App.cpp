#include "app/App.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTimer>

#include "app/Bot.h"
#include "app/StartupOptions.h"
#include "shell/Form1.h"
#include "util/Clock.h"
#include "util/Random.h"

namespace velmo::app {

using shell::TForm1;
using util::Random;
using util::SystemClock;

int RunProgram(int argc, char** argv, const QString& dataFolder,
               const std::function<void(TForm1&, Bot&)>& started) {
    QApplication application(argc, argv);
    SetProgramIdentity();
    // The window may hide in the tray; an error box closed meanwhile would otherwise be taken for
    // the last window and end the program without its closing steps. Only closing the window ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    Random random;
    TForm1 form(clock, random);
    Bot bot(form);
    form.LogLine("Рабочая папка: " + dataFolder.toStdString());
    QApplication::setWindowIcon(form.windowIcon());
    // The window's size and split are the user's, whichever folder the program works in.
    const QString windowState =
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/window.ini");
    form.RestoreWindowState(windowState);
    QObject::connect(&form, &TForm1::Closed, &form, [&form, windowState] {
        if (!form.SaveWindowState(windowState)) {
            qWarning("could not write %s", qPrintable(windowState));
        }
    });
    QObject::connect(&form, &TForm1::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    if (started) {
        QTimer::singleShot(0, &form, [&] { started(form, bot); });
    }
    return QApplication::exec();
}

}  // namespace velmo::app
