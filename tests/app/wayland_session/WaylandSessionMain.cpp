// The Wayland tests: run by run-with-sway.sh in a private headless sway session. Without a
// compositor that offers data-control they are skipped.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
