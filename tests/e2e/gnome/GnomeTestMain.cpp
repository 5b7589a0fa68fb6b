// The end-to-end tests on GNOME Shell: run by run-with-gnome.sh. The tests themselves
// show no window; they reach the shell over the session bus.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
