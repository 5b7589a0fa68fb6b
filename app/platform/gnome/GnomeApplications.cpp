/*
 * Finds the application in front or a running one, and brings a window back, by asking the shell
 * over the bridge. Window facts come back as maps, which GnomeWindows turns into a
 * RunningApplication; a failed call ends as no application or as false.
 */
#include "app/platform/gnome/GnomeApplications.h"

#include <QDBusArgument>

#include "app/platform/gnome/GnomeWindows.h"

namespace vellumor::platform {
std::optional<RunningApplication> GnomeApplications::frontmost() {
    const QVariant window = bridge_.ask(QStringLiteral("FocusedWindow"));
    if (!window.isValid()) return std::nullopt;
    return GnomeWindows::application(qdbus_cast<QVariantMap>(window), entries_);
}

std::optional<RunningApplication> GnomeApplications::running(const std::string& bundleID) {
    const QVariant windows = bridge_.ask(QStringLiteral("RunningApplications"));
    if (!windows.isValid()) return std::nullopt;
    const QDBusArgument list = windows.value<QDBusArgument>();
    QList<QVariantMap> all;
    // The array arrives still packed in its D-Bus form and is unpacked here, one map per entry.
    list >> all;
    for (const QVariantMap& facts : all) {
        auto application = GnomeWindows::application(facts, entries_);
        if (application && application->bundleID && sameApplicationID(*application->bundleID, bundleID))
            return application;
    }
    return std::nullopt;
}

bool GnomeApplications::activate(const RunningApplication& application) {
    // Zero stands for no window, so the shell is not asked.
    if (application.windowToken == 0) return false;
    return bridge_.ask(QStringLiteral("Activate"), {QVariant::fromValue(qulonglong(application.windowToken))}).toBool();
}

}  // namespace vellumor::platform
