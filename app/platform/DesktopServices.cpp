/*
 * Hands links to Qt's desktop handler and asks the file manager over the session bus to select
 * files. Without a bus, or when that call later fails, the folder of the first file is opened
 * through the same Qt handler.
 */
#include "app/platform/DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace vellumor::platform::DesktopServices {
namespace {

bool openFolderOf(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

}  // namespace

bool openURL(const std::string& url) {
    // Strict parsing and the scheme test turn away malformed text and relative references such as
    // "notes/a.txt" before they reach the handler.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty()) return false;
    return QDesktopServices::openUrl(parsed);
}

bool revealFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    QStringList uris;
    for (const auto& path : paths)
        uris << QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
    const QString first = QString::fromStdString(paths.front());

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return openFolderOf(first);
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems");
    call << uris << QString();
    // Asynchronous: starting a file manager may take a while, and the user interface must
    // not wait for it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The lambda runs after this function has returned, so it keeps its own copy of first. The
    // watcher is still emitting its signal then, hence deleteLater.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [first](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) openFolderOf(first);
                         finished->deleteLater();
                     });
    // True means only that the request was sent.
    return true;
}

}  // namespace vellumor::platform::DesktopServices
