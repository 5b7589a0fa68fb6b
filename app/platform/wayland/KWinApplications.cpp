#include "app/platform/wayland/KWinApplications.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QRandomGenerator>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "app/platform/RuntimeDirectory.h"
#include "app/platform/wayland/KWinScript.h"

namespace vellumor::platform {
namespace {

const QString kwinService = QStringLiteral("org.kde.KWin");
const QString scriptingPath = QStringLiteral("/Scripting");
const QString scriptingInterface = QStringLiteral("org.kde.kwin.Scripting");
const QString scriptInterface = QStringLiteral("org.kde.kwin.Script");
// Each load is named this and 32 random digits: nobody can guess it to unload the script.
const QString pluginPrefix = QStringLiteral("app.vellumor.Vellumor.ActiveWindow.");
const QString callbackPath = QStringLiteral("/KWinActiveWindow");
const QString callbackInterface = QStringLiteral("app.vellumor.Vellumor.ActiveWindow");

constexpr int callTimeoutMs = 1000;
// KWin answers `run` once the script has been read and has run.
constexpr int runTimeoutMs = 3000;
// Window classes and desktop file names are short; a longer value is no name.
constexpr qsizetype longestValue = 1024;
// How often the script is checked to be still loaded while nothing asks for the window
// in front, so that tracking resumes after someone unloaded it.
constexpr int checkIntervalMs = 5000;
// Loads tried in a row when the script does not run.
constexpr int loadAttempts = 3;

// 32 bits a word, from the system's cryptographic random source.
QString randomHex(qsizetype words) {
    QList<quint32> value(words);
    QRandomGenerator::system()->fillRange(value.data(), words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(value.constData()), words * qsizetype(sizeof(quint32))).toHex());
}

// In time that does not depend on where the first difference is.
bool sameSecret(const QString& given, const QString& expected) {
    if (expected.isEmpty() || given.size() != expected.size()) return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i) difference |= given[i].unicode() ^ expected[i].unicode();
    return difference == 0;
}

// Written afresh, owner-only, into our private runtime folder; a name there that is not
// a plain file of ours is not followed.
bool writePrivateFile(const std::filesystem::path& path, std::string_view text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = ::fchmod(fd, 0600) == 0;
    while (written && !text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        if (written) text.remove_prefix(static_cast<std::size_t>(count));
    }
    return ::close(fd) == 0 && written;
}

std::optional<std::string> nameOrNone(const QString& value) {
    if (value.isEmpty() || value.size() > longestValue) return std::nullopt;
    return value.toStdString();
}

// KWin gives a desktop file name as the entry's id, sometimes with its suffix or folder.
std::optional<std::string> entryID(const QString& desktopFileName) {
    QString id = desktopFileName.section(QLatin1Char('/'), -1);
    if (id.endsWith(QLatin1String(".desktop"))) id.chop(8);
    return nameOrNone(id);
}

std::int64_t processID(const QString& pid) {
    bool ok = false;
    const qlonglong value = pid.toLongLong(&ok);
    return ok && value > 0 && value <= std::numeric_limits<std::int32_t>::max() ? value : 0;
}

}  // namespace

KWinApplications::KWinApplications(QDBusConnection bus)
    : bus_(std::move(bus)),
      watcher_(kwinService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (!bus_.isConnected() || !bus_.interface()) return;
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &KWinApplications::onKWinOwnerChanged);
    if (!bus_.registerObject(callbackPath, this, QDBusConnection::ExportScriptableSlots)) return;
    check_.setInterval(checkIntervalMs);
    check_.setTimerType(Qt::VeryCoarseTimer);
    connect(&check_, &QTimer::timeout, this, &KWinApplications::checkScriptLater);
    check_.start();
    // Asked after the watcher is in place, so that no start of KWin falls in between.
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(kwinService);
    if (!owner.isValid()) return;
    kwinOwner_ = owner.value();
    loadScript();
}

KWinApplications::~KWinApplications() {
    // Without the application object the bus is gone too.
    if (!QCoreApplication::instance()) return;
    unloadScript();
    if (bus_.isConnected()) bus_.unregisterObject(callbackPath);
}

bool KWinApplications::isAvailable(QDBusConnection bus) {
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    return daemon && daemon->isServiceRegistered(kwinService).value();
}

void KWinApplications::onKWinOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // A KWin that went away took its scripts and its active window with it; one that
    // started anew has neither.
    active_.reset();
    pluginName_.clear();
    secret_.clear();
    kwinOwner_ = newOwner;
    if (!kwinOwner_.isEmpty()) loadScript();
}

QDBusMessage KWinApplications::callKWin(const QString& path, const QString& interface, const QString& method,
                                        const QVariantList& arguments, int timeoutMs) const {
    QDBusMessage message = QDBusMessage::createMethodCall(kwinOwner_, path, interface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, timeoutMs);
}

