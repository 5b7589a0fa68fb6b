/*
 * Explains on an unsupported desktop why the program stops, and supplies its exit status. tell()
 * writes to standard error on every call, then lets the marker file decide whether the window from
 * makeAlert() is shown too; the status is 1 either way.
 */
#include "app/shell/UnsupportedDesktop.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <cstdio>
#include <memory>

#include "app/shell/ToldOnce.h"

namespace vellumor::UnsupportedDesktop {
namespace {

constexpr char markerName[] = ".unsupported-desktop-told";

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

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
    // Claimed before the window opens, so a second start while it is still open adds no other
    // window.
    if (!ToldOnce::claim(dataFolder, markerName)) return 1;
    std::unique_ptr<QMessageBox> alert(makeAlert(strings));
    // Runs its own event loop, as the application's has not been started.
    alert->exec();
    return 1;
}

}  // namespace vellumor::UnsupportedDesktop
