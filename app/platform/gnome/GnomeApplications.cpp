#include "app/platform/gnome/GnomeApplications.h"

#include <QDBusArgument>
#include <QDBusMessage>

#include "app/platform/gnome/GnomeWindows.h"

namespace vellumor::platform {
namespace {

// The first argument of a reply, or nothing for an error.
QVariant answer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst();
}

}  // namespace

std::optional<RunningApplication> GnomeApplications::frontmost() {
    const QVariant window = answer(bridge_.call(QStringLiteral("FocusedWindow"), {}));
    if (!window.isValid()) return std::nullopt;
    return GnomeWindows::application(qdbus_cast<QVariantMap>(window), entries_);
}

std::optional<RunningApplication> GnomeApplications::running(const std::string& bundleID) {
    const QVariant windows = answer(bridge_.call(QStringLiteral("RunningApplications"), {}));
    if (!windows.isValid()) return std::nullopt;
    const QDBusArgument list = windows.value<QDBusArgument>();
    QList<QVariantMap> all;
    list >> all;
    for (const QVariantMap& facts : all) {
        auto application = GnomeWindows::application(facts, entries_);
        if (application && application->bundleID && sameApplicationID(*application->bundleID, bundleID))
            return application;
    }
    return std::nullopt;
}

bool GnomeApplications::activate(const RunningApplication& application) {
    if (application.windowToken == 0) return false;
    const QVariant found =
        answer(bridge_.call(QStringLiteral("Activate"), {QVariant::fromValue(qulonglong(application.windowToken))}));
    return found.toBool();
}

}  // namespace vellumor::platform
