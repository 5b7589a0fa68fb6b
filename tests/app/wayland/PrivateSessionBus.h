// A session bus of a test's own. It starts no service on demand: what a test finds on it
// is what the test put there, whatever the machine has installed (KDE's packages bring
// service files, kglobalaccel's among them).
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace vellumor::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        if (!folder_.isValid()) return;
        const QString config = folder_.filePath("session.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) return;
        // No <standard_session_servicedirs/>: nothing is started on demand.
        file.write("<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=" + QFile::encodeName(folder_.path()) + "</listen>\n"
                   "  <auth>EXTERNAL</auth>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                   "    <allow eavesdrop=\"true\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
        file.close();
        daemon_.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
    }
    ~PrivateSessionBus() {
        daemon_.kill();
        daemon_.waitForFinished(2000);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    // Empty when the daemon did not start.
    const QString& address() const { return address_; }

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
};

}  // namespace vellumor::testing
