#include "app/shell/UnsupportedDesktop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <system_error>

namespace vellumor::UnsupportedDesktop {
namespace {

constexpr char markerName[] = ".unsupported-desktop-told";

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// True when this call made the marker, false when it was already there (or cannot be made,
// in which case the window is shown every time rather than never).
bool firstTime(const std::filesystem::path& dataFolder) {
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    ::chmod(dataFolder.c_str(), 0700);
    const int fd = ::open((dataFolder / markerName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EEXIST;
}

}  // namespace

QMessageBox* makeAlert(const Strings& strings) {
    auto* alert = new QMessageBox;
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(text(strings[S::appName]));
    alert->setText(text(strings[S::desktopUnsupportedTitle]));
    alert->setInformativeText(text(strings[S::desktopUnsupportedBody]));
    alert->setStandardButtons(QMessageBox::Ok);
    alert->button(QMessageBox::Ok)->setText(text(strings[S::done]));
    alert->setObjectName(QStringLiteral("Vellumor.unsupportedDesktop"));
    return alert;
}

int tell(const Strings& strings, const std::filesystem::path& dataFolder) {
    const std::string explanation =
        std::string(strings[S::desktopUnsupportedTitle]) + ". " + std::string(strings[S::desktopUnsupportedBody]) + "\n";
    std::fputs(explanation.c_str(), stderr);
    if (!firstTime(dataFolder)) return 1;
    std::unique_ptr<QMessageBox> alert(makeAlert(strings));
    alert->exec();
    return 1;
}

}  // namespace vellumor::UnsupportedDesktop
