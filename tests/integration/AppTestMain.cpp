#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// The program's window against the local game server: widgets under the offscreen platform,
// and throwaway user folders for anything that asks for them.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
