// The About tab: the icon, the name, the version of this build, a sentence about
// Vellumor, and its links.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace vellumor {

class AppModel;
namespace platform {
class Applications;
}

namespace AboutInfo {
// "1.2 (45)": the version, or "dev" without one, and the build number in parentheses
// when there is one.
std::string versionString(const std::optional<std::string>& version, const std::optional<std::string>& build);
// The version string of this build.
std::string buildVersion();
// The licence installed beside the program ("<prefix>/share/vellumor/EULA.txt"), if any.
std::optional<QString> installedEULA();
}  // namespace AboutInfo

class AboutSettings final : public QWidget {
public:
    using EULALookup = std::function<std::optional<QString>()>;

    AboutSettings(AppModel& model, platform::Applications& applications, QWidget* parent = nullptr,
                  EULALookup eula = AboutInfo::installedEULA);

    QLabel& version() { return *version_; }
    QLabel& website() { return *website_; }
    QLabel& support() { return *support_; }
    // None when no licence is installed.
    QPushButton* eula() { return eula_; }

private:
    platform::Applications& applications_;
    QLabel* version_;
    QLabel* website_;
    QLabel* support_;
    QPushButton* eula_ = nullptr;
};

}  // namespace vellumor
