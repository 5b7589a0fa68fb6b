// The model's tests: a GUI application on the offscreen platform, so that timers, queued
// calls and the thread pool behave as in the program.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No display, whoever runs them (CTest lists the tests without the test environment).
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
