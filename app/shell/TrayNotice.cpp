#include "app/shell/TrayNotice.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSystemTrayIcon>

#include "app/shell/ToldOnce.h"

namespace vellumor::TrayNotice {
namespace {

constexpr char markerName[] = ".no-tray-told";

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

}  // namespace

// Qt's own test asks exactly this: the StatusNotifierWatcher with a host registered, else
// an owner of _NET_SYSTEM_TRAY_S<screen>.
bool hostAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

QMessageBox* makeAlert(const Strings& strings, const std::string& shortcut) {
    auto* alert = new QMessageBox;
    alert->setIcon(QMessageBox::Information);
    alert->setWindowTitle(text(strings[S::appName]));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(text(strings[S::noTrayTitle]));
    alert->setInformativeText(text(strings.format(S::noTrayBody, {shortcut})));
    alert->setStandardButtons(QMessageBox::Ok);
    alert->button(QMessageBox::Ok)->setText(text(strings[S::done]));
    alert->setObjectName(QStringLiteral("Vellumor.noTray"));
    return alert;
}

QMessageBox* tellOnce(const Strings& strings, const std::string& shortcut, const std::filesystem::path& dataFolder) {
    if (!ToldOnce::claim(dataFolder, markerName)) return nullptr;
    QMessageBox* alert = makeAlert(strings, shortcut);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // It comes a few seconds after the start: whatever the user types meanwhile stays
    // where it was going.
    alert->setAttribute(Qt::WA_ShowWithoutActivating);
    alert->setWindowModality(Qt::NonModal);
    alert->show();
    return alert;
}

}  // namespace vellumor::TrayNotice
