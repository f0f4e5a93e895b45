#include <cstdio>

#include <QCoreApplication>
#include <QDir>

#include "app/App.h"
#include "app/StartupOptions.h"

using namespace velmo::app;

namespace {

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

int main(int argc, char** argv) {
    QString dataFolder;
    {
        // The command line is read before the window system is touched, so --help and --version work
        // without a screen; the window's QApplication comes after this one is gone.
        QCoreApplication core(argc, argv);
        SetProgramIdentity();
        const StartupRequest request = ParseCommandLine(QCoreApplication::arguments());
        switch (request.action) {
            case StartupRequest::Action::ShowHelp:
            case StartupRequest::Action::ShowVersion:
                Print(stdout, request.message);
                return 0;
            case StartupRequest::Action::Misuse:
                Print(stderr, request.message);
                return kMisuseExitStatus;
            case StartupRequest::Action::Run:
                break;
        }
        dataFolder = ChooseDataFolder(request.dataDir, QDir::currentPath(),
                                      qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
        QString error;
        if (!EnterDataFolder(dataFolder, error)) {
            Print(stderr, QStringLiteral("velmo_bot: %1\n").arg(error));
            return 1;
        }
        Print(stderr, QStringLiteral("velmo_bot: keeping files in %1\n").arg(dataFolder));
    }
    return RunProgram(argc, argv, dataFolder);
}
