#include <gtest/gtest.h>

#include <QCoreApplication>

// Integration tests pump the Qt event loop during transfers and waits, which needs an application
// object. Listed among a test's sources, this main takes the place of gtest_main.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
