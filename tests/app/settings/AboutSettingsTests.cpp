/*
 * Tests the About tab: how a version and a build number become one string, and how the page offers
 * the licence. AboutSettings gets the licence path from a function passed to its constructor, so
 * one test builds the tab once without a path and once with a real file in a temporary folder.
 * Opened links are read back from the fixture's list.
 */
#include "app/settings/AboutSettings.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>

#include "SettingsFixture.h"

namespace vellumor {
namespace {

TEST(AboutSettingsTest, VersionStringForms) {
    struct Case {
        std::optional<std::string> version, build;
        std::string expected;
    };
    // An empty string counts as missing, for the version as well as the build: {"1.2", ""} gives
    // "1.2" without brackets, and {"", none} falls back to "dev".
    const std::vector<Case> cases{
        {"1.2", "45", "1.2 (45)"},
        {"1.2", std::nullopt, "1.2"},
        {"1.2", "", "1.2"},
        {std::nullopt, "45", "dev (45)"},
        {"", std::nullopt, "dev"},
        {std::nullopt, std::nullopt, "dev"},
    };
    for (const Case& c : cases) EXPECT_EQ(AboutInfo::versionString(c.version, c.build), c.expected);
}

TEST(AboutSettingsTest, ShowsTheVersionOfThisBuildAndTheLicenceOnlyWhenItIsInstalled) {
    testing::SettingsFixture app;
    QTemporaryDir folder;
    const QString licence = folder.filePath("EULA.txt");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the tab is built.
    std::ofstream(licence.toStdString()) << "Terms.\n";

    AboutSettings without(app.model(), app.applications, nullptr, [] { return std::nullopt; });
    EXPECT_EQ(without.eula(), nullptr);
    EXPECT_EQ(without.version().text().toStdString(), "Version " + AboutInfo::buildVersion());
    EXPECT_NE(AboutInfo::buildVersion(), "dev") << "the build names its version";

    AboutSettings with(app.model(), app.applications, nullptr, [&] { return std::optional(licence); });
    ASSERT_NE(with.eula(), nullptr);
    EXPECT_EQ(with.eula()->text(), "License agreement");
    with.eula()->click();
    // The path is absolute, so the expected address has three slashes after "file:".
    EXPECT_EQ(app.applications.openedURLs, (std::vector<std::string>{"file://" + licence.toStdString()}));
    EXPECT_TRUE(with.website().text().contains("href=\"https://vellumor.app\""));
    EXPECT_TRUE(with.support().text().contains("href=\"mailto:support@vellumor.app\""));

    // Without an installation beside the test program there is no licence to find.
    EXPECT_EQ(AboutInfo::installedEULA(), std::nullopt);
}

}  // namespace
}  // namespace vellumor
