/*
 * Turns the extension's status into one of four problems, and each problem into a title, a body
 * and a marker file, to decide whether the program may go on. ready() judges by the extension's
 * status, accepted() by the state the bridge has reached. Both write a line to standard error for
 * a problem they find, and open a modal window if ToldOnce::claim gives true for that problem's
 * marker. An extension that is off can be turned on from here, after which ready() waits for the
 * bridge to connect.
 */
#include "app/shell/GnomeExtensionSetup.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdio>
#include <memory>
#include <optional>

#include "app/platform/gnome/GnomeBridge.h"
#include "app/platform/gnome/GnomeExtension.h"
#include "app/shell/ToldOnce.h"

namespace vellumor::GnomeExtensionSetup {
namespace {

using platform::GnomeExtension::Status;

// After the extension is turned on it says it is ready, and we register.
constexpr int connectWaitMs = 5000;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// No value means that nothing stands in the way. An outdated extension and a failed one are told
// alike, as are a missing extension and a missing shell.
std::optional<Problem> problemOf(Status status) {
    switch (status) {
    case Status::enabled: return std::nullopt;
    case Status::disabled: return Problem::off;
    case Status::unloaded: return Problem::notLoaded;
    case Status::outOfDate:
    case Status::failed: return Problem::otherVersion;
    case Status::missing:
    case Status::noShell: return Problem::missing;
    }
    return Problem::missing;
}

S titleOf(Problem problem) {
    switch (problem) {
    case Problem::off: return S::gnomeExtensionOffTitle;
    case Problem::notLoaded: return S::gnomeExtensionNotLoadedTitle;
    case Problem::missing: return S::gnomeExtensionMissingTitle;
    case Problem::otherVersion: return S::gnomeExtensionOtherVersionTitle;
    }
    return S::gnomeExtensionMissingTitle;
}

S bodyOf(Problem problem) {
    switch (problem) {
    case Problem::off: return S::gnomeExtensionOffBody;
    case Problem::notLoaded: return S::gnomeExtensionNewLogin;
    case Problem::missing: return S::gnomeExtensionMissingBody;
    case Problem::otherVersion: return S::gnomeExtensionOtherVersion;
    }
    return S::gnomeExtensionMissingBody;
}

// Each problem has its own marker, so being told of one does not silence another: a user told that
// the extension is missing still gets the window for one that is off. Renaming a marker shows its
// window once more to users who have seen it.
const char* markerOf(Problem problem) {
    switch (problem) {
    case Problem::off: return ".gnome-extension-off-told";
    case Problem::notLoaded: return ".gnome-extension-not-loaded-told";
    case Problem::missing: return ".gnome-extension-missing-told";
    case Problem::otherVersion: return ".gnome-extension-other-version-told";
    }
    return ".gnome-extension-missing-told";
}

// Blocks the caller, but handles events itself so that they still get delivered meanwhile; code
// run by those events can therefore run inside this call.
bool bridgeConnects() {
    auto& bridge = platform::GnomeBridge::shared();
    QElapsedTimer waited;
    waited.start();
    while (!bridge.isConnected() && waited.elapsed() < connectWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // Keeps the loop from spinning when no events wait. The limit is checked between rounds,
        // so the wait can run a little past it.
        QThread::msleep(20);
    }
    // The loop ends on a connection or on the time limit; asking again tells which.
    return bridge.isConnected();
}

void tellOnStandardError(const Strings& strings, Problem problem) {
    const std::string line = std::string(strings[titleOf(problem)]) + ". " + std::string(strings[bodyOf(problem)]) + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace

QMessageBox* makeAlert(const Strings& strings, Problem problem) {
    auto* alert = new QMessageBox;
    alert->setIcon(problem == Problem::off ? QMessageBox::Information : QMessageBox::Warning);
    alert->setWindowTitle(text(strings[S::appName]));
    alert->setTextFormat(Qt::PlainText);
    alert->setText(text(strings[titleOf(problem)]));
    alert->setInformativeText(text(strings[bodyOf(problem)]));
    if (problem == Problem::off) {
        // The buttons must be set before button() is asked for them, as it gives null for one that
        // is not there. Cancel is also what Escape or closing the window gives, so neither counts
        // as consent.
        alert->setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        alert->button(QMessageBox::Yes)->setText(text(strings[S::gnomeExtensionTurnOn]));
        alert->button(QMessageBox::Cancel)->setText(text(strings[S::cancel]));
        alert->setDefaultButton(QMessageBox::Yes);
    } else {
        alert->setStandardButtons(QMessageBox::Ok);
        alert->button(QMessageBox::Ok)->setText(text(strings[S::done]));
    }
    alert->setObjectName(QStringLiteral("Vellumor.gnomeExtension"));
    return alert;
}

bool ready(const Strings& strings, const std::filesystem::path& dataFolder) {
    // The bridge itself is not asked here: a second start only hands over to the first.
    const std::optional<Problem> problem = problemOf(platform::GnomeExtension::status());
    if (!problem) return true;
    tellOnStandardError(strings, *problem);
    // A problem already told ends here, without a window: the button that turns the extension on
    // is offered along with the marker's first claim.
    if (!ToldOnce::claim(dataFolder, markerOf(*problem))) return false;
    std::unique_ptr<QMessageBox> alert(makeAlert(strings, *problem));
    if (alert->exec() != QMessageBox::Yes || *problem != Problem::off) return false;
    // The user asked for it: their consent to turn the extension on.
    if (platform::GnomeExtension::enable() && bridgeConnects()) return true;
    // Reached when enabling failed or no connection came in time. No marker is claimed for this
    // window, so a later start that finds the extension not loaded can still show its own.
    std::unique_ptr<QMessageBox> login(makeAlert(strings, Problem::notLoaded));
    login->exec();
    return false;
}

bool accepted(const Strings& strings, const std::filesystem::path& dataFolder) {
    using State = platform::GnomeBridge::State;
    const State state = platform::GnomeBridge::shared().state();
    // Just these two states count as a refusal; any other gives true, so this is not a test that
    // the bridge is connected.
    if (state != State::otherVersion && state != State::refused) return true;
    // A refusal shares the text and marker of another version, so a user whom ready() has told of
    // that sees no second window.
    tellOnStandardError(strings, Problem::otherVersion);
    if (ToldOnce::claim(dataFolder, markerOf(Problem::otherVersion))) {
        std::unique_ptr<QMessageBox> alert(makeAlert(strings, Problem::otherVersion));
        alert->exec();
    }
    return false;
}

}  // namespace vellumor::GnomeExtensionSetup