void KWinApplications::loadScript() {
    // A script that a crashed run left loaded calls a bus name that is gone for good
    // (the bus never gives a unique name twice): it reports to nobody.
    unloadScript();
    if (kwinOwner_.isEmpty()) return;
    std::filesystem::path file;
    try {
        file = RuntimeDirectory::path() / ("kwin-active-window-" + std::to_string(::getpid()) + ".js");
    } catch (const std::system_error&) {
        return;
    }
    // KWin numbers a new script by how many it holds: after an unload that can be the
    // number of a script still there, whose object then answers `run`, and ours never runs.
    // Such a load stays while the next is tried, so that its number is not given again,
    // and goes once ours runs.
    QStringList notRunning;
    for (int attempt = 0; attempt < loadAttempts && pluginName_.isEmpty(); ++attempt) {
        const std::optional<QString> loaded = loadAndRun(file);
        if (!loaded) break;
        if (pluginName_.isEmpty()) notRunning << *loaded;
    }
    for (const QString& name : notRunning)
        callKWin(scriptingPath, scriptingInterface, QStringLiteral("unloadScript"), {name}, callTimeoutMs);
    // KWin has read the file once the script runs; a failed load leaves nothing to read.
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::optional<QString> KWinApplications::loadAndRun(const std::filesystem::path& file) {
    const QString name = pluginPrefix + randomHex(4);
    const QString secret = randomHex(8);
    const auto text = KWinScript::activeWindowReporter({bus_.baseService().toStdString(), callbackPath.toStdString(),
                                                        callbackInterface.toStdString(), secret.toStdString()});
    // The file holds the secret: it lives in our private folder only until KWin has read it.
    if (!text || !writePrivateFile(file, *text)) return std::nullopt;
    const QDBusMessage reply = callKWin(scriptingPath, scriptingInterface, QStringLiteral("loadScript"),
                                        {QString::fromStdString(file.string()), name}, callTimeoutMs);
    const int scriptID = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                             ? reply.arguments().constFirst().toInt()
                             : -1;
    if (scriptID < 0) return std::nullopt;
    // Known before the script's first report, which KWin sends before it answers `run`.
    pluginName_ = name;
    secret_ = secret;
    reported_ = false;
    if (runScript(scriptID)) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Our script reports as it starts: without that report it does not run.
    if (!reported_) {
        pluginName_.clear();
        secret_.clear();
    }
    return name;
}

bool KWinApplications::runScript(int scriptID) {
    // KWin 6 keeps a loaded script under /Scripting/Script<id>, KWin 5 under /<id>.
    for (const QString& path : {scriptingPath + QStringLiteral("/Script") + QString::number(scriptID),
                                QLatin1Char('/') + QString::number(scriptID)}) {
        if (callKWin(path, scriptInterface, QStringLiteral("run"), {}, runTimeoutMs).type() ==
            QDBusMessage::ReplyMessage)
            return true;
    }
    return false;
}

void KWinApplications::unloadScript() {
    const QString name = std::exchange(pluginName_, {});
    secret_.clear();
    active_.reset();
    if (name.isEmpty() || kwinOwner_.isEmpty()) return;
    // Nothing to do when KWin does not answer: a KWin that has gone holds no script.
    callKWin(scriptingPath, scriptingInterface, QStringLiteral("unloadScript"), {name}, callTimeoutMs);
}

bool KWinApplications::confirmScript() {
    if (pluginName_.isEmpty()) return false;
    const QDBusMessage reply =
        callKWin(scriptingPath, scriptingInterface, QStringLiteral("isScriptLoaded"), {pluginName_}, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool()) return true;
    // Someone unloaded or stopped it, or KWin did not answer: unloaded for sure, since two
    // scripts of ours would report over each other.
    unloadScript();
    return false;
}

void KWinApplications::checkScriptLater() {
    if (kwinOwner_.isEmpty() || checking_) return;
    if (pluginName_.isEmpty()) {
        loadScript();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kwinOwner_, scriptingPath, scriptingInterface,
                                                       QStringLiteral("isScriptLoaded"));
    call.setArguments({pluginName_});
    checking_ = true;
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, asked = pluginName_](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        checking_ = false;
        const QDBusPendingReply<bool> loaded = *call;
        // An answer about a script since replaced says nothing.
        if (asked != pluginName_ || (loaded.isValid() && loaded.value())) return;
        loadScript();
    });
}

void KWinApplications::activated(const QString& secret, const QString& desktopFileName, const QString& resourceClass,
                                 const QString& resourceName, const QString& pid) {
    if (!calledFromDBus()) return;
    // Anyone on the bus can call us, and have KWin run a script of theirs that does: only
    // our script in KWin knows the secret.
    if (kwinOwner_.isEmpty() || message().service() != kwinOwner_ || !sameSecret(secret, secret_)) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only our script in KWin reports the active window."));
        return;
    }
    reported_ = true;
    ViewFacts facts{entryID(desktopFileName), nameOrNone(resourceClass), nameOrNone(resourceName), processID(pid)};
    if (!facts.appID && !facts.x11Class && !facts.x11Instance) active_.reset();
    else active_ = std::move(facts);
}

std::optional<RunningApplication> KWinApplications::frontmost() {
    // Reports are taken in the order they reached the event loop, never ahead of it: the
    // clipboard's notice is queued there too as its event is read, so at the notice the
    // reports that arrived before it are in and none that came after. Pulling in waiting
    // reports here would credit a copy to a window activated after it.
    // A script that has gone reports nothing more: what it said last may be long past.
    // Loaded again, it reports the window active now before `run` returns, the best left.
    if (!confirmScript()) loadScript();
    if (!active_) return std::nullopt;
    // KWin gives no client a reference to its windows.
    return runningApplication(entries_, *active_, 0);
}

std::optional<RunningApplication> KWinApplications::running(const std::string& bundleID) {
    // Only the active window is known.
    auto front = frontmost();
    if (front && front->bundleID && sameApplicationID(*front->bundleID, bundleID)) return front;
    return std::nullopt;
}

bool KWinApplications::activate(const RunningApplication& application) {
    // KWin lets no client raise another's window, but gives the focus back to the window
    // that had it when ours goes; whoever pastes waits to see it in front before typing.
    const auto pid = static_cast<pid_t>(application.processID);
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace vellumor::platform
