// The end-to-end tests on sway: run by run-with-sway.sh. The tests themselves show no
// window, so they need no connection to the compositor of their own.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
