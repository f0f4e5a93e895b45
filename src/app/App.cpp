#include "app/App.h"

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <QSocketNotifier>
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

namespace {

// The write end of the pair the termination signals are passed through; -1 until it is made.
int signalWriteEnd = -1;

void PassSignalOn(int signalNumber) {
    // Only async-signal-safe work here: one byte into the pair, read on the event loop.
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1);
}

// SIGTERM (logout, shutdown), SIGHUP (the terminal went away) and SIGINT (Ctrl+C) close the window
// as its own close does, settings saved and the log finished, from the event loop: a signal
// handler may do almost nothing, so it only wakes the loop.
void CloseOnTerminationSignals(TForm1& form) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        return;
    }
    signalWriteEnd = pair[0];
    auto* notifier = new QSocketNotifier(pair[1], QSocketNotifier::Read, &form);
    QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form, readEnd = pair[1]] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(readEnd, &byte, 1);
        form.close();
    });
    struct sigaction action {};
    action.sa_handler = PassSignalOn;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

int RunProgram(int argc, char** argv, const QString& dataFolder,
               const std::function<void(TForm1&, Bot&)>& started) {
    QApplication application(argc, argv);
    SetProgramIdentity();
    // One program per data folder: a second one would log in to the same account, run the same
    // tasks and write the same files. The lock is taken before anything in the folder is touched;
    // the lock of a program that died is taken over. A live program's lock never goes stale, however
    // long it runs.
    QLockFile lock(QDir(dataFolder).filePath(QString::fromLatin1(kLockFileName)));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0) && lock.error() == QLockFile::LockFailedError) {
        const QString message =
            QStringLiteral(
                "Программа уже работает с папкой %1. Вторая копия закрывается, ничего в ней не изменив.")
                .arg(QDir::toNativeSeparators(dataFolder));
        std::fputs(QStringLiteral("velmo_bot: %1\n").arg(message).toLocal8Bit().constData(), stderr);
        QMessageBox box(QMessageBox::Warning, shell::ProgramTitle(), message, QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return kAlreadyRunningExitStatus;
    }
    // The window may hide in the tray; an error box closed meanwhile would otherwise be taken for
    // the last window and end the program without its closing steps. Only closing the window ends it.
    QApplication::setQuitOnLastWindowClosed(false);

    SystemClock clock;
    Random random;
    TForm1 form(clock, random);
    Bot bot(form);
    CloseOnTerminationSignals(form);
    form.LogLine("Рабочая папка: " + dataFolder.toStdString());
    QApplication::setWindowIcon(form.windowIcon());
    // The window's size and split are kept with the account's folder: programs of several folders,
    // side by side, each come back where they were.
    const QString windowState = QDir(dataFolder).filePath(QStringLiteral("window.ini"));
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
