// On GNOME without its extension running: the window says what is wrong in the user's
// language, offers to turn the extension on only when it is installed and off, and is
// shown once per problem; without GNOME Shell on the bus the program starts nothing.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/shell/GnomeExtensionSetup.h"

namespace vellumor {
namespace {

using GnomeExtensionSetup::Problem;

TEST(GnomeExtensionSetupTest, EachProblemIsExplainedInEachLanguageAndOnlyOffOffersTheButton) {
    struct Case {
        Problem problem;
        const char* name;
        S title, body;
        bool offersTurnOn;
    };
    const Case cases[] = {
        {Problem::off, "off", S::gnomeExtensionOffTitle, S::gnomeExtensionOffBody, true},
        {Problem::notLoaded, "not-loaded", S::gnomeExtensionNotLoadedTitle, S::gnomeExtensionNewLogin, false},
        {Problem::missing, "missing", S::gnomeExtensionMissingTitle, S::gnomeExtensionMissingBody, false},
        {Problem::otherVersion, "other-version", S::gnomeExtensionOtherVersionTitle, S::gnomeExtensionOtherVersion, false},
    };
    for (const Case& c : cases) {
        for (AppLanguage language : allAppLanguages) {
            SCOPED_TRACE(std::string(c.name) + " " + std::string(rawValue(language)));
            const Strings strings{language};
            std::unique_ptr<QMessageBox> alert(GnomeExtensionSetup::makeAlert(strings, c.problem));
            EXPECT_EQ(alert->text().toStdString(), strings[c.title]);
            EXPECT_EQ(alert->informativeText().toStdString(), strings[c.body]);
            QAbstractButton* turnOn = alert->button(QMessageBox::Yes);
            EXPECT_EQ(turnOn != nullptr, c.offersTurnOn);
            if (turnOn) {
                EXPECT_EQ(turnOn->text().toStdString(), strings[S::gnomeExtensionTurnOn]);
            }
            if (const QByteArray folder = qgetenv("VELLUMOR_RENDER_DIR"); !folder.isEmpty())
                alert->grab().save(QString("%1/gnome-extension-%2-%3.png")
                                       .arg(folder, c.name, QString::fromUtf8(rawValue(language).data())));
        }
    }
}

TEST(GnomeExtensionSetupTest, WithoutGnomeShellItSaysTheExtensionIsMissingOnceAndStartsNothing) {
    QTemporaryDir scratch;
    const std::filesystem::path data = scratch.filePath("data").toStdString();
    // The tests' session bus has no GNOME Shell on it.
    int shown = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* alert = QApplication::activeModalWidget()) {
            ++shown;
            alert->close();
        }
    });
    closer.start(50);
    EXPECT_FALSE(GnomeExtensionSetup::ready(Strings{}, data));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(GnomeExtensionSetup::ready(Strings{}, data));
    EXPECT_EQ(shown, 1) << "told twice";
}

}  // namespace
}  // namespace vellumor
