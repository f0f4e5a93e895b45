#include "app/App.h"

#include <QApplication>

#include "app/Bot.h"
#include "shell/Form1.h"
#include "util/Clock.h"
#include "util/Random.h"

int RunProgram(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmo_bot"));
    QApplication::setApplicationVersion(ProgramTitle().section(QLatin1Char(' '), 1));
    // The window may hide in the tray; an error box closed meanwhile would otherwise be taken for
    // the last window and end the program without its closing steps. Only closing the window ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    Random random;
    TForm1 form(clock, random);
    Bot bot(form);
    QApplication::setWindowIcon(form.windowIcon());
    QObject::connect(&form, &TForm1::Closed, &application, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    return QApplication::exec();
}
