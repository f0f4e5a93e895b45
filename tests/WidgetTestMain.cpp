#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// The main of every test that makes widgets (the window alone, or the window against the local
// game server): a QApplication under the offscreen platform, and throwaway user folders for
// anything that asks for them.
int main(int argc, char** argv) {
    // Test discovery runs this program outside CTest's environment; widgets need no screen either way.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
