// A desktop that cannot keep a clipboard history: told once in a window, in the user's
// language, and only on standard error after that; no desktop at all: a plain message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "app/shell/UnsupportedDesktop.h"

namespace vellumor {
namespace {

TEST(UnsupportedDesktopTest, TheWindowExplainsInEachLanguage) {
    for (AppLanguage language : allAppLanguages) {
        const Strings strings{language};
        std::unique_ptr<QMessageBox> alert(UnsupportedDesktop::makeAlert(strings));
        EXPECT_EQ(alert->text().toStdString(), strings[S::desktopUnsupportedTitle]);
        EXPECT_EQ(alert->informativeText().toStdString(), strings[S::desktopUnsupportedBody]);
        if (const QByteArray folder = qgetenv("VELLUMOR_RENDER_DIR"); !folder.isEmpty())
            alert->grab().save(QString("%1/unsupported-desktop-%2.png").arg(folder, QString::fromUtf8(rawValue(language).data())));
    }
}

TEST(UnsupportedDesktopTest, IsShownOnceAndRememberedInTheDataFolder) {
    QTemporaryDir scratch;
    const std::filesystem::path data = scratch.filePath("data").toStdString();
    int shown = 0;
    auto closeWhenShown = [&] {
        QTimer::singleShot(50, [&] {
            if (QWidget* alert = QApplication::activeModalWidget()) {
                ++shown;
                alert->close();
            }
        });
    };
    closeWhenShown();
    EXPECT_EQ(UnsupportedDesktop::tell(Strings{}, data), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(std::filesystem::status(data).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);

    // The second start says it on standard error only: no window to wait for.
    EXPECT_EQ(UnsupportedDesktop::tell(Strings{}, data), 1);
    EXPECT_EQ(shown, 1);
}

TEST(UnsupportedDesktopTest, WithoutAnyDesktopTheProgramSaysSoAndEnds) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    program.setProcessEnvironment(environment);
    program.start(VELLUMOR_PROGRAM, {});
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("neither WAYLAND_DISPLAY nor DISPLAY is set"));
}

}  // namespace
}  // namespace vellumor
