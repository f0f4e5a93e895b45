// The main of the benchmarks that need the window: an application object under the offscreen
// platform, throwaway user folders, and the fixtures' widgets gone before the application goes.

#include "QtBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>

namespace {

std::vector<std::function<void()>>& Releases() {
    static std::vector<std::function<void()>> releases;
    return releases;
}

}  // namespace

void AtApplicationEnd(std::function<void()> release) {
    Releases().push_back(std::move(release));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto it = Releases().rbegin(); it != Releases().rend(); ++it) {
        (*it)();
    }
    return 0;
}
